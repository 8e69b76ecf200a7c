// Reads untrusted bytes as the grid reads them: the first byte chooses an archive (style of any
// version, font, brush and pen, styles map, data store, properties, parameter object, range list, user
// attributes, size map), the text forms (pen, brush, font, bitmap reference, choice list) or a
// packed DIB. A read either fails with the archive exception or gives objects that can be used,
// written and read back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "grid/engine/gx_collections.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_range.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"
#include "grid/features/gx_style_serialize_imp.h"
#include "platform/archive.h"
#include "platform/dib.h"
#include "platform/gdi.h"

namespace {

// Runs read on a loading archive over the bytes and returns false if it throws ArchiveException.
// Any other exception leaves this function uncaught and ends the run as a failure.
template <class F> bool Read(const std::string& bytes, F&& read)
{
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    try {
        read(ar);
    } catch (const platform::ArchiveException&) {
        return false;
    }
    return true;
}

// Returns the bytes that write stores. The flush has to come before ToString, because the archive
// is still alive at the return and may hold buffered data.
template <class F> std::string Write(F&& write)
{
    platform::MemoryStream stream;
    platform::Archive ar(stream, platform::Archive::store);
    write(ar);
    ar.Flush();
    return stream.ToString();
}

// Reads an object, writes it and reads the written bytes back (which must succeed).
template <class T, class F> void RoundTrip(const std::string& bytes, F&& serialize)
{
    // The same serialize callable serves both directions, with the archive's mode deciding which.
    // Refusing the original bytes is a valid outcome, but refusing the object's own output traps.
    // The two objects' contents are not compared.
    T value;
    if (!Read(bytes, [&](platform::Archive& ar) { serialize(value, ar); }))
        return;
    const std::string again = Write([&](platform::Archive& ar) { serialize(value, ar); });
    T back;
    if (!Read(again, [&](platform::Archive& ar) { serialize(back, ar); }))
        __builtin_trap();
}

// Passes one text to each of the text parsers and asks the resulting objects for their values. The
// results are dropped: only a fault or an escaping exception counts. The pen's own description is
// also parsed again.
void TextForms(const std::string& text)
{
    CGXPen pen(text);
    (void)CGXPen(pen.GetDescription());
    CGXBrush brush;
    brush.SetDescription(text);
    (void)brush.GetLogBrush();
    CGXFont font(text);
    (void)font.GetSharedLogFont();
    (void)font.GetDescription();
    std::string key;
    (void)GXGetDIBPool()->ParseReference(text, key);
    std::string line;
    (void)GXFindTabbedChoice("a", 1, text, true, line, false);
    // Sorting gets its own copy, so the attribute below still sees the input as it came.
    std::string list = text;
    GXSortChoiceList(list, 1, true);
    CGXUserAttribute attribute(text);
    (void)attribute.GetValue();
    (void)attribute.GetDoubleValue();
}

void Dib(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto info = platform::ParseDib(data, bytes.size());
    if (!info)
        return;
    // Every pixel of small bitmaps, the corners of big ones.
    if (static_cast<long long>(info->width) * info->height <= 4096) {
        // The product above is taken in long long because it can pass the range of int: 70000 by
        // 70000 is 4,900,000,000. A zero width or height gives 0 and lands here, where the loops
        // do nothing.
        for (int y = 0; y < info->height; ++y)
            for (int x = 0; x < info->width; ++x)
                (void)platform::DibPixel(*info, data, x, y);
    } else {
        // Neither dimension can be zero in this branch, so height - 1 and width - 1 do not become
        // -1. A bitmap one row high just has the same row read twice.
        for (int y : {0, info->height - 1})
            for (int x : {0, info->width - 1})
                (void)platform::DibPixel(*info, data, x, y);
    }
    // Placing takes a shared block, so the bytes are copied into one that owns them; the three
    // modes then share that copy.
    auto block = std::make_shared<const std::vector<std::uint8_t>>(data, data + bytes.size());
    for (int mode = 0; mode < 3; ++mode)
        (void)GXPlaceDIB(block, platform::Rect{0, 0, 40, 20}, mode, 1 | 4, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The serializers are installed once, before the first archive is read.
    static const bool installed = [] {
        GXGetLibraryState()->InstallGridDocSerialize();
        GXInstallSerializeNW5Compatible(); // styles of versions 0 to 4
        return true;
    }();
    (void)installed;
    // The first byte is the selector, so it must exist; with size 0 the size - 1 below would wrap
    // around. A single byte is valid and gives the chosen reader empty input.
    if (size == 0)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 12) {
    case 0: {
        // The same standard styles map serves the first read, the write and the second read, so
        // all three work against the same set of styles. It is declared outside RoundTrip to
        // outlive the style objects made there.
        CGXStylesMap map;
        map.CreateStandardStyles();
        RoundTrip<CGXStyle>(bytes, [&](CGXStyle& s, platform::Archive& ar) { s.Serialize(ar, &map); });
        break;
    }
    case 1:
        RoundTrip<CGXFont>(bytes, [](CGXFont& f, platform::Archive& ar) { f.Serialize(ar); });
        break;
    case 2:
        // Brush and pen are read in this order from one archive, so a failure in the brush skips
        // the pen as well. This case only reads, with no write back.
        Read(bytes, [](platform::Archive& ar) {
            CGXBrush b;
            CGXPen p;
            ar >> b >> p;
            (void)b.GetLogBrush();
            (void)p.GetLogPen();
        });
        break;
    case 3:
        RoundTrip<CGXStylesMap>(bytes, [](CGXStylesMap& m, platform::Archive& ar) { m.Serialize(ar); });
        break;
    case 4:
        RoundTrip<CGXData>(bytes, [](CGXData& d, platform::Archive& ar) { d.Serialize(ar); });
        break;
    case 5:
        RoundTrip<CGXProperties>(bytes, [](CGXProperties& p, platform::Archive& ar) { p.Serialize(ar); });
        break;
    case 6:
        Read(bytes, [](platform::Archive& ar) {
            // Both the object and its data can be absent after a successful read, so each is
            // tested before the row count is asked for. The object is freed when the lambda ends,
            // while the archive still exists.
            std::unique_ptr<CGXGridParam> param = ar.ReadOwnedObject<CGXGridParam>();
            if (param && param->GetData())
                (void)param->GetData()->GetRowCount();
        });
        break;
    case 7:
        RoundTrip<CGXRangeList>(bytes, [](CGXRangeList& l, platform::Archive& ar) { l.Serialize(ar); });
        break;
    case 8:
        RoundTrip<CGXUserAttributeMap>(
            bytes, [](CGXUserAttributeMap& m, platform::Archive& ar) { m.Serialize(ar); });
        break;
    case 9:
        RoundTrip<CGXMapDWordToLong>(bytes,
                                     [](CGXMapDWordToLong& m, platform::Archive& ar) { m.Serialize(ar); });
        break;
    case 10:
        TextForms(bytes);
        break;
    default:
        Dib(bytes);
        break;
    }
    return 0;
}
