// Embedded objects in cells: the record's layout and its checked reading, the keyed managers, the
// viewer that writes an object's data to a private file only after asking and makes a new record
// of each save, and the preview cell of record-browser grids.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "grid/controls/gx_object_managers.h"
#include "grid/controls/gx_object_record.h"
#include "grid/controls/gx_object_viewer.h"
#include "grid/controls/gx_edit_control.h"
#include "grid/controls/gx_preview_cell.h"
#include "grid/controls/gx_variant_attribute.h"
#include "grid/engine/gx_child.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_style.h"
#include "platform/archive.h"
#include "platform/byte_stream.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "platform/prompts.h"
#include "platform/system_metrics.h"
#include "tests/grid/grid_test_util.h"

namespace {

using ByteVector = std::vector<std::uint8_t>;

// A window without a screen: it has a fixed client area, ignores drawing and scrolling, and
// records the focus calls a test wants to check.
class ObjectCellsWindow : public CGXGridWindow {
public:
    GXRect GetClientRect() const override { return {0, 0, 400, 300}; }
    void Invalidate(const GXRect*, bool) override {}
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int, int, int, int) override {}
    int SetScrollPos(int, int) override { return 0; }
    int GetScrollPos(int) const override { return 0; }
    void GetScrollRange(int, int& lo, int& hi) const override { lo = hi = 0; }
    void ShowScrollBar(int, bool) override {}
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& out) const override
    {
        // The same metrics for every font keep the layout independent of installed fonts.
        out = {15, 10, false};
        return true;
    }
    // The window that has the focus, and what a modal box over the grid did with it.
    GXWindowHandle focus = nullptr;
    // Filled by DiscardPendingKeys and SetFocusTo in call order. Setting the focus is only noted;
    // the focus field stays as the test left it.
    std::vector<GXWindowHandle> discarded, focusedAgain;
    GXWindowHandle GetFocusWindow() const override { return focus; }
    // Any handle but null counts as a live window, so a test may use the address of a local
    // variable as one.
    bool IsLiveVisibleWindow(GXWindowHandle w) const override { return w != nullptr; }
    void SetFocusTo(GXWindowHandle w) override { focusedAgain.push_back(w); }
    void DiscardPendingKeys(GXWindowHandle w) override { discarded.push_back(w); }
};

// A grid that also carries the record browser hooks, which a plain CGXGridCore lacks; the control
// factory makes the preview cell only for a grid like this.
class BrowserGrid : public CGXGridCore, public CGXRecordBrowserHooks {
public:
    using CGXGridCore::CGXGridCore;
    // Notes what the preview cell asks and may hand it another viewer.
    void OnGetOleViewer(ROWCOL row, ROWCOL col, std::uint32_t id, CGXOleViewer*& viewer) override
    {
        asked.push_back({row, col, id});
        // The viewer is passed by reference and already holds the cell's own choice, so leaving it
        // alone accepts that choice.
        if (replacement)
            viewer = replacement;
    }
    struct Asked {
        ROWCOL row, col;
        std::uint32_t id;
    };
    std::vector<Asked> asked;
    CGXOleViewer* replacement = nullptr;
    // The command type of each style store.
    std::vector<int> storeCommands;
    bool SetStyleRange(const CGXRange& range, const CGXStyle* style, int modifyType, int kind,
                       const std::vector<std::unique_ptr<CGXStyle>>* restore, int flags, int cmdType,
                       void* dataUndoInfo = nullptr) override
    {
        // Notes the command type and then does the real store, so the grid's contents stay right.
        // The using-declaration below brings back the base overloads that this override would
        // otherwise hide.
        storeCommands.push_back(cmdType);
        return CGXGridCore::SetStyleRange(range, style, modifyType, kind, restore, flags, cmdType,
                                          dataUndoInfo);
    }
    using CGXGridCore::SetStyleRange;
};

// A clipboard held in memory, keyed by format name. The contents are byte strings with a length,
// so records with zero bytes pass through whole.
class Clipboard : public CGXControlClipboard {
public:
    std::map<std::string, std::string> data;
    bool IsFormatAvailable(const std::string& f) const override { return data.count(f) > 0; }
    bool HasGridStyles() const override { return false; }
    std::optional<std::string> GetData(const std::string& f) const override
    {
        auto it = data.find(f);
        return it == data.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool SetData(const std::string& f, const std::string& b) override
    {
        data[f] = b;
        return true;
    }
    bool Empty() override
    {
        data.clear();
        return true;
    }
};

// Builds a complete record: the native bytes are wrapped in a stream first, and the same class id
// goes into both the stream and the record's header.
ByteVector Record(const std::string& name, const std::string& progId, const ByteVector& native)
{
    return GXWriteObjectRecord({name, progId, GXWriteObjectStream(progId, native)});
}

// A counted object for the interface manager.
class Counted : public platform::IUnknown {
public:
    // Starts at 1 for the reference a test hands to the manager. Release only counts and deletes
    // nothing, so the objects can live on the stack and be checked after they reach 0.
    int refs = 1;
    platform::HRESULT QueryInterface(const platform::Guid&, void**) override { return -1; }
    std::uint32_t AddRef() override { return static_cast<std::uint32_t>(++refs); }
    std::uint32_t Release() override { return static_cast<std::uint32_t>(--refs); }
};

// Two ids that differ in the first field, enough to serve as separate keys.
constexpr platform::Guid kStorage{1, 0, 0, {}}, kObject{2, 0, 0, {}};

// Returns the text of each prompt so far, questions and file choices included, so a test that
// counts messages has to count those too.
std::vector<std::string> Messages(const platform::ScriptedPrompts& prompts)
{
    std::vector<std::string> out;
    for (const auto& a : prompts.AskedSoFar())
        out.push_back(a.text);
    return out;
}

} // namespace

