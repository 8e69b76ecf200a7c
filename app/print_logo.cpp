#include "app/print_logo.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "platform/drawing_context.h"

using namespace platform;

namespace {

constexpr std::size_t kPlaceableBytes = 22, kHeaderBytes = 18;

} // namespace

CLogoMetafile::CLogoMetafile(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    // The headers first; the metafile's bytes only as far as its header says, the file holds and a
    // logo may take.
    std::vector<std::uint8_t> head(kPlaceableBytes + kHeaderBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const std::optional<std::size_t> start = TakePlaceableHeader(head.data(), head.size());
    if (!start)
        return;
    auto declared = head.size() >= *start
                        ? WindowsMetafile::DeclaredSize(head.data() + *start, head.size() - *start)
                        : std::nullopt;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
    if (!declared || fileSize < *start || *declared > fileSize - *start || *declared > kMaxBytes) {
        m_width = m_height = 0;
        return;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*declared));
    in.clear();
    in.seekg(static_cast<std::streamoff>(*start));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(in.gcount()) == bytes.size())
        m_metafile = WindowsMetafile::FromOwnedBytes(std::move(bytes));
    if (!m_metafile)
        m_width = m_height = 0;
}

CLogoMetafile CLogoMetafile::FromBytes(const std::uint8_t* data, std::size_t size)
{
    CLogoMetafile logo;
    logo.Load(data, size);
    return logo;
}

std::optional<std::size_t> CLogoMetafile::TakePlaceableHeader(const std::uint8_t* data, std::size_t size)
{
    auto placeable = ReadPlaceableHeader(data, size);
    if (!placeable || placeable->key != kPlaceableMetafileKey) {
        m_width = m_height = 1000; // one inch square
        return 0;
    }
    m_header = *placeable;
    const std::int64_t w = std::int64_t(placeable->right) - placeable->left;
    const std::int64_t h = std::int64_t(placeable->bottom) - placeable->top;
    if (w <= 0 || h <= 0 || placeable->unitsPerInch == 0)
        return std::nullopt; // an empty bounding box or no unit: no logo
    const std::int64_t inch = placeable->unitsPerInch;
    m_width = (1000 * w + inch / 2) / inch;
    m_height = (1000 * h + inch / 2) / inch;
    return kPlaceableBytes;
}

void CLogoMetafile::Load(const std::uint8_t* data, std::size_t size)
{
    const std::optional<std::size_t> start = TakePlaceableHeader(data, size);
    if (!start)
        return;
    if (size - *start <= kMaxBytes)
        m_metafile = WindowsMetafile::FromBytes(data + *start, size - *start);
    if (!m_metafile)
        m_width = m_height = 0;
}

bool CLogoMetafile::Draw(DrawingContext& dc, Point position, unsigned flags) const
{
    if (!m_metafile)
        return false;
    const std::int64_t w = std::int64_t(dc.GetDeviceCaps(LOGPIXELSX)) * m_width / 1000;
    const std::int64_t h = std::int64_t(dc.GetDeviceCaps(LOGPIXELSY)) * m_height / 1000;
    if (w <= 0 || h <= 0)
        return true; // smaller than a pixel
    const int saved = dc.SaveDC();
    Point p = dc.LPtoDP(position);
    auto clampInt = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30));
    };
    if (flags & kRightEdge)
        p.x = clampInt(std::int64_t(p.x) - w);
    if (flags & kBottomEdge)
        p.y = clampInt(std::int64_t(p.y) - h);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportExt(clampInt(w), clampInt(h));
    dc.SetViewportOrg(p.x, p.y);
    m_metafile->Play(dc);
    dc.RestoreDC(saved);
    return true;
}
