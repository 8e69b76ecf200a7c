// Cell bitmaps: the holder of one packed DIB, the process-wide pool of named bitmaps, bitmap
// references ("#BMP(20029)", "#BMP(\"name\")") and the drawing of a packed DIB into a cell.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grid/engine/gx_platform_hooks.h"
#include "platform/archive.h"

namespace platform {
class DrawingContext;
struct Rect;
} // namespace platform

// A packed DIB in one block of memory (header, colour table, bits).
using GXDIBBlock = std::shared_ptr<const std::vector<std::uint8_t>>;

class CGXDIB : public platform::ArchiveObject {
    DECLARE_ARCHIVE_DYNAMIC(CGXDIB)
public:
    CGXDIB() = default;
    ~CGXDIB() override { Release(); }
    void Serialize(platform::Archive&) override {}

    void Release();
    // Takes the block and reads its colour count, width and height; false for none.
    bool Attach(GXDIBBlock block);
    GXDIBBlock Detach();
    bool LoadBitmapResource(const GXResourceName& name);
    const GXDIBBlock& GetHandle() const { return m_block; }

    std::uint32_t m_nColors = 0;
    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
    bool m_bGdiObject = true;

private:
    GXDIBBlock m_block;
};

class CGXDataDib : public CGXDIB {
    DECLARE_ARCHIVE_DYNAMIC(CGXDataDib)
};

class CGXDIBPool : public platform::ArchiveObject {
    DECLARE_ARCHIVE_DYNAMIC(CGXDIBPool)
public:
    void Serialize(platform::Archive&) override {}
    // The block of the bitmap a reference names (loaded once), or none.
    virtual GXDIBBlock LookupDIB(const std::string& reference);
    // The resource a reference names and its pool key; nothing when it names none.
    virtual std::optional<GXResourceName> ParseReference(const std::string& reference,
                                                         std::string& key) const;
    virtual GXDIBBlock LoadDIB(const GXResourceName& resource);
    virtual std::string MakeReference(const std::string& name) const;
    virtual std::string MakeReference(unsigned resourceId) const;
    void RemoveAll() { m_map.clear(); }
    int LoadCount() const { return m_nLoads; }

private:
    std::map<std::string, GXDIBBlock> m_map;
    int m_nLoads = 0;
};

CGXDIBPool* GXGetDIBPool();
// The size of the bitmap a field names ("#BMP(...)" known to the pool); false for other texts.
bool GXLookupDIBSize(const std::string& reference, int& width, int& height);

std::uint32_t GXGetDIBColorCount(const std::uint8_t* header, std::size_t size);
// The bitmap resource's bytes as a packed DIB, or none.
GXDIBBlock GXLoadDIBResource(const GXResourceName& resource);
// A packed DIB from a byte array that holds a bitmap file somewhere ("BM" and its 14-byte header);
// none without "BM". vt is the variant type (only 0x2011, an array of bytes, is taken).
GXDIBBlock GXGetDIBFromVariant(std::uint16_t vt, const std::vector<std::uint8_t>& bytes);

// The geometry GXDrawDIB hands to StretchDIBits: destination and source (rows from the bottom).
struct GXDIBPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    int sx = 0, sy = 0, sWidth = 0, sHeight = 0;
};
// Mode 0 placed, 1 stretched, 2 scaled; flags 1 centre, 2 right, 4 middle, 8 bottom. Nothing for
// a block that is no bitmap.
std::optional<GXDIBPlacement> GXPlaceDIB(const GXDIBBlock& block, const platform::Rect& rect, int mode,
                                         unsigned align, const platform::Rect* source);
void GXDrawDIB(platform::DrawingContext& dc, const GXDIBBlock& block, const platform::Rect& rect, int mode,
               unsigned align, const platform::Rect* source = nullptr);
// Draws the given block, or without one the bitmap that the byte-array variant holds, as GXDrawDIB
// does; answers the block drawn (none when the variant held no bitmap), for the caller to keep, or
// with `freeAfterwards` lets it go once drawn and answers none.
GXDIBBlock GXDrawDIBFromVariant(platform::DrawingContext& dc, std::uint16_t vt,
                                const std::vector<std::uint8_t>& bytes, const platform::Rect& rect, int mode,
                                unsigned align, const platform::Rect* source = nullptr,
                                GXDIBBlock block = nullptr, bool freeAfterwards = false);

// The bitmap resource with black, dark grey, light grey and white of its colour table replaced by
// the system colours 18, 16, 15 and 20; false when the resource is missing or no bitmap.
bool GXLoadSysColorBitmap(std::vector<std::uint8_t>& bitmap, const GXResourceName& resource);