TEST(ObjectRecord, LayoutOfARecord)
{
    const ByteVector native{'h', 'i'};
    const ByteVector record = Record("Doc", "Pkg.1", native);
    // Numbers are stored low byte first. The header is 0x14 = 20 bytes long; at 8 and 10 stand the
    // lengths of the name and the class, 4 and 6 with their closing zeros, and at 12 and 14 their
    // offsets, 20 and 24.
    const ByteVector head{0x15, 0x1C, 0x14, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00,
                          0x06, 0x00, 0x14, 0x00, 0x18, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    // 20 header bytes, 10 name bytes and 4 closing bytes are the least a record can have here;
    // asserted because the iterators below reach into them.
    ASSERT_GE(record.size(), 24u + 10u);
    EXPECT_EQ(ByteVector(record.begin(), record.begin() + 20), head);
    // The length 10 is given because the literal holds zero bytes and would otherwise end after
    // "Doc".
    EXPECT_EQ(std::string(record.begin() + 20, record.begin() + 30), std::string("Doc\0Pkg.1\0", 10));
    EXPECT_EQ(ByteVector(record.end() - 4, record.end()), ByteVector(4, 0));
    const auto back = GXReadObjectRecord(record);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->typeName, "Doc");
    EXPECT_EQ(back->progId, "Pkg.1");
    // The class id is kept a second time inside the stream and must come back from there as well.
    std::string cls;
    EXPECT_EQ(GXReadObjectStream(back->stream, &cls), native);
    EXPECT_EQ(cls, "Pkg.1");
}

