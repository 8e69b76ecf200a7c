// A PDF printed to a chosen file holds to what every export does: it takes owner and mode only from a
// file of root's or the user's at the name, and a name it cannot replace is said with the true cause.
#include <gtest/gtest.h>

#include <QPrinter>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/drawing_context.h"
#include "platform/print_info.h"
#include "platform/prompts.h"
#include "platform/qt/app_printer.h"
#include "platform/qt/print_loop.h"
#include "platform/temp_folder.h"
#include "tests/support/private_mounts.h"
#include "tests/support/run_as_user.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace pdfreplacedname {

// One page, printed without the printer dialog.
class Page : public platform::PrintClient {
public:
    bool OnPreparePrinting(platform::PrintInfo& info) override
    {
        info.direct = true;
        info.maxPage = 1;
        return DoPreparePrinting(info);
    }
    void OnDraw(platform::DrawingContext& dc) override { dc.TextOut(100, 100, "page"); }
};

// Prints one page to the chosen file path: whether it printed, and what was said last in *said.
bool PrintTo(const fs::path& path, std::string* said)
{
    QPrinter& printer = platform::ApplicationPrinter();
    platform::SetPdfFile(printer, QString::fromStdString(path.string()));
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped(prompts);
    Page client;
    const bool printed = platform::RunPrintLoop(client, nullptr);
    const auto asked = prompts.AskedSoFar();
    *said = asked.empty() ? std::string() : asked.back().text;
    platform::SetPdfFile(printer, QString());
    return printed;
}

} // namespace pdfreplacedname

// Root (umask 077) prints to a name in a folder open to all (1777) where another user has put an empty
// file open to all: the PDF is root's, 0600 as any new file of root's, and that user cannot read it.
TEST(PdfReplacedName, AnotherUsersFileAtTheNameGivesThePdfNothing)
{
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (!nobody)
        GTEST_SKIP() << "needs a second account: nobody's file lies at the name root prints to: run as root "
                        "(there must be a user nobody)";
    testenv::TempDir temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0711), 0);
    const fs::path shared = temp / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path report = shared / "report.pdf";
    testenv::WriteFileBytes(report, "");
    ASSERT_EQ(::chown(report.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(report.c_str(), 0666), 0);
    const mode_t mask = ::umask(077);
    std::string said;
    const bool printed = pdfreplacedname::PrintTo(report, &said);
    ::umask(mask);
    ASSERT_TRUE(printed) << said;
    struct stat st {};
    ASSERT_EQ(::stat(report.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_NE(testenv::RunAsUser(nobody->pw_uid,
                                 [&] { return ::open(report.c_str(), O_RDONLY | O_NONBLOCK) >= 0 ? 0 : 1; }),
              0);
}

// A print to a name a file is mounted on says so, not that the system is busy; both files stay as they
// were. In a child with mounts of its own.
TEST(PdfReplacedName, ANameAFileIsMountedOnIsSaidSo)
{
    testenv::TempDir temp;
    const fs::path report = temp / "report.pdf", other = temp / "other.pdf";
    testenv::WriteFileBytes(report, "old");
    testenv::WriteFileBytes(other, "other");
    platform::ProcessTempFolder(); // the print's pipe lies in this process's folder
    const auto run = testenv::RunWithPrivateMounts({temp.path(), platform::ProcessTempFolder()}, [&] {
        if (::mount(other.c_str(), report.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return 77;
        std::string said;
        const bool printed = pdfreplacedname::PrintTo(report, &said);
        const std::string meant = report.string() + " cannot be replaced: something is mounted on it.";
        if (printed || said != meant) {
            std::fprintf(stderr, "%s, said \"%s\", not \"%s\"\n", printed ? "printed" : "refused",
                         said.c_str(), meant.c_str());
            return 1;
        }
        return testenv::ReadFileBytes(report) == "other" ? 0 : 2;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << "a file is mounted on a name, in mounts of a child's own, and here " << run.skipped;
    if (run.status == 77)
        GTEST_SKIP() << "note: no file can be mounted on another here";
    EXPECT_EQ(run.status, 0) << "1: the message above, 2: the mounted file was changed";
    EXPECT_EQ(testenv::ReadFileBytes(report), "old");
}
