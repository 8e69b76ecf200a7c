// The surface tree: its ring of children, status words and areas, shape texts and its archive (old
// and new layouts, identity of the current surface, damaged records).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/surface/surface_test_helpers.h"

using namespace surfacetest;

namespace {

// Checks how surface nodes link, add up and travel through the archive. The tree tests build nodes
// by hand or with MakeTop and AddSegment, change status bits or standards, and compare what the
// parents then report. The archive tests write bytes into a string, load them through a
// MemoryStream and compare fields, while WriteVersion1Surface supplies the old record that the
// later tests extend or cut short. ChildNames turns a child list into names, so order and
// membership are checked in one comparison; its walk relies on GetNextChild giving null after the
// last child.
std::vector<std::string> ChildNames(const CSurface& node)
{
    std::vector<std::string> names;
    for (CSurface* child = node.GetFirstChild(); child; child = child->GetNextChild())
        names.push_back(child->GetName());
    return names;
}

TEST(SurfaceTree, ChildrenKeepTheirOrder)
{
    CSurface root;
    auto* a = new CSurface(0, 0, "a");
    auto* b = new CSurface(0, 0, "b");
    auto* c = new CSurface(0, 0, "c");
    root.AddChild(a);
    // A null child is ignored: the names below hold three entries, and b still follows a.
    root.AddChild(nullptr);
    root.AddChild(b);
    root.AddChild(c);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(c->GetRoot(), &root);
    EXPECT_EQ(root.GetTopSurface(), nullptr); // the root is no top surface

    // RemoveChild answers null for a node that is not its own child and leaves the tree alone. The
    // call on a must not detach it, since root still has to give it back further down.
    CSurface stranger;
    EXPECT_EQ(root.RemoveChild(&stranger), nullptr);
    EXPECT_EQ(stranger.RemoveChild(a), nullptr);
    // The last child goes first, then the first one, so the links at both ends of the list have to
    // be mended around b.
    EXPECT_EQ(root.RemoveChild(c), c); // the last child
    EXPECT_EQ(root.RemoveChild(a), a);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"b"}));
    // A removed node belongs to the caller again, so a and c are deleted here while b stays with
    // root.
    delete a;
    delete c;
}

// Callers that know a node only as a tree node reach the surface's own operations, its archive
// layout included (a top surface writes its settings after the surface part).
TEST(SurfaceTree, TheTreeBaseRunsTheNodesOwnOperations)
{
    auto top = MakeTop(4, 20, 2, 1, 1);
    // From here on the node is used through its tree base, so each call shows whether the base
    // reaches the operations of the real object.
    CZRTree<CSurface*>& tree = *top;
    auto* wall = new CSurface(0, 0, "wall");
    tree.AddChild(wall);
    tree.AddChild(nullptr);
    CZRTree<CSurface*>& node = *wall;
    auto* segment = new CSurface(0, 1, "segment");
    node.AddChild(segment);
    EXPECT_EQ(static_cast<CZRTree<CSurface*>&>(*segment).GetRoot(), top.get());
    EXPECT_EQ(ChildNames(*top), (std::vector<std::string>{"wall"}));
    // The parent is not a child, so asking a node to remove its own parent changes nothing and
    // returns null.
    EXPECT_EQ(node.RemoveChild(top.get()), nullptr);

    const std::string direct = Written([&](platform::Archive& ar) { top->Serialize(ar); });
    const std::string throughTree = Written([&](platform::Archive& ar) { tree.Serialize(ar); });
    EXPECT_EQ(throughTree, direct);
    // Equal bytes alone would not show that the settings were written; the surface part by itself
    // has to be shorter than the whole record.
    EXPECT_GT(direct.size(), Written([&](platform::Archive& ar) { top->CSurface::Serialize(ar); }).size());

    EXPECT_EQ(node.RemoveChild(segment), segment);
    // Removal also clears the parent link, so the detached segment no longer points into the tree.
    EXPECT_EQ(segment->GetParent(), nullptr);
    delete segment;
}

TEST(SurfaceTree, TopSurfaceIsFoundOnceTheNodeHangsInATree)
{
    // A node asked before it is attached must not keep "no top surface".
    auto top = MakeTop(4, 20, 1);
    auto* loose = new CSurface(0, 0, "loose");
    EXPECT_EQ(loose->GetTopSurface(), nullptr);
    top->AddChild(loose);
    EXPECT_EQ(loose->GetTopSurface(), top.get());
}

