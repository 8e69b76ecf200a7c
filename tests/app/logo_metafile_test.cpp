// The report logo: metafile headers and sizes, bad files, and what playing the records draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include "app/print_logo.h"
#include "platform/path_walk.h"
#include "tests/app/recording_context.h"
#include "tests/app/wmf_builder.h"
#include "tests/support/opened_files.h"
#include "tests/support/test_env.h"

namespace {

using testenv::RecordingContext;
using testenv::WmfBuilder;

CLogoMetafile Load(const std::vector<std::uint8_t>& bytes)
{
    return CLogoMetafile::FromBytes(bytes.data(), bytes.size());
}

// The log of playing the metafile into a 1000 x 1000 pixel picture at (0, 0).
std::vector<std::string> Play(const std::vector<std::uint8_t>& bytes)
{
    auto wmf = platform::WindowsMetafile::FromBytes(bytes.data(), bytes.size());
    RecordingContext dc;
    dc.SetMapMode(platform::MM_ANISOTROPIC);
    dc.SetViewportExt(1000, 1000);
    EXPECT_TRUE(wmf.has_value());
    if (wmf)
        wmf->Play(dc);
    EXPECT_EQ(dc.SaveLevel(), 0);
    return dc.log;
}

WmfBuilder Mapped(std::uint16_t objects = 8)
{
    WmfBuilder b(objects);
    b.Record(0x0103, {8}).Record(0x020B, {0, 0}).Record(0x020C, {1000, 1000});
    return b;
}

TEST(LogoMetafileTest, SizeComesFromThePlaceableHeaderOrIsOneInch)
{
    WmfBuilder b;
    b.Record(0x041B, {10, 10, 0, 0}).Eof();
    CLogoMetafile half = Load(b.Placeable(0, 0, 1440, 720, 1440));
    ASSERT_NE(half.GetHandle(), nullptr);
    EXPECT_EQ(half.m_width, 1000);
    EXPECT_EQ(half.m_height, 500);
    CLogoMetafile plain = Load(b.Bytes());
    ASSERT_NE(plain.GetHandle(), nullptr);
    EXPECT_EQ(plain.m_width, 1000);
    EXPECT_EQ(plain.m_height, 1000);

    // Drawn at 150 pixels per inch with its bottom right corner at (1165, 124): 150 x 75 pixels.
    RecordingContext dc(150);
    EXPECT_TRUE(half.Draw(dc, {1165, 124}, CLogoMetafile::kRightEdge | CLogoMetafile::kBottomEdge));
    EXPECT_EQ(dc.GetViewportOrg(), (platform::Point{0, 0})) << "the context's state is kept";
    EXPECT_EQ(dc.SaveLevel(), 0);
}

// A bounding box given right to left or bottom to top gives a negative size: the logo is drawn
// mirrored, its picture flipped about the position's edge.
TEST(LogoMetafileTest, AReversedBoundingBoxDrawsTheLogoMirrored)
{
    WmfBuilder b = Mapped();
    b.Record(0x041B, {400, 300, 200, 100}).Eof(); // rectangle (bottom, right, top, left)
    struct Case {
        std::int16_t left, top, right, bottom;
        std::int64_t width, height;
        const char* drawn; // at 100 pixels per inch at (500, 500): the corners as drawn, mirrored too
    } cases[] = {
        {0, 0, 1440, 1440, 1000, 1000, "Rectangle 510,520 530,540"},
        {1440, 0, 0, 1440, -1000, 1000, "Rectangle 490,520 470,540"},
        {0, 1440, 1440, 0, 1000, -1000, "Rectangle 510,480 530,460"},
        {-7, 3, -8, 2, -1, -1, ""}, // 1/1440 inch either way: under a pixel, nothing played
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawn);
        CLogoMetafile logo = Load(b.Placeable(c.left, c.top, c.right, c.bottom, 1440));
        ASSERT_NE(logo.GetHandle(), nullptr);
        EXPECT_EQ(logo.m_width, c.width);
        EXPECT_EQ(logo.m_height, c.height);
        RecordingContext dc(100);
        EXPECT_TRUE(logo.Draw(dc, {500, 500}, 0));
        EXPECT_EQ(dc.log, *c.drawn ? std::vector<std::string>{c.drawn} : std::vector<std::string>{});
    }
}

