#include "install/setup/file_copier.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "install/common/folder_handles.h"
#include "install/setup/version_resource.h"
#include "platform/string_table.h"

namespace install {

namespace fs = std::filesystem;

namespace {

const char* Text(int language, const char* english, const char* french, const char* german,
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

const char* MissingText(int l)
{
    return Text(l, "Error occurred while attempting to copy file.  Could not locate file:",
                "Erreur de copie.  Fichier non localisé : ",
                "Fehler beim Versuch, die Datei zu kopieren.  Folgende Datei nicht gefunden: ",
                "Errore verificatosi durante la copia di un file:",
                "Error mientras se trataba de copiar archivo. No se puede localicar el archivo:");
}

const char* LanguageText(int l)
{
    return Text(l, " exsists already but with a differnt language - Do you want to overwrite it?",
                " existe déjà mais dans une langue différente - Faut-il l'écraser?",
                " ist vorhanden, aber in einer anderen Sprache - Soll überschrieben werden?",
                " giá presente ma in lingua diversa - Volete sostituirlo?",
                " existe pero en un lenguaje diferente. ¿Desea superponer?");
}

const char* ReadOnlyText(int l)
{
    return Text(l, " is read only - Cannot overwrite", "lisible uniquement. Ecrasement impossible",
                " ist schreibgeschützt - Kein Überschreiben möglich",
                " si puó solo leggere - non puó essere sostituito",
                " es sólo para leer. No se puede superponer.");
}

const char* CorruptText(int l)
{
    return Text(l, ": (compressed file) is corrupted", ": (fichier compressé) corrompu",
                ": (kompromierte Datei) ist fehlerhaft", ": (file compresso) é alterato",
                ": (archivo comprimido) está viciado.");
}

const char* InUseText(int l)
{
    return Text(l, " is in use. Please close all applications and re-attempt Setup.",
                " déjà utilisé. Fermer toutes les applications et relancer l'installation.",
                " ist in Gebrauch. Bitte schließen Sie alle Anwendungen und versuchen Sie 'Setup' erneut.",
                " é in uso. Chiudere le altre applicazioni e riavviare il setup",
                " está en uso. Por favor cierre todos los programas de aplicación y reintente Setup");
}

// The length of a file that can be opened for reading (without waiting on a pipe), else 0.
std::uint32_t FileLength(const std::optional<fs::path>& path)
{
    if (!path)
        return 0;
    const int fd = ::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st {};
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return plain ? std::uint32_t(st.st_size) : 0;
}

bool Readable(const std::optional<fs::path>& path)
{
    std::error_code ec;
    return path && fs::is_regular_file(*path, ec) && std::ifstream(*path, std::ios::binary).good();
}

std::string Resource(unsigned id, const char* fallback)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : fallback;
}

// text with its "%s" replaced by the parts in order.
std::string Format(std::string text, std::initializer_list<std::string> parts)
{
    std::size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, part);
        at += part.size();
    }
    return text;
}

