/*
 * Turns bitmap resources, "#BMP" references and byte arrays that hold a bitmap file into shared,
 * read-only packed DIB blocks, and works out how such a block lands in a rectangle. A reference
 * goes to the pool, which parses it into a key and loads through GXLoadDIBResource when the key is
 * new. For drawing, a block passes through GXPlaceDIB for the geometry and then to StretchDIBits.
 * The pool, a CGXDIB and a caller may hold the same block at once, so code that changes bytes
 * works on a copy, as GXLoadSysColorBitmap does.
 */
#include "grid/engine/gx_dib.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "grid/engine/gx_grid_resources.h"
#include "grid/engine/gx_library_state.h"
#include "platform/dib.h"
#include "platform/drawing_context.h"

IMPLEMENT_ARCHIVE_DYNAMIC(CGXDIB, platform::ArchiveObject)
IMPLEMENT_ARCHIVE_DYNAMIC(CGXDataDib, CGXDIB)
IMPLEMENT_ARCHIVE_DYNAMIC(CGXDIBPool, platform::ArchiveObject)

void CGXDIB::Release()
{
    m_block.reset();
    m_bGdiObject = true;
}

// The block comes in by value, so attaching the block already held works: the parameter keeps it
// alive across Release. Attaching none still lets the old block go.
bool CGXDIB::Attach(GXDIBBlock block)
{
    Release();
    if (!block)
        return false;
    m_block = std::move(block);
    m_bGdiObject = false;
    m_nColors = GXGetDIBColorCount(m_block->data(), m_block->size());
    // Bytes 4 to 11 of a BITMAPINFOHEADER are the width and the signed height; a shorter block
    // leaves both members as they were. The height keeps its sign, which is negative for rows
    // stored from the top.
    if (m_block->size() >= 12) {
        std::memcpy(&m_nWidth, m_block->data() + 4, 4);
        std::memcpy(&m_nHeight, m_block->data() + 8, 4);
    }
    return true;
}

GXDIBBlock CGXDIB::Detach()
{
    GXDIBBlock block = std::move(m_block);
    m_block.reset();
    return block;
}

bool CGXDIB::LoadBitmapResource(const GXResourceName& name)
{
    GXDIBBlock block = GXLoadDIBResource(name);
    // A failed load stops before Attach, so the holder keeps the block it had.
    return block && Attach(std::move(block));
}

GXDIBBlock CGXDIBPool::LookupDIB(const std::string& reference)
{
    std::string key;
    const std::optional<GXResourceName> resource = ParseReference(reference, key);
    if (!resource)
        return nullptr;
    auto it = m_map.find(key);
    // The entry may be a null block from an earlier failed load; it is answered as it is and the
    // resource is not asked for again until RemoveAll.
    if (it != m_map.end())
        return it->second;
    GXDIBBlock block = LoadDIB(*resource);
    m_map[key] = block;
    return block;
}

