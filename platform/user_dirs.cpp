/*
 * Works out the documents folder from the text of user-dirs.dirs. DocumentsFolderPath finds the
 * home and the configuration folder, reads the file through that folder's descriptor with
 * ReadOwnFile, hands the text to DocumentsDirLine and passes the folder it names through
 * OpenedFolder. Whatever goes wrong on that path ends in "Documents" below the home, with a
 * message at most once in the run for a file that is not read and once for a refused value. Only a
 * missing home gives an empty path.
 */
#include "platform/user_dirs.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/encoding.h"
#include "platform/folder_handles.h"
#include "platform/prompts.h"
#include "platform/replace_file.h"
#include "platform/user_folders.h"

namespace platform {

namespace {

// What was read of user-dirs.dirs: its text, or (none) why it is not read; why is empty where there
// is no such file.
struct OwnFileText {
    std::optional<std::string> text;
    std::string why;
};

// The whole of the file name in the opened folder when it is a plain file of this user's that no other
// user may change, not larger than limit. A link there is followed only when it is this user's own
// (a configuration kept elsewhere, as a set of dotfiles is): each link is read through the descriptor
// of the folder it lies in, and the last entry is opened refusing links and checked to be the entry
// looked at.
OwnFileText ReadOwnFile(int folderFd, const char* name, std::size_t limit)
{
    OwnFileText out;
    struct stat st {};
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // A missing file leaves both text and why empty, so the caller falls back without a
        // message.
        if (errno != ENOENT)
            out.why = std::string("it cannot be looked at: ") + std::strerror(errno);
        return out;
    }
    int dir = -1;
    std::string last = name;
    if (S_ISLNK(st.st_mode)) {
        if (st.st_uid != ::geteuid()) {
            out.why = "it is a link that is not this user's own";
            return out;
        }
        // On success dir is a descriptor this function must close, and last and st now stand for
        // the entry the link leads to, which the checks below use in place of the link.
        int links = 0;
        dir = ResolveEntryAt(folderFd, &last, &st, true, &links);
        if (dir < 0) {
            out.why = std::string("the link cannot be followed: ") + std::strerror(errno);
            return out;
        }
    }
    // O_NONBLOCK keeps the open from waiting should a FIFO have taken the file's place since the
    // look, and O_NOFOLLOW makes it fail on a link put there.
    const int fd = S_ISREG(st.st_mode) ? ::openat(dir >= 0 ? dir : folderFd, last.c_str(),
                                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                                       : -1;
    // Kept at once, because closing dir may change errno before the message is made.
    const int openErr = errno;
    if (dir >= 0)
        ::close(dir);
    // Tested before fd: for anything but a plain file no open was tried, so fd is -1 and openErr
    // says nothing about it.
    if (!S_ISREG(st.st_mode)) {
        out.why = "it is not a plain file";
        return out;
    }
    if (fd < 0) {
        out.why = std::string("it cannot be opened: ") + std::strerror(openErr);
        return out;
    }
    struct stat opened {};
    // The device and inode numbers tie the descriptor to the entry looked at before. The later
    // tests use what fstat says of the open file, so a rename cannot change what they speak of.
    if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
        !S_ISREG(opened.st_mode))
        out.why = "another file took its place while it was opened";
    else if (opened.st_uid != ::geteuid())
        out.why = "it is not this user's own";
    else if (!ClosedToOthers(fd, opened))
        out.why = "other users may change it";
    else if (opened.st_size < 0 || static_cast<std::size_t>(opened.st_size) > limit)
        out.why = "it is larger than " + std::to_string(limit / 1024) + " KiB";
    if (!out.why.empty()) {
        ::close(fd);
        return out;
    }
    // One byte more than the limit, so that growth after fstat shows. With a limit of 65536, a
    // file of just that size leaves one byte of room and the next read gives 0, the end; a 65537th
    // byte makes got exceed the limit. The room is never 0 when read is called, so 0 always means
    // the end.
    std::string bytes(limit + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.why = std::string("it cannot be read: ") + std::strerror(errno);
            break;
        }
        if (n == 0) {
            bytes.resize(got);
            out.text = std::move(bytes);
            break;
        }
        got += static_cast<std::size_t>(n);
        if (got > limit) {
            out.why = "it is larger than " + std::to_string(limit / 1024) + " KiB";
            break;
        }
    }
    ::close(fd);
    return out;
}