TEST(ObjectRecord, EveryOffsetAndLengthIsChecked)
{
    const ByteVector good = Record("Doc", "Pkg.1", {1, 2, 3});
    // Returns a copy of the good record with one 16-bit field overwritten, low byte first, so each
    // case damages a single field. Offset 0 is the signature, 8 and 10 the lengths, 12 and 14 the
    // offsets.
    auto with = [&](std::size_t at, std::uint16_t value) {
        ByteVector b = good;
        b[at] = static_cast<std::uint8_t>(value);
        b[at + 1] = static_cast<std::uint8_t>(value >> 8);
        return b;
    };
    struct Case {
        const char* what;
        ByteVector bytes;
        GXObjectError error;
    };
    // Damage to the class name refuses the whole record. Offset 4 would point into the 20-byte
    // header, and length 5 covers "Pkg.1" without its closing zero.
    const Case cases[] = {
        {"empty", {}, GXObjectError::TooShort},
        {"signature only", {0x15, 0x1C}, GXObjectError::TooShort},
        {"bad signature", with(0, 0x1C16), GXObjectError::BadSignature},
        {"class beyond the block", with(14, 0xFFF0), GXObjectError::BadClassName},
        {"class inside the header", with(14, 4), GXObjectError::BadClassName},
        {"class into the trailer", with(10, static_cast<std::uint16_t>(good.size() - 24 + 1)),
         GXObjectError::BadClassName},
        {"class length 0", with(10, 0), GXObjectError::BadClassName},
        {"class name too long", with(10, 200), GXObjectError::BadClassName},
        {"class without its zero", with(10, 5), GXObjectError::BadClassName},
    };
    for (const Case& c : cases) {
        // Reset for each row, so an error left by the row before cannot pass for this one.
        GXObjectError error = GXObjectError::None;
        EXPECT_FALSE(GXReadObjectRecord(c.bytes, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    // A name that does not lie whole inside the block reads as none; the rest of the record stands.
    for (const auto& [what, bytes] :
         {std::pair{"name beyond the block", with(12, 0xFFF0)},
          std::pair{"name longer than the block", with(8, 0xFFFF)},
          std::pair{"name inside the header", with(12, 2)}, std::pair{"name without its zero", with(8, 2)}}) {
        // Starts as an error on purpose: a successful read has to write None over it.
        GXObjectError error = GXObjectError::BadSignature;
        const auto read = GXReadObjectRecord(bytes, &error);
        ASSERT_TRUE(read) << what;
        EXPECT_EQ(error, GXObjectError::None) << what;
        EXPECT_EQ(read->typeName, "") << what;
        EXPECT_EQ(read->progId, "Pkg.1") << what;
        EXPECT_EQ(read->stream, GXWriteObjectStream("Pkg.1", {1, 2, 3})) << what;
    }
    // A header that ends where the class name does has no data.
    ByteVector bare = good;
    // Keeps the 20 header bytes and the names of 4 and 6 bytes, then adds the four closing zeros,
    // so no room is left for a stream between them.
    bare.resize(20 + 4 + 6);
    bare.insert(bare.end(), 4, 0);
    GXObjectError error = GXObjectError::None;
    EXPECT_FALSE(GXReadObjectRecord(bare, &error));
    EXPECT_EQ(error, GXObjectError::NoData);
    // The stream form is checked too: a native length beyond its end is refused.
    ByteVector stream = GXWriteObjectStream("Pkg.1", {1, 2, 3});
    // The stream ends with a 4-byte length, the 3 native bytes and 8 more bytes. This index is the
    // low byte of that length, so it claims 255 bytes instead of 3.
    stream[stream.size() - 8 - 3 - 4] = 0xFF;
    EXPECT_FALSE(GXReadObjectStream(stream));
}

// The object attribute holds one variant, none until it is given one; a clone holds a copy, so it
// is another object; an attribute given an empty variant is empty, and one without a variant is
// read back without one.
TEST(VariantAttribute, HoldsOneVariantAndClonesCopyIt)
{
    // Having no variant and having an empty one both count as empty; only the pointer tells them
    // apart, as the end of this test shows.
    CGXOleVarUserAttribute never;
    EXPECT_EQ(never.GetVariant(), nullptr);
    EXPECT_TRUE(never.IsEmpty());
    const GXVariant v{GX_VT_BYTE_ARRAY, {1, 2}};
    CGXOleVarUserAttribute a(v);
    ASSERT_NE(a.GetVariant(), nullptr);
    EXPECT_EQ(a.GetVariant()->vt, GX_VT_BYTE_ARRAY);
    EXPECT_EQ(a.GetVariant()->bytes, v.bytes);
    EXPECT_FALSE(a.IsEmpty());
    std::unique_ptr<CGXAbstractUserAttribute> clone(a.Clone());
    const auto* copy = dynamic_cast<const CGXOleVarUserAttribute*>(clone.get());
    ASSERT_TRUE(copy && copy->GetVariant());
    EXPECT_EQ(copy->GetVariant()->bytes, v.bytes);
    // Equality goes by the variant object and not by its contents: the clone has the same bytes
    // and still differs.
    EXPECT_TRUE(a.IsEqualVariant(a));
    EXPECT_FALSE(a.IsEqualVariant(*copy));
    a.SetVariant(GXVariant{});
    EXPECT_NE(a.GetVariant(), nullptr);
    EXPECT_TRUE(a.IsEmpty());

    platform::MemoryStream stream;
    {
        // The storing archive ends with this block, before the stream is rewound and read.
        platform::Archive ar(stream, platform::Archive::store);
        never.Serialize(ar);
    }
    stream.Seek(0);
    platform::Archive ar(stream, platform::Archive::load);
    // Starts with a variant, so the null pointer at the end proves that loading took it away.
    CGXOleVarUserAttribute back(v);
    back.Serialize(ar);
    EXPECT_EQ(back.GetVariant(), nullptr);
}

// The attributes' variants come from the process's pool: an attribute's variant goes back to it
// with the attribute, not cleared, and is the next one handed out; a copy or a clone takes a
// variant of its own; the pool hands out its free list from the head, as the objects were left.
TEST(VariantAttribute, VariantsComeFromThePoolAndGoBackToIt)
{
    CGXCaptiveManager<GXVariant>& pool = CGXOleVarUserAttribute::Pool();
    EXPECT_EQ(&pool, &CGXCaptiveManager<GXVariant>::Get());
    // The pool is shared by the whole process and may hold variants left by other tests; the list
    // sizes checked below need it to start empty.
    pool.FreeAll();
    const GXVariant* first = nullptr;
    {
        CGXOleVarUserAttribute a(GXVariant{GX_VT_BYTE_ARRAY, {1, 2}});
        // Kept only to compare addresses: after the block the variant belongs to the pool again.
        first = a.GetVariant();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(pool.m_freeList.empty());
    }
    ASSERT_EQ(pool.m_freeList.size(), 1u);
    EXPECT_EQ(pool.m_freeList.front(), first);
    EXPECT_EQ(pool.m_freeList.front()->bytes, (std::vector<std::uint8_t>{1, 2})) << "not cleared";

    CGXOleVarUserAttribute b;
    // A new attribute takes nothing from the pool until its first SetVariant, which then reuses
    // the variant left by the first attribute and overwrites its old bytes.
    EXPECT_EQ(b.GetVariant(), nullptr);
    EXPECT_EQ(pool.m_freeList.size(), 1u) << "nothing taken before a variant is set";
    b.SetVariant(GXVariant{GX_VT_BYTE_ARRAY, {7}});
    EXPECT_EQ(b.GetVariant(), first);
    EXPECT_EQ(b.GetVariant()->bytes, std::vector<std::uint8_t>{7});
    EXPECT_TRUE(pool.m_freeList.empty());
    b.SetVariant(GXVariant{GX_VT_BYTE_ARRAY, {8}});
    EXPECT_EQ(b.GetVariant(), first) << "set again over the same variant";

    std::unique_ptr<CGXAbstractUserAttribute> clone(b.Clone());
    const auto* copy = dynamic_cast<const CGXOleVarUserAttribute*>(clone.get());
    ASSERT_TRUE(copy && copy->GetVariant());
    EXPECT_NE(copy->GetVariant(), first);
    EXPECT_EQ(copy->GetVariant()->bytes, std::vector<std::uint8_t>{8});
    // Assignment copies the contents into a variant of its own. Sharing the pointer would give the
    // same variant back to the pool twice.
    CGXOleVarUserAttribute assigned;
    assigned = b;
    ASSERT_NE(assigned.GetVariant(), nullptr);
    EXPECT_NE(assigned.GetVariant(), first);
    const GXVariant* cloned = copy->GetVariant();
    clone.reset();
    // A returned variant goes to the back of the list, while new requests are served from the
    // front.
    EXPECT_EQ(pool.m_freeList.back(), cloned);

    CGXCaptiveManager<GXVariant> own;
    GXVariant* x = own.Allocate();
    GXVariant* y = own.Allocate();
    EXPECT_NE(x, y);
    EXPECT_EQ(x->vt, 0);
    EXPECT_TRUE(x->bytes.empty());
    x->bytes = {5};
    // x goes back before y, so x is also handed out first. Its old bytes show that a caller has to
    // fill in a variant from the free list itself.
    own.Release(x);
    own.Release(y);
    EXPECT_EQ(own.Allocate(), x);
    EXPECT_EQ(x->bytes, std::vector<std::uint8_t>{5}) << "as it was left";
    EXPECT_EQ(own.Allocate(), y);
    own.Release(x);
    own.Release(y);
}

namespace {
// A manager that gives one viewer for every id.
class OneViewer : public CGXViewerManager {
public:
    // The qualified call reaches the base version; an unqualified one would call this override
    // again without end.
    CGXOleViewer* GetViewer(std::uint32_t) override { return CGXViewerManager::GetViewer(1); }
};
} // namespace

TEST(ObjectManagers, ViewersInterfacesAndHandles)
{
    OneViewer one;
    CGXViewerManager& base = one;
    // Ids 5 and 6 would get two different viewers if the call did not reach the derived class.
    EXPECT_EQ(base.GetViewer(5), base.GetViewer(6)) << "GetViewer is reached through the base";

    CGXViewerManager viewers;
    // The largest 32-bit id is an ordinary key here, not a marker for "none".
    CGXOleViewer* a = viewers.GetViewer(0xFFFFFFFFu);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(viewers.GetViewer(0xFFFFFFFFu), a);
    EXPECT_NE(viewers.GetViewer(7), a);
    // Two different ids were asked for, one of them twice, which makes two viewers.
    EXPECT_EQ(viewers.GetCount(), 2u);

    // Declared outside the block so that their counts can still be read after the manager is
    // destroyed.
    Counted first, second, kept;
    {
        CGXInterfaceManager<> interfaces;
        interfaces.Add(&first, kStorage);
        interfaces.Add(&second, kStorage); // replaces: the old one is released once
        EXPECT_EQ(first.refs, 0);
        EXPECT_EQ(interfaces.Lookup(kStorage), &second);
        // The same object given again with a new reference: the manager keeps one.
        second.AddRef();
        // The count goes from 1 to 2 with the extra reference and back to 1 when the manager drops
        // the one it held. Without that release, the object would never reach 0.
        interfaces.Add(&second, kStorage);
        EXPECT_EQ(second.refs, 1);
        interfaces.Add(&kept, kObject);
        // With false, the manager gives its reference to the caller without releasing it, so the
        // count stays 1 even after the manager is gone.
        EXPECT_EQ(interfaces.Remove(kObject, false), &kept); // handed over
        EXPECT_EQ(kept.refs, 1);
        EXPECT_EQ(interfaces.Lookup(kObject), nullptr);
    }
    EXPECT_EQ(second.refs, 0);
    EXPECT_EQ(kept.refs, 1);
    EXPECT_EQ(first.refs, 0);

    std::vector<int> freed;
    {
        // The function given here frees a handle. h2 is removed without it, h3 is freed on removal
        // and h1 when the manager is destroyed.
        CGXHandleManager<int> handles([&](int h) { freed.push_back(h); });
        int h1 = 1, h2 = 2, h3 = 3;
        handles.Add(&h1);
        handles.Add(&h2);
        handles.Add(&h3);
        handles.Remove(&h2, false);
        handles.Remove(&h3, true);
    }
    // Sorted because only the set of freed handles matters, not their order.
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<int>{1, 3}));
}

// Sets up one known object type, scripted answers to prompts and an opener that only records
// paths, so no outside program starts.
class ObjectViewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        GXRegisterObjectType({"Pkg.1", "Doc", "txt"});
        // The hook is global and holds a pointer to this fixture, so TearDown has to clear it.
        GXObjectOpenerHook() = [this](const std::filesystem::path& p) { opened.push_back(p); };
    }
    void TearDown() override
    {
        // The cell was made with a pointer to the grid, so it goes first.
        ownerCell.reset();
        ownerGrid.reset();
        GXObjectOpenerHook() = nullptr;
    }
    // The preview cell a viewer works for: objects open and are embedded only for one.
    CGXOlePreview* Owner()
    {
        // Made on first use and then kept, so repeated calls within a test give the same owner.
        if (!ownerCell) {
            ownerGrid = std::make_unique<BrowserGrid>(&ownerWindow);
            ownerCell = std::make_unique<CGXOlePreview>(ownerGrid.get());
        }
        return ownerCell.get();
    }
    CGXStyle StyleWith(const ByteVector& record)
    {
        // 52794 is the style attribute in which a cell keeps its object record.
        CGXStyle s;
        s.SetUserAttribute(52794, CGXOleVarUserAttribute(GX_VT_BYTE_ARRAY, record));
        return s;
    }
    platform::ScriptedPrompts prompts;
    // Declared after the prompts it refers to, so it is destroyed before them.
    platform::ScopedPrompts scoped{prompts};
    std::vector<std::filesystem::path> opened;
    ObjectCellsWindow ownerWindow;
    std::unique_ptr<BrowserGrid> ownerGrid;
    std::unique_ptr<CGXOlePreview> ownerCell;
};