// A quoted name is its own key, and an id gets "#" and its decimal digits: "#BMP(20029)" gives the
// key "#20029". A quote anywhere after the prefix decides for the name form. An unclosed quote or
// an empty name is refused with the key left alone.
std::optional<GXResourceName> CGXDIBPool::ParseReference(const std::string& reference, std::string& key) const
{
    static const std::string prefix = "#BMP(";
    if (reference.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::size_t open = reference.find('"');
    if (open != std::string::npos) {
        const std::size_t close = reference.find('"', open + 1);
        if (close == std::string::npos)
            return std::nullopt;
        GXResourceName name;
        name.name = reference.substr(open + 1, close - open - 1);
        if (name.name.empty())
            return std::nullopt;
        key = name.name;
        return name;
    }
    // An id that does not parse, or is 0, names no bitmap; its name is that of the id 0.
    const char* digits = reference.c_str() + prefix.size();
    char* end = nullptr;
    // strtoul would skip blanks and take a sign, so the first character must be a digit before it
    // is called.
    const unsigned long id = *digits < '0' || *digits > '9' ? 0 : std::strtoul(digits, &end, 10);
    // Where unsigned long has 64 bits, an id above 32 bits would lose its upper half in the cast
    // below, so it is refused here.
    if (id == 0 || id > 0xFFFFFFFFul) {
        key = "#0";
        return std::nullopt;
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "#%lu", id);
    key = buf;
    return GXResourceName{static_cast<unsigned>(id), {}};
}

GXDIBBlock CGXDIBPool::LoadDIB(const GXResourceName& resource)
{
    ++m_nLoads;
    return GXLoadDIBResource(resource);
}

std::string CGXDIBPool::MakeReference(const std::string& name) const
{
    return "#BMP(\"" + name + "\")";
}

std::string CGXDIBPool::MakeReference(unsigned resourceId) const
{
    return "#BMP(" + std::to_string(resourceId) + ")";
}

bool GXLookupDIBSize(const std::string& reference, int& width, int& height)
{
    // Ordinary cell texts leave here without touching the pool. On every false answer width and
    // height stay as the caller set them.
    if (reference.rfind("#BMP(", 0) != 0)
        return false;
    GXDIBBlock block = GXGetDIBPool()->LookupDIB(reference);
    CGXDIB dib;
    if (!block || !dib.Attach(block))
        return false;
    width = static_cast<int>(dib.m_nWidth);
    // A top-down DIB has a negative height; -16 is answered as 16.
    height = static_cast<int>(dib.m_nHeight < 0 ? -dib.m_nHeight : dib.m_nHeight);
    return true;
}

CGXDIBPool* GXGetDIBPool()
{
    static CGXDIBPool* pool = new CGXDIBPool; // lives to process exit
    return pool;
}

std::uint32_t GXGetDIBColorCount(const std::uint8_t* header, std::size_t size)
{
    // The two fields lie within the 40 bytes of a BITMAPINFOHEADER: the bit count at 14, the
    // colours used at 32. They are copied out because the bytes need not be aligned.
    if (!header || size < 40)
        return 0;
    std::uint32_t clrUsed = 0;
    std::uint16_t bitCount = 0;
    std::memcpy(&clrUsed, header + 32, 4);
    std::memcpy(&bitCount, header + 14, 2);
    return platform::DibColorCount(clrUsed, bitCount);
}

// The hook is asked first and can replace one of the library's own bitmaps. Only an empty optional
// passes the request on; an answer with zero bytes counts as found.
GXDIBBlock GXLoadDIBResource(const GXResourceName& resource)
{
    std::optional<std::vector<std::uint8_t>> bytes;
    if (GXBitmapResourceHook())
        bytes = GXBitmapResourceHook()(resource);
    if (!bytes)
        bytes = GXGridBitmapResource(resource); // the library's own bitmaps
    if (!bytes)
        return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
}

GXDIBBlock GXGetDIBFromVariant(std::uint16_t vt, const std::vector<std::uint8_t>& bytes)
{
    if (vt != 0x2011)
        return nullptr;
    // The picture may follow other data, so the first "BM" is searched for. With it at offset 78,
    // the DIB starts at 78 + 14 = 92. Writing the test as i + 1 < size keeps an empty array from
    // wrapping the unsigned size.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 'B' && bytes[i + 1] == 'M') {
            if (bytes.size() - i < 14)
                return nullptr;
            return std::make_shared<const std::vector<std::uint8_t>>(
                bytes.begin() + static_cast<std::ptrdiff_t>(i + 14), bytes.end());
        }
    }
    return nullptr;
}

