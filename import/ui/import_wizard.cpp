/*
 * Runs a wizard in which each page's activation and navigation handlers pass state through the
 * shared sheet. Page 1 stores the application there and sends the Tabulator through page 3 for a
 * category, while the others go straight to page 2. On activation page 2 turns application and
 * category into a folder and an extension, then lists the matching files. DoModal presets page 1
 * from the stored LastType value and, unless the wizard is cancelled, copies the folder and the
 * chosen names into the sheet for the caller.
 */
#include "import/ui/import_wizard.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "app/main_app.h"
#include "app/utilities.h"
#include "import/app_data_folders.h"
#include "platform/qt/resources.h"

namespace {

// The page ids serve twice: the constructors pass them as template ids, and the Back and Next
// handlers return them to name the page shown next.
constexpr unsigned IDD_PAGE1 = 1543;
constexpr unsigned IDD_PAGE2 = 1544;
constexpr unsigned IDD_PAGE3 = 1547;
constexpr unsigned IDS_WIZARD = 169;
constexpr unsigned IDB_PICTURE = 768;
constexpr int IDC_FIRST_RADIO = 1256;
constexpr int IDC_FILES = 1204;
constexpr int IDC_FOLDER = 1614;
constexpr int IDC_BROWSE = 1401;

} // namespace

void CImportWizardPageBase::paintEvent(QPaintEvent* event)
{
    PropertyPage::paintEvent(event);
    // Loaded at the first paint and shared by all pages; a null result is kept too, so the load is
    // not tried again.
    static const QImage picture = platform::LoadBitmapResource(IDB_PICTURE);
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QRect(10, 10, 148, 264), picture);
}

// ---- page 1: the application ----

CImportWizardPage1::CImportWizardPage1(CImportWizard* sheet) : CImportWizardPageBase(IDD_PAGE1, sheet) {}

void CImportWizardPage1::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Radio(dx, IDC_FIRST_RADIO, m_nChoice);
}

bool CImportWizardPage1::OnSetActive()
{
    PropertyPage::OnSetActive();
    m_pSheet->SetWizardButtons(platform::PSWIZB_NEXT);
    return true;
}

int CImportWizardPage1::OnWizardNext()
{
    UpdateData(true);
    // The index is brought into 0 to 3 before it is stored, so -1 becomes 0 and 7 becomes 3.
    m_nChoice = std::clamp(m_nChoice, 0, 3);
    m_pSheet->m_nApplication = m_nChoice;
    return m_nChoice == importfolders::kTabulator ? IDD_PAGE3 : IDD_PAGE2;
}

// ---- page 3: the Tabulator's result category ----

CImportWizardPage3::CImportWizardPage3(CImportWizard* sheet) : CImportWizardPageBase(IDD_PAGE3, sheet) {}

void CImportWizardPage3::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Radio(dx, IDC_FIRST_RADIO, m_nCategory);
}

bool CImportWizardPage3::OnSetActive()
{
    PropertyPage::OnSetActive();
    m_pSheet->SetWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_NEXT);
    return true;
}

int CImportWizardPage3::OnWizardBack()
{
    return IDD_PAGE1;
}

int CImportWizardPage3::OnWizardNext()
{
    UpdateData(true);
    // Any value other than kOverallRecords counts as kLoggedHistory. It goes straight to the sheet
    // because page 2 reads it there on activation and DoModal does not copy it.
    m_pSheet->m_nCategory = m_nCategory == importfolders::kOverallRecords ? importfolders::kOverallRecords
                                                                          : importfolders::kLoggedHistory;
    return IDD_PAGE2;
}

// ---- page 2: folder and files ----

CImportWizardPage2::CImportWizardPage2(CImportWizard* sheet) : CImportWizardPageBase(IDD_PAGE2, sheet) {}

void CImportWizardPage2::DoDataExchange(platform::DataExchange& dx)
{
    // The folder shown is the one listed: typing into the field lists the typed folder at once.
    if (!dx.m_bSaveAndValidate)
        platform::DDX_Text(dx, IDC_FOLDER, m_strFolder);
}

QListWidget* CImportWizardPage2::GetList() const
{
    return qobject_cast<QListWidget*>(GetDlgItem(IDC_FILES));
}