TEST_F(ObjectViewer, BadOrUnknownDataStartsNothing)
{
    struct Case {
        const char* what;
        ByteVector record;
        const char* message;
    };
    // Only the first signature byte changes, from 0x15 to 0x16. In the third case the record
    // itself is well formed and just its five-byte stream cannot be read.
    ByteVector bad = Record("Doc", "Pkg.1", {1});
    bad[0] = 0x16;
    const Case cases[] = {
        {"bad signature", bad, "The binary data is not valid."},
        {"unknown type", Record("Doc", "Strange.Thing.9", {1}), "not known here"},
        {"broken stream", GXWriteObjectRecord({"Doc", "Pkg.1", {1, 2, 3, 4, 5}}),
         "The binary data is not valid."},
    };
    for (const Case& c : cases) {
        CGXGenericViewerImpl viewer;
        EXPECT_FALSE(viewer.Open(StyleWith(c.record), nullptr, Owner(), true)) << c.what;
        EXPECT_FALSE(viewer.IsRunning()) << c.what;
        const auto said = Messages(prompts);
        // Asserted because back() on an empty list is undefined.
        ASSERT_FALSE(said.empty()) << c.what;
        EXPECT_NE(said.back().find(c.message), std::string::npos) << said.back();
    }
    EXPECT_TRUE(opened.empty());
    // Exactly one message for each of the three cases.
    EXPECT_EQ(prompts.AskedSoFar().size(), 3u); // no question was asked
}

TEST_F(ObjectViewer, AsksThenOpensAPrivateFileAndEachSaveIsANewRecord)
{
    const ByteVector native{'o', 'l', 'd'};
    const CGXStyle style = StyleWith(Record("Doc", "Pkg.1", native));
    {
        CGXGenericViewerImpl declined;
        // The answer is queued before Open, which asks while it runs. The question must name both
        // the type and the class id.
        prompts.AnswerMessage(platform::IDNO);
        EXPECT_FALSE(declined.Open(style, nullptr, Owner(), true));
        EXPECT_TRUE(opened.empty());
        EXPECT_NE(prompts.AskedSoFar().back().text.find("\"Doc\" (Pkg.1)"), std::string::npos)
            << prompts.AskedSoFar().back().text;
    }
    CGXGenericViewerImpl viewer;
    prompts.AnswerMessage(platform::IDYES);
    ASSERT_TRUE(viewer.Open(style, nullptr, Owner(), true));
    ASSERT_EQ(opened.size(), 1u);
    const std::filesystem::path file = opened[0];
    EXPECT_EQ(file.extension(), ".txt");
    struct stat st {};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    // The mask keeps only the permission bits: the folder is open to its owner and to nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    {
        // The file holds the bare native bytes, not the record around them, so another program can
        // read it.
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    }
    EXPECT_FALSE(viewer.Poll()); // nothing saved yet
    {
        // The block closes the file, so the new text is written out before Poll looks at it.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "new text";
    }
    ASSERT_TRUE(viewer.Poll());
    // The new record keeps the type name and class id of the old one; only its native bytes come
    // from the file.
    const auto record = GXReadObjectRecord(viewer.GetVariant());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->progId, "Pkg.1");
    EXPECT_EQ(record->typeName, "Doc");
    EXPECT_EQ(GXReadObjectStream(record->stream), (ByteVector{'n', 'e', 'w', ' ', 't', 'e', 'x', 't'}));
    viewer.Close();
    // Closing removes the whole private folder, not just the file in it.
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
    EXPECT_TRUE(viewer.HasData()); // the last save's record stays
    EXPECT_EQ(viewer.GetOwner(), Owner()) << "closing keeps the owner";
}