TEST(LogoMetafileTest, TheShippedGlobeDrawsAboveTheHeaderLine)
{
    CLogoMetafile globe(testenv::SourcePath("resources/logo/ZRGlobe.wmf").string());
    ASSERT_NE(globe.GetHandle(), nullptr);
    EXPECT_EQ(globe.m_width, 600);
    EXPECT_EQ(globe.m_height, 600);
    RecordingContext dc(150);
    ASSERT_TRUE(globe.Draw(dc, {1165, 124}, CLogoMetafile::kRightEdge | CLogoMetafile::kBottomEdge));
    // The rim, drawn last: 90 pixels square ending at the corner, less half its pen (14/864 of the size).
    ASSERT_FALSE(dc.log.empty());
    EXPECT_EQ(dc.log.front().rfind("Polygon ", 0), 0u) << "the face first";
    EXPECT_EQ(dc.log.back(), "Ellipse 1076,35 1164,123");
}

TEST(LogoMetafileTest, BadFilesGiveNoLogo)
{
    testenv::TempDir dir;
    WmfBuilder good;
    good.Record(0x041B, {10, 10, 0, 0}).Eof();
    std::vector<std::uint8_t> plain = good.Bytes();
    std::vector<std::uint8_t> tiny = good.Placeable(0, 0, 1, 1, 1440);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty file", {}},
        {"header cut short", std::vector<std::uint8_t>(plain.begin(), plain.begin() + 10)},
        {"size under 9 words", good.Bytes(8)},
        {"size past the file", good.Bytes(static_cast<long long>(plain.size() / 2 + 1))},
        {"size past the file by 4 GiB", good.Bytes(0xFFFFFFFFLL)},
        {"empty bounding box", good.Placeable(100, 0, 100, 720, 1440)},
        {"no units per inch", good.Placeable(0, 0, 1440, 720, 0)},
        {"placeable header with nothing behind", std::vector<std::uint8_t>(tiny.begin(), tiny.begin() + 22)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.bytes).GetHandle(), nullptr) << c.what;
        auto path = dir / "logo.wmf";
        testenv::WriteFileBytes(path, std::string(c.bytes.begin(), c.bytes.end()));
        CLogoMetafile fromFile(path.string());
        EXPECT_EQ(fromFile.GetHandle(), nullptr) << c.what;
        RecordingContext dc;
        EXPECT_FALSE(fromFile.Draw(dc, {0, 0}, 0)) << c.what;
    }
    // Only regular files are read.
    std::filesystem::create_directory(dir / "folder.wmf");
    EXPECT_EQ(CLogoMetafile((dir / "folder.wmf").string()).GetHandle(), nullptr);
    EXPECT_EQ(CLogoMetafile("/dev/zero").GetHandle(), nullptr);
    EXPECT_EQ(CLogoMetafile((dir / "missing.wmf").string()).GetHandle(), nullptr);
}

// Out of descriptors (a low "ulimit -n") a logo that is there tells why it could not be opened; a
// missing one tells nothing, and neither gives a logo.
TEST(LogoMetafileTest, ALogoThatCannotBeOpenedKeepsTheReason)
{
    const std::string globe = testenv::SourcePath("resources/logo/ZRGlobe.wmf").string();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const CLogoMetafile there(globe), missing("/nonexistent/logo.wmf");
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(there.GetHandle(), nullptr);
    EXPECT_EQ(there.OpenError(), EMFILE);
    EXPECT_EQ(missing.OpenError(), 0);
    EXPECT_EQ(CLogoMetafile(globe).OpenError(), 0);
}

// A logo may not take more than its share of memory: a huge metafile, on a sparse file that holds
// its bytes or not, gives no logo; one just under the bound loads.
TEST(LogoMetafileTest, HugeLogosAreRefusedWithoutReadingThem)
{
    testenv::TempDir dir;
    WmfBuilder small;
    small.Record(0x041B, {10, 10, 0, 0}).Eof();
    struct Case {
        const char* what;
        std::uint64_t declaredBytes; // the header's size
        std::uint64_t fileBytes;     // the sparse file's length
        bool loads;
    };
    const std::uint64_t cap = CLogoMetafile::kMaxBytes;
    const Case cases[] = {
        {"8 GiB declared and held", 0x1FFFFFFFEull, 0x1FFFFFFFEull, false},
        {"1 GiB declared and held", 1ull << 30, 1ull << 30, false},
        {"one word over the bound", cap + 2, cap + 2, false},
        {"at the bound", cap, cap, true},
    };
    for (const Case& c : cases) {
        const auto path = dir / "logo.wmf";
        std::vector<std::uint8_t> bytes = small.Bytes(static_cast<long long>(c.declaredBytes / 2));
        testenv::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
        std::filesystem::resize_file(path, c.fileBytes);
        CLogoMetafile logo(path.string());
        EXPECT_EQ(logo.GetHandle() != nullptr, c.loads) << c.what;
        std::filesystem::remove(path);
    }
}

