// Files that fail the way the world makes them fail: a disk that fills up, a pipe nobody reads.
#pragma once

#include <filesystem>

namespace testenv {

// While it lives, no file of the process grows beyond bytes: a write past that fails as on a full
// disk (the signal the system would send is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long m_previous;
    void (*m_previousHandler)(int);
};

// A named pipe at path (nobody reads it: opening it for writing would wait for ever).
void MakePipe(const std::filesystem::path& path);

} // namespace testenv
