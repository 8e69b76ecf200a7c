/*
 * Runs an install script line by line: the text is read from the source folder, everything up to
 * the [DOINSTALL] line is passed over, and each later line is split into a command and four
 * fields, its placeholders replaced by real folders, and matched against the keyword table. The
 * matching case hands the work to the copier, the program groups, the registrar or the folder and
 * file changes here. Lines influence later ones through shared state: the answers X1 and X2 switch
 * conditional commands on, and a disk change can move the source folder. A step that fails ends
 * the run with 0, while a skipped or unknown command counts as success.
 */
#include "install/setup/install_script.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>
#include <vector>

#include "install/setup/setup_settings.h"
#include "platform/string_table.h"

namespace install {

namespace fs = std::filesystem;

namespace {

// Changes a to z alone, so the bytes of accented letters stay as they are and the length is kept,
// which MakeDirectory relies on.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

std::string Trim(std::string_view text)
{
    const char* space = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::string PathOf(const ScriptLine& line)
{
    return WithBackslash(line.fields[0]) + line.fields[1];
}

// A language without a case of its own gets the English text.
const char* ByLanguage(int language, const char* english, const char* french, const char* german,
                       const char* italian, const char* spanish)
{
    switch (language) {
    case kFrench:
        return french;
    case kGerman:
        return german;
    case kItalian:
        return italian;
    case kSpanish:
        return spanish;
    default:
        return english;
    }
}

std::string CannotCreateText(int language, const std::string& folder)
{
    return ByLanguage(language, "Can not Create Path: ", "Impossible de créer Chemin : ",
                      "Pfad kann nicht erzeugt werden: ", "Can not Create Path: ", "Can not Create Path: ") +
           folder;
}

// Why a program group or item was not made: its name cannot travel in the program manager's
// commands.
std::string UnusableGroupText(const std::string& name)
{
    return "The program group " + name +
           " was not created: a group name may not be empty or hold the characters ( ) [ ] , \" or control "
           "characters.";
}

std::string UnusableItemText(const std::string& commandLine, const std::string& name)
{
    if (!IsUsableItemName(name))
        return "The program item " + name +
               " was not added: an item name may not be empty or hold the characters ( ) [ ] \" or control "
               "characters.";
    return "The program item " + name + " was not added: its command line " + commandLine +
           " may not be empty or hold the characters ( ) [ ] or control characters.";
}

std::string Resource(unsigned id, const char* fallback)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : fallback;
}

// text with its "%s" replaced by the parts in order.
std::string Replace(std::string text, std::initializer_list<std::string> parts)
{
    // The search resumes behind each inserted part, so a %s inside a path is not taken for the
    // next placeholder. When the text has fewer placeholders than parts, the surplus parts are
    // dropped.
    std::size_t at = 0;
    for (const std::string& part : parts)
        if ((at = text.find("%s", at)) != std::string::npos) {
            text.replace(at, 2, part);
            at += part.size();
        }
    return text;
}

// "Line n of the install script failed: line".
std::string FailedLineText(int number, const std::string& line)
{
    std::string text = Resource(62654, "Line %s of the install script failed: %s");
    // As in Replace, the search moves past what was inserted, so a script line that holds %s
    // itself is quoted unchanged.
    std::size_t at = 0;
    for (const std::string& part : {std::to_string(number), line})
        if ((at = text.find("%s", at)) != std::string::npos) {
            text.replace(at, 2, part);
            at += part.size();
        }
    return text;
}

// Keywords in the order every line is tested against them.
enum class Op {
    Md,
    SharedMd,
    IfX1Md,
    IfX2Md,
    MakeReadOnly,
    Append,
    // The copying keywords from Copy to IfWinNtCopy must stay adjacent and in this span: RunLine
    // tells a failed copy from other commands by comparing the enumerators.
    Copy,
    SharedCopy,
    ShCopyNot95,
    SystemCopy,
    IfX1Copy,
    IfX2Copy,
    IfWin95Copy,
    IfWinNtCopy,
    NextDisk,
    YesNoMsg,
    RemoveCopyDialog,
    CreateGroup,
    CreateItem,
    IfX1CreateItem,
    IfX2CreateItem,
    Delete,
    Register,
    Unregister
};
struct Keyword {
    const char* word;
    Op op;
};
constexpr Keyword kKeywords[] = {
    {"MD", Op::Md},
    {"SHAREDMD", Op::SharedMd},
    {"IFX1MD", Op::IfX1Md},
    {"IFX2MD", Op::IfX2Md},
    {"MAKEREADONLY", Op::MakeReadOnly},
    {"APPEND", Op::Append},
    {"COPY", Op::Copy},
    {"SHAREDCOPY", Op::SharedCopy},
    {"SHCOPY_NOT95", Op::ShCopyNot95},
    {"SYSTEMCOPY", Op::SystemCopy},
    {"IFX1COPY", Op::IfX1Copy},
    {"IFX2COPY", Op::IfX2Copy},
    {"IFWIN95COPY", Op::IfWin95Copy},
    {"IFWINNTCOPY", Op::IfWinNtCopy},
    {"NEXTDISK", Op::NextDisk},
    {"YESNOMSG", Op::YesNoMsg},
    {"REMOVECOPYDIALOG", Op::RemoveCopyDialog},
    {"CREATEPROGMANGROUP", Op::CreateGroup},
    {"CREATEPROGMANITEM", Op::CreateItem},
    {"IFX1CREATEPROGMANITEM", Op::IfX1CreateItem},
    {"IFX2CREATEPROGMANITEM", Op::IfX2CreateItem},
    {"DELETE", Op::Delete},
    {"REGISTER", Op::Register},
    {"UNREGISTER", Op::Unregister},
};

// Commands whose second field is text shown to the user, which the upper-casing of the line would
// spoil. The match is by prefix, as in RunLine.
bool KeepsCase(const std::string& command)
{
    for (const char* word :
         {"YESNOMSG", "CREATEPROGMANITEM", "IFX1CREATEPROGMANITEM", "IFX2CREATEPROGMANITEM"})
        if (StartsWith(command, word))
            return true;
    return false;
}

} // namespace

ScriptLine ParseScriptLine(const std::string& original, const SetupEnvironment& env)
{
    // The added blank and comma guarantee that both separators are found. For "md destpath+bin"
    // the line becomes "MD DESTPATH+BIN ,", which gives the command MD and the first field
    // DESTPATH+BIN. An empty line, or one that starts with a blank, gets an empty command.
    std::string line = Upper(original) + " ,";
    ScriptLine parsed;
    std::size_t blank = line.find(' ');
    parsed.command = line.substr(0, blank);
    std::string_view rest = std::string_view(line).substr(blank + 1);
    for (int i = 0; i < 4; ++i) {
        std::size_t comma = rest.find(',');
        parsed.fields[i] = Trim(rest.substr(0, comma));
        // The last piece of the line has been taken, so the remaining fields are empty.
        if (comma == std::string_view::npos) {
            rest = {};
            for (int j = i + 1; j < 4; ++j)
                parsed.fields[j].clear();
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    // The second field is taken again from the untouched line and runs from the first comma to the
    // end, later commas included. "YESNOMSG X1,Add samples, too?" thus keeps "Add samples, too?"
    // as one field, where the split above had cut it at the second comma.
    if (KeepsCase(parsed.command)) {
        std::size_t comma = original.find(',');
        parsed.fields[1] =
            comma == std::string::npos ? std::string() : Trim(std::string_view(original).substr(comma + 1));
    }
    std::string shared = env.commonFilesDir + "\\Zerant\\ENV";
    std::string& f1 = parsed.fields[0];
    std::string& f2 = parsed.fields[1];
    // Here the placeholder must be the whole field. Only the first two fields are looked at, and
    // SOURCEPATH is known in the first alone, so the file names in fields three and four are taken
    // literally.
    for (std::string* field : {&f1, &f2}) {
        if (*field == "DESTPATH")
            *field = env.destination;
        else if (*field == "WINSYSDIR")
            *field = env.winSysDir;
        else if (*field == "WINDIR")
            *field = env.winDir;
        else if (*field == "SHAREDDIR")
            *field = shared;
        else if (field == &f1 && *field == "SOURCEPATH")
            *field = env.source;
    }
    for (std::string* field : {&f1, &f2}) {
        if (StartsWith(*field, "DESTPATH+"))
            *field = env.destination + field->substr(9);
        else if (StartsWith(*field, "WINDIR+"))
            *field = env.winDir + field->substr(7);
        else if (StartsWith(*field, "WINSYSDIR+"))
            *field = env.winSysDir + field->substr(10);
    }
    std::size_t inner = f1.find("+DESTPATH+");
    if (inner != std::string::npos && inner != 0)
        f1 = f1.substr(0, inner) + env.destination + f1.substr(inner + 10);
    return parsed;
}

CInstallScript::CInstallScript(SetupEnvironment& environment, CInstallRecords& records, const DosPaths& paths,
                               InstallerUi& ui, CFileCopier& copier, CProgManClient& programs,
                               ServerRegistrar& registrar)
    : m_env(environment), m_records(records), m_paths(paths), m_ui(ui), m_copier(copier),
      m_programs(programs), m_registrar(registrar)
{
}

// Asks through the application object, so that the setup's own answer is used once SetApplication
// has been called.
bool CInstallScript::FileExists(const std::string& dosPath) const
{
    return m_copier.Application().FileExists(dosPath);
}

// Shown before the group is made; RunScriptText closes the status when the script has run through.
void CInstallScript::ShowProgManStatus()
{
    m_ui.ShowStatus(ByLanguage(
        m_env.language, "Calling Program Manager to create new group and icon for the application.",
        "Ouverture du Gestionnaire d'applications pour créer un nouveau groupe et l'icône représentant "
        "l'application.",
        "Rufe den Programm-Manager auf, um eine neue Gruppe und das Symbol für die Anwendung zu erzeugen.",
        "Program Manager sta creando un nuovo gruppo e un’icona per l’applicazione",
        "Llamando Administrador de Programas para crear un nuevo grupo e icono para la aplicación."));
}

int CInstallScript::RunInstallScript()
{
    // The name is appended directly, so the source folder must end in a backslash.
    std::string iniPath = m_env.source + "SETUP.INI";
    auto path = m_paths.Map(iniPath);
    std::string text;
    if (!path || !ReadKitFile(*path, kMaxScriptBytes, &text)) {
        std::string message = m_env.language == kGerman   ? iniPath + " konnte nicht geöffnet werden"
                              : m_env.language == kFrench ? "Impossible d’ouvrir " + iniPath
                                                          : "Could not open " + iniPath;
        Message(message, platform::MB_OK);
        return 0;
    }
    return RunScriptText(text);
}

// Each run starts outside the section with both answers at no. The copier must know the target
// folder before the first copy, since it checks destinations against it, and the destination is
// made before any line runs. A text without [DOINSTALL] does nothing further and still returns 1.
int CInstallScript::RunScriptText(std::string_view text)
{
    m_inSection = false;
    m_x1 = m_x2 = false;
    m_copier.SetTargetFolder(m_env.destination);
    if (!MakeDirectory(m_env.destination, false)) {
        Message(CannotCreateText(m_env.language, m_env.destination), platform::MB_OK | platform::MB_ICONSTOP);
        return 0;
    }
    // Counts the lines before the section and the empty ones too, so that the number in a failure
    // message is the line's place in the script text.
    int number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Lines may end in CR LF; a CR left in place would keep the section heading from matching.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!RunLine(line, ++number))
            return 0;
    }
    if (m_ui.IsCopyDialogOpen())
        m_ui.CloseCopyDialog();
    m_ui.CloseStatus();
    return 1;
}

// The fields are the source folder, destination folder, source name and destination name. True
// also stands for a file skipped or kept, as CopySetupFile returns 1 for those.
bool CInstallScript::Copy(const ScriptLine& l, std::uint32_t flags)
{
    return m_copier.CopySetupFile(l.fields[0], l.fields[1], l.fields[2], l.fields[3], flags) != 0;
}

// Returns false only when the script must stop. A condition that is not met, a refused group or
// item name, and a failed MAKEREADONLY or DELETE all let it go on.
bool CInstallScript::RunLine(const std::string& original, int number)
{
    // The heading must fill the whole line, in either case of letters. Nothing ends the section
    // again: a later heading is merely an unknown command, and the lines below it still run.
    if (!m_inSection) {
        if (Upper(original) == "[DOINSTALL]")
            m_inSection = true;
        return true;
    }
    ScriptLine l = ParseScriptLine(original, m_env);
    if (l.command.empty())
        return true;
    // A command matches when it begins with the keyword, so COPYX runs as COPY, and a command that
    // matches none is ignored. No keyword in the table begins with another, so at most one case
    // runs for a line; adding a word such as COPYALL would make its lines run COPY as well.
    for (const auto& keyword : kKeywords) {
        if (!StartsWith(l.command, keyword.word))
            continue;
        bool ok = true;
        switch (keyword.op) {
        case Op::Md:
        case Op::SharedMd:
        case Op::IfX1Md:
        case Op::IfX2Md: {
            // Leaves the switch with ok still true: a folder whose question was answered no, or
            // not asked, is passed over.
            if ((keyword.op == Op::IfX1Md && !m_x1) || (keyword.op == Op::IfX2Md && !m_x2))
                break;
            std::string folder = WithBackslash(l.fields[0]);
            if (!MakeDirectory(folder, keyword.op == Op::SharedMd)) {
                Message(CannotCreateText(m_env.language, folder), platform::MB_OK | platform::MB_ICONSTOP);
                ok = false;
            }
            break;
        }
        case Op::MakeReadOnly:
        case Op::Delete:
            // The read-only attribute: no one may write the file; or the file deleted. Neither stops
            // the script; a refusal is said.
            if (std::string why = ChangeFile(PathOf(l), keyword.op == Op::Delete); !why.empty())
                Message(why, platform::MB_OK | platform::MB_ICONEXCLAMATION);
            break;
        case Op::Append:
            if (!m_copier.Application().AppendFile(l.fields[0], l.fields[1], l.fields[2], l.fields[3])) {
                // The reason is empty when the copier has already shown a message; then only the
                // command is named. This case returns by itself so that the general failure
                // message below does not follow.
                std::string why = m_copier.FailureReason();
                Message("The command: Append " + l.fields[0] + "," + l.fields[1] + "," + l.fields[2] + "," +
                            l.fields[3] + " failed" +
                            (why.empty() ? std::string() : "\n" + FailedLineText(number, original) + "\n" + why),
                        platform::MB_OK | platform::MB_ICONSTOP);
                return false;
            }
            break;
        case Op::Copy:
            ok = Copy(l, 0);
            break;
        case Op::SharedCopy:
            ok = Copy(l, kCopyNoRecord | kCopyRegister);
            break;
        case Op::ShCopyNot95:
            // In this and the conditional copies below, a condition that rules the copy out makes
            // ok true without calling Copy, so the script goes on.
            ok = m_env.win95 || Copy(l, kCopyNoRecord | kCopyRegister);
            break;
        case Op::SystemCopy:
            ok = Copy(l, kCopyNoRecord | kCopyKeepExisting | kCopyRegister);
            break;
        case Op::IfX1Copy:
            ok = !m_x1 || Copy(l, 0);
            break;
        case Op::IfX2Copy:
            ok = !m_x2 || Copy(l, 0);
            break;
        case Op::IfWin95Copy:
            ok = !m_env.win95 || Copy(l, 0);
            break;
        case Op::IfWinNtCopy:
            ok = !m_env.nt || Copy(l, 0);
            break;
        case Op::NextDisk:
            ok = NextDisk(l);
            break;
        case Op::YesNoMsg:
            // With another name in the first field no question is asked. An answer holds for the
            // conditional lines that follow until the same name is asked again; any reply but Yes
            // is a no.
            if (l.fields[0] == "X1" || l.fields[0] == "X2") {
                bool yes =
                    Message(l.fields[1], platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
                (l.fields[0] == "X1" ? m_x1 : m_x2) = yes;
            }
            break;
        case Op::RemoveCopyDialog:
            // Before the dialog closes, the uninstaller is copied to the Windows folder on the
            // systems that call for it. The file is tested first because a kit without it is
            // accepted. When the copy fails the dialog stays open and the script stops.
            for (bool due : {m_env.win95, m_env.nt4})
                if (due && FileExists(m_env.source + "UNINSTELLO.EXE") &&
                    !m_copier.CopySetupFile(m_env.source, m_env.winDir, "UNINSTELLO.EXE", "UNINSTELLO.EXE",
                                            0))
                    ok = false;
            if (ok && m_ui.IsCopyDialogOpen())
                m_ui.CloseCopyDialog();
            break;
        case Op::CreateGroup:
            // A name the program manager's commands cannot carry is refused, and said; the script
            // goes on.
            if (!IsUsableGroupName(m_env.programGroup)) {
                Message(UnusableGroupText(m_env.programGroup), platform::MB_OK | platform::MB_ICONEXCLAMATION);
                break;
            }
            ShowProgManStatus();
            // When m_groups is set it makes the group and the items in place of the program
            // manager client, which is the one that takes the records.
            if (m_groups)
                m_groups->CreateProgManGroup(m_env.programGroup);
            else
                m_programs.CreateProgManGroup(m_records, m_env.programGroup);
            break;
        case Op::CreateItem:
        case Op::IfX1CreateItem:
        case Op::IfX2CreateItem:
            if ((keyword.op == Op::IfX1CreateItem && !m_x1) || (keyword.op == Op::IfX2CreateItem && !m_x2))
                break;
            if (!IsUsableItemCommand(l.fields[0], l.fields[1])) {
                Message(UnusableItemText(l.fields[0], l.fields[1]), platform::MB_OK | platform::MB_ICONEXCLAMATION);
                break;
            }
            if (m_groups)
                m_groups->AddProgManItem(l.fields[0], l.fields[1]);
            else
                m_programs.AddProgManItem(m_records, l.fields[0], l.fields[1]);
            break;
        case Op::Register:
        case Op::Unregister: {
            bool reg = keyword.op == Op::Register;
            // Each outcome is logged, and one the user passed over is logged as not done. Only
            // Failed, the answer that is neither Retry nor Ignore, stops the script.
            Registration outcome = RegisterServer(PathOf(l), reg);
            if (reg)
                m_copier.Application().LogRegistration(outcome == Registration::Registered, PathOf(l));
            else
                m_copier.Application().LogUnregistration(outcome == Registration::Registered, PathOf(l));
            ok = outcome != Registration::Failed;
            break;
        }
        }
        if (!ok) {
            // A copy that failed without a message of its own is named with its line and the reason.
            bool copying = keyword.op >= Op::Copy && keyword.op <= Op::IfWinNtCopy;
            // FailureReason is empty when the copier showed its own message or the user chose to
            // stop, and then nothing more is said. RemoveCopyDialog belongs here because it copies
            // the uninstaller.
            if ((copying || keyword.op == Op::RemoveCopyDialog) && !m_copier.FailureReason().empty())
                Message(FailedLineText(number, original) + "\n" + m_copier.FailureReason(),
                        platform::MB_OK | platform::MB_ICONSTOP);
            return false;
        }
    }
    return true;
}

// Makes the file read-only, or deletes it when remove is set. The result is the message for the
// user; an empty one means the change was made or there was nothing to change, such as a path that
// does not map or a file that is missing.
std::string CInstallScript::ChangeFile(const std::string& dosPath, bool remove)
{
    auto path = m_paths.Map(dosPath);
    if (!path)
        return {};
    // Every part of the path is opened as the copies open theirs: another user's link or folder on
    // the way is refused, not followed.
    FolderHandle folder = m_copier.OpenDestinationFolder(dosPath, *path);
    if (!folder) {
        // Taken before any other call can change errno. ELOOP and EPERM stand for a refused
        // folder, whose wording the copier has kept; other errors are named by the system's text.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return {}; // nothing there to change
        return error == ELOOP || error == EPERM ? m_copier.FailureReason()
                                                : Replace(Resource(62650, "Could not write %s: %s"),
                                                          {dosPath, std::strerror(error)});
    }
    const std::string name = path->filename().string();
    if (remove) {
        // A plain file of root's or this user's, or a link of theirs to one, loses its name in the
        // opened folder; anything of another user is left as it is.
        struct stat st {};
        if (::fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return {};
        // For a link this is the owner of the link itself, since the status was read without
        // following it.
        const bool own = st.st_uid == 0 || st.st_uid == ::geteuid();
        if (!own && (S_ISLNK(st.st_mode) || S_ISREG(st.st_mode)))
            return Replace(Resource(62672, "%s is a link or a file of another user; the setup leaves it as it is."),
                           {dosPath});
        // For a link the file it leads to decides whether this is a plain file. A link that leads
        // nowhere is left in place without a message.
        struct stat target = st;
        if (S_ISLNK(st.st_mode) && own && ::fstatat(folder.Fd(), name.c_str(), &target, 0) != 0)
            return {};
        if (!own || !S_ISREG(target.st_mode))
            return {}; // another user's folder or device: nothing of the setup's
        // Removes the name in the folder: for a link that is the link, and the file it points to
        // stays. A name that has vanished meanwhile counts as deleted.
        if (::unlinkat(folder.Fd(), name.c_str(), 0) != 0 && errno != ENOENT)
            return Replace(Resource(62650, "Could not write %s: %s"), {dosPath, std::strerror(errno)});
        return {};
    }
    // Changed on its descriptor, never through a link, and only on a plain file of root's or this
    // user's with one name.
    int fd = ::openat(folder.Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return {};
    struct stat st {};
    // Opening a link fails because of O_NOFOLLOW, so it ends here as not usable. A second hard
    // link is refused because the mode belongs to the file, and the change would show under its
    // other name too.
    const bool usable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                        (st.st_uid == 0 || st.st_uid == ::geteuid()) && st.st_nlink == 1;
    // The mask takes the write bit from owner, group and others and keeps the rest: 0644 becomes
    // 0444 and 0755 becomes 0555. DiskFileInstaller later reports such a file as write-protected.
    const bool changed = usable && ::fchmod(fd, st.st_mode & 07555) == 0;
    // Saved before close, which may overwrite it; it is used only when fchmod was what failed.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (changed)
        return {};
    if (!usable)
        return Replace(Resource(62670, "%s is a link, a file of another user or a file with more than one name; "
                                       "the setup writes nothing into it."),
                       {dosPath});
    return Replace(Resource(62650, "Could not write %s: %s"), {dosPath, std::strerror(error)});
}

// Returns 1 when the folder is there afterwards, whether made now or found, and 0 for a failure or
// an unusable path. noRecord is set for SHAREDMD, whose folders are therefore not entered in the
// records.
int CInstallScript::MakeDirectory(const std::string& path, bool noRecord)
{
    std::string folder = Upper(WithBackslash(path));
    std::size_t backslash = folder.find('\\');
    // A drive's root is no folder to make.
    if (folder.size() < 3 || folder[1] != ':' || backslash != 2 || folder.size() - backslash - 1 <= 1)
        return 0;
    // No folder is made, or counted as made, behind a folder link below the installation's folder.
    std::vector<std::string> levels;
    FolderResult result = MakeDosFolder(m_paths, folder, m_env.destination, nullptr, &levels);
    if (result == FolderResult::Failed)
        return 0;
    // Every level this run made is recorded (in the argument's own case), so that the uninstaller
    // removes those and no folder above them.
    if (!noRecord) {
        const std::string own = WithBackslash(path);
        for (const std::string& level : levels)
            m_records.RecordCreatedFolder(own.substr(0, level.size() - 1));
    }
    return 1;
}

// Asks until the file named by path is found, which is how the right disk is recognised. OK looks
// again, and Cancel returns 0, which stops the script.
int CInstallScript::PromptForDisk(int disk, const std::string& path)
{
    std::string text =
        ByLanguage(m_env.language, "Please insert disk ", "Insérer Disquette ", "Bitte legen Sie Diskette ",
                   "Inserire dischetto ", "Por favor inserte el disquete ") +
        std::to_string(disk) + (m_env.language == kGerman ? " ein" : "");
    while (!FileExists(path))
        if (Message(text, platform::MB_OKCANCEL) == platform::IDCANCEL)
            return 0;
    return 1;
}

// Looks first for a sibling folder of the current one, for a kit whose disks lie side by side, and
// asks for the disk only when that fails. The second field names a file that identifies the disk.
bool CInstallScript::NextDisk(const ScriptLine& l)
{
    int disk = std::atoi(l.fields[0].c_str());
    std::string source = WithBackslash(m_env.source);
    std::size_t last = source.size() - 1;
    std::size_t before = last == 0 ? std::string::npos : source.rfind('\\', last - 1);
    if (before != std::string::npos &&
        StartsWith(Upper(source.substr(before + 1, last - before - 1)), "DISK")) {
        std::string candidate = source.substr(0, before) + "\\DISK" + l.fields[0] + "\\";
        if (FileExists(candidate + l.fields[1])) {
            // From here on SOURCEPATH in later lines, and the next disk change, start from the new
            // folder.
            m_env.source = candidate;
            return true;
        }
    }
    // The source folder stays the same here: the new disk's files are expected under the same
    // path.
    return PromptForDisk(disk, m_env.source + l.fields[1]) != 0;
}

// Calls the registrar until it succeeds or the user gives up; Retry makes the same call again. A
// path that does not map is treated like a module that cannot be loaded. Nothing is logged here,
// as RunLine does that with the outcome.
Registration CInstallScript::RegisterServer(const std::string& path, bool reg)
{
    auto module = m_paths.Map(path);
    while (true) {
        RegistrarCall call = module ? m_registrar.Call(*module, !reg) : RegistrarCall::NotLoadable;
        if (call == RegistrarCall::Done)
            return Registration::Registered;
        std::string text = call == RegistrarCall::NotLoadable
                               ? "Could not load " + path
                               : std::string("Could not") + (reg ? " register " : " unregister ") + path;
        int answer = Message(text, platform::MB_ABORTRETRYIGNORE | platform::MB_ICONSTOP);
        if (answer == platform::IDIGNORE)
            return Registration::Skipped;
        // Abort, or any answer other than Retry, ends in a failure.
        if (answer != platform::IDRETRY)
            return Registration::Failed;
    }
}

} // namespace install