std::string Hex(std::uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", value);
    return buffer;
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// The script names files in upper case; a file that does not exist yet at the destination and bears
// its source's name (in any letter case) is made under the name its source has in the kit, so that
// programs find it under the name they open.
void TakeSourceLetterCase(const std::optional<fs::path>& source, std::optional<fs::path>& dest)
{
    if (!source || !dest)
        return;
    struct stat st {};
    if (::lstat(dest->c_str(), &st) == 0 || errno != ENOENT)
        return;
    std::string from = source->filename().string(), to = dest->filename().string();
    if (from.size() != to.size() || from == to)
        return;
    for (std::size_t i = 0; i < from.size(); ++i) {
        char a = from[i], b = to[i];
        if (a >= 'a' && a <= 'z')
            a = char(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = char(b - 'a' + 'A');
        if (a != b)
            return;
    }
    dest = dest->parent_path() / from;
}

} // namespace

std::uint32_t Percent(std::uint32_t copied, std::uint32_t total)
{
    if (total == 0)
        return 100;
    return std::uint32_t(double(copied) * 100.0 / double(total) + 0.5);
}

std::string PercentText(std::uint32_t copied, std::uint32_t total)
{
    return std::to_string(Percent(copied, total)) + "%";
}

std::optional<int> CFileCopier::MissingSourcePrompt(const std::string& sourcePath)
{
    while (!m_app->FileExists(sourcePath)) {
        int answer = m_ui.MessageBox(MissingText(m_language) + sourcePath,
                                     platform::MB_ABORTRETRYIGNORE | platform::MB_ICONSTOP);
        if (answer == platform::IDIGNORE)
            return 1;
        if (answer != platform::IDRETRY)
            return 0;
    }
    return std::nullopt;
}

std::optional<fs::path> CFileCopier::Companion(const std::string& dosPath) const
{
    auto name = CompanionName(dosPath);
    return name ? m_paths.Map(*name) : std::nullopt;
}

std::string CFileCopier::GetFileVersionText(const std::string& dosPath)
{
    auto path = m_paths.Map(dosPath);
    return path ? FileVersionText(*path, Companion(dosPath)) : std::string();
}

std::uint16_t CFileCopier::GetFileLanguage(const std::string& dosPath)
{
    auto path = m_paths.Map(dosPath);
    return path ? FileLanguage(*path, Companion(dosPath)) : 0;
}

bool CFileCopier::FileExists(const std::string& dosPath)
{
    return Readable(m_paths.Map(dosPath));
}

std::uint32_t CFileCopier::GetFileLength(const std::string& dosPath)
{
    return FileLength(m_paths.Map(dosPath));
}

void CFileCopier::LogVerInstallFile(std::uint32_t result, std::uint32_t flags, const std::string& sourceName,
                                    const std::string& destName, const std::string& sourceDir,
                                    const std::string& destDir)
{
    m_records.LogVerInstallFile(result, flags, sourceName, destName, sourceDir, destDir);
}

void CFileCopier::LogRegistration(bool ok, const std::string& path)
{
    m_records.LogRegistration(ok, path);
}

void CFileCopier::LogUnregistration(bool ok, const std::string& path)
{
    m_records.LogUnregistration(ok, path);
}

bool CFileCopier::Registered(const std::string& destPath)
{
    Registration outcome = m_register ? m_register(destPath) : Registration::Failed;
    m_app->LogRegistration(outcome == Registration::Registered, destPath);
    return outcome != Registration::Failed;
}

bool CFileCopier::UsableDestination(const std::string& destPath, const std::optional<fs::path>& dest)
{
    if (!dest) {
        m_failure = Format(Resource(62656, "%s names no place the setup may write."), {destPath});
        return false;
    }
    if (m_target.empty())
        return true;
    auto target = m_paths.Map(m_target);
    if (!target)
        return true;
    if (auto link = FolderLinkBelow(*target, *dest)) {
        m_failure = Format(
            Resource(62655, "%s lies behind the folder link %s; the setup writes nothing through a link."),
            {destPath, link->string()});
        return false;
    }
    return true;
}

FolderHandle CFileCopier::OpenDestinationFolder(const std::string& destPath, const fs::path& dest)
{
    // Below the installation's folder every folder is opened without following a link, after any
    // question the user was asked: a folder swapped for a link meanwhile is refused, not followed.
    // Every other folder (and the installation's folder itself) is opened part by part the way its
    // folders are made: a link is followed only when it is root's or this user's, and no folder of
    // another ordinary user is used.
    m_failure.clear();
    FolderHandle folder;
    std::optional<fs::path> target = m_target.empty() ? std::nullopt : m_paths.Map(m_target);
    fs::path relative;
    if (target)
        relative = dest.parent_path().lexically_normal().lexically_relative(target->lexically_normal());
    fs::path refusedAt = dest.parent_path();
    if (target && !relative.empty() && *relative.begin() != "..") {
        if (FolderHandle base = OpenFolder(*target, &refusedAt)) {
            refusedAt = dest.parent_path();
            folder = OpenFolderBelow(base.Fd(), relative);
        }
    } else {
        folder = OpenFolder(dest.parent_path(), &refusedAt);
    }
    if (!folder) {
        int error = errno;
        if (error == ELOOP || error == ENOTDIR)
            m_failure = Format(
                Resource(62655,
                         "%s lies behind the folder link %s; the setup writes nothing through a link."),
                {destPath, refusedAt.string()});
        else if (error == EPERM)
            m_failure = Format(
                Resource(62671, "%s lies in %s, a folder of another user; the setup writes nothing there."),
                {destPath, refusedAt.string()});
        else
            m_failure = Format(Resource(62657, "%s could not be installed (the file installer answered %s)."),
                               {destPath, Hex(kInstallCannotCreate)});
        errno = error;
    }
    return folder;
}

void CFileCopier::ShowProgress(const std::string& source, const std::string& dest)
{
    if (Percent(m_copied, m_total) >= 100) {
        m_ui.UpdateCopyDialog(source, dest, "100%");
        m_ui.Wait(1500);
        m_ui.CloseCopyDialog();
    } else {
        m_ui.UpdateCopyDialog(source, dest, PercentText(m_copied, m_total));
    }
}

int CFileCopier::CopySetupFile(std::string_view sourceDirIn, std::string_view destDirIn,
                               std::string_view sourceName, std::string_view destName, std::uint32_t flags)
{
    std::string sourceDir = WithBackslash(sourceDirIn), destDir = WithBackslash(destDirIn);
    std::string sourcePath = sourceDir + std::string(sourceName), destPath = destDir + std::string(destName);
    m_failure.clear();
    if (auto skipped = MissingSourcePrompt(sourcePath))
        return *skipped;
    if (!m_ui.IsCopyDialogOpen())
        m_ui.ShowCopyDialog();
    std::string percent = PercentText(m_copied, m_total);
    auto source = m_paths.Map(sourcePath);
    auto dest = m_paths.Map(destPath);
    TakeSourceLetterCase(source, dest);
    bool counts = sourceDir != destDir;
    if (counts)
        m_copied += m_app->GetFileLength(sourcePath);
    m_ui.UpdateCopyDialog(sourcePath, destPath, percent);
    if (!UsableDestination(destPath, dest))
        return 0;
    // Nothing at the destination is looked at through another user's link (a missing folder is
    // found out below, as the file installer tells it).
    if (!OpenDestinationFolder(destPath, *dest) && errno != ENOENT)
        return 0;
    m_failure.clear();

    // A compressed program is told by the name the script gives it; its companion is found like
    // the kit's other files, by its exact name first, else in any letter case.
    std::string sourceVersion = m_app->GetFileVersionText(sourcePath),
                destVersion = m_app->GetFileVersionText(destPath);
    m_records.LogLine("Src = " + sourcePath + " Version=" + sourceVersion);
    m_records.LogLine("Dest= " + destPath + " Version=" + destVersion);
    std::error_code ec;
    bool destExists = fs::exists(*dest, ec);
    if ((flags & kCopyKeepExisting) && destExists) {
        m_records.LogLine("Kept existing file " + destPath);
        return 1;
    }
    // A kept file is not this run's: it gets no record, so the uninstaller leaves it.
    if (!sourceVersion.empty() && !destVersion.empty()) {
        std::size_t length = std::min(sourceVersion.size(), destVersion.size());
        if (sourceVersion.substr(0, length) < destVersion.substr(0, length)) {
            m_records.LogLine("Kept existing file " + destPath +
                              " because it is a later version than source file " + sourcePath);
            return 1;
        }
        if (m_app->GetFileLanguage(sourcePath) != m_app->GetFileLanguage(destPath) &&
            m_ui.MessageBox(destPath + LanguageText(m_language),
                            platform::MB_YESNO | platform::MB_ICONSTOP) != platform::IDYES)
            return 1;
    }

    FolderHandle folder = OpenDestinationFolder(destPath, *dest);
    if (!folder)
        return 0;
    const std::string destFile = dest->filename().string();
    std::string temporary;
    std::uint32_t result = m_installer.Install(0, *source, folder.Fd(), destFile, &temporary);
    m_app->LogVerInstallFile(result, 0, std::string(sourceName), std::string(destName), sourceDir, destDir);
    bool forced = false;
    // Judged in this order: installed, the source older (the installed file stays, even when its
    // language differs too), another language (installed by force), then the failures.
    if (result != 0 && !(result & kInstallSourceOld) && (result & kInstallDiffLanguage)) {
        // The forced attempt is judged like the first: only an installed file counts as installed.
        if ((result & kInstallTempFile) && !temporary.empty())
            ::unlinkat(folder.Fd(), temporary.c_str(), 0);
        temporary.clear();
        result = m_installer.Install(kInstallForce, *source, folder.Fd(), destFile, &temporary);
        m_app->LogVerInstallFile(result, kInstallForce, std::string(sourceName), std::string(destName),
                                 sourceDir, destDir);
        forced = true;
    }
    bool success = false;
    if (result == 0 || ((result & kInstallTempFile) && !temporary.empty()))
        m_paths.NoteCreated(*dest);
    if (result == 0) {
        success = true;
        if (!(flags & kCopyNoRecord))
            m_records.RecordInstalledFile(destPath);
        if (flags & kCopyRegister)
            success = Registered(destPath);
    } else if ((result & kInstallSourceOld) && !forced) {
        success = true;
    } else if (result & kInstallWriteProtected) {
        m_ui.MessageBox(destPath + ReadOnlyText(m_language), platform::MB_OK | platform::MB_ICONSTOP);
    } else if (result & kInstallCannotReadSource) {
        m_ui.MessageBox(sourcePath + CorruptText(m_language), platform::MB_OK | platform::MB_ICONSTOP);
    } else if (result & kInstallFileInUse) {
        m_ui.MessageBox(destPath + InUseText(m_language), platform::MB_OK | platform::MB_ICONSTOP);
    } else if (!success) {
        m_failure = Format(Resource(62657, "%s could not be installed (the file installer answered %s)."),
                           {destPath, Hex(result)});
    }
    if (counts)
        ShowProgress(sourcePath, destPath);
    if ((result & kInstallTempFile) && !temporary.empty())
        ::unlinkat(folder.Fd(), temporary.c_str(), 0);
    return success ? 1 : 0;
}

int CFileCopier::AppendFile(std::string_view sourceDirIn, std::string_view destDirIn,
                            std::string_view sourceName, std::string_view destName)
{
    std::string sourceDir = WithBackslash(sourceDirIn), destDir = WithBackslash(destDirIn);
    std::string sourcePath = sourceDir + std::string(sourceName), destPath = destDir + std::string(destName);
    m_failure.clear();
    if (auto skipped = MissingSourcePrompt(sourcePath))
        return *skipped;
    if (!m_ui.IsCopyDialogOpen())
        m_ui.ShowCopyDialog();
    m_ui.UpdateCopyDialog(sourcePath, destPath, PercentText(m_copied, m_total));
    auto source = m_paths.Map(sourcePath);
    auto dest = m_paths.Map(destPath);
    TakeSourceLetterCase(source, dest);
    if (!UsableDestination(destPath, dest))
        return 0;
    FolderHandle folder = OpenDestinationFolder(destPath, *dest);
    if (!folder) {
        // A folder that cannot be opened is said by the script's own message; a refused link or
        // another user's folder keeps its reason.
        if (errno != ELOOP && errno != ENOTDIR && errno != EPERM)
            m_failure.clear();
        return 0;
    }
    const std::string destFile = dest->filename().string();
    // Made 0644, or appended to only when it is a plain file of root's or this user's with one name:
    // nothing is written through a link, nor into another user's file.
    int fd = OpenFileToWriteAt(folder.Fd(), destFile, true, 0644);
    if (fd < 0) {
        // A file that cannot be opened is said by the script's own message; a refused link or
        // another user's file keeps its reason.
        if (errno == ELOOP || errno == EPERM)
            m_failure =
                Format(Resource(62670, "%s is a link, a file of another user or a file with more than "
                                       "one name; the setup writes nothing into it."),
                       {destPath});
        return 0;
    }
    std::ifstream in(*source, std::ios::binary);
    char buffer[2048];
    bool written = true;
    while (written && (in.read(buffer, sizeof buffer) || in.gcount() > 0))
        written = WriteAll(fd, buffer, std::size_t(in.gcount()));
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    m_paths.NoteCreated(*dest);
    m_copied += m_app->GetFileLength(sourcePath);
    ShowProgress(sourcePath, destPath);
    if (!written) {
        m_failure = Format(Resource(62650, "Could not write %s: %s"), {destPath, std::strerror(error)});
        return 0;
    }
    return 1;
}

} // namespace install
