/*
 * Turns storage codes and exceptions into short English reasons for a failed load or save. The
 * reasons carry no capital or full stop, so that they can follow a lead-in such as "cannot be
 * saved: ". The saving flag picks the wording where reading and writing differ, and whatever is
 * not recognised ends in a general reason, so the answer is never empty for an unknown code or
 * exception type.
 */
#include "project/project_file_errors.h"

#include <cerrno>
#include <new>

#include "platform/archive_refusal.h"

// The base is initialised before the members, so the message is built while both strings still
// hold their text; only then are they moved.
CMeasurementNotSaved::CMeasurementNotSaved(std::string measurement, std::string reason)
    : Exception("the measurement \"" + measurement + "\" cannot be saved: " + reason),
      m_strMeasurement(std::move(measurement)), m_strReason(std::move(reason))
{
}

std::string DescribeStorageStatus(platform::StorageStatus status, bool saving)
{
    // The labels have their top bit set and do not fit a signed 32-bit integer, so the comparison
    // is made unsigned.
    switch (static_cast<std::uint32_t>(status)) {
    case 0x80030002: // file not found
        return saving ? "a part of it could not be found" : "it was not found or is damaged";
    case 0x80030003: // path not found
        return "its folder does not exist";
    case 0x80030004:
        return "too many files are open";
    case 0x80030005:
        return "access was denied";
    case 0x80030013: // write-protected
        return "it is on a read-only file system";
    case 0x80030008:
        return "there is not enough memory";
    case 0x8003001D: // write fault
        return "the disk could not be written";
    case 0x8003001E: // read fault
        return "the disk could not be read";
    case 0x80030020: // share violation
    case 0x80030021: // lock violation
        return "another program is using it";
    case 0x80030050: // already exists
        return "it exists but is not a project file";
    case 0x80030070:
        return "the disk is full";
    case 0x800300FB: // invalid header
        return "it is not a project file, or its beginning is damaged";
    case 0x800300FC: // invalid name
        return "it names a part of the project by a name that is empty or not allowed, so the file is "
               "damaged";
    case 0x80030101: // not current
    case 0x80030102: // reverted
        return "it was changed while it was open";
    case 0x80030105:
        return "it was written by a program this one cannot read";
    case 0x80030109: // damaged file
        return "it is damaged";
    default:
        return saving ? "it could not be written" : "it could not be read";
    }
}

std::string DescribeProjectFailure(const std::exception& e, bool saving)
{
    // The reason was already worded where the save failed, so it is passed on whatever the saving
    // flag says. An empty measurement name gives the reason alone, which avoids a message with
    // empty quotation marks.
    if (auto* notSaved = dynamic_cast<const CMeasurementNotSaved*>(&e))
        return notSaved->m_strMeasurement.empty() ? notSaved->m_strReason
                                                  : "the measurement \"" + notSaved->m_strMeasurement +
                                                        "\" cannot be saved: " + notSaved->m_strReason;
    if (auto* archive = dynamic_cast<const platform::ArchiveException*>(&e)) {
        if (!saving)
            return "its contents are of an unexpected format (the file is damaged, or it is not a project "
                   "file)";
        // A refusal is looked for only when saving, and as a special case of an archive exception:
        // its own reason replaces the general sentence below. When reading, even a refusal gets
        // the format message above.
        if (auto* refusal = dynamic_cast<const platform::ArchiveRefusal*>(archive))
            return refusal->m_strReason;
        return "the project could not be written in the file's format";
    }
    if (auto* file = dynamic_cast<const platform::FileException*>(&e)) {
        switch (file->m_cause) {
        case platform::FileException::fileNotFound:
            return "a file it needs was not found";
        case platform::FileException::badPath:
            return "its path is not valid";
        case platform::FileException::tooManyOpenFiles:
            return "too many files are open";
        case platform::FileException::accessDenied:
            // The cause alone does not tell a read-only file system from missing rights, so the
            // system's error number decides: EROFS means the former.
            return file->m_lOsError == EROFS ? "it is on a read-only file system" : "access was denied";
        case platform::FileException::sharingViolation:
        case platform::FileException::lockViolation:
            return "another program is using it";
        case platform::FileException::diskFull:
            return "the disk is full";
        case platform::FileException::hardIO:
            return saving ? "the disk could not be written" : "the disk could not be read";
        case platform::FileException::endOfFile:
            return "it ends too early";
        default:
            return saving ? "it could not be written" : "it could not be read";
        }
    }
    // Memory can run out in the platform library or in a plain new, and the two throw different
    // types.
    if (dynamic_cast<const platform::MemoryException*>(&e) || dynamic_cast<const std::bad_alloc*>(&e))
        return "there is not enough memory";
    return saving ? "it could not be written" : "it could not be read";
}