// Drawing a logo is bounded: a picture ends after so many records or so many points.
TEST(LogoMetafileTest, DrawingEndsAfterTheRecordAndPointBounds)
{
    auto countDrawn = [](const std::vector<std::uint8_t>& bytes, std::size_t& points) {
        auto wmf = platform::WindowsMetafile::FromOwnedBytes(bytes);
        RecordingContext dc;
        EXPECT_TRUE(wmf.has_value());
        if (wmf)
            wmf->Play(dc);
        points = 0;
        for (const std::string& line : dc.log)
            points += static_cast<std::size_t>(std::count(line.begin(), line.end(), ','));
        return dc.log.size();
    };
    std::size_t points = 0;
    WmfBuilder many;
    for (std::size_t i = 0; i < platform::WindowsMetafile::kMaxRecords + 10; ++i)
        many.Record(0x041B, {10, 10, 0, 0});
    EXPECT_EQ(countDrawn(many.Eof().Bytes(), points), platform::WindowsMetafile::kMaxRecords);

    // Polylines of 10,000 points: the record that would pass the bound is not drawn, nor anything after.
    std::string raw;
    for (int i = 0; i < 10000; ++i)
        raw += std::string("\x01\x00\x02\x00", 4);
    WmfBuilder lines;
    const std::size_t fit = platform::WindowsMetafile::kMaxPoints / 10000;
    for (std::size_t i = 0; i < fit + 5; ++i)
        lines.Record(0x0325, {10000}, raw);
    lines.Record(0x041B, {10, 10, 0, 0});
    EXPECT_EQ(countDrawn(lines.Eof().Bytes(), points), fit);
    EXPECT_EQ(points, fit * 10000);
}

TEST(LogoMetafileTest, ShapesAreMappedFromTheWindowToThePicture)
{
    WmfBuilder b = Mapped();
    b.Record(0x041B, {400, 300, 200, 100})                             // rectangle (bottom, right, top, left)
        .Record(0x0418, {1000, 1000, 0, 0})                            // ellipse
        .Record(0x0214, {10, 20})                                      // move to (y, x)
        .Record(0x0213, {30, 40})                                      // line to
        .Record(0x0325, {3, 0, 0, 10, 0, 10, 10})                      // polyline of 3 points
        .Record(0x0538, {2, 3, 3, 0, 0, 1, 0, 1, 1, 5, 5, 6, 5, 6, 6}) // two triangles
        .Eof();
    std::vector<std::string> log = Play(b.Bytes());
    EXPECT_EQ(log, (std::vector<std::string>{"Rectangle 100,200 300,400", "Ellipse 0,0 1000,1000",
                                             "LineTo 20,10 40,30", "Polyline 0,0 10,0 10,10",
                                             "Polygon 0,0 1,0 1,1", "Polygon 5,5 6,5 6,6"}));
}

TEST(LogoMetafileTest, ArcsRunCounterclockwiseFromStartToEnd)
{
    // The quarter from the top of a circle round to its left side, as arc, chord and pie.
    for (auto [function, kind, extra] : {std::tuple{0x0817, "Polyline", 0}, std::tuple{0x0830, "Polygon", 0},
                                         std::tuple{0x081A, "Polygon", 1}}) {
        WmfBuilder b = Mapped();
        b.Record(static_cast<std::uint16_t>(function), {500, 0, 0, 500, 1000, 1000, 0, 0}).Eof();
        std::vector<std::string> log = Play(b.Bytes());
        ASSERT_EQ(log.size(), 1u) << function;
        const std::string& line = log[0];
        EXPECT_EQ(line.rfind(kind, 0), 0u) << line;
        EXPECT_EQ(line.find(std::string(kind) + " 500,0 "), 0u) << "starts at the top: " << line;
        std::string end = extra ? " 0,500 500,500" : " 0,500";
        EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
    }
    // A rounded rectangle is one closed outline inside its rectangle.
    WmfBuilder r = Mapped();
    r.Record(0x061C, {100, 100, 500, 500, 0, 0}).Eof();
    std::vector<std::string> log = Play(r.Bytes());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("Polygon 500,50 ", 0), 0u) << log[0];
    EXPECT_NE(log[0].find(" 0,50 "), std::string::npos) << log[0];
}