std::optional<GXDIBPlacement> GXPlaceDIB(const GXDIBBlock& block, const platform::Rect& rect, int mode,
                                         unsigned align, const platform::Rect* source)
{
    if (!block)
        return std::nullopt;
    const std::optional<platform::DibInfo> info = platform::ParseDib(block->data(), block->size());
    if (!info)
        return std::nullopt;
    GXDIBPlacement p;
    p.sx = source ? source->left : 0;
    p.sy = source ? source->top : 0;
    const int bw = source ? source->Width() : info->width;
    const int bh = source ? source->Height() : info->height;
    const int rw = rect.Width(), rh = rect.Height();
    if (bw <= 0 || bh <= 0 || rw <= 0 || rh <= 0)
        return std::nullopt;
    // Centre is tested before right, and middle before bottom, so with both flags set the centring
    // wins.
    auto placeX = [&](int w) {
        return (align & 1) ? rect.left + (rw - w) / 2 : (align & 2) ? rect.right - w : rect.left;
    };
    auto placeY = [&](int h) {
        return (align & 4) ? rect.top + (rh - h) / 2 : (align & 8) ? rect.bottom - h : rect.top;
    };
    // Unscaled: each axis alone either fits and is aligned, or is cut to the rectangle. With 100
    // rows in a height of 40, sy grows by 60 to show the top 40 rows; with the bottom flag it
    // stays and the lowest 40 show.
    if (mode == 0) {
        if (bw < rw) {
            p.width = p.sWidth = bw;
            p.x = placeX(bw);
        } else {
            p.width = p.sWidth = rw;
            p.x = rect.left;
        }
        if (bh < rh) {
            p.height = p.sHeight = bh;
            p.y = placeY(bh);
        } else {
            p.height = p.sHeight = rh;
            p.y = rect.top;
            if (!(align & 8))
                p.sy += bh - rh; // the top part (rows count from the bottom)
        }
    } else if (mode == 2) {
        // The smaller ratio, in thousandths, keeps the proportions: 200 x 100 in 100 x 100 gives
        // min(500, 1000) = 500, so 100 x 50. It is computed in long long so the products cannot
        // overflow int. Integer division can bring a side to 0, which GXDrawDIB then skips.
        const long long factor =
            std::min(static_cast<long long>(rw) * 1000 / bw, static_cast<long long>(rh) * 1000 / bh);
        p.width = static_cast<int>(bw * factor / 1000);
        p.height = static_cast<int>(bh * factor / 1000);
        p.sWidth = bw;
        p.sHeight = bh;
        p.x = placeX(p.width);
        p.y = placeY(p.height);
    } else {
        p.x = rect.left;
        p.y = rect.top;
        p.width = rw;
        p.height = rh;
        p.sWidth = bw;
        p.sHeight = bh;
    }
    return p;
}

void GXDrawDIB(platform::DrawingContext& dc, const GXDIBBlock& block, const platform::Rect& rect, int mode,
               unsigned align, const platform::Rect* source)
{
    const std::optional<GXDIBPlacement> p = GXPlaceDIB(block, rect, mode, align, source);
    // GXPlaceDIB gives no placement for a null block, so past this test the block can be
    // dereferenced.
    if (!p || p->width <= 0 || p->height <= 0)
        return;
    dc.StretchDIBits(p->x, p->y, p->width, p->height, p->sx, p->sy, p->sWidth, p->sHeight, block->data(),
                     block->size(), 0x00CC0020 /* SRCCOPY */);
}

GXDIBBlock GXDrawDIBFromVariant(platform::DrawingContext& dc, std::uint16_t vt,
                                const std::vector<std::uint8_t>& bytes, const platform::Rect& rect, int mode,
                                unsigned align, const platform::Rect* source, GXDIBBlock block,
                                bool freeAfterwards)
{
    // A block kept from an earlier call spares the search through the bytes.
    if (!block)
        block = GXGetDIBFromVariant(vt, bytes);
    if (block) {
        GXDrawDIB(dc, block, rect, mode, align, source);
        if (freeAfterwards)
            block.reset();
    }
    return block;
}

bool GXLoadSysColorBitmap(std::vector<std::uint8_t>& bitmap, const GXResourceName& resource)
{
    bitmap.clear(); // holds nothing when the resource cannot be loaded
    GXDIBBlock block = GXLoadDIBResource(resource);
    if (!block)
        return false;
    const std::optional<platform::DibInfo> info = platform::ParseDib(block->data(), block->size());
    if (!info)
        return false;
    // The shared block is const, so the colours are changed in the caller's own copy.
    bitmap = *block;
    static const std::uint32_t kFrom[4] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF};
    static const int kTo[4] = {18, 16, 15, 20};
    for (std::uint32_t i = 0; i < info->colorCount; ++i) {
        std::uint8_t* q = bitmap.data() + info->headerSize + i * 4; // blue, green, red
        // Table entries are four bytes with blue first, while the system colours carry red in the
        // low byte; the bytes are swapped here for the comparison and swapped back when stored.
        const std::uint32_t rgb = q[2] | (q[1] << 8) | (static_cast<std::uint32_t>(q[0]) << 16);
        for (int k = 0; k < 4; ++k) {
            if (rgb == kFrom[k]) {
                const std::uint32_t c = GXGetSysColor(kTo[k]);
                q[0] = static_cast<std::uint8_t>(c >> 16);
                q[1] = static_cast<std::uint8_t>(c >> 8);
                q[2] = static_cast<std::uint8_t>(c);
                break;
            }
        }
    }
    return true;
}
