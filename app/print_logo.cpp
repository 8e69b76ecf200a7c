#include "app/print_logo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <vector>

#include "platform/drawing_context.h"
#include "platform/path_walk.h"

using namespace platform;

namespace {

constexpr std::size_t kPlaceableBytes = 22, kHeaderBytes = 18;

} // namespace

namespace {

// Reads up to size bytes at offset; the number read.
std::size_t ReadAt(int fd, std::uint8_t* data, std::size_t size, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace

CLogoMetafile::CLogoMetafile(const std::string& path)
{
    if (path.empty())
        return;
    // Looked at before it is opened, as every reader looks (OpenFileToRead): what is no regular file (a
    // FIFO, a device) gives no logo and is never opened; a regular file is opened as the inode looked at.
    std::string why;
    const int fd = OpenFileToRead(path, &why);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP || err == EPERM) // a link or a folder on the way that is not followed
            m_why = why;
        // Out of descriptors the walk fails before the name is looked at: a missing file stays unsaid.
        struct stat there {};
        if (err == ENXIO)
            m_notRegular = true;
        else if (err != ENOENT && err != ENOTDIR &&
                 (::stat(path.c_str(), &there) == 0 || (errno != ENOENT && errno != ENOTDIR)))
            m_openError = err;
        return;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_openError = errno;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_notRegular = true;
        return;
    }
    // The headers first; the metafile's bytes only as far as its header says, the file holds and a
    // logo may take.
    std::vector<std::uint8_t> head(kPlaceableBytes + kHeaderBytes);
    head.resize(ReadAt(fd, head.data(), head.size(), 0));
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
    if (ReadAt(fd, bytes.data(), bytes.size(), *start) == bytes.size())
        m_metafile = WindowsMetafile::FromOwnedBytes(std::move(bytes));
    if (!m_metafile)
        m_width = m_height = 0;
}

std::string CLogoMetafile::OpenFailure() const
{
    if (!m_why.empty())
        return m_why;
    if (m_openError)
        return std::strerror(m_openError);
    return m_notRegular ? "it is not a regular file" : std::string();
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
    // An empty bounding box or no unit has no size (the size would divide by zero): no logo. A
    // reversed box gives a negative size, and the logo is drawn mirrored.
    if (w == 0 || h == 0 || placeable->unitsPerInch == 0)
        return std::nullopt;
    const std::int64_t inch = placeable->unitsPerInch;
    // 1000 x extent / units per inch, rounded half away from zero.
    auto scaled = [inch](std::int64_t extent) {
        const std::int64_t n = 1000 * extent;
        return n < 0 ? -((-n + inch / 2) / inch) : (n + inch / 2) / inch;
    };
    m_width = scaled(w);
    m_height = scaled(h);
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
    if (w == 0 || h == 0)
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
