/*
 * Reads a file's version number and language, either from a version block inside the file or from
 * a one-line text companion. The path functions look at the first two bytes and then either pick
 * the version note out of an ELF file or load a PE file and follow its resource tree. Both routes
 * yield the same kind of block, which ParseVersionBlock decodes. The companion line is consulted
 * only when no block could be decoded. Malformed or truncated input ends in none, an empty text or
 * language 0 rather than an error.
 */
#include "install/setup/version_resource.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <cstdio>
#include <fstream>

namespace install {

namespace {

// Little-endian reads that answer none outside the bytes.
struct Bytes {
    std::span<const std::uint8_t> data;

    // The size is compared with what is left after offset, not added to it, so a huge offset taken
    // from the file cannot wrap around and pass. With 10 bytes of data, offset 8 and size 4 fail
    // because 4 > 2.
    bool Has(std::size_t offset, std::size_t size) const
    {
        return offset <= data.size() && size <= data.size() - offset;
    }
    std::optional<std::uint16_t> U16(std::size_t offset) const
    {
        if (!Has(offset, 2))
            return std::nullopt;
        return std::uint16_t(data[offset] | data[offset + 1] << 8);
    }
    std::optional<std::uint32_t> U32(std::size_t offset) const
    {
        if (!Has(offset, 4))
            return std::nullopt;
        // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would
        // be shifted into the sign bit.
        return std::uint32_t(data[offset]) | std::uint32_t(data[offset + 1]) << 8 |
               std::uint32_t(data[offset + 2]) << 16 | std::uint32_t(data[offset + 3]) << 24;
    }
};

// The Windows resource type id for version information, matched at the top level of the resource
// tree.
constexpr std::uint32_t kVersionResourceType = 16;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
// Bounds the walk of one directory, whose two 16-bit counts could otherwise claim up to 131070
// entries.
constexpr int kMaxDirectoryEntries = 4096;

struct Section {
    std::uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

// Turns an address in the loaded image into a position in the file. With a section at address
// 0x3000, raw size 0x400 and raw offset 0x1200, address 0x3010 gives 0x1210.
std::optional<std::size_t> FileOffset(const std::vector<Section>& sections, std::uint32_t rva)
{
    for (const auto& s : sections) {
        // Either size may be the larger one: raw data is padded for file alignment, while memory
        // may extend past it with zeros.
        std::uint32_t size = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < size) {
            std::uint32_t within = rva - s.virtualAddress;
            // The address belongs to the section, but to its zero-filled tail, which has no bytes
            // in the file.
            if (within >= s.rawSize)
                return std::nullopt;
            return std::size_t(s.rawOffset) + within;
        }
    }
    return std::nullopt;
}

// The entry of a resource directory (at offset within the resource section) to follow: the one with
// id when given, else the first.
std::optional<std::uint32_t> DirectoryEntry(const Bytes& file, std::size_t resources, std::uint32_t directory,
                                            std::optional<std::uint32_t> id)
{
    std::size_t at = resources + directory;
    // Entries with string names and entries with numeric ids are counted separately but stored as
    // one run, so the sum covers both.
    auto named = file.U16(at + 12), ids = file.U16(at + 14);
    if (!named || !ids)
        return std::nullopt;
    int count = std::min(int(*named) + int(*ids), kMaxDirectoryEntries);
    for (int i = 0; i < count; ++i) {
        // A 16-byte directory header comes first, then 8-byte entries of name and target.
        std::size_t entry = at + 16 + std::size_t(i) * 8;
        auto name = file.U32(entry), target = file.U32(entry + 4);
        if (!name || !target)
            return std::nullopt;
        // A name with its high bit set refers to a string, so it cannot match a numeric id. The
        // target is returned with its own high bit intact, because the caller needs it to tell a
        // subdirectory from a data entry.
        if (!id || (!(*name & 0x80000000u) && *name == *id))
            return *target;
    }
    return std::nullopt;
}

// A UTF-16 key of a version block node, as ASCII; none when it runs past end.
std::optional<std::string> NodeKey(const Bytes& block, std::size_t at, std::size_t end, std::size_t& after)
{
    std::string key;
    while (true) {
        // The limit is the end of the node, not of the block, so an unterminated key cannot run on
        // into the next node.
        if (at + 2 > end)
            return std::nullopt;
        auto c = block.U16(at);
        if (!c)
            return std::nullopt;
        at += 2;
        if (*c == 0)
            break;
        // Characters outside ASCII become '?', which is enough because the keys looked for are
        // plain ASCII.
        key += *c < 0x80 ? char(*c) : '?';
    }
    // Set only on success: the offset just past the terminating zero, still unaligned.
    after = at;
    return key;
}

// Rounds up to a multiple of four: 38 becomes 40 and 40 stays. Values and child nodes in a version
// block start on such offsets, counted from the start of the block.
std::size_t Align4(std::size_t offset)
{
    return (offset + 3) & ~std::size_t(3);
}

// The first language of the translation table: VarFileInfo's "Translation" value.
std::optional<std::uint16_t> TranslationLanguage(const Bytes& block, std::size_t childrenStart,
                                                 std::size_t end)
{
    // Depth-limited walk: top-level children, then their children.
    std::size_t at = childrenStart;
    // A node starts with three 16-bit fields, its length, value length and type, so fewer than 6
    // bytes left cannot hold another one.
    while (at + 6 <= end) {
        auto length = block.U16(at);
        // A length below 6 is refused, which also guarantees that the walk moves forward; a zero
        // length would repeat the same node forever.
        if (!length || *length < 6 || at + *length > end)
            return std::nullopt;
        std::size_t childEnd = at + *length, keyEnd = 0;
        auto key = NodeKey(block, at + 6, childEnd, keyEnd);
        if (!key)
            return std::nullopt;
        if (*key == "VarFileInfo") {
            // The children are taken to follow the key directly, as VarFileInfo carries no value
            // of its own.
            std::size_t var = Align4(keyEnd);
            while (var + 6 <= childEnd) {
                auto varLength = block.U16(var), valueLength = block.U16(var + 2);
                if (!varLength || !valueLength || *varLength < 6 || var + *varLength > childEnd)
                    return std::nullopt;
                std::size_t varKeyEnd = 0;
                auto varKey = NodeKey(block, var + 6, var + *varLength, varKeyEnd);
                if (!varKey)
                    return std::nullopt;
                std::size_t value = Align4(varKeyEnd);
                // The value is a list of pairs, a 16-bit language followed by a 16-bit code page.
                // Only the first pair's language is used: bytes 09 04 E4 04 give 0x0409.
                if (*varKey == "Translation" && *valueLength >= 4 && value + 4 <= var + *varLength)
                    return block.U16(value);
                var = Align4(var + *varLength);
            }
        }
        // A node's length leaves out the padding after it, so the next sibling is found by
        // aligning. Other top-level nodes are stepped over here without being looked into.
        at = Align4(childEnd);
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    // The last, short read puts the stream in a failed state, which ends the loop, but gcount
    // still reports the bytes that arrived, so the tail is kept. The limit is tested between
    // blocks.
    while (in && bytes.size() < limit) {
        in.read(buffer, sizeof buffer);
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    return bytes;
}

std::string Trim(std::string text)
{
    const char* space = " \t\r\n\v\f";
    // Text made up only of white space has no first other character, so it is erased whole, and
    // the search from the end below then finds nothing to cut.
    text.erase(0, text.find_first_not_of(space) == std::string::npos ? text.size()
                                                                     : text.find_first_not_of(space));
    if (auto last = text.find_last_not_of(space); last != std::string::npos)
        text.resize(last + 1);
    return text;
}

// The companion's first line when it carries the marker.
std::optional<std::string> CompanionLine(const std::optional<std::filesystem::path>& companion)
{
    if (!companion)
        return std::nullopt;
    std::ifstream in(*companion, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string line;
    char c;
    // Reads at most 99 characters, so the marker must lie within them. A carriage return before
    // the line feed stays in the line and is trimmed from the fields later.
    while (line.size() < 99 && in.get(c) && c != '\n')
        line += c;
    if (line.find("VERSION_INFO") == std::string::npos)
        return std::nullopt;
    return line;
}

std::optional<std::filesystem::path> CompanionBeside(const std::filesystem::path& path)
{
    auto name = CompanionName(path.string());
    return name ? std::optional<std::filesystem::path>(*name) : std::nullopt;
}

// Program files larger than this are not searched for a version block.
constexpr std::size_t kMaxProgramFile = std::size_t(256) << 20;

// The version note of our own programs: the section ".note.phonara.version" of a 64-bit little-endian
// ELF file, one note of owner "Phonara" and type 0x5356 whose descriptor is a version block. read
// answers bytes of the file (none past its end).
using ReadAt = std::function<std::optional<std::vector<std::uint8_t>>(std::uint64_t offset, std::size_t size)>;
// Together with kMaxNoteBytes, keeps sizes stated in a damaged header from driving very large
// reads.
constexpr std::size_t kMaxElfSections = 4096;
constexpr std::size_t kMaxNoteBytes = 64 * 1024;

std::optional<std::vector<std::uint8_t>> ElfVersionBlock(const ReadAt& read)
{
    // The length of a 64-bit ELF header. A successful read returns exactly the size asked for,
    // which is why the fields below are dereferenced without a test.
    auto header = read(0, 64);
    if (!header)
        return std::nullopt;
    Bytes h{*header};
    const auto& d = *header;
    // After the magic, 4 must say 64-bit and 5 little-endian, since the offsets and reads below
    // hold for that layout only.
    if (d[0] != 0x7F || d[1] != 'E' || d[2] != 'L' || d[3] != 'F' || d[4] != 2 || d[5] != 1)
        return std::nullopt;
    std::uint64_t shoff = std::uint64_t(*h.U32(0x28)) | std::uint64_t(*h.U32(0x2C)) << 32;
    std::uint16_t entsize = *h.U16(0x3A), count = *h.U16(0x3C), names = *h.U16(0x3E);
    // An entry of at least 64 bytes holds the fields sectionAt reads, and a names index below
    // count keeps its lookup inside the table.
    if (entsize < 64 || count == 0 || count > kMaxElfSections || names >= count)
        return std::nullopt;
    auto table = read(shoff, std::size_t(entsize) * count);
    if (!table)
        return std::nullopt;
    Bytes t{*table};
    // Relies on the checks above: index must be below count, because the reads are dereferenced
    // unchecked.
    auto sectionAt = [&](std::size_t index, std::uint64_t& offset, std::uint64_t& size, std::uint32_t& name) {
        std::size_t at = index * entsize;
        name = *t.U32(at);
        offset = std::uint64_t(*t.U32(at + 0x18)) | std::uint64_t(*t.U32(at + 0x1C)) << 32;
        size = std::uint64_t(*t.U32(at + 0x20)) | std::uint64_t(*t.U32(at + 0x24)) << 32;
    };
    std::uint64_t namesOffset, namesSize;
    std::uint32_t unused;
    sectionAt(names, namesOffset, namesSize, unused);
    // The section name table may take up to 1 MB, 16 times the limit for a note.
    if (namesSize > kMaxNoteBytes * 16)
        return std::nullopt;
    auto nameBytes = read(namesOffset, std::size_t(namesSize));
    if (!nameBytes)
        return std::nullopt;
    const std::string_view wanted = ".note.phonara.version";
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t offset, size;
        std::uint32_t name;
        sectionAt(i, offset, size, name);
        // The comparison includes the terminating zero, so a longer name that merely begins with
        // the wanted one does not match.
        if (name >= nameBytes->size() || nameBytes->size() - name < wanted.size() + 1 ||
            std::string_view(reinterpret_cast<const char*>(nameBytes->data()) + name, wanted.size() + 1) !=
                std::string_view(".note.phonara.version\0", wanted.size() + 1))
            continue;
        // A note begins with three 32-bit words: name size, descriptor size and type. From here on
        // the first section with this name decides; if it is malformed, the search does not go on.
        if (size < 12 || size > kMaxNoteBytes)
            return std::nullopt;
        auto note = read(offset, std::size_t(size));
        if (!note)
            return std::nullopt;
        Bytes n{*note};
        std::uint32_t nameSize = *n.U32(0), descSize = *n.U32(4), type = *n.U32(8);
        // The descriptor follows the padded owner name: a name size of 8 puts it at 12 + 8 = 20.
        std::size_t desc = 12 + Align4(nameSize);
        // The 8 bytes of the owner are "Phonara" and its terminating zero.
        if (type != 0x5356 || nameSize != 8 || !n.Has(12, 8) || std::memcmp(note->data() + 12, "Phonara", 8) != 0 ||
            !n.Has(desc, descSize))
            return std::nullopt;
        return std::vector<std::uint8_t>(note->begin() + std::ptrdiff_t(desc),
                                         note->begin() + std::ptrdiff_t(desc + descSize));
    }
    return std::nullopt;
}

std::optional<FileVersionInfo> ReadPathVersionInfo(const std::filesystem::path& path)
{
    {
        // Only program files carry a version block: others are not read whole, and of our own programs
        // only the note is read.
        std::ifstream in(path, std::ios::binary);
        char magic[4] = {};
        // Also ends here for a file that cannot be opened or is shorter than two bytes.
        if (!in.read(magic, 2))
            return std::nullopt;
        if (magic[0] == 0x7F && magic[1] == 'E') {
            auto block = ElfVersionBlock([&in](std::uint64_t offset, std::size_t size)
                                             -> std::optional<std::vector<std::uint8_t>> {
                std::vector<std::uint8_t> bytes(size);
                // An earlier read past the end leaves the stream failed, and seekg would then fail
                // as well, even for a valid offset.
                in.clear();
                if (!in.seekg(std::streamoff(offset)) ||
                    !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
                    return std::nullopt;
                return bytes;
            });
            // The answer is final for an ELF file; one without a usable note is not loaded whole
            // afterwards.
            return block ? ParseVersionBlock(*block) : std::nullopt;
        }
        if (magic[0] != 'M' || magic[1] != 'Z')
            return std::nullopt;
    }
    auto bytes = ReadFileBytes(path, kMaxProgramFile);
    if (!bytes)
        return std::nullopt;
    return ReadFileVersionInfo(*bytes);
}

} // namespace

// Walks from the DOS header to the PE header, the section table and the resource tree, and returns
// a copy of the first version resource's bytes.
std::optional<std::vector<std::uint8_t>> FindVersionBlock(std::span<const std::uint8_t> data)
{
    Bytes file{data};
    if (!file.Has(0, 64) || data[0] != 'M' || data[1] != 'Z')
        return std::nullopt;
    // The DOS header stores the position of the PE header at 0x3C.
    auto pe = file.U32(0x3C);
    if (!pe || !file.Has(*pe, 24) || data[*pe] != 'P' || data[*pe + 1] != 'E' || data[*pe + 2] != 0 ||
        data[*pe + 3] != 0)
        return std::nullopt;
    std::size_t coff = std::size_t(*pe) + 4;
    auto sectionCount = file.U16(coff + 2), optionalSize = file.U16(coff + 16);
    std::size_t optional = coff + 20;
    auto magic = file.U16(optional);
    if (!sectionCount || !optionalSize || !magic)
        return std::nullopt;
    // The data directories start at different offsets in the 32-bit (0x10b) and 64-bit (0x20b)
    // optional headers; their count is the 32-bit word just before them.
    std::size_t directories;
    if (*magic == 0x10b)
        directories = 96;
    else if (*magic == 0x20b)
        directories = 112;
    else
        return std::nullopt;
    auto directoryCount = file.U32(optional + directories - 4);
    // Resources are the third directory, so at least three must be present and fit in the stated
    // size of the optional header.
    if (!directoryCount || *directoryCount < 3 || directories + 3 * 8 > *optionalSize)
        return std::nullopt;
    auto resourceRva = file.U32(optional + directories + 16);
    if (!resourceRva || *resourceRva == 0)
        return std::nullopt;

    std::vector<Section> sections;
    // The section table is located by the stated size of the optional header, not by a fixed one.
    std::size_t table = optional + *optionalSize;
    for (int i = 0; i < *sectionCount; ++i) {
        std::size_t at = table + std::size_t(i) * 40;
        auto vsize = file.U32(at + 8), va = file.U32(at + 12), rsize = file.U32(at + 16),
             raw = file.U32(at + 20);
        if (!vsize || !va || !rsize || !raw)
            return std::nullopt;
        sections.push_back({*va, *vsize, *rsize, *raw});
    }
    auto resources = FileOffset(sections, *resourceRva);
    if (!resources)
        return std::nullopt;

    // Type, name and language levels; each but the last points to a directory.
    auto type = DirectoryEntry(file, *resources, 0, kVersionResourceType);
    // The high bit marks a subdirectory. It must be set on the type and name levels and clear on
    // the language level, where the target is a data entry.
    if (!type || !(*type & 0x80000000u))
        return std::nullopt;
    auto name = DirectoryEntry(file, *resources, *type & 0x7FFFFFFFu, std::nullopt);
    if (!name || !(*name & 0x80000000u))
        return std::nullopt;
    auto language = DirectoryEntry(file, *resources, *name & 0x7FFFFFFFu, std::nullopt);
    if (!language || (*language & 0x80000000u))
        return std::nullopt;
    std::size_t entry = *resources + *language;
    // Offsets inside the tree count from the start of the resources, but a data entry gives its
    // block as an image address, so that has to go through FileOffset again.
    auto blockRva = file.U32(entry), blockSize = file.U32(entry + 4);
    if (!blockRva || !blockSize)
        return std::nullopt;
    auto block = FileOffset(sections, *blockRva);
    if (!block || !file.Has(*block, *blockSize))
        return std::nullopt;
    return std::vector<std::uint8_t>(data.begin() + *block, data.begin() + *block + *blockSize);
}

std::optional<FileVersionInfo> ParseVersionBlock(std::span<const std::uint8_t> data)
{
    Bytes block{data};
    auto length = block.U16(0), valueLength = block.U16(2);
    // Bytes after the stated length are allowed and ignored; a length beyond the data is not.
    if (!length || !valueLength || *length > data.size() || *length < 6)
        return std::nullopt;
    std::size_t end = *length, keyEnd = 0;
    auto key = NodeKey(block, 6, end, keyEnd);
    if (!key || *key != "VS_VERSION_INFO")
        return std::nullopt;
    // The 6-byte header and the 16 two-byte units of the key end at 38, so the fixed part starts
    // at 40.
    std::size_t fixed = Align4(keyEnd);
    // The fixed part is 52 bytes long. Having it inside the block is what lets the version words
    // below be dereferenced untested.
    if (*valueLength < 52 || fixed + 52 > end)
        return std::nullopt;
    auto signature = block.U32(fixed);
    if (!signature || *signature != kFixedInfoSignature)
        return std::nullopt;
    FileVersionInfo info;
    info.fileVersionMS = *block.U32(fixed + 8);
    info.fileVersionLS = *block.U32(fixed + 12);
    // A missing translation leaves only the language empty; the version still counts.
    info.language = TranslationLanguage(block, Align4(fixed + *valueLength), end);
    return info;
}

// Runs the same note search over bytes already in memory, with a reader that answers none for a
// range outside them.
std::optional<std::vector<std::uint8_t>> FindElfVersionBlock(std::span<const std::uint8_t> file)
{
    return ElfVersionBlock([file](std::uint64_t offset, std::size_t size) -> std::optional<std::vector<std::uint8_t>> {
        if (offset > file.size() || size > file.size() - offset)
            return std::nullopt;
        return std::vector<std::uint8_t>(file.begin() + std::ptrdiff_t(offset),
                                         file.begin() + std::ptrdiff_t(offset + size));
    });
}

std::optional<FileVersionInfo> ReadFileVersionInfo(std::span<const std::uint8_t> file)
{
    // The two formats begin with different magic bytes, so at most one of these searches can
    // succeed.
    auto block = FindVersionBlock(file);
    if (!block)
        block = FindElfVersionBlock(file);
    if (!block)
        return std::nullopt;
    return ParseVersionBlock(*block);
}

std::string VersionText(const FileVersionInfo& info)
{
    char text[32];
    // Each half is 16 bits and so has at most five digits: 0x00010002 and 0x00030004 give
    // "00001,00002,00003,00004". The 23 characters fit the buffer, and the zero padding makes text
    // order agree with version order.
    std::snprintf(text, sizeof text, "%05u,%05u,%05u,%05u", info.fileVersionMS >> 16,
                  info.fileVersionMS & 0xFFFF, info.fileVersionLS >> 16, info.fileVersionLS & 0xFFFF);
    return text;
}

// Replaces the last three characters: "SETUP.EX_" becomes "SETUP.VER". The match is
// case-sensitive, and a name without ".EX_" has no companion.
std::optional<std::string> CompanionName(std::string_view name)
{
    if (name.find(".EX_") == std::string_view::npos)
        return std::nullopt;
    return std::string(name.substr(0, name.size() - 3)) + "VER";
}

std::string FileVersionText(const std::filesystem::path& path)
{
    return FileVersionText(path, CompanionBeside(path));
}

std::uint16_t FileLanguage(const std::filesystem::path& path)
{
    return FileLanguage(path, CompanionBeside(path));
}

std::string FileVersionText(const std::filesystem::path& path, const std::optional<std::filesystem::path>& companion)
{
    if (auto info = ReadPathVersionInfo(path))
        return VersionText(*info);
    auto line = CompanionLine(companion);
    if (!line)
        return {};
    // The version is the text between the first two commas, so "VERSION_INFO, 1.20 ,0409" gives
    // "1.20". With fewer than two commas the result is empty.
    std::size_t first = line->find(',');
    if (first == std::string::npos)
        return {};
    std::size_t second = line->find(',', first + 1);
    if (second == std::string::npos)
        return {};
    return Trim(line->substr(first + 1, second - first - 1));
}

std::uint16_t FileLanguage(const std::filesystem::path& path, const std::optional<std::filesystem::path>& companion)
{
    // A decoded version block settles the language even if it names none: the result is then 0 and
    // the companion is not read.
    if (auto info = ReadPathVersionInfo(path))
        return info->language.value_or(0);
    auto line = CompanionLine(companion);
    if (!line)
        return 0;
    std::size_t first = line->find(',');
    // A missing first comma is passed on as npos, so the one test below covers both cases.
    std::size_t second = first == std::string::npos ? first : line->find(',', first + 1);
    if (second == std::string::npos)
        return 0;
    // The language is the hexadecimal text after the second comma: "0409" gives 0x0409. Reading
    // stops at the first character that is not a hex digit, so an empty field gives 0, and so does
    // "0x409", which stops at the x.
    std::string hex = Trim(line->substr(second + 1));
    unsigned long value = 0;
    for (char c : hex) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0)
            break;
        // Keeps the value within 32 bits however many digits follow; the low 16 are returned, so
        // "10409" also gives 0x0409.
        value = (value * 16 + unsigned(digit)) & 0xFFFFFFFFul;
    }
    return std::uint16_t(value & 0xFFFF);
}

} // namespace install
