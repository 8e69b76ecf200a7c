// Converts one file into a new project held in memory, as the RS-232 import converts a downloaded
// file, and prints the canonical text of what the import made (tests/tools/import_dump_text.h), then
// the messages shown, in order. The file is copied into a private download folder first, so the import
// may delete it there.
//   import-dump FILE                    the file, by its name's kind
//   import-dump --reopen FILE           the same after the project was saved to a file and opened again
//   import-dump [--reopen] FILE BESIDE...  the files BESIDE are copied into the download folder too (a
//                                       measurement of several files), only FILE is in the download list
//   import-dump --witness TABLE         the Witness main table through the import of other applications'
//                                       data (every record whose category is common results)
//   import-dump --app KIND FILE         the same for another application's file where it lies: KIND is
//                                       qm4810 (an ".NDM" file), tabulator-logged, tabulator-overall or
//                                       dose-tabulator (a main table with its "VALUES" folder beside it)
//   import-dump --now SECONDS ...       the program's clock stands at SECONDS since 1970 (UTC); any of
//                                       the forms above follows
//   import-dump --progress ...         after the messages, one line per progress display: its caption,
//                                       range, last position and whether it was closed
//   import-dump --opened ...           at the end, one line per measurement the import opened: its class
//                                       and name
//   import-dump --held FILE             the file is converted while another process holds an exclusive
//                                       lock on its copy in the download folder
//   import-dump --held-beside FILE BESIDE...  the same for the copies of the files BESIDE (FILE is free)
//   import-dump --picked FILE ...      the copy is imported as a file picked on a PC card or in a folder
//   import-dump --sound-answer STORAGE[:FOLDER] [--reopen] FILE
//                                       the sound-file folder question answered with the storage choice
//                                       (0 embed, 1 link) and the folder (unchanged when none is given);
//                                       without it the question answers the stored choice
//   import-dump --table TABLE [N]       the fields of a dBASE table and its records (or record N) field
//                                       by field
// Exit status 0 when the dump was written, 2 for bad arguments or a table that does not open.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/main_app.h"
#include "convert/sound_recordings.h"
#include "import/data_capture.h"
#include "import/app_data_folders.h"
#include "import/dbase.h"
#include "platform/clock.h"
#include "platform/locale_settings.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "project/attached_file.h"
#include "project/main_doc.h"
#include "project/project_root.h"
#include "project/tree_item.h"
#include "tests/tools/import_dump_text.h"
#include "tests/tools/surface_dump_text.h"
#include "tests/tools/tool_options.h"

namespace fs = std::filesystem;

