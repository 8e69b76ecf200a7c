// Where the other applications' data are found: their settings files (WIN.INI naming the home folder,
// one INI file per application, the QM 4810 configuration file) read as those programs wrote them, and
// the files listed in the folder. The files are written by the test into a folder that stands for
// drive C.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "import/app_data_folders.h"
#include "platform/prompts.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace importfolders;

namespace {

// Checks how the import finds another program's data folder, using settings files that each test
// writes itself. The fixture points PHONARA_DRIVE_C and HOME at fresh temporary folders and
// scripts the prompts, so DOS paths resolve inside the test's own tree and any message can be read
// back. A test puts its files in place first and then calls the lookup functions, which read the
// settings afresh from that tree. The tests follow the import's path: single INI values, the
// folder text of each application, its translation into a local folder, and the files listed
// there.
class AppDataFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied into a string at once, because the pointer from getenv may no longer
        // be valid after setenv changes the same variable.
        const char* old = std::getenv("PHONARA_DRIVE_C");
        m_oldDrive = old ? old : "";
        m_hadDrive = old != nullptr;
        setenv("PHONARA_DRIVE_C", m_drive.path().c_str(), 1);
        const char* home = std::getenv("HOME");
        m_oldHome = home ? home : "";
        setenv("HOME", m_home.path().c_str(), 1);
    }
    void TearDown() override
    {
        // An unset variable and one set to an empty text both leave m_oldDrive empty, so
        // m_hadDrive decides between restoring and unsetting.
        if (m_hadDrive)
            setenv("PHONARA_DRIVE_C", m_oldDrive.c_str(), 1);
        else
            unsetenv("PHONARA_DRIVE_C");
        setenv("HOME", m_oldHome.c_str(), 1);
    }
    fs::path Put(const std::string& relative, const std::string& bytes)
    {
        const fs::path path = m_drive.path() / relative;
        fs::create_directories(path.parent_path());
        testenv::WriteFileBytes(path, bytes);
        return path;
    }
    void Homedir(const std::string& homedir, const std::string& iniName, const std::string& datapath)
    {
        // The spaces around the equals sign and the lower-case section name are part of the check.
        // The INI file below always goes into ZR3710, so homedir must name that folder on drive C
        // for it to be found.
        Put("windows/win.ini", "[Desktop]\r\nWallpaper=none\r\n[zr3710]\r\nHOMEDIR = " + homedir + "\r\n");
        Put("ZR3710/" + iniName, "[SETUP]\r\nDataPath=" + datapath + "\r\n");
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (auto& asked : m_prompts.AskedSoFar())
            texts.push_back(asked.text);
        return texts;
    }

    platform::ScriptedPrompts m_prompts;
    // Declared after m_prompts, which it refers to, so it is also destroyed first.
    platform::ScopedPrompts m_scoped{m_prompts};
    testenv::TempDir m_drive;
    testenv::TempDir m_home;
    std::string m_oldDrive, m_oldHome;
    bool m_hadDrive = false;
};

} // namespace

