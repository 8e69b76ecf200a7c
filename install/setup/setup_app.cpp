/*
 * Runs one installation, from the kit's DOS folder to the finish message. InitInstance drives it:
 * defaults, system folders, SETUP.INI with its refusals, wizard, disk space, then a CInstallScript
 * working with a fresh CFileCopier. CSetupApp is also what the copier and the script call back, so
 * their log lines, dialogs and program groups meet in one object and one m_records. The steps
 * share members and depend on their order: SetDefaults resets the records first, ReadSystemPaths
 * supplies the folder that ReadSetupIni puts before DestPath, and the install log and uninstall
 * list are written once the script has succeeded.
 */
#include "install/setup/setup_app.h"

#include <system_error>

#include "install/common/uninstall_entry.h"
#include "install/setup/setup_checks.h"
#include "install/setup/setup_settings.h"
#include "platform/prompts.h"
#include "platform/string_table.h"

namespace install {

namespace fs = std::filesystem;

namespace {

// Language 0, which means none chosen yet, falls to English like an unknown number does, so texts
// can be shown before the language is settled.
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

// A null result from FindResourceString selects the built-in fallback, so a message keeps its
// wording when the resource is absent.
std::string Resource(unsigned id, const char* fallback)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : fallback;
}

// Replaces the first match alone, which lets two nested calls fill two markers in turn: in "Could
// not write %s: %s" the inner call puts in the path and the outer one the error text. Text without
// a match comes back unchanged.
std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    if (auto at = text.find(what); at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

} // namespace

std::string SetupHelpText()
{
    return "Follow the instructions and fill out the required information\n\nClick on Next (or Finish) when "
           "done.\n\nCancel will abort the installation.";
}

std::string SetupFailureText(int language)
{
    return ByLanguage(language,
                      "The Application is not properly installed.  Please re-run setup at a later time to "
                      "install the Application properly.",
                      "Application non correctement installée.  Relancer le programme d'installation  pour "
                      "l'installer correctement.",
                      "Die Anwendung ist nicht einwandfrei installiert.  Lassen Sie bitte 'Setup' später noch "
                      "einmal ablaufen, um die Anwendung korrekt zu installieren.",
                      "L’applicazione non é istallata correttamente. Istallare nuovamente il programma di setup",
                      "La Aplicación no está instalada apropiadamente. Por favor, reejecute Setup para instalar "
                      "apropiadamente la Aplicación.");
}

// A refusal is shown to the user here, so a caller that gets false need not explain it again. The
// directory itself is not altered.
bool AcceptDestination(InstallerUi& ui, int language, const std::string& directory,
                       const std::function<bool(char)>& driveExists)
{
    if (IsValidSetupPath(directory, driveExists))
        return true;
    ui.MessageBox(ByLanguage(language, "The specified path is not a valid pathname on this computer!",
                             "L'énoncé du chemin d'accès n'est pas valide avec cet ordinateur!",
                             "Dies ist kein gültiger Pfadname auf diesem Computer!",
                             "Questo path non é valido su questo computer!",
                             "La vía especificada no es un nombre válido en este ordenador."),
                  platform::MB_OK);
    return false;
}

// m_programs is built from the members m_manager and m_traceFile, because the parameter traceFile
// has been moved from by then. This relies on both being declared before m_programs in the class,
// since members are initialised in declaration order. The paths, UI, program manager, registrar
// and installer are held by reference and must outlive this object.
CSetupApp::CSetupApp(const DosPaths& paths, SetupUi& ui, ProgramManager& manager, ServerRegistrar& registrar,
                     FileInstaller& installer, SetupServices services, std::string winDir,
                     std::string winSysDir, fs::path traceFile)
    : m_paths(paths), m_ui(ui), m_manager(manager), m_registrar(registrar), m_installer(installer),
      m_services(std::move(services)), m_traceFile(std::move(traceFile)), m_programs(m_manager, m_traceFile),
      m_winDir(std::move(winDir)),
      m_winSysDir(std::move(winSysDir))
{
    // File queries such as FileExists dereference m_copier without a null check, so it needs a
    // value before InitInstance makes the copier for the run.
    NewCopier();
}

// Assigning the new copier destroys the previous one, so a reference taken from *m_copier must not
// be kept across this call.
void CSetupApp::NewCopier()
{
    m_copier = std::make_unique<CFileCopier>(m_records, m_paths, *this, m_installer);
    m_copier->SetApplication(*this);
}

// Takes the name and language as they stand at the call, so it has to wait until SETUP.INI and the
// language dialog have settled both.
void CSetupApp::WriteLogHeader()
{
    m_records.WriteLogHeader(m_appName, m_language);
}

void CSetupApp::LogSetting(const std::string& name, const std::string& value)
{
    m_records.LogSetting(name, value);
}

void CSetupApp::LogPlatform(std::uint32_t platformId, bool win95, bool nt, bool nt4)
{
    m_records.LogPlatform(platformId, win95, nt, nt4);
}

void CSetupApp::LogVerInstallFile(std::uint32_t result, std::uint32_t flags, const std::string& sourceName,
                                  const std::string& destName, const std::string& sourceDir,
                                  const std::string& destDir)
{
    m_records.LogVerInstallFile(result, flags, sourceName, destName, sourceDir, destDir);
}

void CSetupApp::LogRegistration(bool ok, const std::string& path)
{
    m_records.LogRegistration(ok, path);
}

void CSetupApp::LogUnregistration(bool ok, const std::string& path)
{
    m_records.LogUnregistration(ok, path);
}

// The path in the message is joined without adding a separator; InitInstance has already given
// m_destination its closing backslash. A failed write is reported but does not change the outcome
// of the run.
void CSetupApp::WriteInstallLog()
{
    std::string error;
    if (!m_records.WriteInstallLog(m_paths, m_destination, &error))
        Message(Replace(Replace(Resource(62650, "Could not write %s: %s"), "%s", m_destination + "INSTALL.LOG"),
                        "%s", error),
                platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void CSetupApp::WriteUninstallList()
{
    std::string error;
    // One string serves both as the path named in the error message and as the list the uninstall
    // entry points at.
    const std::string listDos = WithBackslash(m_destination) + "UNINST.LST";
    if (!m_records.WriteUninstallList(m_paths, m_destination, &error)) {
        // Without the list no entry points at it.
        Message(Replace(Replace(Resource(62650, "Could not write %s: %s"), "%s", listDos), "%s", error),
                platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
    }
    // The two platform conditions never hold together: one entry.
    if (m_win95 || (m_nt && m_nt4))
        WriteUninstallEntry(listDos);
}

void CSetupApp::WriteUninstallEntry(const std::string& listPath)
{
    std::string error;
    // Only its owner may change what the uninstaller will delete: the list was written 0644.
    if (m_services.machine && !install::WriteUninstallEntry(*m_services.machine, m_appName, listPath, &error))
        Message(Replace(Replace(Resource(62650, "Could not write %s: %s"), "%s", UninstallKey(m_appName)), "%s",
                        error),
                platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// The qualified name switches off virtual dispatch, so CFileCopier's own implementation does the
// work. The four methods after this one forward in the same way.
std::string CSetupApp::GetFileVersionText(const std::string& path)
{
    return m_copier->CFileCopier::GetFileVersionText(path);
}

std::uint16_t CSetupApp::GetFileLanguage(const std::string& path)
{
    return m_copier->CFileCopier::GetFileLanguage(path);
}

bool CSetupApp::FileExists(const std::string& path)
{
    return m_copier->CFileCopier::FileExists(path);
}

std::uint32_t CSetupApp::GetFileLength(const std::string& path)
{
    return m_copier->CFileCopier::GetFileLength(path);
}

int CSetupApp::AppendFile(std::string_view sourceDir, std::string_view destDir, std::string_view sourceName,
                          std::string_view destName)
{
    return m_copier->CFileCopier::AppendFile(sourceDir, destDir, sourceName, destName);
}

// Has to run before anything is logged, because it replaces m_records; the lines logged at its end
// open the new install log.
void CSetupApp::SetDefaults(const std::string& source)
{
    m_appName = "ZR Type xxxx";
    m_destination = "C:\\";
    // The closing backslash lets ReadSetupIni append "SETUP.INI" directly.
    m_env.source = WithBackslash(UpperAscii(source));
    m_programGroup = "Zerant Applications";
    m_winDir = WithBackslash(m_winDir);
    m_winSysDir = WithBackslash(m_winSysDir);
    m_records = CInstallRecords();
    // Zero stands for no language yet; if it is still 0 after SETUP.INI has been read,
    // InitInstance opens the language dialog.
    m_language = 0;
    m_totalBytes = m_spaceNeeded = m_systemSpaceNeeded = 0;
    // This system counts as the newer platform: platform id 2, version 4 or later.
    m_win95 = false;
    m_nt = true;
    m_nt4 = true;
    LogPlatform(2, m_win95, m_nt, m_nt4);
    LogSetting("WinDir", m_winDir);
    LogSetting("WinSysDir", m_winSysDir);
    LogSetting("SourcePath", m_env.source);
}

// The empty result does not tell a refused root or key from a setting that is not there;
// ReadSystemPaths treats them alike and falls back to "C:".
std::string CSetupApp::ReadRegistryString(const std::string& root, const std::string& key, const std::string& name)
{
    // Machine settings come only from the administrator's settings, and the setup reads none but the
    // system's folders.
    if (root != "HKEY_LOCAL_MACHINE" || key != kFolderSettingsKey || !m_services.readFolderSetting)
        return {};
    return m_services.readFolderSetting(name);
}

void CSetupApp::ReportRegistryDefault(const std::string& root, const std::string& key, const std::string& name,
                                      const std::string& fallback)
{
    Message("The registry entry " + root + "\\" + key + "\\" + name + "\n\r" +
                "Could not be read from the registry. " + "\n\r" + fallback + " is used instead.",
            platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// Must come before ReadSetupIni, which builds the default destination from m_programFilesDir.
int CSetupApp::ReadSystemPaths()
{
    for (const char* name : {"CommonFilesDir", "ProgramFilesDir"}) {
        std::string value = ReadRegistryString("HKEY_LOCAL_MACHINE", kFolderSettingsKey, name);
        // Logged before the fallback is applied, so a missing setting appears in the install log
        // as an empty value and not as "C:".
        LogSetting(name, value);
        if (value.empty()) {
            ReportRegistryDefault("HKEY_LOCAL_MACHINE", kFolderSettingsKey, name, "C:");
            // No closing backslash here, because DestPath brings its own: "C:" and "\Zerant\ENV"
            // join to "C:\Zerant\ENV".
            value = "C:";
        }
        (std::string(name) == "CommonFilesDir" ? m_commonFilesDir : m_programFilesDir) = value;
    }
    return 1;
}

// Returns 1 when the run may go on and 0 when it must stop. The refusals have shown their own
// message by then, while an unreadable file is left to InitInstance to report. The name and
// language are read before the checks because the refusal texts use both.
int CSetupApp::ReadSetupIni()
{
    m_appName = "Unknown";
    m_destination = "C:\\";
    m_totalBytes = m_spaceNeeded = m_systemSpaceNeeded = 0;
    std::string iniPath = m_env.source + "SETUP.INI";
    auto path = m_paths.Map(iniPath);
    // Set before the read and cleared after it, so that on a 0 result InitInstance can tell an
    // unreadable file from a refusal.
    m_settingsUnreadable = true;
    if (!path || !ReadKitFile(*path, kMaxSetupIniBytes, &m_settingsText))
        return 0;
    m_settingsUnreadable = false;
    auto value = [&](const char* key, const char* fallback) {
        return ProfileString(m_settingsText, "Setup", key, fallback);
    };
    // Just NEW_STYLE, in upper or lower case, turns the gradient off; the "0" used for a missing
    // key leaves it on.
    m_gradient = UpperAscii(value("Background", "0")) != "NEW_STYLE";
    std::string language = UpperAscii(value("Language", "English"));
    // The order of this table fixes the language numbers: "German" matches at index 2 and gives 3.
    // A missing key counts as English, while a word outside the table leaves m_language at 0,
    // which later leads to the language dialog.
    const char* words[] = {"ENGLISH", "FRENCH", "GERMAN", "ITALIAN", "SPANISH"};
    for (int i = 0; i < 5; ++i)
        if (language == words[i])
            m_language = i + 1;
    if (std::uint32_t n = DecimalCount(value("SpaceNeeded", "0")))
        m_spaceNeeded = n;
    if (std::uint32_t n = DecimalCount(value("WinSysNeeded", "0")))
        m_systemSpaceNeeded = n;
    if (std::uint32_t n = DecimalCount(value("Packedsize", "0")))
        m_totalBytes = n;
    m_appName = value("Appname", "Unknown");
    m_destination = m_programFilesDir + value("DestPath", "\\Zerant\\ENV");
    // Puts the application's name in front, which is why the texts begin with a space. Italian and
    // Spanish get the English wording. The 0 it returns becomes the result of ReadSetupIni.
    auto refuse = [&](const char* english, const char* french, const char* german) {
        Message(m_appName + ByLanguage(m_language, english, french, german, english, english),
                platform::MB_OK | platform::MB_ICONSTOP);
        return 0;
    };
    // A missing key counts as "OK" and a different value refuses the platform. With the flags from
    // SetDefaults the Win95 key is not consulted, while WinNT and WinNT4 are.
    if (m_win95 && UpperAscii(value("Win95", "OK")) != "OK")
        return refuse(" can not be installed on Windows 95", " ne peut pas être installé sous Windows 95",
                      " kann nicht unter Windows 95 installiert werden.");
    bool ntRefused = false;
    if (m_nt && UpperAscii(value("WinNT", "OK")) != "OK") {
        ntRefused = true;
        return refuse(" can not be installed on Windows NT", " ne peut pas être installé sous Windows NT",
                      " kann nicht unter Windows NT installiert werden.");
    }
    if (m_nt4 && !ntRefused && UpperAscii(value("WinNT4", "OK")) != "OK")
        return refuse(" can not be installed on Windows NT 4.0", " ne peut pas être installé sous Windows NT 4.0",
                      " kann nicht unter Windows NT 4.0 installiert werden.");
    m_traceMask = CNumber(value("DebugLogMask", "0"));
    m_programGroup = "Zerant Applications";
    if (m_win95)
        m_totalBytes += 102000;
    // With the flags from SetDefaults this is the addition that applies: a Packedsize of 1000000
    // becomes 1102000, the total later handed to the copier.
    if (m_nt4)
        m_totalBytes += 102000;
    // Without this callback nothing is held to stand in the way, whereas a missing isAdministrator
    // callback refuses the installation.
    if (const std::string why = m_services.cannotInstall ? m_services.cannotInstall() : std::string();
        !why.empty()) {
        Message(m_appName + " cannot be installed: " + why + ".", platform::MB_OK | platform::MB_ICONSTOP);
        return 0;
    }
    // The check is made for m_destination, so it has to follow the reading of DestPath.
    if (m_nt && !IsAdministrator()) {
        Message(m_language == kGerman   ? "Sie müssen als Administrator angemeldet sein um " + m_appName +
                                              " installieren zu können."
                : m_language == kFrench ? "Vous devez ouvrir la session comme Administrateur pour pouvoir installer " +
                                              m_appName + "."
                                        : "You need to be logged on as Administrator in order to install " +
                                              m_appName + ".",
                platform::MB_OK | platform::MB_ICONSTOP);
        return 0;
    }
    return 1;
}

// Works on m_destination and the amounts from SETUP.INI, so InitInstance calls it once the
// wizard's folder has been taken over.
int CSetupApp::CheckDiskSpace()
{
    const char* text =
        ByLanguage(m_language, "Not enough free space on the harddisk that you have specified to install on.",
                   "L'unité de disque spécifiée pour l'installation ne dispose pas de l'espace disponible "
                   "nécessaire.L'unité de disque spécifiée pour l'installation ne dispose pas de l'espace "
                   "disponible nécessaire.",
                   "Nicht genug freier Platz auf der Festplatte, auf der Sie installieren wollen.",
                   "Non c’é abbastanza spazio sull’harddisk che avete deciso di istallare l’applicazione.",
                   "No hay espacio suficiente en el disco duro que usted ha especificado para instalar.");
    std::optional<VolumeSpace> destination, system;
    if (m_services.volume) {
        destination = m_services.volume(m_destination);
        system = m_services.volume(m_winSysDir);
    }
    // Starts as a refusal: without the volume service, or when either folder's file system cannot
    // be had, the check fails and the message is shown.
    bool passes = false;
    // With 5000000 bytes needed for the application and 1000000 for the system folder, one shared
    // file system must have 6000000 free, while two separate ones are tested against their own
    // amount. The 64-bit cast keeps the sum from wrapping: 3000000000 + 2000000000 would come out
    // as 705032704 in 32 bits.
    if (destination && system) {
        // Both folders on one file system need both amounts there.
        if (destination->device == system->device)
            passes = GetFreeSpace(m_destination) >= std::uint64_t(m_spaceNeeded) + m_systemSpaceNeeded;
        else
            passes = GetFreeSpace(m_destination) >= m_spaceNeeded && GetFreeSpace(m_winSysDir) >= m_systemSpaceNeeded;
    }
    if (!passes)
        Message(text, platform::MB_OK | platform::MB_ICONSTOP);
    return passes ? 1 : 0;
}

// A missing callback counts as no rights and gives 0.
int CSetupApp::IsAdministrator()
{
    return m_services.isAdministrator && m_services.isAdministrator(m_destination) ? 1 : 0;
}

void CSetupApp::ChooseLanguage()
{
    int index = m_ui.ChooseLanguage();
    // An index outside 0 to 4, such as a negative one, becomes English, so the language is no
    // longer 0 after this call.
    m_language = index >= 0 && index <= 4 ? index + 1 : kEnglish;
    m_ui.SetLanguage(m_language);
}

// Zero stands both for a full file system and for one that cannot be had; CheckDiskSpace tells
// them apart by asking for the volumes itself first.
std::uint64_t CSetupApp::GetFreeSpace(const std::string& path)
{
    std::optional<VolumeSpace> volume = m_services.volume ? m_services.volume(path) : std::nullopt;
    return volume ? volume->freeBytes : 0;
}

std::string CSetupApp::BrowseForDirectory(const std::string& start)
{
    std::optional<std::string> chosen = m_ui.ChooseDirectory(start, [this] { WinHelp(0, kHelpContext); });
    if (!chosen)
        return start;
    std::size_t last = chosen->rfind('\\');
    // Cuts off what follows the last backslash: "C:\APPS\TOOL" gives "C:\APPS\". An answer without
    // a backslash is returned whole.
    return last == std::string::npos ? *chosen : chosen->substr(0, last + 1);
}

// Both arguments are ignored, so the help callbacks given to the UI, the wizard and the folder
// chooser all show the same text.
void CSetupApp::WinHelp(std::uint32_t, unsigned)
{
    Message(SetupHelpText(), platform::MB_OK | platform::MB_ICONINFORMATION);
}

void CSetupApp::ShowFailureMessage()
{
    Message(SetupFailureText(m_language), platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void CSetupApp::ShowFinishMessage()
{
    const char* done = ByLanguage(m_language, "The installation is complete.\n\nThank you for selecting Zerant.",
                                  "La procédure d’installation est terminée.\n\nMerci d'avoir choisi Zerant.",
                                  "Die Installation ist abgeschlossen.\n\nDanke, daß Sie Zerant gewählt haben.",
                                  "Istallazione completata.\n\nGrazie per avere scelto Zerant.",
                                  "La instalación está completa.\n\nLe agradecemos su elección de Zerant.");
    const char* ready = ByLanguage(m_language, "You are now ready to run the application.",
                                   "Vous pouves maintenant lancer l'application.",
                                   "Jetzt können Sie mit der Anwendung arbeiten.", "Applicazione in corso.",
                                   "Usted está ya preparado para ejecutar la aplicación.");
    m_ui.ShowFinish(std::string(done) + "\n\n" + ready);
}

// Ends a run that stopped at the wizard or got as far as the script. Unlike EndRun, which just
// closes the background, it also shuts down the program-manager client.
void CSetupApp::FinishSetup()
{
    // The group list is asked for once more and dropped, then the client is shut down.
    m_programs.GetProgManGroups();
    m_programs.dde_uninit();
    m_ui.CloseBackground();
}

// Returns Installed when the script reports 1, Ended when the program groups cannot be had, and
// Failed for the other stops. Ended comes with the reboot message in place of the general failure
// text.
SetupOutcome CSetupApp::InitInstance(const std::string& source)
{
    SetDefaults(source);
    // The callback captures this object, so the UI must not call it once the application is gone.
    m_ui.SetHelp([this] { WinHelp(0, kHelpContext); });
    ReadSystemPaths();
    int settings = ReadSetupIni();
    m_ui.SetLanguage(m_language);
    // Shown even when the settings were refused; from here on each way out has to close it,
    // through EndRun or FinishSetup.
    m_ui.ShowBackground(m_gradient);
    if (!settings) {
        // No language is chosen yet: the English text.
        if (m_settingsUnreadable)
            Message("Could not open " + m_env.source + "SETUP.INI", platform::MB_OK);
        ShowFailureMessage();
        EndRun();
        return SetupOutcome::Failed;
    }
    if (m_language == 0)
        ChooseLanguage();
    CProgManClient& programs = m_programs;
    // Set before the first program-manager request of the run, so the mask from SETUP.INI is in
    // force when the groups are asked for.
    programs.SetTraceMask(m_traceMask);
    WizardState wizard;
    wizard.language = m_language;
    wizard.appName = m_appName;
    wizard.directory = m_destination;
    wizard.group = m_programGroup;
    // A drive counts as present when its root can be mapped: for 'C' the path asked for is "C:\".
    wizard.driveExists = [this](char drive) { return m_paths.Map(std::string(1, drive) + ":\\").has_value(); };
    wizard.browse = [this](const std::string& start) { return BrowseForDirectory(start); };
    wizard.help = [this] { WinHelp(0, kHelpContext); };
    // Asked for before the wizard opens, because the wizard is given the list of existing groups.
    auto groups = programs.RequestProgManGroups();
    if (!groups) {
        Message(ByLanguage(m_language, "You need to reboot your computer in order to do the installation properly",
                           "Pour pouvoir procéder à une installation dans les règles, il est nécessaire de "
                           "réamorcer votre ordinateur",
                           "Sie müssen den Rechner booten, damit de Installation ordnungsgemäß abläuft",
                           "You need to reboot your computer in order to do the installation properly",
                           "You need to reboot your computer in order to do the installation properly"),
                platform::MB_OK | platform::MB_ICONSTOP);
        EndRun();
        return SetupOutcome::Ended;
    }
    wizard.groupList = *groups;
    // The wizard's answers come back in the same structure, and m_destination and m_programGroup
    // keep their defaults unless it returns true.
    if (!m_ui.RunWizard(wizard)) {
        ShowFailureMessage();
        FinishSetup();
        return SetupOutcome::Failed;
    }
    // Later steps append file names straight to m_destination, so the closing backslash is put on
    // here.
    m_destination = WithBackslash(wizard.directory);
    m_programGroup = wizard.group;
    if (!CheckDiskSpace()) {
        ShowFailureMessage();
        EndRun();
        return SetupOutcome::Failed;
    }
    // Runs after the disk space check and before the log header, so a refusal here stops the run
    // ahead of the system folders and the script.
    if (m_services.prepareMachineSettings) {
        std::string error;
        std::vector<std::string> setAside;
        const bool ready = m_services.prepareMachineSettings(&error, &setAside);
        // Reported whether or not the preparation succeeded, since names may have been set aside
        // before it failed.
        if (!setAside.empty()) {
            std::string names;
            for (const std::string& name : setAside)
                names += "\n" + name;
            Message(Resource(62660, "These names of the settings belonged to another user and were set aside:") + names,
                    platform::MB_OK | platform::MB_ICONEXCLAMATION);
        }
        if (!ready) {
            // Nothing is made or written: the settings this installation writes cannot be.
            Message(Replace(Replace(Resource(62650, "Could not write %s: %s"), "%s",
                                    m_services.machine ? m_services.machine->WritePath().string()
                                                       : std::string("the machine settings")),
                            "%s", error),
                    platform::MB_OK | platform::MB_ICONSTOP);
            ShowFailureMessage();
            EndRun();
            return SetupOutcome::Failed;
        }
    }
    // The application name and language are final by now, and the header goes into the records
    // ahead of what the script adds.
    WriteLogHeader();
    if (m_services.makeSystemFolders)
        m_services.makeSystemFolders();

    // The environment is completed before the script is constructed with it; m_env.source has been
    // in place since SetDefaults.
    m_env.destination = m_destination;
    m_env.winDir = m_winDir;
    m_env.winSysDir = m_winSysDir;
    m_env.commonFilesDir = m_commonFilesDir;
    m_env.programGroup = m_programGroup;
    m_env.win95 = m_win95;
    m_env.nt = m_nt;
    m_env.nt4 = m_nt4;
    m_env.language = m_language;
    // The script and the local reference below must use this run's copier, so the one from the
    // constructor is replaced before either is made.
    NewCopier();
    CFileCopier& copier = *m_copier;
    copier.SetLanguage(m_language);
    copier.SetTotalBytes(m_totalBytes);
    CInstallScript script(m_env, m_records, m_paths, *this, copier, programs, m_registrar);
    script.SetProgramGroups(*this);
    // The copier gets a way back into the script, so a copied file can be registered through the
    // script's RegisterServer.
    copier.SetRegisterServer([&script](const std::string& path) { return script.RegisterServer(path, true); });
    SetupOutcome outcome = SetupOutcome::Failed;
    // The script reads the kit's SETUP.INI itself and says so in the run's language when it cannot.
    if (script.RunInstallScript() == 1) {
        // The install log goes first because writing it also adds the record for INSTALL.LOG,
        // which must be there before the uninstall list is written out.
        WriteInstallLog();
        WriteUninstallList();
        ShowFinishMessage();
        outcome = SetupOutcome::Installed;
    } else {
        ShowFailureMessage();
    }
    // The callback refers to the local script, while the copier is a member and lives on after
    // this function; clearing it keeps a dangling reference from staying behind.
    copier.SetRegisterServer({});
    FinishSetup();
    return outcome;
}

} // namespace install
