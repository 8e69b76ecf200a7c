/*
 * Both constructors store the full path, then Split cuts drive, directory and extension from a
 * copy, leaving the file name.
 */
#include "values/path_name.h"

#include <unistd.h>

CPathName::CPathName()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no terminator and returns -1 on failure, which gives an empty path.
    m_path.assign(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    Split();
}

CPathName::CPathName(const std::string& path) : m_path(path)
{
    Split();
}

void CPathName::Split()
{
    std::string rest = m_path;
    if (rest.size() >= 2 && rest[1] == ':') {
        m_drive = rest.substr(0, 2);
        rest = rest.substr(2);
    }
    std::size_t slash = rest.find_last_of("\\/");
    if (slash != std::string::npos) {
        m_directory = rest.substr(0, slash + 1);
        rest = rest.substr(slash + 1);
    }
    // The directory is already cut off, so dots in folder names cannot match; "a.tar.gz" gives
    // ".gz".
    std::size_t dot = rest.rfind('.');
    if (dot != std::string::npos) {
        m_extension = rest.substr(dot);
        rest = rest.substr(0, dot);
    }
    m_fileName = rest;
}
