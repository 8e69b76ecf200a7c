#include "platform/exceptions.h"

#include <cerrno>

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
    return "archive error";
}
}  // namespace

ArchiveException::ArchiveException(Cause cause, std::string fileName)
    : Exception(ArchiveCauseText(cause)), m_cause(cause), m_strFileName(std::move(fileName))
{
    if (!m_strFileName.empty())
        m_what += ": " + m_strFileName;
}

FileException::FileException(Cause cause, long osError, std::string fileName)
    : Exception("file error " + std::to_string(cause)), m_cause(cause), m_lOsError(osError),
      m_strFileName(std::move(fileName))
{
    if (!m_strFileName.empty())
        m_what += ": " + m_strFileName;
}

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

}  // namespace platform