TEST_F(AppDataFoldersTest, IniValuesAreFoundIgnoringLetterCaseAsTheOtherProgramsWroteThem)
{
    // The section name is padded with blanks and the key stands in it twice: the first entry wins
    // and its outer blanks are dropped. The same key under [Other] must not leak into [Setup].
    const fs::path ini = Put("a.ini",
                             "; a comment=1\r\n"
                             "[Other]\r\nDatapath=wrong\r\n"
                             "[ setup ]\r\n"
                             "  DATAPATH  =  D:\\DATA\\TAB  \r\n"
                             "Datapath=second\r\n"
                             "Empty=\r\n"
                             "Long=" + std::string(500, 'x') + "\r\n");
    // A key present without text gives an empty string, while a missing key or section gives the
    // default. The 500 characters of Long come back cut to kMaxSettingsText.
    const struct {
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"Setup", "Datapath", "D:\\DATA\\TAB"},
        {"SETUP", "datapath", "D:\\DATA\\TAB"},
        {"Other", "DataPath", "wrong"},
        {"Setup", "Empty", ""},
        {"Setup", "Missing", "def"},
        {"Nowhere", "Datapath", "def"},
        {"Setup", "Long", std::string(kMaxSettingsText, 'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadIniString(ini, c.section, c.key, "def"), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(ReadIniString(m_drive.path() / "none.ini", "Setup", "Datapath", "def"), "def");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(AppDataFoldersTest, SettingsFilesThatAreTooLargeOrBinaryAreNamedAndNotRead)
{
    // The key stands before the filler, so getting the default shows that the whole file is
    // refused, not just its tail. The size is 10 MiB plus 19 bytes.
    const fs::path large = Put("large.ini", "[Setup]\nDatapath=X\n" + std::string(10 * 1024 * 1024, ';'));
    // The explicit length of 22 (19 bytes of text and 3 binary ones) keeps the final zero byte,
    // which a plain literal would lose.
    const fs::path binary = Put("binary.ini", std::string("[Setup]\nDatapath=X\n\x01\x02\x00", 22));
    EXPECT_EQ(ReadIniString(large, "Setup", "Datapath", "def"), "def");
    EXPECT_EQ(ReadIniString(binary, "Setup", "Datapath", "def"), "def");
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "The settings file is too large to read: " + large.string(),
                              "The settings file holds binary bytes and was not read: " + binary.string()}));
    // A folder or a pipe in the file's place is no settings file: the default, and no hang.
    const fs::path fifo = m_drive.path() / "pipe.ini";
    // Opening a pipe for reading normally blocks until a writer appears, and there is none here,
    // so a reader that simply opened it would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadIniString(fifo, "Setup", "Datapath", "def"), "def");
    EXPECT_EQ(ReadIniString(m_drive.path(), "Setup", "Datapath", "def"), "def");
}

TEST_F(AppDataFoldersTest, TheConfigurationFileGivesTheFolderByItsLengthByte)
{
    // The first byte counts the characters that follow: 0x0C takes the 12 of "D:\NDM\DATA\" and
    // leaves "rest". The literals are split after the count because D is a hex digit and would
    // otherwise join the escape. A zero count gives an empty folder, but an empty file gives the
    // default.
    const struct {
        std::string bytes;
        std::string folder;
    } cases[] = {
        {"\x0C" "D:\\NDM\\DATA\\rest", "D:\\NDM\\DATA\\"},
        {"\x05" "D:\\X", "D:\\X"},             // shorter than it says: what is there
        {std::string(1, '\0') + "D:\\", ""},      // no text
        {"", "C:\\"},
        {"\x06" "D:\\\x01\x02\x03", "C:\\"},     // binary bytes
        {"\xFF" + std::string(300, 'A'), std::string(255, 'A')},
    };
    for (const auto& c : cases) {
        const fs::path cnf = Put("ZR8310/QM4810.CNF", c.bytes);
        EXPECT_EQ(ReadConfigFolder(cnf), c.folder) << c.bytes;
        EXPECT_EQ(DataFolderText(kQm4810, 0), c.folder) << c.bytes;
    }
    fs::remove(m_drive.path() / "ZR8310/QM4810.CNF");
    EXPECT_EQ(DataFolderText(kQm4810, 0), "C:\\");
    EXPECT_EQ(DataExtension(kQm4810), ".NDM");
}

TEST_F(AppDataFoldersTest, EachApplicationsFolderComesFromItsOwnSettingsWithItsSuffix)
{
    const struct {
        int application;
        int category;
        const char* iniName;
        const char* datapath;
        const char* folder;
    } cases[] = {
        {kTabulator, kOverallRecords, "3711.INI", "D:\\TAB", "D:\\TAB\\OVERALL\\"},
        {kTabulator, kOverallRecords, "3711.ini", "D:\\TAB\\", "D:\\TAB\\OVERALL\\"},
        {kTabulator, kLoggedHistory, "3711.INI", "D:\\TAB", "D:\\TAB\\LOGGED\\"},
        {kDoseTabulator, 0, "3713.INI", "D:\\DOSEDATA", "D:\\DOSEDATA\\DOSE\\"},
        {kWitness, 0, "3712.INI", "D:\\W", "D:\\W\\COMMON\\"},
        {kWitness, 0, "3712.INI", "C:\\", "C:\\"},
        // Only the default's own spelling means "not set".
        {kWitness, 0, "3712.INI", "c:\\", "c:\\COMMON\\"},
        // An empty setting is a value like any other: the suffix from the drive's root.
        {kDoseTabulator, 0, "3713.INI", "", "\\DOSE\\"},
        {kWitness, 0, "other.INI", "D:\\W", "C:\\"},
    };
    for (const auto& c : cases) {
        // Rows must not see each other's files: a 3712.INI left from an earlier row would answer
        // for the "other.INI" row, which expects the default.
        fs::remove_all(m_drive.path() / "ZR3710");
        Homedir("C:\\ZR3710", c.iniName, c.datapath);
        EXPECT_EQ(DataFolderText(c.application, c.category), c.folder) << c.iniName << " " << c.datapath;
        EXPECT_EQ(DataExtension(c.application), ".DBF");
    }
    // Without a home folder in WIN.INI (or without WIN.INI) every table application starts at "C:\".
    Put("windows/win.ini", "[ZR3710]\r\nOther=1\r\n");
    // The section is there but has no HOMEDIR, which counts the same as having no WIN.INI at all.
    EXPECT_EQ(DataFolderText(kDoseTabulator, 0), "C:\\");
    fs::remove(m_drive.path() / "windows/win.ini");
    EXPECT_EQ(DataFolderText(kTabulator, 1), "C:\\");
}