// Without a temporary folder (a full disk) the object is not opened: one message says why, naming
// the folder, and nothing is started.
TEST_F(ObjectViewer, WithoutATemporaryFolderNothingOpensAndTheUserIsTold)
{
    const CGXStyle style = StyleWith(Record("Doc", "Pkg.1", {'o', 'l', 'd'}));
    CGXGenericViewerImpl viewer;
    // Agreeing to the question takes Open on to the point where it needs the folder.
    prompts.AnswerMessage(platform::IDYES);
    platform::FailProcessTempFolderForTests(ENOSPC);
    const std::size_t before = prompts.AskedSoFar().size();
    const bool ok = viewer.Open(style, nullptr, Owner(), true);
    // Switched off before the first check: the failure applies to the whole process and would
    // otherwise reach later tests if an ASSERT ended this one.
    platform::FailProcessTempFolderForTests(0);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(opened.empty());
    const auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), before + 2) << "the question, then one message";
    EXPECT_NE(asked.back().text.find("No temporary folder can be made in"), std::string::npos)
        << asked.back().text;
    EXPECT_NE(asked.back().text.find("No space left on device"), std::string::npos) << asked.back().text;
}

TEST_F(ObjectViewer, AnEmptyCellEmbedsAChosenFileOfAKnownType)
{
    const std::filesystem::path dir = platform::MakeTempFolder("embed");
    {
        // Each temporary stream closes its file at the end of its statement. Only .txt belongs to
        // a registered type, so tool.sh serves as the refused choice.
        std::ofstream(dir / "note.txt") << "note";
        std::ofstream(dir / "tool.sh") << "#!/bin/sh";
    }
    CGXGenericViewerImpl viewer;
    prompts.AnswerFiles(std::nullopt); // cancelled: no message
    EXPECT_FALSE(viewer.Open(CGXStyle(), nullptr, Owner(), true));
    // The one entry is the file question itself; cancelling adds no message.
    EXPECT_TRUE(Messages(prompts).size() == 1u);
    prompts.AnswerFiles(std::vector<std::string>{(dir / "tool.sh").string()});
    EXPECT_FALSE(viewer.Open(CGXStyle(), nullptr, Owner(), true));
    EXPECT_NE(Messages(prompts).back().find("tool.sh"), std::string::npos);
    prompts.AnswerFiles(std::vector<std::string>{(dir / "note.txt").string()});
    ASSERT_TRUE(viewer.Open(CGXStyle(), nullptr, Owner(), true));
    const auto record = GXReadObjectRecord(viewer.GetVariant());
    ASSERT_TRUE(record);
    // The class id is found from the extension: .txt was registered for Pkg.1.
    EXPECT_EQ(record->progId, "Pkg.1");
    EXPECT_EQ(GXReadObjectStream(record->stream), (ByteVector{'n', 'o', 't', 'e'}));
    EXPECT_TRUE(opened.empty()); // embedding runs nothing
}

// A viewer works for a preview cell only: for no owner or another control it opens nothing, asks
// nothing and embeds nothing; a save marks its cell modified; copying nothing says nothing.
TEST_F(ObjectViewer, OnlyAPreviewCellIsServedAndItsSavesMarkItModified)
{
    const CGXStyle style = StyleWith(Record("Doc", "Pkg.1", {'o', 'l', 'd'}));
    // A real control on the same grid, but not a preview cell, so the test shows that the kind of
    // owner counts and not just that there is one.
    CGXStatic other(Owner()->Grid());
    const std::filesystem::path dir = platform::MakeTempFolder("embed");
    std::ofstream(dir / "note.txt") << "note";
    for (CGXControl* owner : {static_cast<CGXControl*>(nullptr), static_cast<CGXControl*>(&other)}) {
        CGXGenericViewerImpl viewer;
        const std::size_t asked = prompts.AskedSoFar().size();
        EXPECT_FALSE(viewer.Open(style, nullptr, owner, true));
        EXPECT_EQ(prompts.AskedSoFar().size(), asked) << "no question, no message";
        // A valid file stands ready, so an embedding that went ahead would succeed and show in
        // HasData.
        prompts.AnswerFiles(std::vector<std::string>{(dir / "note.txt").string()});
        EXPECT_FALSE(viewer.Open(CGXStyle(), nullptr, owner, true));
        EXPECT_FALSE(viewer.HasData()) << "nothing embedded";
        // A refused control is not kept as the owner either.
        EXPECT_EQ(viewer.GetOwner(), nullptr);
    }
    EXPECT_TRUE(opened.empty());

    CGXGenericViewerImpl viewer;
    prompts.AnswerMessage(platform::IDYES);
    ASSERT_TRUE(viewer.Open(style, nullptr, Owner(), true));
    ASSERT_EQ(opened.size(), 1u);
    // Cleared first, so that the flag checked below can only come from the save.
    Owner()->SetModify(false);
    std::ofstream(opened[0], std::ios::binary | std::ios::trunc) << "saved";
    ASSERT_TRUE(viewer.Save());
    EXPECT_TRUE(Owner()->GetModify()) << "a save marks the owner modified";
    // The open object stays open without an owner, but Show does nothing until a preview cell is
    // set again, and then it opens the same object a second time.
    viewer.SetOwner(nullptr);
    viewer.Show();
    EXPECT_EQ(opened.size(), 1u) << "shown only for a preview cell";
    viewer.SetOwner(Owner());
    viewer.Show();
    EXPECT_EQ(opened.size(), 2u);

    CGXGenericViewerImpl empty;
    const std::size_t asked = prompts.AskedSoFar().size();
    EXPECT_FALSE(empty.Copy(CGXStyle(), nullptr, Owner()));
    EXPECT_EQ(prompts.AskedSoFar().size(), asked) << "nothing to copy: no message";
    EXPECT_EQ(empty.GetOwner(), Owner()) << "the owner stays";

    // Whether a viewer has data is its own answer, which copying and cutting follow.
    class Holding : public CGXGenericViewerImpl {
    public:
        // Overrides only this answer; CanCopy and CanCut, called through the base type, must
        // follow it although no record is held.
        bool HasData() const override { return true; }
    } holding;
    CGXOleViewer& base = holding;
    EXPECT_TRUE(base.CanCopy());
    EXPECT_TRUE(base.CanCut());

    // A pasted record becomes the viewer's record as a save's does: its owner is marked modified.
    auto* clip = new Clipboard;
    // The library owns the clipboard from here on; the raw pointer is good only until the
    // clipboard is replaced at the end of the test.
    GXSetControlClipboard(std::unique_ptr<CGXControlClipboard>(clip));
    const ByteVector pasted = Record("Doc", "Pkg.1", {'p'});
    clip->data[CGXGenericViewerImpl::kClipboardFormat] = std::string(pasted.begin(), pasted.end());
    CGXGenericViewerImpl pasting;
    pasting.SetOwner(Owner());
    Owner()->SetModify(false);
    EXPECT_TRUE(pasting.Paste());
    EXPECT_EQ(pasting.GetVariant(), pasted);
    EXPECT_TRUE(Owner()->GetModify());
    GXSetControlClipboard(nullptr);
}

