#pragma once
// A folder of the tool's own in the temporary folder, made fresh (mkdtemp: a new name that no other
// process or user had) and removed with what is in it when the object dies. Tools keep their settings
// there, never under a fixed name that another user could have made first.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tooloptions {

class PrivateFolder {
public:
    explicit PrivateFolder(const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~PrivateFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    // Empty when no folder could be made.
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace tooloptions