TEST(SurfaceTree, StatusAreaAndTimeOfSurfaces)
{
    auto top = MakeTop(4, 20, 1);
    auto* wall = new CSurface(0, 0, "Wall");
    top->AddChild(wall);
    // The areas 2, 3, 4 and 1 differ so that a sum tells which segments went into it. Bit 0x80
    // excludes a segment, 0x40 keeps it out of the stricter sum only, and 0x20 takes its area
    // away.
    CSurface* s1 = AddSegment(*wall, "1", 2.0);
    CSurface* s2 = AddSegment(*wall, "2", 3.0, 0x80);
    CSurface* s3 = AddSegment(*wall, "3", 4.0, 0x40);
    AddSegment(*top, "4", 1.0, 0x20);
    s1->m_startTime = CZRTime(5000, 0);
    s2->m_startTime = CZRTime(4000, 0);

    // Without the flag only the excluded s2 drops out, 2 + 4 = 6. With the flag s3 drops out as
    // well because of its 0x40, which leaves 2.
    EXPECT_EQ(wall->SumOverSegments(false), 6.0);
    EXPECT_EQ(wall->SumOverSegments(true), 2.0);
    EXPECT_EQ(top->SumOverSegments(false), 6.0); // segment 4 has no area (bit 0x20)
    // The 0x40 of s3 comes up to the wall, but the 0x80 of s2 does not come up as such. The other
    // bit, 0x100, is one that no segment was given.
    EXPECT_EQ(wall->GetStatusFlags(), 0x140u);
    EXPECT_EQ(wall->GetMeasurementTime(), CZRTime(4000, 0)); // the excluded segment counts too

    // Excluding the surface shows in neither its own status nor its parent's, but removes its area.
    const std::uint32_t before = top->GetStatusFlags();
    wall->m_nStatus |= 0x80;
    EXPECT_EQ(wall->GetStatusFlags(), 0x140u);
    EXPECT_EQ(top->GetStatusFlags(), before);
    // The area falls from 6 to 0: the wall's segments go with it, and segment 4 adds nothing.
    EXPECT_EQ(top->SumOverSegments(false), 0.0);

    // "S" shows only under the standards 1 to 4.
    s3->m_nStatus = 0x10;
    // The text is one blank here, not an empty string. The segment finds the standard through its
    // top surface, so changing it there changes the text at once.
    EXPECT_EQ(s3->GetStatusText(), " ");
    top->m_nStandard = 2;
    EXPECT_EQ(s3->GetStatusText(), "S");
    top->m_nStandard = 0;
    s1->m_nStatus = s2->m_nStatus = s3->m_nStatus = 0x80;
    // The wall's own exclusion is lifted again, so that the zero area can only come from its three
    // excluded segments.
    wall->m_nStatus = 0;
    EXPECT_EQ(wall->SumOverSegments(false), 0.0);
    EXPECT_EQ(wall->GetStatusFlags() & 0x100u, 0x100u);
}

TEST(SurfaceTree, ShapeTexts)
{
    // The rows include the first sub kind past the known ones, 4 for the sphere and 3 for the
    // cylinder, and kinds outside 0 to 5. All of these give an empty text.
    const struct {
        std::int32_t kind, subKind;
        const char* text;
    } cases[] = {{0, 0, "Segment"},      {1, 0, "Grid"},         {2, 0, "Box"},          {3, 0, "Empty"},
                 {4, 0, "Sphere"},       {4, 3, "Eightssphere"}, {4, 4, ""},             {5, 0, "Cylinder"},
                 {5, 2, "Quartercylinder"}, {5, 3, ""},          {6, 0, ""},             {-1, 0, ""}};
    for (const auto& c : cases) {
        CSurface node;
        node.SetShapeKind(c.kind);
        if (c.kind != 0)
            node.SetShapeSubKind(c.subKind);
        EXPECT_EQ(node.GetShapeText(), c.text) << c.kind << "/" << c.subKind;
    }
    // Only a segment takes its area from SetSegmentArea; a box given 3.0 still reports 0.
    CSurface box;
    box.SetShapeKind(2);
    box.SetSegmentArea(3.0);
    EXPECT_EQ(box.GetArea(), 0.0);
}

