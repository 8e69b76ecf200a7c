/*
 * Fills the page layout dialog from the stored settings and writes them back on OK. Opening copies
 * the settings into members, which the data exchange moves to and from the controls. The file
 * chooser changes only the edit field, so a chosen path reaches the member, and then the store,
 * through OK. While a logo is switched on, OK refuses a name without the metafile extension and
 * keeps the dialog open.
 */
#include "app/ui/page_layout.h"

#include <QLineEdit>
#include <filesystem>

#include "app/main_app.h"
#include "app/print_settings.h"
#include "views/ui/html_help.h"
#include "app/version_info.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/qt/resources.h"

namespace {

// 1556 is also the dialog number given to the base class below, so the two must change together.
constexpr unsigned kHelpContext = 0x20000 + 1556;
constexpr unsigned kStringFilter = 136, kStringTitle = 137, kStringNeedsWmf = 138, kStringAllFiles = 61442;

std::string ProgramFolder()
{
    std::string exe = ProgramFilePath();
    return exe.empty() ? std::string() : std::filesystem::path(exe).parent_path().string();
}

} // namespace

CPageLayout::CPageLayout(QWidget* parent)
    : platform::Dialog(1556, parent), m_strProgramFolder(ProgramFolder())
{
}

bool CPageLayout::OnInitDialog()
{
    CMainApp& app = GetMainApp();
    PageLayoutSettings s = ReadPageLayout(app);
    m_strLogoFile = s.logoFile;
    if (!m_strLogoFile.empty()) {
        m_nUseLogo = s.useLogo;
    } else {
        // Without a stored file the stored logo choice is not used: the default picture is offered
        // with choice 2. If the program folder is unknown the name stays empty, and OnOK then sets
        // the choice to 0.
        if (!m_strProgramFolder.empty())
            m_strLogoFile =
                platform::ResolvePathCase(std::filesystem::path(m_strProgramFolder) / "ZRGlobe.wmf").string();
        m_nUseLogo = 2;
    }
    m_bPageNumber = s.pageNumber;
    m_bProjectName = s.projectName;
    m_bHeaderLine = s.headerLine;
    m_bFooterLine = s.footerLine;
    return platform::Dialog::OnInitDialog();
}

void CPageLayout::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Text(dx, kLogoFile, m_strLogoFile);
    platform::DDX_Radio(dx, kNoLogo, m_nUseLogo);
    platform::DDX_Check(dx, kPageNumber, m_bPageNumber);
    platform::DDX_Check(dx, kProjectName, m_bProjectName);
    platform::DDX_Check(dx, kHeaderLine, m_bHeaderLine);
    platform::DDX_Check(dx, kFooterLine, m_bFooterLine);
}

void CPageLayout::OnOK()
{
    if (!UpdateData(true))
        return;
    // Only leading spaces go. A name of nothing but spaces has its full length erased and counts
    // as empty below.
    m_strLogoFile.erase(0, m_strLogoFile.find_first_not_of(' ') == std::string::npos
                               ? m_strLogoFile.size()
                               : m_strLogoFile.find_first_not_of(' '));
    if (!m_strLogoFile.empty() && m_nUseLogo != 0) {
        // The test runs on an upper-case copy, so "logo.wmf" passes while the stored name keeps
        // its spelling.
        std::string upper = m_strLogoFile;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find(".WMF") == std::string::npos) {
            platform::CurrentPrompts().MessageBox(platform::ResourceString(kStringNeedsWmf), "",
                                                  platform::MB_OK | platform::MB_ICONEXCLAMATION);
            if (QWidget* edit = GetDlgItem(kLogoFile))
                edit->setFocus();
            return;
        }
    }
    if (m_strLogoFile.empty())
        m_nUseLogo = 0;
    PageLayoutSettings s;
    s.logoFile = m_strLogoFile;
    s.useLogo = m_nUseLogo;
    s.pageNumber = m_bPageNumber != 0;
    s.projectName = m_bProjectName != 0;
    s.headerLine = m_bHeaderLine != 0;
    s.footerLine = m_bFooterLine != 0;
    std::string error;
    if (!WritePageLayout(GetMainApp(), s, &error))
        platform::CurrentPrompts().MessageBox(error, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
    EndDialog(platform::IDOK);
}

bool CPageLayout::OnCommand(platform::WPARAM wp, platform::LPARAM lp)
{
    // The low 16 bits carry the control's id: 0x1055F gives 0x055F, which is 1375, kLocate.
    const unsigned id = static_cast<unsigned>(wp) & 0xFFFF;
    if (id == kLocate) {
        OnLocate();
        return true;
    }
    if (id == 9) {
        ShowHelp(kHelpContext, 0);
        return true;
    }
    return platform::Dialog::OnCommand(wp, lp);
}

void CPageLayout::OnLocate()
{
    platform::FileRequest request;
    request.open = true;
    request.defaultExtension = "WMF";
    // Read from the field, not the member, so the chooser starts from a path typed but not yet
    // confirmed.
    request.initialPath = GetDlgItemText(kLogoFile).toStdString();
    request.filter = platform::ResourceString(kStringFilter) + "|*.WMF|" + platform::ResourceString(kStringAllFiles) +
                     "|*.*||";
    request.title = platform::ResourceString(kStringTitle);
    auto chosen = platform::CurrentPrompts().ChooseFiles(request);
    if (chosen && !chosen->empty())
        SetDlgItemText(kLogoFile, QString::fromStdString(chosen->front()));
}
