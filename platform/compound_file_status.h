// Status codes, access modes and commit flags of the compound-file service. The numbers are those the
// program's storage code and its error messages rely on (HRESULT-style: negative means failure).
#pragma once

#include <cstdint>

namespace platform {

using StorageStatus = std::int32_t;

constexpr StorageStatus StorageCode(std::uint32_t code)
{
    return static_cast<StorageStatus>(code);
}
inline bool StorageSucceeded(StorageStatus status)
{
    return status >= 0;
}
inline bool StorageFailed(StorageStatus status)
{
    return status < 0;
}

inline constexpr StorageStatus S_OK = 0;
inline constexpr StorageStatus S_FALSE = 1;

inline constexpr StorageStatus STG_E_INVALIDFUNCTION = StorageCode(0x80030001);
inline constexpr StorageStatus STG_E_FILENOTFOUND = StorageCode(0x80030002);
inline constexpr StorageStatus STG_E_PATHNOTFOUND = StorageCode(0x80030003);
inline constexpr StorageStatus STG_E_TOOMANYOPENFILES = StorageCode(0x80030004);
inline constexpr StorageStatus STG_E_ACCESSDENIED = StorageCode(0x80030005);
inline constexpr StorageStatus STG_E_INSUFFICIENTMEMORY = StorageCode(0x80030008);
inline constexpr StorageStatus STG_E_INVALIDPOINTER = StorageCode(0x80030009);
inline constexpr StorageStatus STG_E_DISKISWRITEPROTECTED = StorageCode(0x80030013);
inline constexpr StorageStatus STG_E_WRITEFAULT = StorageCode(0x8003001D);
inline constexpr StorageStatus STG_E_READFAULT = StorageCode(0x8003001E);
inline constexpr StorageStatus STG_E_SHAREVIOLATION = StorageCode(0x80030020);
inline constexpr StorageStatus STG_E_LOCKVIOLATION = StorageCode(0x80030021);
inline constexpr StorageStatus STG_E_FILEALREADYEXISTS = StorageCode(0x80030050);
inline constexpr StorageStatus STG_E_INVALIDPARAMETER = StorageCode(0x80030057);
inline constexpr StorageStatus STG_E_MEDIUMFULL = StorageCode(0x80030070);
inline constexpr StorageStatus STG_E_INVALIDHEADER = StorageCode(0x800300FB);
inline constexpr StorageStatus STG_E_INVALIDNAME = StorageCode(0x800300FC);
inline constexpr StorageStatus STG_E_UNKNOWN = StorageCode(0x800300FD);
inline constexpr StorageStatus STG_E_INVALIDFLAG = StorageCode(0x800300FF);
inline constexpr StorageStatus STG_E_NOTCURRENT = StorageCode(0x80030101);
inline constexpr StorageStatus STG_E_REVERTED = StorageCode(0x80030102);
inline constexpr StorageStatus STG_E_OLDDLL = StorageCode(0x80030105);
inline constexpr StorageStatus STG_E_DOCFILECORRUPT = StorageCode(0x80030109);

// Access and sharing modes (bit values as stored by callers and shown in the program's tables).
inline constexpr std::uint32_t STGM_READ = 0x00000000;
inline constexpr std::uint32_t STGM_WRITE = 0x00000001;
inline constexpr std::uint32_t STGM_READWRITE = 0x00000002;
inline constexpr std::uint32_t STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr std::uint32_t STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr std::uint32_t STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr std::uint32_t STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr std::uint32_t STGM_DIRECT = 0x00000000;
inline constexpr std::uint32_t STGM_TRANSACTED = 0x00010000;
inline constexpr std::uint32_t STGM_FAILIFTHERE = 0x00000000;
inline constexpr std::uint32_t STGM_CREATE = 0x00001000;
inline constexpr std::uint32_t STGM_DELETEONRELEASE = 0x04000000;

// Commit flags.
inline constexpr std::uint32_t STGC_DEFAULT = 0;
inline constexpr std::uint32_t STGC_OVERWRITE = 1;
inline constexpr std::uint32_t STGC_ONLYIFCURRENT = 2;

// Element types as an enumeration reports them.
inline constexpr std::uint32_t STGTY_STORAGE = 1;
inline constexpr std::uint32_t STGTY_STREAM = 2;

// The symbolic name of a status code ("STG_E_FILENOTFOUND"), or null for a code without one.
const char* StorageStatusName(StorageStatus status);

} // namespace platform