TEST(SurfaceTree, KFactorByStandard)
{
    CTopSurface top;
    // 4.5 differs from both fixed factors, 7 and 10, so a result shows whether it came from the
    // standard or from this field.
    top.m_dKValue = 4.5;
    const struct {
        std::int32_t standard, grade;
        double k;
    } cases[] = {{1, 1, 7.0}, {1, 0, 10.0}, {2, 1, 10.0}, {4, 0, 10.0}, {3, 0, 4.5}, {0, 1, 4.5}};
    // The grade matters under standard 1, where it selects 7 or 10. Standards 2 and 4 give 10,
    // while 3 and 0 fall back to m_dKValue.
    for (const auto& c : cases) {
        top.m_nStandard = c.standard;
        top.m_nGrade = c.grade;
        EXPECT_EQ(top.GetKFactor(), c.k) << c.standard << "/" << c.grade;
    }
}

// A version-1 surface record: 16-bit status, a plain spectrum for the band codes, no children.
void WriteVersion1Surface(platform::Archive& ar, std::uint16_t status, std::uint16_t children)
{
    // The record carries no field names, so order and width of each value are the format. The 5
    // that ends this row has to arrive in m_nCursorColumn.
    ar << std::int32_t{1} << std::int32_t{2} << std::int32_t{3} << std::int32_t{4} << std::int32_t{5};
    ar << std::string("Old");
    ar << 1.0 << 2.0 << -1.0 << CZRTime() << CZRTime(7000, 0) << 9.5 << std::int32_t{6} << 0.4;
    ar << status;
    std::uint8_t shape[72] = {};
    // The area is a raw double at byte 8 of the 72-byte shape block. Copying it with memcpy avoids
    // writing a double through a byte pointer.
    const double area = 2.5;
    std::memcpy(shape + 8, &area, 8);
    ar.Write(shape, sizeof shape);
    for (int i = 0; i < 4; ++i)
        ar << std::int32_t{-1};
    CSpectrum codes = Bands(3, 7, {0x2, 0x1000});
    codes.Serialize(ar);
    ar.WriteCount(0);
    // The child count comes last and takes two bytes. The damaged records below depend on this:
    // they cut it off and put a child list of their own in its place.
    ar << children;
}

TEST(SurfaceArchive, ReadsTheFirstVersion)
{
    const std::string bytes = Written([](platform::Archive& ar) { WriteVersion1Surface(ar, 0xC0, 0); });
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    CSurface surface;
    surface.Serialize(ar);
    EXPECT_EQ(surface.m_nStatus, 0xC0u);
    EXPECT_EQ(surface.GetName(), "Old");
    EXPECT_EQ(surface.m_nCursorColumn, 5);
    EXPECT_EQ(surface.m_dRepeatability, 0.4);
    EXPECT_EQ(surface.GetArea(), 2.5);
    // The old file holds a plain spectrum, so the loader has to set type, weighting, scale and
    // both totals of the band codes itself; only the bands come from the record, such as 0x1000 =
    // 4096.
    EXPECT_EQ(surface.m_bandCodes.m_nSpectrumType, 35);
    EXPECT_EQ(surface.m_bandCodes.m_nWeighting, 6);
    EXPECT_EQ(surface.m_bandCodes.m_nScale, 0);
    EXPECT_EQ(surface.m_bandCodes.m_dTotalA, -326.0);
    EXPECT_EQ(surface.m_bandCodes.m_dTotalLinear, -326.0);
    EXPECT_EQ(surface.m_bandCodes.GetAt(1), 4096.0);
    // The reader must take exactly the bytes of the record. One too many or too few would shift
    // whatever follows it, such as the settings of a top surface.
    EXPECT_EQ(stream.GetPosition(), bytes.size());
}

