/*
 * Splits each path into its folder and file name and passes the two separately to the platform's
 * folder calls. MakeLocalFolder works upwards to the nearest folder that opens, then makes the
 * missing ones on the way back down.
 */
#include "comm/local_files.h"

#include <cerrno>

namespace comm6150 {

bool BeginLocalFile(platform::FileInFolder& file, const std::filesystem::path& path)
{
    return file.Begin(path.parent_path(), {}, path.filename().string());
}

bool WriteLocalFile(const std::filesystem::path& path, std::string_view bytes, std::string* why)
{
    return platform::WriteFileInFolder(path.parent_path(), {}, path.filename().string(), bytes, why);
}

void RemoveLocalFile(const std::filesystem::path& path)
{
    platform::RemoveFileInFolder(path.parent_path(), {}, path.filename().string());
}

bool MakeLocalFolder(const std::filesystem::path& path)
{
    std::filesystem::path folder = path.lexically_normal();
    // "a/b/" has an empty file name and becomes "a/b"; a bare root such as "/" is left as it is.
    if (folder.filename().empty() && folder.has_relative_path())
        folder = folder.parent_path(); // a trailing separator
    if (platform::OpenChosenFolder(folder))
        return true;
    // Only a missing folder is made. A path with nothing below its root ends the recursion.
    if (errno != ENOENT || !folder.has_relative_path())
        return false;
    // A missing folder is made in its parent, and a missing parent as the folders above it are.
    if (platform::OpenChosenFolder(folder.parent_path()) || MakeLocalFolder(folder.parent_path()))
        return static_cast<bool>(platform::MakeFolderIn(folder.parent_path(), {}, folder.filename().string()));
    return false;
}

} // namespace comm6150