// Everything is derived afresh on each activation, since the user may have gone back and chosen
// differently; a folder typed or browsed to earlier is replaced. Folder and extension must be set
// before FillList reads them. LastType is saved here, so it stays even if the wizard is then
// cancelled.
bool CImportWizardPage2::OnSetActive()
{
    PropertyPage::OnSetActive();
    m_nApplication = m_pSheet->m_nApplication;
    GetMainApp().WriteProfileInt("Import", "LastType", m_nApplication, false, true);
    m_strFolder = importfolders::DataFolder(m_nApplication, m_pSheet->m_nCategory);
    m_strExtension = std::string(importfolders::DataExtension(m_nApplication));
    FillList();
    UpdateData(false);
    return true;
}

void CImportWizardPage2::FillList()
{
    QListWidget* list = GetList();
    if (!list)
        return;
    list->clear();
    for (const std::string& name : importfolders::MatchingFiles(m_strFolder, m_strExtension))
        list->addItem(QString::fromStdString(name));
    // The first file is preselected, so Finish has a name to hand back without a click.
    if (list->count() > 0) {
        list->setCurrentRow(0);
        list->item(0)->setSelected(true);
    }
    m_pSheet->SetWizardButtons(list->count() > 0 ? platform::PSWIZB_BACK | platform::PSWIZB_FINISH
                                                 : platform::PSWIZB_BACK | platform::PSWIZB_DISABLEDFINISH);
}

void CImportWizardPage2::OnBrowse()
{
    m_strFolder = BrowseForFolder(m_strFolder);
    FillList();
    UpdateData(false);
}

// The slash is added to the member only: "/data/x" in the field lists "/data/x/". The field is not
// written back, as that would change the text while the user types.
void CImportWizardPage2::OnChangeFolder()
{
    m_strFolder = GetDlgItemText(IDC_FOLDER).toStdString();
    if (!m_strFolder.empty() && m_strFolder.back() != '/')
        m_strFolder += '/';
    FillList();
}

bool CImportWizardPage2::OnCommand(platform::WPARAM wp, platform::LPARAM lp)
{
    // The low 16 bits of wp carry the control id, the next 16 the notification code.
    if ((wp & 0xFFFF) == IDC_BROWSE && ((wp >> 16) & 0xFFFF) == platform::BN_CLICKED) {
        OnBrowse();
        return true;
    }
    if ((wp & 0xFFFF) == IDC_FOLDER && ((wp >> 16) & 0xFFFF) == platform::EN_CHANGE) {
        OnChangeFolder();
        return true;
    }
    return CImportWizardPageBase::OnCommand(wp, lp);
}

void CImportWizardPage2::keyPressEvent(QKeyEvent* e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    QWidget* folder = GetDlgItem(IDC_FOLDER);
    if (enter && folder && folder->hasFocus()) {
        OnChangeFolder();
        e->accept();
        return;
    }
    CImportWizardPageBase::keyPressEvent(e);
}

int CImportWizardPage2::OnWizardBack()
{
    return m_nApplication == importfolders::kTabulator ? IDD_PAGE3 : IDD_PAGE1;
}

bool CImportWizardPage2::OnWizardFinish()
{
    // Cleared first, so that finishing again does not append to older names. Two selected files
    // give "a.dat", tab, "b.dat", tab, without the folder.
    m_strFileList.clear();
    if (QListWidget* list = GetList())
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected())
                m_strFileList += list->item(i)->text().toStdString() + "\t";
    return true;
}

// ---- the sheet ----

CImportWizard::CImportWizard(QWidget* parent)
    : PropertySheet(platform::ResourceQString(IDS_WIZARD), parent), m_page1(this), m_page2(this),
      m_page3(this)
{
    // The pages were built with a pointer to a sheet still under construction; their constructors
    // only store it and must not call through it.
    SetWizardMode();
    AddPage(&m_page1);
    AddPage(&m_page2);
    AddPage(&m_page3);
}

CImportWizard::~CImportWizard() = default;

int CImportWizard::DoModal()
{
    m_page1.m_nChoice = std::clamp(GetMainApp().GetProfileInt("Import", "LastType", 0, false, true), 0, 3);
    const int result = PropertySheet::DoModal();
    if (result == platform::IDCANCEL)
        return platform::IDCANCEL;
    m_nApplication = m_page1.m_nChoice;
    m_strFolder = m_page2.m_strFolder;
    m_strFileList = m_page2.m_strFileList;
    return result;
}
