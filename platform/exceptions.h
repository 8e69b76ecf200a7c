// The exceptions the program's code raises and catches: archive, file, memory and user cancel.
#pragma once

#include <exception>
#include <string>

namespace platform {

class Exception : public std::exception {
public:
    const char* what() const noexcept override { return m_what.c_str(); }

protected:
    explicit Exception(std::string what) : m_what(std::move(what)) {}
    std::string m_what;
};

// A stored layout that cannot be read or written. The cause numbers are part of the program's
// error handling and keep their values.
class ArchiveException : public Exception {
public:
    enum Cause {
        none = 0,
        genericException = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };
    explicit ArchiveException(Cause cause, std::string fileName = {});
    Cause m_cause;
    std::string m_strFileName;
};

// A file or storage operation that failed; m_lOsError holds errno (or a storage error code).
class FileException : public Exception {
public:
    enum Cause {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };
    FileException(Cause cause, long osError = -1, std::string fileName = {});
    static Cause CauseFromErrno(int err);
    Cause m_cause;
    long m_lOsError;
    std::string m_strFileName;
};

class MemoryException : public Exception {
public:
    MemoryException() : Exception("out of memory") {}
};

// The user cancelled an operation; callers unwind without a message.
class UserException : public Exception {
public:
    UserException() : Exception("cancelled by the user") {}
};

// An operation that the object does not support (a missing styles map, a missing base style).
class NotSupportedException : public Exception {
public:
    NotSupportedException() : Exception("not supported") {}
};

}  // namespace platform
