#include <gtest/gtest.h>

#include <QPrinter>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

#include "platform/drawing_context.h"
#include "platform/print_info.h"
#include "platform/prompts.h"
#include "platform/qt/app_printer.h"
#include "platform/qt/print_loop.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using testenv::ScopedEnv;

namespace {

// One page, printed without the printer dialog.
class OnePage : public platform::PrintClient {
public:
    bool OnPreparePrinting(platform::PrintInfo& info) override
    {
        info.direct = true;
        info.maxPage = 1;
        return DoPreparePrinting(info);
    }
    void OnDraw(platform::DrawingContext& dc) override { dc.TextOut(100, 100, "page"); }
};

fs::path Folder(const fs::path& path, mode_t mode, uid_t owner)
{
    fs::create_directories(path);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    return path;
}

} // namespace

// With no printer each print makes a new PDF file in the documents folder, never through a link:
// a name taken by a dangling link moves on to the next free name. Root with another user's HOME
// makes no file at all (and says why, naming the folder); a documents folder that is not the user's
// own is left for the home, and that is said once.
TEST(PdfPrint, ANewFileIsMadeOnlyInTheUsersOwnFolderAndNeverThroughALink)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's home is needed: run as root";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755));
    const fs::path rootOnly = Folder(temp / "root-only", 0700, 0);
    const fs::path planted = rootOnly / "planted.pdf";

    const fs::path nobodysHome = Folder(temp / "nobody", 0755, nobody->pw_uid);
    Folder(nobodysHome / "Documents", 0755, nobody->pw_uid);
    const fs::path ownHome = Folder(temp / "own", 0700, 0);
    Folder(ownHome / "Documents", 0755, 0);
    const fs::path lentHome = Folder(temp / "lent", 0700, 0);
    fs::create_symlink(nobodysHome / "Documents", lentHome / "Documents");
    for (const fs::path& documents : {nobodysHome / "Documents", ownHome / "Documents"}) {
        fs::create_symlink(planted, documents / "Untitled.pdf");
        ::lchown((documents / "Untitled.pdf").c_str(), nobody->pw_uid, nobody->pw_uid);
    }

    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    QPrinter& printer = platform::ApplicationPrinter();
    const struct {
        const char* what;
        fs::path home;
        std::string made; // empty: none
        std::string said;
    } cases[] = {
        {"another user's home", nobodysHome, "",
         "No PDF file was made: the folder \"" + nobodysHome.string() +
             "\" cannot be used: it belongs to another user."},
        {"the user's own documents", ownHome, (ownHome / "Documents" / "Untitled (2).pdf").string(),
         "The pages were printed to the PDF file \"" + (ownHome / "Documents" / "Untitled (2).pdf").string() +
             "\"."},
        {"documents behind a link", lentHome, (lentHome / "Untitled.pdf").string(),
         "The pages were printed to the PDF file \"" + (lentHome / "Untitled.pdf").string() + "\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv home("HOME", c.home.string());
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scoped(prompts);
        platform::SetPdfFile(printer, QString());
        printer.setDocName("Untitled");
        OnePage client;
        EXPECT_EQ(platform::RunPrintLoop(client, nullptr), !c.made.empty());
        EXPECT_FALSE(fs::exists(fs::symlink_status(planted)));
        const auto asked = prompts.AskedSoFar();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().text, c.said);
        if (!c.made.empty()) {
            EXPECT_EQ(testenv::ReadFileBytes(c.made).substr(0, 4), "%PDF");
            EXPECT_TRUE(printer.outputFileName().isEmpty()); // the next print makes a file of its own
        }
        if (c.home == lentHome) {
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[0].text, "PDF files are not written to the documents folder: the folder \"" +
                                         (lentHome / "Documents").string() +
                                         "\" cannot be used: it is a link. They are written to \"" +
                                         lentHome.string() + "\" instead.");
        }
    }
    // Nothing of root's was left in the other user's folders.
    for (const auto& entry : fs::recursive_directory_iterator(nobodysHome))
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}
