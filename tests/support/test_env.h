// Helpers every test program shares: private temporary folders and fixture paths.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace testenv {

// A temporary folder that is removed with everything in it when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Gives a process-wide value (a hook a test replaces) its former value back when the object dies.
template <class T>
class KeepValue {
public:
    explicit KeepValue(T& value) : m_value(value), m_saved(value) {}
    ~KeepValue() { m_value = std::move(m_saved); }
    KeepValue(const KeepValue&) = delete;
    KeepValue& operator=(const KeepValue&) = delete;

private:
    T& m_value;
    T m_saved;
};

// Sets (or, with no value, unsets) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// <source folder>/<relative>
std::filesystem::path SourcePath(const std::string& relative);
// tests/fixtures/<name>
std::filesystem::path FixturePath(const std::string& name);
// The shared real-world fixtures (../shared/fixtures/<name>).
std::filesystem::path SharedFixturePath(const std::string& name);

// Points the settings scopes at fresh private folders, pins the time zone. Called by the test mains.
void PrepareProcessEnvironment();
// Puts the process back into the folder it started in after every test: opening or saving a project
// makes the project's folder current, and that folder is often a test's temporary one, gone when the
// test ends. Called by the test mains after the test framework is set up.
void RestoreWorkingFolderAfterEachTest();

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

} // namespace testenv