namespace {

int DumpTable(const std::string& path, long only)
{
    CdBase table;
    if (!table.Open(path)) {
        std::fprintf(stderr, "import-dump: cannot open the table %s\n", path.c_str());
        return 2;
    }
    std::string out = "table records " + std::to_string(table.GetRecordCount()) + " fields " +
                      std::to_string(table.GetFields().size()) + "\n";
    for (const CdBase::Field& f : table.GetFields())
        out += "  field " + importdump::Quote(f.name) + " type " + std::string(1, f.type ? f.type : '?') +
               " length " + std::to_string(f.length) + " decimals " + std::to_string(f.decimals) +
               " offset " + std::to_string(f.offset) + "\n";
    for (std::uint32_t n = 1; n <= table.GetRecordCount(); ++n) {
        if (only > 0 && n != static_cast<std::uint32_t>(only))
            continue;
        table.GoToRecord(n);
        out += "record " + std::to_string(n) + (table.GetDeletionFlag() == '*' ? " deleted" : "") + "\n";
        for (const CdBase::Field& f : table.GetFields())
            out += "  " + f.name + " " + importdump::Quote(table.GetFieldText(f.name)) + "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Options that apply to every form.
bool g_showProgress = false;
bool g_showOpened = false;
bool g_held = false;
bool g_heldBeside = false;
bool g_picked = false;

// Another process takes an exclusive lock on the file and keeps it until this process ends; false when
// it could not.
bool HoldInAnotherProcess(const fs::path& file)
{
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
        if (::write(ready[1], &ok, 1) != 1)
            ::_exit(1);
        char byte;
        while (::read(release[0], &byte, 1) > 0) {
        }
        ::_exit(0); // the end of the parent closes the pipe and with it this lock
    }
    ::close(ready[1]);
    ::close(release[0]);
    char ok = 0;
    const bool answered = ::read(ready[0], &ok, 1) == 1;
    ::close(ready[0]);
    return answered && ok == 1;
}

struct SoundAnswer {
    bool given = false;
    std::int32_t storage = 0;
    std::string folder;
};

// The application whose data a file is, for the import of other applications' data; -1 for a download.
struct AppChoice {
    int application = -1;
    int category = 0;
};

int DumpFile(const fs::path& file, bool reopen, const std::vector<fs::path>& beside, AppChoice app = {},
             const SoundAnswer& soundAnswer = {})
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped(prompts);
    // The sound-file folder question: every time it is asked is shown with the messages.
    std::vector<std::string> questions;
    SetSoundFilePathQuestion([&](bool locked, const std::string& folder) {
        questions.push_back(std::string("sound file path ") + (locked ? "locked " : "open ") + importdump::Quote(folder));
        if (!soundAnswer.given)
            return SoundFilePathAnswer{folder, StoredSoundFileStorage()};
        return SoundFilePathAnswer{soundAnswer.folder.empty() ? folder : soundAnswer.folder, soundAnswer.storage};
    });
    importdump::DocumentExtra() = &importdump::SurfaceDocument;
    ReadLocaleSettings(); // numbers in texts as the program writes them after its start

    const fs::path folder = platform::MakeTempFolder("download");
    std::error_code ec;
    const std::string name = file.filename().string();
    fs::copy(file, folder / name, fs::copy_options::recursive, ec);
    if (ec) {
        std::fprintf(stderr, "import-dump: cannot copy %s: %s\n", file.c_str(), ec.message().c_str());
        return 2;
    }
    for (const fs::path& other : beside) {
        fs::copy(other, folder / other.filename(), fs::copy_options::recursive, ec);
        if (ec) {
            std::fprintf(stderr, "import-dump: cannot copy %s: %s\n", other.c_str(), ec.message().c_str());
            return 2;
        }
    }

    if (g_held && !HoldInAnotherProcess(folder / name)) {
        std::fprintf(stderr, "import-dump: the file could not be held\n");
        return 2;
    }
    if (g_heldBeside)
        for (const fs::path& other : beside)
            if (!HoldInAnotherProcess(folder / other.filename())) {
                std::fprintf(stderr, "import-dump: %s could not be held\n", other.filename().c_str());
                return 2;
            }

    auto* project = new CMainDoc; // the tree's nodes refer to it until the process ends
    project->m_bAutoDelete = false;
    GetMainApp().m_pOpenProject = project;
    SetOpenAttachedFileList(project);
    if (!project->OnNewDocument()) {
        std::fprintf(stderr, "import-dump: no new project\n");
        return 2;
    }
    CMeasurementBucket* bucket = project->GetProjectRoot()->GetMeasurementBucket();
    std::vector<std::string> opened;
    if (g_showOpened)
        CTreeItem::s_showFrame = [&](CTreeItem& node) {
            opened.push_back(std::string(node.GetRuntimeClass()->m_lpszClassName) + " " +
                             importdump::Quote(node.GetName()));
            return true;
        };
    CDataCapture capture;
    if (app.application >= 0) {
        // The table is read where it lies, beside its "values" folder.
        CDataCapture::WizardChoice choice;
        choice.application = app.application;
        choice.category = app.category;
        choice.folder = fs::absolute(file).parent_path().string();
        choice.list = name + "\t";
        capture.ImportChosen(bucket, true, choice);
    } else if (g_picked) {
        capture.ImportPicked(bucket, true, {(folder / name).string()});
    } else {
        capture.ImportDownloaded(bucket, true, folder.string(), name + " ");
    }

    if (reopen) {
        const fs::path saved = platform::MakeTempFolder("saved") / "project.phn";
        if (!project->OnSaveDocument(saved.string())) {
            std::fprintf(stderr, "import-dump: the project was not saved\n");
            return 2;
        }
        // The saved file is released with the project that wrote it.
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
        delete project;
        project = new CMainDoc;
        project->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = project;
        SetOpenAttachedFileList(project);
        if (!project->OnOpenDocument(saved.string())) {
            std::fprintf(stderr, "import-dump: the saved project does not open\n");
            for (const auto& asked : prompts.AskedSoFar())
                std::fprintf(stderr, "  %s\n", asked.text.c_str());
            return 2;
        }
        bucket = project->GetProjectRoot()->GetMeasurementBucket();
    }
    std::string out = importdump::Dump(bucket);
    out += "messages\n";
    for (const auto& asked : prompts.AskedSoFar())
        out += "  " + importdump::Quote(asked.text) + "\n";
    for (const std::string& question : questions)
        out += "  " + question + "\n";
    if (g_showProgress) {
        const auto asked = prompts.AskedSoFar();
        const auto logs = prompts.Progresses();
        std::size_t n = 0;
        for (const auto& a : asked) {
            if (a.kind != platform::ScriptedPrompts::Kind::Progress || n >= logs.size())
                continue;
            const auto& log = logs[n++];
            out += "progress " + importdump::Quote(a.text) + " range " + std::to_string(log.lower) + ".." +
                   std::to_string(log.upper) + " at " + std::to_string(log.position) +
                   (log.closed ? " closed" : " open") + "\n";
        }
    }
    if (g_showOpened)
        for (const std::string& node : opened)
            out += "opened " + node + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    fs::remove_all(platform::ProcessTempFolder(), ec);
    std::_Exit(0); // the project's nodes stay as the import left them
}

} // namespace