TEST(LogoMetafileTest, ObjectsTakeTheLowestFreeSlot)
{
    // Slots: 0 pen, 1 brush; deleting 0 and creating a brush puts it in slot 0; a third object in a
    // table of two is dropped; selecting an empty or out-of-range slot does nothing.
    WmfBuilder b = Mapped(2);
    b.Pen(0, 7, 0x0000FF)
        .Brush(0, 0x00FF00)
        .Record(0x01F0, {0})
        .Brush(1, 0)         // the null brush, into slot 0
        .Pen(0, 9, 0xFF0000) // no room
        .Record(0x012D, {0})
        .Record(0x012D, {1})
        .Record(0x012D, {5})
        .Eof();
    auto bytes = b.Bytes();
    auto wmf = platform::WindowsMetafile::FromBytes(bytes.data(), bytes.size());
    ASSERT_TRUE(wmf);
    RecordingContext dc;
    dc.SaveDC(); // the caller's own save stays
    wmf->Play(dc);
    EXPECT_EQ(dc.SaveLevel(), 1);
    EXPECT_EQ(dc.GetBrush().style, platform::BS_SOLID) << "state is restored after playing";
    // Play again, but look at the state before the restore by drawing nothing after the selects.
    struct Peek : RecordingContext {
        platform::Brush brush;
        platform::Pen pen;
        bool RestoreDC(int level) override
        {
            brush = GetBrush();
            pen = GetPen();
            return RecordingContext::RestoreDC(level);
        }
    } peek;
    wmf->Play(peek);
    EXPECT_EQ(peek.brush.style, platform::BS_SOLID) << "slot 1 selected last: the green brush";
    EXPECT_EQ(peek.brush.color, 0x00FF00u);
    EXPECT_EQ(peek.pen.width, 0) << "the dropped pen never reached a slot";
}

TEST(LogoMetafileTest, BrokenRecordsEndOrSkip)
{
    const std::vector<std::string> rect = {"Rectangle 0,0 10,10"};
    // A record under 3 words ends the picture.
    WmfBuilder shortRecord = Mapped();
    shortRecord.Raw({2, 0, 0, 0, 0x1B, 0x04}).Record(0x041B, {10, 10, 0, 0});
    EXPECT_TRUE(Play(shortRecord.Bytes()).empty());
    // A record running past the end ends it too.
    WmfBuilder pastEnd = Mapped();
    pastEnd.Record(0x041B, {10, 10, 0, 0}).Raw({0xFF, 0xFF, 0, 0, 0x1B, 0x04, 1, 0});
    EXPECT_EQ(Play(pastEnd.Bytes()), rect);
    // Counts, texts and bitmaps that do not fit their record are skipped; the next record plays.
    for (auto [function, words] : {std::pair<int, std::vector<int>>{0x0324, {500, 0, 0}},
                                   {0x0538, {2, 3, 900, 0, 0, 1, 1}},
                                   {0x0521, {400, 0x4141}},
                                   {0x0A32, {0, 0, 300, 0}},
                                   {0x0940, {0x0020, 0x00CC, 0, 0, 10, 10, 0, 0, 40, 0}},
                                   {0x02FA, {0}}}) {
        WmfBuilder b = Mapped();
        std::vector<std::uint8_t> record = {
            0, 0, 0, 0, static_cast<std::uint8_t>(function), static_cast<std::uint8_t>(function >> 8)};
        for (int w : words) {
            record.push_back(static_cast<std::uint8_t>(w));
            record.push_back(static_cast<std::uint8_t>(w >> 8));
        }
        record[0] = static_cast<std::uint8_t>(record.size() / 2);
        b.Raw(record).Record(0x041B, {10, 10, 0, 0}).Eof();
        EXPECT_EQ(Play(b.Bytes()), rect) << std::hex << function;
    }
    // A restore beyond the metafile's own saves and a map mode other than the two scaled ones are
    // ignored, so the picture stays where its caller put it.
    WmfBuilder b = Mapped();
    b.Record(0x0127, {-1}).Record(0x0103, {1}).Record(0x041B, {10, 10, 0, 0}).Eof();
    RecordingContext dc;
    dc.SetMapMode(platform::MM_ANISOTROPIC);
    dc.SetViewportExt(100, 100);
    auto bytes = b.Bytes();
    platform::WindowsMetafile::FromBytes(bytes.data(), bytes.size())->Play(dc);
    EXPECT_EQ(dc.log, (std::vector<std::string>{"Rectangle 0,0 1,1"}));
}

