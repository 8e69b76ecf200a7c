#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "surface/convert_qm4945.h"
#include "platform/paths.h"

namespace {
// A block of the analyser's container: header line with the length before "{", data, four closing bytes.
std::string SegmentBlock(const std::string& name, std::string data)
{
    char header[64];
    std::snprintf(header, sizeof header, "%s 1 %10zu{\n", name.c_str(), data.size());
    return header + data + "\r\n}\n";
}
std::string Surface(int number)
{
    std::string data(60, '\0');
    data[53] = static_cast<char>(number & 0xFF);
    data[54] = static_cast<char>((number >> 8) & 0xFF);
    return SegmentBlock("CSurface", data);
}
std::string Tree(const std::string& blocks) { return "ZR6150 QM4945 1 2 \n\n" + blocks; }
} // namespace

TEST(SegmentList, NamesEachLeadingSurfaceUntilAnotherBlock)
{
    EXPECT_EQ(CConvertQM4945::SegmentFilesOf(Tree(Surface(1) + Surface(2))), "0001.sgm 0002.sgm ");
    EXPECT_EQ(CConvertQM4945::SegmentFilesOf(Tree(Surface(7) + SegmentBlock("CEOB", "xx") + Surface(9))),
              "0007.sgm ");
    EXPECT_EQ(CConvertQM4945::SegmentFilesOf(Tree(Surface(12345))), "12345.sgm ");
    EXPECT_EQ(CConvertQM4945::SegmentFilesOf("ZR6150 QM4942\n\n" + Surface(1)), "");
    // Cut short inside the data: no read past the end.
    const std::string whole = Tree(Surface(3));
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_NO_THROW(CConvertQM4945::SegmentFilesOf(whole.substr(0, cut)));
}

TEST(SegmentList, FileNameAndOpening)
{
    const std::filesystem::path dir = platform::MakeTempFolder("seglist");
    for (const char* name : {"tree.srf", "TREE.SRF", "other.srf"}) {
        std::ofstream(dir / name, std::ios::binary) << Tree(Surface(1));
        EXPECT_EQ(CConvertQM4945().ListSegmentFiles((dir / name).string()),
                  std::string(name) == "other.srf" ? "" : "0001.sgm ")
            << name;
    }
    EXPECT_EQ(CConvertQM4945().ListSegmentFiles((dir / "missing" / "tree.srf").string()), "");
}

TEST(SegmentList, ATreeOfAnyLengthIsListed)
{
    // Past sixteen MiB the records at the front are still named; the rest of the file is never held whole.
    const std::filesystem::path dir = platform::MakeTempFolder("seglist-long");
    const std::filesystem::path tree = dir / "TREE.SRF";
    std::ofstream(tree, std::ios::binary) << Tree(Surface(1) + Surface(2) + SegmentBlock("CEOB", "xx"));
    std::filesystem::resize_file(tree, (std::uintmax_t(17) << 20) + 3);
    EXPECT_EQ(CConvertQM4945().ListSegmentFiles(tree.string()), "0001.sgm 0002.sgm ");
    // The module header text far into the file, across the edge of a piece read, still counts.
    const std::filesystem::path late = dir / "late" / "tree.srf";
    std::filesystem::create_directories(late.parent_path());
    {
        std::ofstream out(late, std::ios::binary);
        out << Surface(5) + SegmentBlock("CEOB", "xx");
        out.seekp((std::streamoff(3) << 20) - 6);
        out << "ZR6150 QM4945";
    }
    EXPECT_EQ(CConvertQM4945().ListSegmentFiles(late.string()), "0005.sgm ");
    std::filesystem::remove_all(dir);
}