int main(int argc, char** argv)
{
    static const char kUsage[] =
        "usage: import-dump [--now SECONDS] [--progress] [--opened] [--held] [--held-beside] [--picked] "
        "[--sound-answer "
        "STORAGE[:FOLDER]]\n"
        "                   [--reopen] FILE [BESIDE...]\n"
        "       import-dump --witness TABLE\n"
        "       import-dump --app qm4810|tabulator-logged|tabulator-overall|dose-tabulator FILE\n"
        "       import-dump --table TABLE [RECORD]\n"
        "Imports FILE into a new project as the import does and prints what the import made.\n";
    if (const int status = tooloptions::Check(argc, argv, kUsage,
                                              {{"--now", 1},
                                               {"--progress"},
                                               {"--opened"},
                                               {"--held"},
                                               {"--held-beside"},
                                               {"--picked"},
                                               {"--sound-answer", 1},
                                               {"--reopen"},
                                               {"--witness", 1},
                                               {"--app", 2},
                                               {"--table", 2}});
        status >= 0)
        return status;
    std::optional<platform::ManualClock> pinned;
    if (argc >= 3 && std::string(argv[1]) == "--now") {
        pinned.emplace(0, std::strtoll(argv[2], nullptr, 10) * 1000);
        platform::SetCurrentClock(&*pinned);
        argc -= 2;
        argv += 2;
    }
    for (; argc >= 2; --argc, ++argv) {
        if (std::string(argv[1]) == "--progress")
            g_showProgress = true;
        else if (std::string(argv[1]) == "--opened")
            g_showOpened = true;
        else if (std::string(argv[1]) == "--held")
            g_held = true;
        else if (std::string(argv[1]) == "--held-beside")
            g_heldBeside = true;
        else if (std::string(argv[1]) == "--picked")
            g_picked = true;
        else
            break;
    }
    SoundAnswer soundAnswer;
    if (argc >= 3 && std::string(argv[1]) == "--sound-answer") {
        const std::string answer = argv[2];
        const std::size_t colon = answer.find(':');
        soundAnswer.given = true;
        soundAnswer.storage = std::atoi(answer.substr(0, colon).c_str());
        if (colon != std::string::npos)
            soundAnswer.folder = answer.substr(colon + 1);
        argv += 2;
        argc -= 2;
    }
    if (argc == 3 && std::string(argv[1]) == "--witness")
        return DumpFile(argv[2], false, {}, AppChoice{importfolders::kWitness, 0}, soundAnswer);
    if (argc == 4 && std::string(argv[1]) == "--app") {
        const std::string kind = argv[2];
        const AppChoice app = kind == "qm4810"              ? AppChoice{importfolders::kQm4810, 0}
                              : kind == "tabulator-logged"  ? AppChoice{importfolders::kTabulator, importfolders::kLoggedHistory}
                              : kind == "tabulator-overall" ? AppChoice{importfolders::kTabulator, importfolders::kOverallRecords}
                              : kind == "dose-tabulator"    ? AppChoice{importfolders::kDoseTabulator, 0}
                                                            : AppChoice{};
        if (app.application >= 0)
            return DumpFile(argv[3], false, {}, app, soundAnswer);
    }
    if (argc >= 2 && std::string(argv[1]) != "--table") {
        const bool reopen = std::string(argv[1]) == "--reopen";
        const int first = reopen ? 2 : 1;
        if (argc > first)
            return DumpFile(argv[first], reopen, std::vector<fs::path>(argv + first + 1, argv + argc), AppChoice{},
                            soundAnswer);
    }
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--table")
        return DumpTable(argv[2], argc == 4 ? std::strtol(argv[3], nullptr, 10) : 0);
    return tooloptions::Usage(kUsage);
}