// Adds a full grid to the viewer fixture: every cell of the 10 by 5 grid uses the preview control,
// and the clipboard is held in memory.
class PreviewCell : public ObjectViewer {
protected:
    void SetUp() override
    {
        ObjectViewer::SetUp();
        grid_test::PinGridEnvironment();
        platform::ResetSystemMetrics();
        // Installed before the grid makes a cell current, since the factory turns the control
        // number 20132 into a preview cell.
        GXSetControlFactory(std::make_unique<CGXDefaultControlFactory>());
        grid = std::make_unique<BrowserGrid>(&window);
        grid->OnGridInitialUpdate();
        grid->SetRowCount(10, 0);
        grid->SetColCount(5, 0);
        CGXStyle style;
        style.SetControl(20132);
        grid->SetStyleRange(CGXRange(1, 1, 10, 5), style, gxOverride, 0, 0);
        // Keeps a raw pointer for the tests while the library takes ownership in the same
        // statement.
        GXSetControlClipboard(std::unique_ptr<CGXControlClipboard>(clipboard = new Clipboard));
    }
    void TearDown() override
    {
        GXSetControlClipboard(nullptr);
        // The grid goes while the factory is still in place, and the base fixture is taken down
        // last, in the reverse order of SetUp.
        grid.reset();
        GXSetControlFactory(nullptr);
        ObjectViewer::TearDown();
    }
    // Makes the cell current and returns its control. Moving also leaves the cell before it, which
    // closes and clears that cell's viewer. It throws because ASSERT cannot be used in a function
    // that returns a value.
    CGXOlePreview* Current(ROWCOL row, ROWCOL col)
    {
        EXPECT_TRUE(grid->SetCurrentCell(row, col, 0));
        auto* cell = dynamic_cast<CGXOlePreview*>(grid->GetCurrentCellControl());
        EXPECT_NE(cell, nullptr);
        if (!cell)
            throw std::runtime_error("no preview cell");
        return cell;
    }
    // Reads the record from the grid's composed style and not from the control, so it shows what
    // was really stored. No attribute, or one of another type, gives an empty vector.
    ByteVector CellRecord(ROWCOL row, ROWCOL col)
    {
        CGXStyle s;
        grid->ComposeStyleRowCol(row, col, &s, true);
        if (!s.GetIncludeUserAttribute(52794))
            return {};
        const auto* a = dynamic_cast<const CGXOleVarUserAttribute*>(&s.GetUserAttribute(52794));
        return a ? a->GetBytes() : ByteVector();
    }
    ObjectCellsWindow window;
    std::unique_ptr<BrowserGrid> grid;
    Clipboard* clipboard = nullptr;
};

TEST_F(PreviewCell, OnlyRecordBrowserGridsGetTheCell)
{
    CGXDefaultControlFactory factory;
    CGXGridCore plain(&window);
    // The same control number on a grid without the browser hooks gives no control at all.
    EXPECT_EQ(factory.CreateControl(20132, &plain), nullptr);
    std::unique_ptr<CGXControl> made(factory.CreateControl(20132, grid.get()));
    EXPECT_NE(dynamic_cast<CGXOlePreview*>(made.get()), nullptr);
}

TEST_F(PreviewCell, ButtonAndTextAreas)
{
    CGXOlePreview* cell = Current(2, 2);
    ASSERT_NE(cell, nullptr);
    struct Case {
        GXRect cell;
        GXRect button;
    };
    // The button is 13 wide and high and ends one pixel before the right edge: 100 - 1 = 99 and 99
    // - 13 = 86. In a cell 10 high its bottom is cut from 13 to 10.
    const Case cases[] = {
        {{0, 0, 100, 20}, {86, 1, 99, 14}}, // higher than 14: one pixel down
        {{0, 0, 100, 14}, {86, 0, 99, 13}},
        {{0, 0, 100, 10}, {86, 0, 99, 10}}, // lower than the button: cut
    };
    for (const Case& c : cases) {
        cell->OnInitChildren(2, 2, c.cell);
        EXPECT_EQ(cell->GetButton()->GetRect(), c.button);
    }
    // The text area ends 13 pixels earlier than in a plain static cell, which is the width of the
    // button.
    const GXRect inner = cell->GetCellRect(2, 2, &cases[0].cell);
    CGXStatic plain(grid.get());
    EXPECT_EQ(inner.right, plain.GetCellRect(2, 2, &cases[0].cell).right - 13);
}