TEST(SurfaceArchive, KeepsOrderSpectraAndTheCurrentSurface)
{
    auto top = MakeTop(4, 20, 2, 1, 1);
    top->m_nApplication = 1;
    top->m_dRoomArea = 10.0;
    top->m_pSourceRoomPressure = std::make_unique<CSpectrum>(Bands(4, 20, {90.0, 91.0}));
    auto* wall = new CSurface(0, 0, "Wall");
    top->AddChild(wall);
    AddSegment(*wall, "w1", 1.0);
    CSurface* w2 = AddSegment(*wall, "w2", 2.0, 0x80);
    AddSegment(*top, "roof", 3.0);
    // Each spectrum carries its type as its first value, so a mix-up after loading shows. The
    // insertion order is deliberately not sorted, which matters for the byte order checked at the
    // end.
    for (std::int32_t type : {30, 1, 17, 2, 101})
        w2->SetSpectrum(type, Bands(4, 20, {double(type), 1.0}));
    // The current surface is a node two levels down and the second among its siblings, so the
    // loaded reference cannot be right by falling back to the top or to a first child.
    top->SetCurrentSurface(w2);

    const std::string bytes = Written([&](platform::Archive& ar) { ar.WriteObject(top.get()); });
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    std::unique_ptr<CTopSurface> loaded(ar.ReadObjectAs<CTopSurface>());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(ChildNames(*loaded), (std::vector<std::string>{"Wall", "roof"}));
    CSurface* loadedWall = loaded->GetFirstChild();
    EXPECT_EQ(ChildNames(*loadedWall), (std::vector<std::string>{"w1", "w2"}));
    CSurface* current = loaded->GetCurrentSurface();
    ASSERT_EQ(current, loadedWall->GetFirstChild()->GetNextChild()); // the very node of the tree
    EXPECT_EQ(current->GetTopSurface(), loaded.get());
    EXPECT_EQ(current->m_nStatus, 0x80u);
    for (std::int32_t type : {30, 1, 17, 2, 101}) {
        ASSERT_NE(current->FindSpectrum(type), nullptr) << type;
        EXPECT_EQ(current->FindSpectrum(type)->GetAt(0), double(type));
    }
    EXPECT_EQ(loaded->m_nStandard, 1);
    EXPECT_EQ(loaded->m_nApplication, 1);
    EXPECT_EQ(loaded->m_dRoomArea, 10.0);
    ASSERT_NE(loaded->m_pSourceRoomPressure, nullptr);
    EXPECT_EQ(loaded->m_pSourceRoomPressure->GetAt(1), 91.0);
    EXPECT_EQ(loaded->m_bandMask.GetSize(), 2);

    // The stored spectra go bucket by bucket (type / 16), the newest first within a bucket: inserted
    // as 30, 1, 17, 2, 101 they are written as 2, 1, 17, 30, 101.
    auto at = [&](std::int32_t type) {
        std::string key(4, '\0');
        std::memcpy(key.data(), &type, 4);
        return bytes.find(key + std::string("\x01\0\0\0\x04\0\x14\0\0\0", 10));
    };
    EXPECT_LT(at(2), at(1));
    EXPECT_LT(at(1), at(17));
    EXPECT_LT(at(17), at(30));
    EXPECT_LT(at(30), at(101));
    // A missing key gives npos, the largest position. As the four comparisons rise towards type
    // 101, finding this one proves that the others were found too.
    EXPECT_NE(at(101), std::string::npos);
}

TEST(SurfaceArchive, FirstVersionTopLeavesRoomDataAtTheirStart)
{
    const std::string bytes = Written([](platform::Archive& ar) {
        WriteVersion1Surface(ar, 0, 0);
        ar << std::int32_t{1} << 3.0 << std::uint16_t{4} << std::uint16_t{1};
        // The null reference stands for the current surface; after loading, the top surface itself
        // is the current one.
        ar.WriteObject(nullptr);
        for (int i = 0; i < 3; ++i)
            Bands(4, 20, {0.0}).Serialize(ar);
    });
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    CTopSurface top;
    top.Serialize(ar);
    EXPECT_EQ(top.m_nStandard, 4);
    EXPECT_EQ(top.m_dKValue, 3.0);
    // This layout has no room data, so application, volume and source room pressure must keep the
    // values of a new object.
    EXPECT_EQ(top.m_nApplication, 0);
    EXPECT_EQ(top.m_dRoomVolume, 0.0);
    EXPECT_EQ(top.m_pSourceRoomPressure, nullptr);
    EXPECT_EQ(top.GetCurrentSurface(), &top);
    EXPECT_EQ(stream.GetPosition(), bytes.size());
}

