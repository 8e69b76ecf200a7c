// The logo of printed reports: a Windows metafile, with or without the placeable header, drawn at
// its own size in inches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/gdi.h"
#include "platform/wmf.h"

namespace platform {
class DrawingContext;
}

class CLogoMetafile {
public:
    static constexpr unsigned kRightEdge = 2;  // the position is the logo's right edge
    static constexpr unsigned kBottomEdge = 8; // the position is the logo's bottom edge
    // The largest metafile taken as a logo (its own bytes); a larger one gives no logo.
    static constexpr std::uint64_t kMaxBytes = 16u << 20;

    // Loads the file: a regular file holding a metafile of at most kMaxBytes, else nothing
    // (GetHandle() null).
    explicit CLogoMetafile(const std::string& path);
    // Loads from bytes as they would be read from a file.
    static CLogoMetafile FromBytes(const std::uint8_t* data, std::size_t size);

    // Draws the logo at the position (logical units) by the flags; false without a metafile.
    bool Draw(platform::DrawingContext& dc, platform::Point position, unsigned flags) const;
    const platform::WindowsMetafile* GetHandle() const { return m_metafile ? &*m_metafile : nullptr; }
    // The errno of an existing file that could not be opened (no descriptor left, no access), else 0
    // (a missing file, or one that is not a metafile, is not drawn without a word).
    int OpenError() const { return m_openError; }
    // Why a logo that is there cannot be used, in words (it could not be opened, or it is no regular
    // file: a folder, a pipe, a device); empty when it was read or is missing.
    std::string OpenFailure() const;

    platform::PlaceableHeader m_header{};
    // The size in thousandths of an inch.
    std::int64_t m_width = 0, m_height = 0;

private:
    CLogoMetafile() = default;
    void Load(const std::uint8_t* data, std::size_t size);
    // Sets the header and size from a placeable header at data (one inch square without one); the
    // offset of the metafile, or nothing when the header gives no picture.
    std::optional<std::size_t> TakePlaceableHeader(const std::uint8_t* data, std::size_t size);

    std::optional<platform::WindowsMetafile> m_metafile;
    int m_openError = 0;
    bool m_notRegular = false;
    std::string m_why; // why the walk to it refused a link on the way, where it did
};