TEST_F(AppDataFoldersTest, TheSystemsInitialisationFileIsReadFromDriveC)
{
    EXPECT_EQ(ReadWinIniValue("windows", "DragScrollDelay"), std::nullopt) << "no WIN.INI";
    // Blanks around 120 are trimmed. An entry without text yields an empty value, distinct from
    // the nullopt of a missing one.
    Put("WINDOWS/WIN.INI", "[Windows]\r\nDragScrollDelay= 120 \r\nDragScrollInset=\r\n");
    EXPECT_EQ(ReadWinIniValue("windows", "dragscrolldelay"), std::optional<std::string>("120"));
    EXPECT_EQ(ReadWinIniValue("windows", "DragScrollInset"), std::optional<std::string>(""));
    EXPECT_EQ(ReadWinIniValue("windows", "DragScrollInterval"), std::nullopt);
    EXPECT_EQ(ReadWinIniValue("desktop", "DragScrollDelay"), std::nullopt);
}

TEST_F(AppDataFoldersTest, FolderTextsBecomeLocalFoldersAndNothingSetMeansTheHomeFolder)
{
    fs::create_directories(m_drive.path() / "Data/Dose");
    EXPECT_EQ(LocalFolder("C:\\DATA\\DOSE\\"), (m_drive.path() / "Data/Dose").string() + "/");
    // The bare root is the "not set" default, so it leads to the home folder even though drive C
    // is mapped here.
    EXPECT_EQ(LocalFolder("C:\\"), m_home.path().string() + "/");
    EXPECT_EQ(LocalFolder("C:\\NO\\SUCH\\"), m_home.path().string() + "/");
    EXPECT_EQ(LocalFolder("Q:\\UNMAPPED\\"), m_home.path().string() + "/");
    EXPECT_EQ(LocalFolder(m_drive.path().string()), m_drive.path().string() + "/");
    // A folder of this machine named in the settings, with the suffix the import adds.
    EXPECT_EQ(LocalFolder(JoinDos(m_drive.path().string(), "DATA\\DOSE\\")), (m_drive.path() / "Data/Dose").string() + "/");
}

TEST_F(AppDataFoldersTest, TheFileListHoldsOnlyFilesOfTheExtensionInAnyCase)
{
    const fs::path folder = m_drive.path() / "tables";
    // "dbf" has no dot and "x.dbf.bak" ends otherwise, so neither matches. b.dbf is written before
    // A.DBF, yet the list is expected in sorted order.
    for (const char* name : {"b.dbf", "A.DBF", "c.Dbf", "notes.txt", "dbf", "x.dbf.bak"})
        Put(std::string("tables/") + name, "x");
    // A folder and a pipe whose names do match must still be left out, as only regular files
    // count.
    fs::create_directories(folder / "Sub.DBF");
    ASSERT_EQ(mkfifo((folder / "pipe.dbf").c_str(), 0600), 0);
    EXPECT_EQ(MatchingFiles(folder, ".DBF"), (std::vector<std::string>{"A.DBF", "b.dbf", "c.Dbf"}));
    EXPECT_TRUE(MatchingFiles(folder, ".NDM").empty());
    EXPECT_TRUE(MatchingFiles(m_drive.path() / "missing", ".DBF").empty());
    // With or without a trailing separator the same files.
    EXPECT_EQ(MatchingFiles(folder.string() + "/", ".DBF"), MatchingFiles(folder, ".DBF"));
}
