// Printing from the command line, as a shell or a script starts the program: `phonara -pt FILE
// PRINTER` prints the project's print items to the printer without a dialog and ends, its exit status
// telling whether it printed; what it has to say goes to the standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/main_app.h"
#include "app/ui/main_frame.h"
#include "import/data_capture.h"
#include "platform/messages.h"
#include "platform/prompts.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/print_items.h"
#include "project/print_measurement_info_item.h"
#include "project/print_summary_info_item.h"
#include "project/project_root.h"
#include "project/tree_item.h"
#include "tests/support/test_env.h"
#include "tests/tools/logging_file.h"

namespace fs = std::filesystem;

namespace {

struct Ended {
    int status = -1;  // the exit status, -1 when ended by a signal
    std::string said; // standard output and error
};

// The program with the arguments and the environment changes (a value, or none to unset), offscreen.
Ended RunProgram(const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::optional<std::string>>>& env,
                 const fs::path& output)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [name, value] : env)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        std::vector<char*> argv{const_cast<char*>(PHONARA_PROGRAM)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(PHONARA_PROGRAM, argv.data());
        ::_exit(127);
    }
    Ended ended;
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        ended.status = WEXITSTATUS(status);
    ended.said = testenv::ReadFileBytes(output);
    return ended;
}

// The text of a PDF file as pdftotext reads it; none without the tool.
std::optional<std::string> PdfText(const fs::path& pdf)
{
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        return std::nullopt;
    const fs::path text = pdf.string() + ".txt";
    const std::string command = "pdftotext '" + pdf.string() + "' '" + text.string() + "'";
    if (std::system(command.c_str()) != 0)
        return std::string();
    std::string out = testenv::ReadFileBytes(text);
    fs::remove(text);
    return out;
}

std::vector<fs::path> PdfFiles(const fs::path& folder)
{
    std::vector<fs::path> out;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            out.push_back(entry.path());
    return out;
}

} // namespace

TEST(PrintTo, ThePdfFilePrinterPrintsTheProjectAndAMissingPrinterOrAFailedPrintExitsNonZero)
{
    testenv::TempDir dir;
    const fs::path project = dir / "site.phn";
    std::string firstItem, measurement;
    {
        // A project with a logged measurement, saved.
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts usePrompts(prompts);
        const fs::path start = fs::current_path();
        CMainApp app;
        ASSERT_TRUE(app.InitInstance(platform::SW_HIDE, {}));
        loggingfile::Options logged;
        logged.sets = 40;
        {
            std::ofstream(dir / "M.S3", std::ios::binary) << loggingfile::Write(logged);
        }
        CProjectRoot* root = app.m_pOpenProject->GetProjectRoot();
        CDataCapture capture;
        ASSERT_TRUE(capture.ImportPicked(root->GetMeasurementBucket(), false, {(dir / "M.S3").string()}));
        ASSERT_TRUE(app.m_pOpenProject->OnSaveDocument(project.string()));
        // The items the print takes, from the root down: the first, and the measurement's header.
        std::vector<CPrintItem*> items;
        CTreeItem::Visit(
            root,
            [&](CTreeItem* node) {
                node->AddPrintItems(items);
                return 0;
            },
            1 | CTreeItem::kVisitStartFirst);
        ASSERT_GE(items.size(), 2u);
        firstItem = items.front()->GetCaption();
        for (CPrintItem* item : items)
            if (auto* header = dynamic_cast<CPrintMeasurementInfoItem*>(item); header && measurement.empty())
                measurement = header->GetCaption();
        ASSERT_FALSE(measurement.empty());
        for (CPrintItem* item : items)
            delete item;
        app.GetMainFrame()->close();
        app.ExitInstance();
        fs::current_path(start);
    }
    const fs::path home = dir / "home";
    fs::create_directories(home / "Documents");
    fs::permissions(home, fs::perms(0700));
    const std::vector<std::pair<std::string, std::optional<std::string>>> env = {
        {"HOME", home.string()}, {"XDG_CONFIG_HOME", std::nullopt}};

    // The PDF file printer: a new PDF in the documents folder holding the project's items.
    const Ended printed = RunProgram({"-pt", project.string(), "PDF file"}, env, dir / "printed.txt");
    EXPECT_EQ(printed.status, 0) << printed.said;
    const std::vector<fs::path> made = PdfFiles(home / "Documents");
    ASSERT_EQ(made.size(), 1u) << printed.said;
    EXPECT_NE(printed.said.find("The pages were printed to the PDF file \"" + made.front().string() + "\"."),
              std::string::npos)
        << printed.said;
    if (const std::optional<std::string> text = PdfText(made.front())) {
        EXPECT_NE(text->find(firstItem), std::string::npos) << firstItem << " not in:\n" << *text;
        EXPECT_NE(text->find(measurement), std::string::npos) << measurement << " not in:\n" << *text;
    } else {
        std::printf("note: no pdftotext here; the PDF's text is not read\n");
    }

    // A printer that does not exist: said, nothing printed, a status that is not 0.
    const Ended missing = RunProgram({"-pt", project.string(), "No Such Printer"}, env, dir / "missing.txt");
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.said.find("There is no printer \"No Such Printer\" to print to."), std::string::npos)
        << missing.said;
    EXPECT_EQ(PdfFiles(home / "Documents").size(), 1u);

    // A print that fails (no folder for the PDF: the home does not exist) ends the same way.
    const Ended failed = RunProgram({"-pt", project.string(), "PDF file"},
                                    {{"HOME", (dir / "no-home").string()}, {"XDG_CONFIG_HOME", std::nullopt}},
                                    dir / "failed.txt");
    EXPECT_NE(failed.status, 0);
    EXPECT_NE(failed.said.find("No PDF file was made"), std::string::npos) << failed.said;

    // A project that cannot be opened is no print either.
    const Ended unopened =
        RunProgram({"-pt", (dir / "none.phn").string(), "PDF file"}, env, dir / "unopened.txt");
    EXPECT_NE(unopened.status, 0);
    EXPECT_EQ(PdfFiles(home / "Documents").size(), 1u);
}