TEST_F(PreviewCell, TheBrowserGridIsAskedForEachViewerAndMayReplaceIt)
{
    CGXStyle withId;
    // The viewer id is kept as text in attribute 52801 and is read as the number 5.
    withId.SetUserAttribute(52801, "5");
    grid->SetStyleRange(CGXRange(3, 1, 3, 1), withId, gxApplyNew, 0, 0);
    CGXOlePreview* cell = Current(3, 1);
    // Making the cell current may already have asked for a viewer; clearing leaves just the one
    // question below.
    grid->asked.clear();
    CGXOleViewer* taken = cell->GetViewer();
    EXPECT_EQ(taken, cell->GetViewerManager().GetViewer(5)) << "the manager's viewer of the id";
    ASSERT_EQ(grid->asked.size(), 1u);
    EXPECT_EQ(grid->asked[0].row, 3u);
    EXPECT_EQ(grid->asked[0].col, 1u);
    EXPECT_EQ(grid->asked[0].id, 5u);
    CGXOleViewer* other = cell->GetViewerManager().GetViewer(9);
    ASSERT_NE(other, taken);
    // From now on the hook writes this viewer over the one found by id, and the cell must use it.
    grid->replacement = other;
    EXPECT_EQ(cell->GetViewer(), other);
}

TEST_F(PreviewCell, CellsShareTheViewerOfTheirIdAndNothingLeaksBetweenThem)
{
    CGXStyle withId;
    withId.SetUserAttribute(52801, "5");
    grid->SetStyleRange(CGXRange(3, 1, 3, 1), withId, gxApplyNew, 0, 0);
    CGXOlePreview* cell = Current(1, 1);
    // Cells (1,1) and (2,1) have no id of their own and share a viewer, while (3,1) has id 5. The
    // first control pointer is used again after each move, since the same control serves these
    // cells.
    CGXOleViewer* shared = cell->GetViewer();
    Current(2, 1);
    EXPECT_EQ(cell->GetViewer(), shared);
    Current(3, 1);
    EXPECT_NE(cell->GetViewer(), shared);
    EXPECT_EQ(cell->GetViewerManager().GetViewer(5), cell->GetViewer());

    // A record pasted into one cell and stored does not show up in the next one.
    clipboard->data[CGXGenericViewerImpl::kClipboardFormat] = [] {
        const ByteVector r = Record("Doc", "Pkg.1", {'x'});
        return std::string(r.begin(), r.end());
    }();
    cell = Current(4, 1);
    ASSERT_TRUE(cell->CanPaste());
    ASSERT_TRUE(cell->Paste());
    EXPECT_TRUE(cell->GetModify());
    ASSERT_TRUE(cell->Store());
    EXPECT_EQ(GXReadObjectRecord(CellRecord(4, 1))->progId, "Pkg.1");
    // This cell uses the same viewer as (4,1), so the pasted record would show here if moving on
    // did not clear it.
    cell = Current(5, 1);
    EXPECT_FALSE(cell->HasValidData());
    EXPECT_FALSE(cell->CanCopy());
}

// Storing puts the viewer's record into the cell's own cached style and into the grid; the cell
// stays modified until the grid resets it. A cached style freed meanwhile is taken again, so the
// record is never dropped.
TEST_F(PreviewCell, StoreSetsTheRecordIntoTheCachedStyleAndTheCellStaysModified)
{
    const auto put = [&](const ByteVector& r) {
        clipboard->data[CGXGenericViewerImpl::kClipboardFormat] = std::string(r.begin(), r.end());
    };
    // The two records differ in a single native byte, so a stale record cannot pass for the new
    // one.
    const ByteVector first = Record("Doc", "Pkg.1", {'1'}), second = Record("Doc", "Pkg.1", {'2'});
    CGXOlePreview* cell = Current(4, 2);
    ASSERT_FALSE(cell->HasValidData());
    put(first);
    ASSERT_TRUE(cell->Paste());
    // Forgets the stores made while setting up, so the list holds only what Store does.
    grid->storeCommands.clear();
    ASSERT_TRUE(cell->Store());
    EXPECT_EQ(CellRecord(4, 2), first);
    EXPECT_EQ(grid->storeCommands, std::vector<int>{1}) << "one store, leaving no undo record";
    EXPECT_TRUE(cell->GetModify()) << "the grid, not the store, clears the flag";
    // Storing ends the editing state, yet the modified flag stays set.
    EXPECT_FALSE(cell->IsActive());
    EXPECT_TRUE(cell->HasValidData()) << "the cached style holds the record";
    // Looks at the control's own style and not at the grid, to prove that both places got the
    // record.
    const auto* held =
        dynamic_cast<const CGXOleVarUserAttribute*>(&cell->GetCachedStyle().GetUserAttribute(52794));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetBytes(), first);
    EXPECT_TRUE(held->m_bFromViewer);

    put(second);
    ASSERT_TRUE(cell->Paste());
    // Drops the cached style between paste and store. The record is still in the viewer, and Store
    // has to fetch a style again to put it in.
    cell->FreeStyle();
    ASSERT_TRUE(cell->Store());
    EXPECT_EQ(CellRecord(4, 2), second);
}

TEST_F(PreviewCell, DeleteCopyCutAndAnOpenViewer)
{
    const ByteVector record = Record("Doc", "Pkg.1", {'a', 'b'});
    CGXStyle with;
    with.SetUserAttribute(52794, CGXOleVarUserAttribute(GX_VT_BYTE_ARRAY, record));
    // Two cells get the same record: (2,2) is for copying and deleting, (2,3) for the open viewer
    // and the cut.
    grid->SetStyleRange(CGXRange(2, 2, 2, 3), with, gxApplyNew, 0, 0);

    CGXOlePreview* cell = Current(2, 2);
    ASSERT_TRUE(cell->CanCopy());
    ASSERT_TRUE(cell->Copy());
    const std::string copied = clipboard->data[CGXGenericViewerImpl::kClipboardFormat];
    EXPECT_EQ(ByteVector(copied.begin(), copied.end()), record);
    ASSERT_TRUE(cell->OnGridKeyDown(46, 1, 0)); // Delete clears and stores
    EXPECT_TRUE(CellRecord(2, 2).empty());

    // Opening asks first; while the viewer is open, editing commands bring it forward instead.
    cell = Current(2, 3);
    prompts.AnswerMessage(platform::IDYES);
    cell->OnClickedButton(cell->GetButton());
    ASSERT_EQ(opened.size(), 1u);
    // Stays set while the viewer is open, so that the grid keeps its state while another window is
    // in front.
    EXPECT_TRUE(GXIsPopupTransition());
    // Delete is refused while the viewer is open, so the cell keeps its record.
    EXPECT_FALSE(cell->OnGridKeyDown(46, 1, 0));
    EXPECT_FALSE(cell->Copy());
    EXPECT_NE(Messages(prompts).back().find("already spawned a viewer"), std::string::npos);
    // One opening, then one more each for the refused Delete and Copy, which show the object
    // again.
    EXPECT_EQ(opened.size(), 3u); // shown again twice
    // A save there reaches the cell when it is stored.
    {
        std::ofstream out(opened[0], std::ios::binary | std::ios::trunc);
        out << "edited";
    }
    // Poll picks up the saved file and marks the cell modified; the grid gets the new record only
    // with Store.
    ASSERT_TRUE(cell->GetOpenViewer()->Poll());
    EXPECT_TRUE(cell->GetModify());
    ASSERT_TRUE(cell->Store());
    const auto stored = GXReadObjectRecord(CellRecord(2, 3));
    ASSERT_TRUE(stored);
    EXPECT_EQ(GXReadObjectStream(stored->stream), (ByteVector{'e', 'd', 'i', 't', 'e', 'd'}));
    Current(3, 3); // leaving closes the viewer and gives the grid its activation back
    EXPECT_FALSE(GXIsPopupTransition());
    EXPECT_FALSE(std::filesystem::exists(opened[0]));
    // Cut takes the record out of the cell.
    cell = Current(2, 3);
    // Cut empties the record on the control's side only. The grid still holds it until Store
    // writes the empty one.
    ASSERT_TRUE(cell->Cut());
    ASSERT_TRUE(cell->Store());
    EXPECT_TRUE(CellRecord(2, 3).empty());
}