// The folder at path as the file system finds it, when it opens as one: links and ".." resolved by
// the system, the answer checked to be the folder that was opened. None otherwise.
std::optional<std::filesystem::path> OpenedFolder(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::filesystem::path> found;
    struct stat opened {}, named {};
    if (::fstat(fd, &opened) == 0)
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            // realpath walks the path anew, and a link may have changed since the open; the result
            // counts only if it is the same folder by device and inode.
            if (::stat(real, &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
                found = std::filesystem::path(real);
            // realpath allocated the string because it was given null, so it is freed here.
            std::free(real);
        }
    ::close(fd);
    return found;
}

// What makes name no name to use: a control character (C0, DEL, or C1 as UTF-8 encodes it) or bytes
// that are not UTF-8; empty when it is fine.
std::string NameFault(std::string_view name)
{
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f)
            return "a control character";
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the length. 80 to BF are continuation bytes, C0 and C1 could only
        // start overlong forms, and F5 and up lie beyond U+10FFFF; all of these get 0.
        const int length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (length == 0 || i + std::size_t(length) > name.size())
            return "bytes that are not UTF-8";
        // The shift keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. C2 85 gives 2, then (2 << 6) | 5 = 0x85, which is refused below as a control
        // character.
        std::uint32_t code = c & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(name[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return "bytes that are not UTF-8";
            code = (code << 6) | (next & 0x3F);
        }
        // Refuses overlong forms, surrogates and codes past U+10FFFF. Two-byte forms need no such
        // test, as a lead of C2 or more gives at least 0x80.
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return "bytes that are not UTF-8";
        if (code >= 0x80 && code <= 0x9F)
            return "a control character";
        i += std::size_t(length);
    }
    return {};
}

} // namespace

DocumentsDirValue DocumentsDirLine(std::string_view text, const std::filesystem::path& home)
{
    DocumentsDirValue found;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        // For a last line without a newline this goes one past the end, which also stops the loop.
        at = end + 1;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            continue;
        line.remove_prefix(first);
        static constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
        if (line.substr(0, key.size()) != key)
            continue;
        std::string_view value = line.substr(key.size());
        // Dropping the carriage return lets a file with CRLF line ends be read; one inside the
        // quotes stays and is refused.
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.remove_suffix(1);
        // The size test keeps a lone quote from serving as both the opening and the closing one.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        std::string plain;
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
            // The bound leaves the closing quote out of reach: "a\"b" gives a"b, while in "a\" the
            // backslash stands right before the closing quote and is kept as a character.
            if (value[i] == '\\' && i + 2 < value.size())
                ++i;
            plain += value[i];
        }
        const std::string fault = NameFault(plain);
        const bool control = !fault.empty();
        static constexpr std::string_view homeWord = "$HOME";
        std::optional<std::filesystem::path> named;
        // The character after $HOME must be a slash or nothing, so $HOMEX/a is not taken.
        // relative_path drops the leading slash, since joining an absolute path would replace
        // home: "/Music" becomes "Music" below it.
        if (plain.compare(0, homeWord.size(), homeWord) == 0 &&
            (plain.size() == homeWord.size() || plain[homeWord.size()] == '/'))
            named = home / std::filesystem::path(plain.substr(homeWord.size())).relative_path();
        else if (!plain.empty() && plain.front() == '/')
            named = std::filesystem::path(plain);
        else
            continue;
        // All three fields are set together, so a later usable line clears an earlier refusal and
        // a later refused one drops an earlier folder. Lines skipped above leave the earlier
        // result standing.
        found.refused = control;
        found.why = fault;
        found.folder = control ? std::nullopt : named;
    }
    return found;
}

std::filesystem::path DocumentsFolderPath()
{
    const auto home = HomeFolder();
    if (!home)
        return {};
    if (const auto config = UserBaseFolder(UserFolderKind::Config)) {
        const int err = errno;
        // False: a configuration folder that does not exist is not made just to look for a file in
        // it.
        if (UserFolder own = OpenUserFolder(*config, false)) {
            const OwnFileText read = ReadOwnFile(own.handle.Fd(), "user-dirs.dirs", 64 * 1024);
            if (!read.why.empty()) {
                static std::once_flag told;
                std::call_once(told, [&] {
                    CurrentPrompts().MessageBox(
                        "The file \"" + ShownInMessage((*config / "user-dirs.dirs").string()) +
                            "\" is not read for the documents folder: " + read.why + ".",
                        "Phonara", MB_OK | MB_ICONEXCLAMATION);
                });
            }
            if (const auto& text = read.text) {
                const DocumentsDirValue documents = DocumentsDirLine(*text, *home);
                if (documents.folder) {
                    errno = err;
                    return OpenedFolder(*documents.folder).value_or(*documents.folder);
                }
                if (documents.refused) {
                    // A flag of its own, apart from the one for an unread file, so that one
                    // message does not silence the other.
                    static std::once_flag told;
                    std::call_once(told, [&] {
                        CurrentPrompts().MessageBox(
                            "The documents folder that \"" +
                                ShownInMessage((*config / "user-dirs.dirs").string()) +
                                "\" names is not used: its name holds " + documents.why + ".",
                            "Phonara", MB_OK | MB_ICONEXCLAMATION);
                    });
                }
            }
        }
        errno = err;
    }
    // Reached when the configuration folder does not open, the file is missing or not read, no
    // line names a folder, or the value is refused.
    return *home / "Documents";
}

} // namespace platform
