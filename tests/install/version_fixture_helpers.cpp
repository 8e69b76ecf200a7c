/*
 * Builds a version resource and a minimal PE file around it as bytes in memory, with numbers
 * stored low byte first. Nodes are made from the leaves up, because a parent copies its finished
 * children and then records its own total length. The file builder puts the finished block behind
 * a small resource tree, then fills in headers whose offsets and sizes must agree with that
 * layout.
 */
#include "tests/install/version_fixture.h"

#include <cstdio>

namespace installtest {

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

void Add16(Bytes& b, std::uint32_t v)
{
    b.resize(b.size() + 2);
    Put16(b, b.size() - 2, v);
}

void Add32(Bytes& b, std::uint32_t v)
{
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

void Pad4(Bytes& b)
{
    while (b.size() % 4)
        b.push_back(0);
}

Bytes Utf16z(const std::string& text)
{
    // The cast to an unsigned byte keeps characters above 0x7F from being sign-extended; "A"
    // becomes 41 00 00 00, terminator included.
    Bytes b;
    for (char c : text)
        Add16(b, std::uint8_t(c));
    Add16(b, 0);
    return b;
}

// A node of the version block: length, value length (in valueUnits), type, key, value, children.
Bytes Node(const std::string& key, const Bytes& value, std::uint16_t valueLength, std::uint16_t type,
           const std::vector<Bytes>& children)
{
    // Room for the three header fields, filled in last because the length is known only once the
    // children are in.
    Bytes b(6, 0);
    Bytes k = Utf16z(key);
    b.insert(b.end(), k.begin(), k.end());
    Pad4(b);
    b.insert(b.end(), value.begin(), value.end());
    for (const auto& child : children) {
        // Padding between children counts in the parent's length, not in the child's. Starting a
        // child on a multiple of 4 keeps the alignment it was built with.
        Pad4(b);
        b.insert(b.end(), child.begin(), child.end());
    }
    Put16(b, 0, std::uint32_t(b.size()));
    Put16(b, 2, valueLength);
    Put16(b, 4, type);
    return b;
}

} // namespace

Bytes VersionBlock(const VersionFixture& f)
{
    Bytes fixed;
    Add32(fixed, 0xFEEF04BD);
    Add32(fixed, 0x00010000);
    Add32(fixed, std::uint32_t(f.version[0]) << 16 | f.version[1]);
    Add32(fixed, std::uint32_t(f.version[2]) << 16 | f.version[3]);
    Add32(fixed, std::uint32_t(f.version[0]) << 16 | f.version[1]);
    Add32(fixed, std::uint32_t(f.version[2]) << 16 | f.version[3]);
    Add32(fixed, 0x3F);
    Add32(fixed, 0);
    Add32(fixed, 0x00040004);
    Add32(fixed, 1);
    Add32(fixed, 0);
    Add32(fixed, 0);
    Add32(fixed, 0);

    std::vector<Bytes> strings;
    for (const auto& [key, text] : f.strings) {
        Bytes value = Utf16z(text);
        strings.push_back(Node(key, value, std::uint16_t(text.size() + 1), 1, {}));
    }
    char tableKey[16];
    std::snprintf(tableKey, sizeof tableKey, "%04x04b0", f.language);
    Bytes table = Node(tableKey, {}, 0, 1, strings);
    std::vector<Bytes> children = {Node("StringFileInfo", {}, 0, 1, {table})};
    if (f.translation) {
        Bytes pair;
        Add16(pair, f.language);
        Add16(pair, 0x04B0);
        children.push_back(Node("VarFileInfo", {}, 0, 1, {Node("Translation", pair, 4, 0, {})}));
    }
    return Node("VS_VERSION_INFO", fixed, 52, 0, children);
}

Bytes ProgramFile(const VersionFixture& f)
{
    const std::uint32_t sectionRva = 0x1000, sectionFile = 0x200;
    Bytes block = VersionBlock(f);

    // Resource tree: type 16 → name 1 → language → data entry → block.
    Bytes rsrc(0x58, 0);
    // One table is a 16-byte header, with its entry count at 14, plus one 8-byte entry: 0x18
    // bytes, hence tables at 0x00, 0x18 and 0x30 and the data entry at 0x48. A target's high bit
    // marks another table.
    auto directory = [&](std::size_t at, std::uint32_t id, std::uint32_t target) {
        Put16(rsrc, at + 14, 1);
        Put32(rsrc, at + 16, id);
        Put32(rsrc, at + 20, target);
    };
    directory(0x00, 16, 0x80000018);
    directory(0x18, 1, 0x80000030);
    directory(0x30, f.language, 0x48);
    // The data entry takes an address in the loaded image, here 0x1058, while the tree's own
    // offsets count from the section start.
    Put32(rsrc, 0x48, sectionRva + 0x58);
    Put32(rsrc, 0x4C, std::uint32_t(block.size()));
    rsrc.insert(rsrc.end(), block.begin(), block.end());
    // Rounds up to the 0x200 file alignment: 0x258 becomes 0x400.
    std::size_t rawSize = (rsrc.size() + 0x1FF) & ~std::size_t(0x1FF);

    Bytes file(sectionFile, 0);
    file[0] = 'M';
    file[1] = 'Z';
    Put32(file, 0x3C, 0x40);
    std::size_t pe = 0x40;
    file[pe] = 'P';
    file[pe + 1] = 'E';
    std::size_t coff = pe + 4;
    Put16(file, coff, 0x14C);
    Put16(file, coff + 2, 1);
    Put16(file, coff + 16, 224);
    Put16(file, coff + 18, 0x0102);
    std::size_t opt = coff + 20;
    Put16(file, opt, 0x10B);
    Put32(file, opt + 28, 0x400000);
    Put32(file, opt + 32, 0x1000);
    Put32(file, opt + 36, 0x200);
    Put16(file, opt + 40, 4);
    Put16(file, opt + 48, 4);
    Put32(file, opt + 56, sectionRva + 0x1000);
    Put32(file, opt + 60, sectionFile);
    Put16(file, opt + 68, 2);
    Put32(file, opt + 92, 16);
    Put32(file, opt + 96 + 16, sectionRva);
    Put32(file, opt + 96 + 20, std::uint32_t(rsrc.size()));
    std::size_t section = opt + 224;
    const char name[] = ".rsrc";
    for (std::size_t i = 0; i < 5; ++i)
        file[section + i] = std::uint8_t(name[i]);
    Put32(file, section + 8, std::uint32_t(rsrc.size()));
    Put32(file, section + 12, sectionRva);
    Put32(file, section + 16, std::uint32_t(rawSize));
    Put32(file, section + 20, sectionFile);
    Put32(file, section + 36, 0x40000040);
    // Padding waits until here because the headers above take the unpadded size from rsrc.size().
    rsrc.resize(rawSize, 0);
    file.insert(file.end(), rsrc.begin(), rsrc.end());
    return file;
}

} // namespace installtest