TEST(LogoMetafileTest, TextAndBitmaps)
{
    WmfBuilder b = Mapped();
    b.Record(0x0521, {5},
             std::string("caf\xE9!\0", 6) + std::string("\x14\0\x0A\0", 4)) // text out at (10, 20)
        .Record(0x0A32, {40, 30, 2, 0}, "ok")                               // ext text out
        .Eof();
    EXPECT_EQ(Play(b.Bytes()),
              (std::vector<std::string>{"TextOut caf\xC3\xA9! 10,20", "ExtTextOut ok 30,40"}));

    // A 1 x 1 pixel, 24-bit DIB stretched over 100 x 50 units.
    std::string dib(40, '\0');
    dib[0] = 40;
    dib[4] = 1;  // width
    dib[8] = 1;  // height
    dib[12] = 1; // planes
    dib[14] = 24;
    dib += std::string("\x10\x20\x30\0", 4);
    WmfBuilder blit = Mapped();
    blit.Record(0x0B41, {0x0020, 0x00CC, 1, 1, 0, 0, 50, 100, 5, 7}, dib).Eof();
    EXPECT_EQ(Play(blit.Bytes()), (std::vector<std::string>{"StretchDIBits 7,5 107,55"}));
    // The same with the bitmap cut short is skipped.
    WmfBuilder cut = Mapped();
    cut.Record(0x0B41, {0x0020, 0x00CC, 1, 1, 0, 0, 50, 100, 5, 7}, dib.substr(0, 42)).Eof();
    EXPECT_TRUE(Play(cut.Bytes()).empty());
}

} // namespace

// A logo that is there but is no regular file (a folder, a pipe) gives no logo and says why, as one
// that cannot be opened does; a missing one says nothing.
TEST(LogoMetafileTest, ALogoThatIsNoRegularFileSaysSo)
{
    testenv::TempDir dir;
    std::filesystem::create_directory(dir / "folder.wmf");
    ASSERT_EQ(::mkfifo((dir / "pipe.wmf").c_str(), 0600), 0);
    for (const char* name : {"folder.wmf", "pipe.wmf"}) {
        const CLogoMetafile logo((dir / name).string());
        EXPECT_EQ(logo.GetHandle(), nullptr) << name;
        EXPECT_EQ(logo.OpenFailure(), "it is not a regular file") << name;
    }
    EXPECT_EQ(CLogoMetafile((dir / "missing.wmf").string()).OpenFailure(), "");
    EXPECT_EQ(CLogoMetafile(testenv::SourcePath("resources/logo/ZRGlobe.wmf").string()).OpenFailure(), "");
}

// The logo is looked at before it is opened, as every reader looks: a FIFO at its name is never opened,
// and a link in a folder another user may write is not followed (the logo it leads to is not read).
TEST(LogoMetafileTest, ALogoIsLookedAtBeforeItIsOpened)
{
    testenv::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.wmf").c_str(), 0600), 0);
    testenv::OpenedFiles opened(dir.path().string());
    ASSERT_TRUE(opened.Watching());
    EXPECT_EQ(CLogoMetafile((dir / "pipe.wmf").string()).OpenFailure(), "it is not a regular file");
    EXPECT_EQ(opened.Names(), std::vector<std::string>());

    const std::filesystem::path shared = dir / "shared", link = shared / "logo.wmf";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    std::filesystem::create_symlink(testenv::SourcePath("resources/logo/ZRGlobe.wmf"), link);
    const CLogoMetafile logo(link.string());
    EXPECT_EQ(logo.GetHandle(), nullptr);
    EXPECT_EQ(logo.OpenFailure(), platform::kLinkInAChangeableFolder);
}
