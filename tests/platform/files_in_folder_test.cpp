#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

#include "platform/folder_handles.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t Entries(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}
} // namespace

// A name that is no single file name (as an instrument may send) is refused with a sentence naming
// it; nothing is written in the folder or above it.
TEST(FilesInFolder, NameThatIsNoSingleFileNameIsRefusedAndNothingIsWritten)
{
    const fs::path base = platform::MakeTempFolder("names");
    const fs::path chosen = base / "chosen";
    fs::create_directory(chosen);
    for (const char* name : {"../escape.txt", "sub/../../escape.txt", "a/b", "..", ".", "", "/escape.txt"}) {
        SCOPED_TRACE(name);
        std::string why;
        EXPECT_FALSE(platform::WriteFileInFolder(chosen, {}, name, "x", &why));
        EXPECT_NE(why.find("\"" + std::string(name) + "\""), std::string::npos) << why;
        EXPECT_NE(why.find("no single file name"), std::string::npos) << why;
        EXPECT_FALSE(platform::MakeFolderIn(chosen, {}, name));
    }
    EXPECT_EQ(Entries(chosen), 0u);
    EXPECT_EQ(Entries(base), 1u);
    EXPECT_FALSE(fs::exists("/escape.txt"));
}

// The chosen folder may be any folder the user can write in; the folders and links above it must be
// root's or this user's; what stands under the name is replaced only when it is a plain file of the
// user's, and a folder is made in the chosen folder without following a link there.
TEST(FilesInFolder, ChosenFolderAndWhatStandsUnderTheName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    const uid_t other = nobody->pw_uid;
    const fs::path base = platform::MakeTempFolder("chosen");

    // A folder all may write, of another user: the user's choice, written in.
    const fs::path shared = base / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), other, other), 0);
    fs::permissions(shared, fs::perms::all);
    std::string why;
    EXPECT_TRUE(platform::WriteFileInFolder(shared, {}, "A.DAT", "data", &why)) << why;
    EXPECT_EQ(ReadFile(shared / "A.DAT"), "data");

    // The same folder reached through another user's link above the chosen one: refused, naming it.
    const fs::path hop = base / "hop";
    fs::create_directory_symlink(shared, hop);
    ASSERT_EQ(::lchown(hop.c_str(), other, other), 0);
    fs::create_directory(shared / "inner");
    EXPECT_FALSE(platform::WriteFileInFolder(hop / "inner", {}, "B.DAT", "data", &why));
    EXPECT_NE(why.find("\"" + hop.string() + "\""), std::string::npos) << why;
    EXPECT_EQ(Entries(shared / "inner"), 0u);

    // Under the name: another user's file and a folder are left, a plain file of the user's replaced.
    const fs::path own = base / "own";
    fs::create_directory(own);
    std::ofstream(own / "theirs") << "theirs";
    ASSERT_EQ(::chown((own / "theirs").c_str(), other, other), 0);
    fs::create_directory(own / "folder");
    std::ofstream(own / "mine") << "old content";
    EXPECT_FALSE(platform::WriteFileInFolder(own, {}, "theirs", "new", &why));
    EXPECT_NE(why.find("another user"), std::string::npos) << why;
    EXPECT_EQ(ReadFile(own / "theirs"), "theirs");
    EXPECT_FALSE(platform::WriteFileInFolder(own, {}, "folder", "new", &why));
    EXPECT_TRUE(fs::is_directory(own / "folder"));
    EXPECT_TRUE(platform::WriteFileInFolder(own, {}, "mine", "new", &why)) << why;
    EXPECT_EQ(ReadFile(own / "mine"), "new");
    EXPECT_EQ(Entries(own), 3u);

    // A folder made in the chosen one, and below it; a link there is not followed.
    EXPECT_TRUE(platform::MakeFolderIn(own, {}, "JOB.SI"));
    EXPECT_TRUE(platform::WriteFileInFolder(own, "JOB.SI", "TREE.SRF", "tree", &why)) << why;
    EXPECT_EQ(ReadFile(own / "JOB.SI" / "TREE.SRF"), "tree");
    const fs::path away = base / "away";
    fs::create_directory(away);
    fs::create_directory_symlink(away, own / "LINK.SI");
    EXPECT_FALSE(platform::MakeFolderIn(own, {}, "LINK.SI"));
    EXPECT_FALSE(platform::WriteFileInFolder(own, "LINK.SI", "TREE.SRF", "tree"));
    EXPECT_EQ(Entries(away), 0u);
}