TEST(SurfaceArchive, DamagedTreesAreRefused)
{
    // A surface record (class record index 1, object index 2) whose child list is written by `tail`.
    auto record = [](const std::function<void(platform::Archive&)>& tail) {
        return Written([&](platform::Archive& ar) {
            ar.WriteClass(ARCHIVE_CLASS(CSurface));
            std::string body = Written([](platform::Archive& inner) { WriteVersion1Surface(inner, 0, 0); });
            // The body is a complete version-1 record without its last two bytes, so that `tail`
            // decides alone what the child list looks like.
            body.resize(body.size() - 2); // without the child count
            ar.Write(body.data(), body.size());
            tail(ar);
        });
    };
    const struct {
        const char* what;
        std::function<void(platform::Archive&)> tail;
    } cases[] = {
        {"five children, none written", [](platform::Archive& ar) { ar << std::uint16_t{5}; }},
        {"a child that is no surface",
         [](platform::Archive& ar) {
             ar << std::uint16_t{1};
             CSpectrum spectrum;
             ar.WriteObject(&spectrum);
         }},
        {"a count cut short", [](platform::Archive& ar) { ar << std::uint8_t{1}; }},
        // Child references that name nothing usable: the file is damaged, not half a tree.
        {"a child naming itself", [](platform::Archive& ar) { ar << std::uint16_t{1} << std::uint16_t{2}; }},
        {"a child naming nothing", [](platform::Archive& ar) { ar << std::uint16_t{1} << std::uint16_t{9}; }},
        {"a child named twice",
         [](platform::Archive& ar) {
             // 0x8001 is the class index 1 with the high bit set, which announces a new object. It
             // becomes object 3, and the plain 3 after its record names the same child a second
             // time.
             ar << std::uint16_t{2} << std::uint16_t{0x8001}; // a new surface, object index 3
             WriteVersion1Surface(ar, 0, 0);
             ar << std::uint16_t{3};
         }},
    };
    for (const auto& c : cases) {
        const std::string bytes = record(c.tail);
        platform::MemoryStream stream(bytes);
        platform::Archive ar(stream, platform::Archive::load);
        // The delete matters only if nothing is thrown: the loaded tree is then freed and the test
        // fails without a leak.
        EXPECT_THROW(delete ar.ReadObject(ARCHIVE_CLASS(CSurface), platform::Archive::FailedRead::discard),
                     platform::Exception)
            << c.what;
    }

    // A top surface whose current surface is a reference naming nothing.
    {
        const std::string bytes = Written([](platform::Archive& ar) {
            WriteVersion1Surface(ar, 0, 0);
            ar << std::int32_t{1} << 3.0 << std::uint16_t{4} << std::uint16_t{1} << std::uint16_t{7};
            // The three spectra are still written, so the refusal comes from the reference 7 and
            // not from data that ends early.
            for (int i = 0; i < 3; ++i)
                Bands(4, 20, {0.0}).Serialize(ar);
        });
        platform::MemoryStream stream(bytes);
        platform::Archive ar(stream, platform::Archive::load);
        CTopSurface top;
        EXPECT_THROW(top.Serialize(ar), platform::ArchiveException);
    }

    // Nodes nested far deeper than any job ends in the archive's depth limit, not in a crash.
    std::string deep;
    {
        platform::MemoryStream stream;
        platform::Archive ar(stream, platform::Archive::store);
        std::string body = Written([](platform::Archive& inner) { WriteVersion1Surface(inner, 0, 0); });
        body.resize(body.size() - 2);
        ar.WriteClass(ARCHIVE_CLASS(CSurface));
        // The nesting is written in a loop, without building 5000 nodes. Each record announces one
        // child, and the next record is that child.
        for (int depth = 0; depth < 5000; ++depth) {
            if (depth > 0)
                ar << std::uint16_t{0x8001}; // a new object of class 1
            ar.Write(body.data(), body.size());
            ar << std::uint16_t{1};
        }
        // The archive has to hand over what it still holds before the stream is copied, or the end
        // of the data could be missing.
        ar.Flush();
        deep = stream.ToString();
    }
    platform::MemoryStream stream(deep);
    platform::Archive ar(stream, platform::Archive::load);
    EXPECT_THROW(delete ar.ReadObject(ARCHIVE_CLASS(CSurface), platform::Archive::FailedRead::discard),
                 platform::Exception);
}

} // namespace