// The viewer may ask before it opens: keys typed ahead in the focus window are dropped first, and
// the focus goes back to that window afterwards, as around the grid's own warning box.
TEST_F(PreviewCell, OpeningTheViewerDropsTypedAheadKeysAndGivesTheFocusBack)
{
    const ByteVector record = Record("Doc", "Pkg.1", {'a'});
    CGXStyle with;
    with.SetUserAttribute(52794, CGXOleVarUserAttribute(GX_VT_BYTE_ARRAY, record));
    grid->SetStyleRange(CGXRange(2, 3, 2, 3), with, gxApplyNew, 0, 0);
    CGXOlePreview* cell = Current(2, 3);
    // Any address other than null will do as a window handle, since the test window only compares
    // it with null.
    int somewhere = 0;
    window.focus = &somewhere;
    prompts.AnswerMessage(platform::IDNO); // asked, and refused
    cell->OnClickedButton(cell->GetButton());
    // One call each, and for the same window. The focus goes back even though the question was
    // refused and nothing opened.
    EXPECT_EQ(window.discarded, (std::vector<GXWindowHandle>{&somewhere}));
    EXPECT_EQ(window.focusedAgain, (std::vector<GXWindowHandle>{&somewhere}));
    EXPECT_TRUE(opened.empty());
}

// A cell without an object: Copy says only that the copy failed, Cut only that the cut failed.
TEST_F(PreviewCell, CopyingOrCuttingNothingSaysOneMessage)
{
    struct Case {
        const char* what;
        // A pointer to the member function lets one loop run both commands.
        bool (CGXOlePreview::*command)();
        const char* message;
    };
    const Case cases[] = {
        {"copy", &CGXOlePreview::Copy, "The copy operation failed"},
        {"cut", &CGXOlePreview::Cut, "The cut operation failed"},
    };
    for (const Case& c : cases) {
        CGXOlePreview* cell = Current(6, 1);
        const std::size_t before = prompts.AskedSoFar().size();
        EXPECT_FALSE((cell->*c.command)()) << c.what;
        const auto said = Messages(prompts);
        // Exactly one more message: a second one, from the viewer or the cell, would fail here.
        ASSERT_EQ(said.size(), before + 1) << c.what;
        EXPECT_EQ(said.back(), c.message);
    }
}

// The steps around opening the viewer belong to the cell: a derived cell's own steps run.
TEST_F(PreviewCell, ADerivedCellsStepsAroundTheViewerRun)
{
    class Watched : public CGXOlePreview {
    public:
        using CGXOlePreview::CGXOlePreview;
        std::vector<std::string> steps;
        // Both overrides note their call and then run the base step, so the focus is still handled
        // as usual.
        GXWindowHandle BeginViewerModal() override
        {
            steps.push_back("begin");
            return CGXOlePreview::BeginViewerModal();
        }
        void EndViewerModal(GXWindowHandle focus) override
        {
            steps.push_back("end");
            CGXOlePreview::EndViewerModal(focus);
        }
    };
    CGXStyle with;
    with.SetUserAttribute(52794, CGXOleVarUserAttribute(GX_VT_BYTE_ARRAY, Record("Doc", "Pkg.1", {'a'})));
    grid->SetStyleRange(CGXRange(2, 3, 2, 3), with, gxApplyNew, 0, 0);
    Current(2, 3);
    // A cell made by hand rather than by the factory, so it has to be told its position through
    // Init before it can find the record.
    Watched cell(grid.get());
    cell.Init(2, 3);
    prompts.AnswerMessage(platform::IDNO);
    cell.OnClickedButton(cell.GetButton());
    // The end step runs although the answer was no: each begin needs its end, or the focus would
    // not be given back.
    EXPECT_EQ(cell.steps, (std::vector<std::string>{"begin", "end"}));
}

// Copying a record pasted but not yet stored leaves it in the viewer: the store still puts it into
// the cell (clearing the viewer after the copy would store an empty record).
TEST_F(PreviewCell, CopyingAPastedRecordKeepsItForTheStore)
{
    const ByteVector r = Record("Doc", "Pkg.1", {'z'});
    // The iterators copy the whole record, zero bytes included.
    clipboard->data[CGXGenericViewerImpl::kClipboardFormat] = std::string(r.begin(), r.end());
    CGXOlePreview* cell = Current(6, 2);
    ASSERT_TRUE(cell->Paste());
    ASSERT_TRUE(cell->Copy());
    ASSERT_TRUE(cell->Store());
    EXPECT_EQ(CellRecord(6, 2), r);
    Current(7, 2);
    // The viewer is emptied only now, on leaving, after the store has taken the record.
    EXPECT_TRUE(cell->GetViewer()->GetVariant().empty()) << "leaving the cell clears the viewer";
}
