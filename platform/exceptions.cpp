/*
 * Composes the message text of the archive and file exceptions and turns a caught exception into
 * the sentence that ends a failed command. The constructors build m_what once, from the cause and
 * the file name when there is one, and CauseFromErrno sorts an errno into a cause.
 * CommandFailureText goes by the dynamic type: for a plain FileException it sets what() aside and
 * words the sentence anew from the stored error number, cause and name.
 */
#include "platform/exceptions.h"

#include "platform/command_edge.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/encoding.h"
#include "platform/string_table.h"

namespace platform {

namespace {
const char* ArchiveCauseText(ArchiveException::Cause cause)
{
    switch (cause) {
    case ArchiveException::none: return "no error";
    case ArchiveException::genericException: return "archive error";
    case ArchiveException::readOnly: return "archive is read-only";
    case ArchiveException::endOfFile: return "unexpected end of archive";
    case ArchiveException::writeOnly: return "archive is write-only";
    case ArchiveException::badIndex: return "bad object index or format";
    case ArchiveException::badClass: return "unexpected or unknown class";
    case ArchiveException::badSchema: return "unsupported version";
    }
    // Reached only by a number outside the enumerators, since each named cause returns above.
    return "archive error";
}
}  // namespace

ArchiveException::ArchiveException(Cause cause, std::string fileName)
    : Exception(ArchiveCauseText(cause)), m_cause(cause), m_strFileName(std::move(fileName))
{
    // Reads the member, as the parameter has been moved from. badSchema with "a.dat" gives
    // "unsupported version: a.dat".
    if (!m_strFileName.empty())
        m_what += ": " + m_strFileName;
}

// The text carries the cause as a number and leaves osError out: diskFull with "a.dat" gives "file
// error 13: a.dat".
FileException::FileException(Cause cause, long osError, std::string fileName)
    : Exception("file error " + std::to_string(cause)), m_cause(cause), m_lOsError(osError),
      m_strFileName(std::move(fileName))
{
    if (!m_strFileName.empty())
        m_what += ": " + m_strFileName;
}

FileRefusal::FileRefusal(Cause cause, long osError, std::string fileName, std::string sentence)
    : FileException(cause, osError, std::move(fileName))
{
    // Replaces the text the base constructor built; cause, error number and name stay for handlers
    // that catch FileException.
    m_what = std::move(sentence);
}

// Several errno values share a cause, so the errno cannot be recovered from the result.
FileException::Cause FileException::CauseFromErrno(int err)
{
    switch (err) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return accessDenied;
    case EBUSY: return sharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    case EIO: return hardIO;
    case ESPIPE: return badSeek;
    default: return genericException;
    }
}

namespace {

// The message that ends a command which ran out of memory.
constexpr unsigned kOutOfMemoryMessage = 61712;

// These phrases stand inside the parentheses of CommandFailureText's sentence, hence no capital
// and no full stop.
std::string FileCauseText(FileException::Cause cause)
{
    switch (cause) {
    case FileException::fileNotFound:
        return "it was not found";
    case FileException::badPath:
        return "its path is not valid";
    case FileException::tooManyOpenFiles:
        return "too many files are open";
    case FileException::accessDenied:
        return "access was denied";
    case FileException::sharingViolation:
    case FileException::lockViolation:
        return "another program is using it";
    case FileException::directoryFull:
        return "its folder is full";
    case FileException::diskFull:
        return "the disk is full";
    case FileException::hardIO:
        return "the disk reported an error";
    case FileException::endOfFile:
        return "it ends too early";
    default:
        return "it could not be used";
    }
}

} // namespace

std::string CommandFailureText(const std::exception& e)
{
    // An empty result means there is nothing to tell: the user cancelled.
    if (dynamic_cast<const UserException*>(&e))
        return {};
    if (dynamic_cast<const MemoryException*>(&e) || dynamic_cast<const std::bad_alloc*>(&e)) {
        const std::string* text = FindResourceString(kOutOfMemoryMessage);
        return text ? *text : std::string("There is not enough memory to finish the command.");
    }
    const std::string start = "The command could not be finished: ";
    if (const auto* file = dynamic_cast<const FileException*>(&e)) {
        // Tested inside the FileException branch because it derives from it; its sentence is
        // already complete and gets no prefix.
        if (dynamic_cast<const FileRefusal*>(file))
            return file->what();
        // Only 1 to 4095 is read as an errno. The default -1 and larger storage codes fall back on
        // the cause, so -1 with diskFull gives "the disk is full".
        const std::string reason = file->m_lOsError > 0 && file->m_lOsError < 4096
                                       ? std::string(std::strerror(static_cast<int>(file->m_lOsError)))
                                       : FileCauseText(file->m_cause);
        return start +
               (file->m_strFileName.empty() ? std::string("a file")
                                            : "\"" + ShownInMessage(file->m_strFileName) + "\"") +
               " could not be used (" + reason + ").";
    }
    // The full stop is added here, so a what() text should not end with one.
    const std::string what = e.what();
    return start + (what.empty() ? std::string("an error occurred") : what) + ".";
}

}  // namespace platform
