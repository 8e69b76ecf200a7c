/*
 * Runs the wizard that fetches files from a measuring instrument to this computer. The first page
 * turns the chosen entry into a model number, connects on Next and answers with the page to go to;
 * for models other than the 6150 a registered road does that work. The 6150 transfer page browses
 * the meter's folders, and Finish fetches the tagged rows. In backup mode the sheet starts on the
 * backup page instead of the first one. The pages share the sheet's session, which carries the
 * channel, site, last answer and download folder between them. Instrument pages must be registered
 * before the sheet is constructed, as its constructor looks them up.
 */
#include "comm/ui/get6150data.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <map>
#include <mutex>

#include "app/main_app.h"
#include "comm/meter6118.h"
#include "comm/modem_commands.h"
#include "comm/ui/transfer_worker.h"
#include "comm/ui/wizard_picture.h"
#include "platform/exceptions.h"
#include "platform/folder_handles.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "platform/qt/resources.h"
#include "platform/prompts.h"
#include "platform/string_table.h"

namespace {
// The last two arguments of the profile reads and writes below. Reads and writes must use the same
// pair, or a stored value is not found again.
constexpr bool kShared = true, kAppKey = false;

// Guards the hook tables, the set-up runner and g_instrumentPages. Code that calls a hook copies
// it under the lock and calls it after the release, so a hook may itself register another;
// std::mutex is not recursive and would deadlock.
std::mutex g_hookMutex;
std::map<int, InstrumentRoad> g_roads;
std::map<int, InstrumentChosen> g_chosen;
InstrumentSetupRunner g_setupRunner;

// An id without a string gives an empty text, so callers need no check.
std::string Str(unsigned id)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : std::string();
}
QString QStr(const std::string& s) { return QString::fromStdString(s); }

std::int32_t SharedInt(const char* section, const char* entry, std::int32_t def)
{
    return GetMainApp().GetProfileInt(section, entry, def, kShared, kAppKey);
}

// Fills each "%d" in turn.
std::string FillNumbers(std::string text, std::initializer_list<std::int32_t> values)
{
    for (std::int32_t value : values) {
        // The search starts from the front each time, which works because an inserted number
        // contains no "%d". "COM%d, %d baud" with {2, 38400} becomes "COM2, 38400 baud".
        const std::size_t at = text.find("%d");
        // Values left over are dropped, so a text with a single placeholder takes just the first
        // value.
        if (at == std::string::npos)
            break;
        text.replace(at, 2, std::to_string(value));
    }
    return text;
}

// The -ÖST entry's texts: each 8 (not followed by 6 when asked) becomes 7; the last character stays.
std::string AsOst(std::string text, bool checkFollowingSix)
{
    // Stopping one short keeps text[i + 1] inside the string. "6118 on" becomes "6117 on", but a
    // text that is just "6118" stays as it is, since its 8 is the last character.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '8' && (!checkFollowingSix || text[i + 1] != '6'))
            text[i] = '7';
    return text;
}

struct Instrument {
    unsigned entry; // string of the entry (660 with "-ÖST" for the -ÖST entry)
    bool ost;
    int model;
    // The profile section from which the entry's "COM Port" and, if it has a rate, "Baud Rate" are
    // read.
    const char* section;
    std::int32_t rateDefault; // 0: no rate
    unsigned instruction, note;
    bool rateFirst; // the instruction names the rate before the port
    bool dialUp;    // the dial-up box is shown
};
// The rows are found again by their entry text, not by their index, so two rows must not produce
// the same text. The two rows with string 660 differ by the suffix.
constexpr Instrument kInstruments[] = {
    {660, true, 6118, "ASK6118", 38400, 696, 697, false, false},
    {661, false, 6104, "ASK6104", 9600, 694, 695, true, false},
    {656, false, 6105, "ASK6105", 9600, 677, 686, false, true},
    {660, false, 6117, "ASK6117", 0, 690, 689, false, false},
    {662, false, 6118, "ASK6118", 38400, 696, 697, false, true},
    {663, false, 6119, "ASK6119", 0, 743, 744, false, false},
    {657, false, 6150, "ASK6150", 38400, 676, 685, false, true},
    {658, false, 8310, "ASK8310", 0, 687, 688, false, false},
    {737, false, 8322, "ASK8322", 0, 739, 741, false, false},
    {738, false, 8323, "ASK8323", 0, 740, 742, false, false},
};

// Used both to fill the instrument box and to find the chosen row again. The two must agree, or
// the choice is not recognised and the model becomes 0.
std::string EntryText(const Instrument& instrument)
{
    return Str(instrument.entry) + (instrument.ost ? "-ÖST" : "");
}

// Windows-style sorting of the directory box: punctuation before letters and digits, case ignored.
bool SortsBefore(const std::string& a, const std::string& b)
{
    // Takes an unsigned char because isalnum and tolower are undefined for negative values. "_b"
    // sorts before "a", as (0, '_') is less than (1, 'a'); for the same reason entries starting
    // with '[' come before drive paths.
    auto key = [](unsigned char c) {
        const bool alnum = std::isalnum(c) != 0;
        return std::pair<int, int>(alnum ? 1 : 0, std::tolower(c));
    };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return key(x) < key(y); });
}

// The sites of "Modem"/"SiteList" in the site box, in the list's order or sorted; the first chosen.
void FillSites(QComboBox* box, bool sorted = false)
{
    if (!box)
        return;
    box->clear();
    std::vector<std::string> names =
        modem::SiteNames(GetMainApp().GetProfileString("Modem", "SiteList", "", kShared, kAppKey));
    // Names that differ only in case compare as equal, and the stable sort leaves them in the
    // list's order.
    if (sorted)
        std::stable_sort(names.begin(), names.end(), SortsBefore);
    for (const std::string& name : names)
        box->addItem(QStr(name));
    // With no sites the index is -1, and ChosenSite then gives an empty name.
    box->setCurrentIndex(box->count() ? 0 : -1);
}

std::string ChosenSite(QWidget* box)
{
    auto* combo = qobject_cast<QComboBox*>(box);
    return combo && combo->currentIndex() >= 0 ? combo->currentText().toStdString() : std::string();
}

void Show(QWidget* w, bool on)
{
    if (w)
        w->setVisible(on);
}

// Does nothing while no runner is registered.
void RunSetup(int model, bool dialUp, bool ost)
{
    InstrumentSetupRunner runner;
    {
        std::lock_guard lock(g_hookMutex);
        runner = g_setupRunner;
    }
    if (runner)
        runner(model, dialUp, ost);
}

// Looks for the word anywhere in the answer, in capitals. An empty answer does not count as
// failed, so ListDirectory tests for that separately.
bool Failed(const std::string& answer) { return answer.find("FAIL") != std::string::npos; }
} // namespace

namespace {
// Keyed by the page titles listed in the sheet's constructor; a factory under another title is not
// picked up.
std::map<std::string, InstrumentPageFactory> g_instrumentPages;
}

// A second factory for the same title replaces the first. Sheets already constructed keep the
// pages they have.
void SetInstrumentPage(const std::string& title, InstrumentPageFactory factory)
{
    std::lock_guard lock(g_hookMutex);
    g_instrumentPages[title] = std::move(factory);
}

// The road runs when Next is pressed on the first page with this model chosen. Its return value
// becomes the page's answer: the id of the page to go to, or -1 to stay.
void SetInstrumentRoad(int model, InstrumentRoad road)
{
    std::lock_guard lock(g_hookMutex);
    g_roads[model] = std::move(road);
}

// The hook runs each time the entry is applied: at start, on a new choice, after the set-up and
// when the dial-up box is unticked. It must therefore stand being called repeatedly for the same
// model.
void SetInstrumentChosen(int model, InstrumentChosen chosen)
{
    std::lock_guard lock(g_hookMutex);
    g_chosen[model] = std::move(chosen);
}

void RunInstrumentSetup(int model, bool dialUp, bool ost) { RunSetup(model, dialUp, ost); }

void SetInstrumentSetupRunner(InstrumentSetupRunner runner)
{
    std::lock_guard lock(g_hookMutex);
    g_setupRunner = std::move(runner);
}

// ---- the instrument page

CGet6150dataPage1::CGet6150dataPage1(CGet6150data* sheet) : platform::PropertyPage(121), m_pSheet(sheet)
{
    HandleCommand(1361, [this] { OnModemClicked(); });
    HandleCommand(1394, [this] { OnSetup(); });
}

bool CGet6150dataPage1::OnInitDialog()
{
    platform::PropertyPage::OnInitDialog();
    // Kept for the 6150 transfer page, which shows this title in place of its own.
    m_pSheet->m_strCaption = windowTitle().toStdString();
    // The default 0 matches no row, so the box then starts on row 0.
    const std::int32_t last = SharedInt("DataCapture", "LastSLM", 0);
    Show(GetDlgItem(1361), true);
    auto* box = qobject_cast<QComboBox*>(GetDlgItem(1258));
    if (box) {
        int chosen = 0;
        for (int i = 0; i < static_cast<int>(std::size(kInstruments)); ++i) {
            box->addItem(QStr(EntryText(kInstruments[i])));
            // The -ÖST entry stores the same model number as the plain 6118, so a stored 6118
            // selects the plain entry in row 4, not row 0.
            if (chosen == 0 && kInstruments[i].model == last && !kInstruments[i].ost)
                chosen = i;
        }
        box->setCurrentIndex(chosen);
        QObject::connect(box, &QComboBox::activated, this, [this] { OnInstrumentChanged(); });
    }
    // A dose meter chosen last time gets its port opened and woken at once, and again below as the
    // entry is applied.
    if (last == 8322 || last == 8323)
        RunChosenHook(last);
    // Setting the index in code does not emit activated, so the first entry has to be applied by
    // hand.
    OnInstrumentChanged();
    FillSiteList();
    return true;
}

void CGet6150dataPage1::FillSiteList() { FillSites(qobject_cast<QComboBox*>(GetDlgItem(1364))); }

void CGet6150dataPage1::OnInstrumentChanged()
{
    auto* box = qobject_cast<QComboBox*>(GetDlgItem(1258));
    const std::string text = box ? box->currentText().toStdString() : std::string();
    const Instrument* chosen = nullptr;
    for (const Instrument& instrument : kInstruments)
        if (EntryText(instrument) == text)
            chosen = &instrument;
    // Model 0 stands for no known entry. It takes the Next button away below and in OnSetActive.
    m_nModel = chosen ? chosen->model : 0;
    m_bOst = chosen && chosen->ost;
    if (!chosen) {
        SetDlgItemText(1257, QStr(Str(675)));
        Show(GetDlgItem(1361), false);
    } else {
        const std::int32_t port = SharedInt(chosen->section, "COM Port", 2);
        // Instruments without a rate pass 0 on to FillNumbers as a surplus value.
        const std::int32_t rate = chosen->rateDefault ? SharedInt(chosen->section, "Baud Rate", chosen->rateDefault) : 0;
        std::string instruction = Str(chosen->instruction);
        std::string note = Str(chosen->note);
        // Must come before the numbers are filled in, or a rate of 38400 would be turned into
        // 37400.
        if (chosen->ost) {
            instruction = AsOst(instruction, true);
            note = AsOst(note, false);
        }
        // Placeholders are filled from left to right, so the values must come in the order in
        // which the instruction names them.
        instruction = chosen->rateFirst ? FillNumbers(instruction, {rate, port}) : FillNumbers(instruction, {port, rate});
        SetDlgItemText(1207, QStr(instruction));
        SetDlgItemText(1257, QStr(note));
        Show(GetDlgItem(1361), chosen->dialUp);
        // A tick made for an earlier entry would otherwise stay in force behind the hidden box and
        // be used by Next.
        if (!chosen->dialUp)
            m_bDialUp = 0;
    }
    RunChosenHook(m_nModel);
    ShowDialUpChoice();
    // While another page is active the buttons are that page's; OnSetActive makes the same choice
    // when this page comes back.
    if (m_pSheet->GetActivePage() == this)
        m_pSheet->SetWizardButtons(m_nModel ? platform::PSWIZB_NEXT : 0);
    update();
}

void CGet6150dataPage1::RunChosenHook(int model)
{
    InstrumentChosen chosenHook;
    {
        std::lock_guard lock(g_hookMutex);
        if (auto it = g_chosen.find(model); it != g_chosen.end())
            chosenHook = it->second;
    }
    if (chosenHook)
        chosenHook(*m_pSheet);
}

void CGet6150dataPage1::ShowDialUpChoice(bool clicked)
{
    if (auto* check = qobject_cast<QCheckBox*>(GetDlgItem(1361)))
        check->setChecked(m_bDialUp != 0);
    // Choosing the 6118 hides the sites; ticking its dial-up box shows them.
    const bool sites = m_bDialUp && (clicked || m_nModel != 6118);
    // The site box and its label take the place of the instruction text, which is hidden as long
    // as dial-up is set.
    Show(GetDlgItem(1364), sites);
    Show(GetDlgItem(1365), sites);
    Show(GetDlgItem(1207), !m_bDialUp);
}

void CGet6150dataPage1::paintEvent(QPaintEvent* event)
{
    platform::PropertyPage::paintEvent(event);
    // Drawn after the base class so that the picture lies on top. It depends on the model and the
    // dial-up choice, which is why changes to either end in update().
    PaintWizardPicture(*this, InstrumentPictureId(m_nModel, m_bDialUp != 0));
}

void CGet6150dataPage1::OnModemClicked()
{
    auto* check = qobject_cast<QCheckBox*>(GetDlgItem(1361));
    m_bDialUp = check && check->isChecked() ? 1 : 0;
    if (!m_bDialUp) {
        // Unticking applies the entry again, which brings back the instrument's own note and
        // instruction with the stored port and rate.
        OnInstrumentChanged();
        return;
    }
    // Only the click itself puts the dial-up note in place of the instrument's.
    SetDlgItemText(1257, "Click on NEXT to start the dial-up process.");
    ShowDialUpChoice(true);
    update();
}

bool CGet6150dataPage1::OnSetActive()
{
    platform::PropertyPage::OnSetActive();
    // Coming back from a page that showed its own title, the window shows this page's again.
    m_pSheet->setWindowTitle(windowTitle());
    m_pSheet->SetWizardButtons(m_nModel ? platform::PSWIZB_NEXT : 0);
    return true;
}

void CGet6150dataPage1::OnSetup()
{
    // Closed before the set-up runs, so that a port opened with the earlier settings is not kept.
    // OnInstrumentChanged then reads port and rate afresh and runs the chosen hook again.
    comm6150::ClosePort(m_pSheet->m_session);
    RunSetup(m_nModel, m_bDialUp != 0, m_bOst);
    OnInstrumentChanged();
    FillSiteList();
}

int CGet6150dataPage1::OnWizardNext()
{
    // Stored before connecting, so the choice is remembered even if the connection fails.
    GetMainApp().WriteProfileInt("DataCapture", "LastSLM", m_nModel, kShared, kAppKey);
    C6150Session& session = m_pSheet->m_session;
    session.dialUp = m_bDialUp != 0;
    session.siteName = ChosenSite(GetDlgItem(1364));
    if (m_nModel == 6150) {
        std::string answer;
        // The work writes into a local by reference, so it has to be finished when RunTransferWork
        // returns; the answer is read straight after.
        RunTransferWork([&] { answer = Connect6150(session.dialUp); });
        // The transfer page reads its starting folder out of this answer, so no other query may
        // overwrite it before that page is set up.
        session.lastAnswer = answer;
        if (!Failed(answer))
            return 123;
        // A failed connection gives up the port and stays on this page, from where Next can try
        // again.
        comm6150::ClosePort(session);
        return -1;
    }
    InstrumentRoad road;
    {
        std::lock_guard lock(g_hookMutex);
        if (auto it = g_roads.find(m_nModel); it != g_roads.end())
            road = it->second;
    }
    // Without a road for the model the wizard stays on this page.
    return road ? road(*m_pSheet) : -1;
}

std::string CGet6150dataPage1::Connect6150(bool dialUp)
{
    // The connection gets just the session, so the dial-up choice has to be stored there first.
    m_pSheet->m_session.dialUp = dialUp;
    return comm6150::Connect6150(m_pSheet->m_session);
}

std::string CGet6150dataPage1::Connect6118(bool dialUp)
{
    m_pSheet->m_session.dialUp = dialUp;
    return meter6118::Connect6118(m_pSheet->m_session);
}

// ---- the 6150 transfer page

CGet6150dataPage2::CGet6150dataPage2(CGet6150data* sheet) : platform::PropertyPage(123), m_pSheet(sheet)
{
    HandleCommand(1402, [this] { OnUpOneLevel(); });
}

void CGet6150dataPage2::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Check(dx, 1471, RemoveAfterTransfer);
}

bool CGet6150dataPage2::OnInitDialog()
{
    platform::PropertyPage::OnInitDialog();
    m_list = new CListCtrlEx(this);
    m_list->setObjectName("fileList");
    m_list->setRootIsDecorated(false);
    // The selection is the tagging: Finish fetches the rows that are selected at that moment.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setIconSize(QSize(16, 16));
    QStringList titles;
    const QFontMetrics metrics(m_list->font());
    const std::pair<unsigned, int> columns[] = {{301, 14}, {727, 10}, {728, 24}};
    // The padding sets the column widths: each title is filled up to 14, 10 or 24 characters and
    // its width measured below, plus 15 pixels. A longer title is not cut.
    for (const auto& [id, width] : columns)
        titles << QStr(Str(id)).leftJustified(width, ' ');
    m_list->setHeaderLabels(titles);
    m_list->header()->setStretchLastSection(false); // each column as wide as its title
    for (int c = 0; c < 3; ++c)
        m_list->setColumnWidth(c, metrics.horizontalAdvance(titles[c]) + 15);
    // Below "Tag files for transfer:", above the check box.
    m_list->setGeometry(platform::DialogUnitsX(font(), 116), platform::DialogUnitsY(font(), 48), platform::DialogUnitsX(font(), 207),
                        platform::DialogUnitsY(font(), 132));
    AddControl(1269, m_list);
    m_list->show();
    QObject::connect(m_list, &QTreeWidget::itemDoubleClicked, this,
                     [this](QTreeWidgetItem* item) { OnDblClkFileList(m_list->indexOfTopLevelItem(item)); });
    QObject::connect(m_list, &QTreeWidget::itemClicked, this,
                     [this](QTreeWidgetItem* item) { OnClickFileList(m_list->indexOfTopLevelItem(item)); });
    if (auto* dirs = qobject_cast<QComboBox*>(GetDlgItem(1258)))
        QObject::connect(dirs, &QComboBox::activated, this, [this] { OnSelChangeDirectory(); });
    // The session's last answer is still that of the connection made by Next on the page before.
    m_strCurrentDir = comm6150::FolderOfPathAnswer(m_pSheet->m_session.lastAnswer);
    ListDirectory();
    return true;
}

bool CGet6150dataPage2::OnSetActive()
{
    platform::PropertyPage::OnSetActive();
    m_pSheet->SetWizardButtons(platform::PSWIZB_FINISH);
    if (!m_pSheet->m_strCaption.empty())
        m_pSheet->setWindowTitle(QStr(m_pSheet->m_strCaption));
    if (auto* dirs = qobject_cast<QComboBox*>(GetDlgItem(1258)))
        dirs->setCurrentIndex(dirs->findText(QStr(m_strCurrentDir)));
    return true;
}

// Moves the meter to m_strCurrentDir, then refills the folder box and the list. A false return
// comes before either is touched, so the earlier contents, and m_items with them, stay in place.
bool CGet6150dataPage2::ListDirectory()
{
    C6150Session& session = m_pSheet->m_session;
    if (!session.channel)
        return false;
    std::string answer;
    // The folder has to be changed first, because the listing query further down names no path.
    RunTransferWork([&] { answer = QueryInstrument(":Sy:F_M:Ch_Dir? \"" + m_strCurrentDir + "\""); });
    session.lastAnswer = answer;
    if (answer.empty() || Failed(answer))
        return false;
    std::vector<std::string> entries = comm6150::DirectoryBoxEntries(m_strCurrentDir, m_bInternalDisk);
    // Sorting puts the other medium's entry, which starts with '[', ahead of the paths.
    std::sort(entries.begin(), entries.end(), SortsBefore);
    if (auto* dirs = qobject_cast<QComboBox*>(GetDlgItem(1258))) {
        dirs->clear();
        for (const std::string& entry : entries)
            dirs->addItem(QStr(entry));
    }
    RunTransferWork([&] { answer = QueryInstrument(":Sy:F_M:Dir?"); });
    session.lastAnswer = answer;
    std::vector<std::string> refused;
    m_items = comm6150::ListingItems(answer, m_pSheet->m_bBackupMode != 0, &refused);
    m_list->clear();
    const QIcon icons[2] = {FileListIcon(kFileImage), FileListIcon(kFolderImage)};
    // One row is added for each entry of m_items in the same order; the click handlers rely on
    // this and use the row number as index into m_items.
    for (const comm6150::ListItem& entry : m_items) {
        auto* item = new QTreeWidgetItem(m_list, {QStr(entry.name), QStr(entry.size), QStr(entry.modified)});
        item->setIcon(0, icons[entry.image ? 1 : 0]);
        item->setData(0, Qt::UserRole, entry.data);
        // A plain folder can be opened but never stays tagged.
        if (entry.data == 0)
            item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    }
    if (!refused.empty()) {
        std::string names;
        for (const std::string& name : refused)
            names += "\n" + name;
        platform::CurrentPrompts().MessageBox(
            "These names from the 6150 cannot be used for files on this computer and are not listed:" + names, "",
            platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }
    // Refilling the box lost its choice. Setting it in code does not emit activated, so this does
    // not start another listing.
    if (auto* dirs = qobject_cast<QComboBox*>(GetDlgItem(1258)))
        dirs->setCurrentIndex(dirs->findText(QStr(m_strCurrentDir)));
    return true;
}

std::string CGet6150dataPage2::QueryInstrument(const std::string& command)
{
    return comm6150::QueryInstrument(m_pSheet->m_session, command);
}

int CGet6150dataPage2::SendFileCommand(const std::string& command, const std::filesystem::path& localPath)
{
    // Reduces the answer to 0 for failed and 1 for anything else, so callers cannot tell the other
    // outcomes apart.
    return comm6150::SendFileCommand(m_pSheet->m_session, command, localPath) == comm6150::FileAnswer::Failed
               ? 0
               : 1;
}

void CGet6150dataPage2::DeleteInstrumentDir(const std::string& folder)
{
    // Accepts a folder cut from a quoted command with the closing quote still on it: C:\DATA" is
    // passed on as C:\DATA.
    std::string path = folder;
    if (!path.empty() && path.back() == '"')
        path.pop_back();
    comm6150::DeleteInstrumentDir(m_pSheet->m_session, path);
}

// For folder changes made by the user: if the folder cannot be listed, the message is shown and
// the whole wizard ends as cancelled.
void CGet6150dataPage2::ListOrEnd()
{
    if (ListDirectory())
        return;
    platform::CurrentPrompts().MessageBox(Str(679), "", platform::MB_OK);
    m_pSheet->EndDialog(platform::IDCANCEL);
}

void CGet6150dataPage2::OnSelChangeDirectory()
{
    auto* dirs = qobject_cast<QComboBox*>(GetDlgItem(1258));
    if (!dirs)
        return;
    const std::string text = dirs->currentText().toStdString();
    // The other medium's entry switches to it (or back, without a card); either way the folder now
    // current is listed afresh.
    if (!text.empty() && text.front() == '[')
        SwitchMedium();
    else
        m_strCurrentDir = text;
    ListOrEnd();
}

void CGet6150dataPage2::OnUpOneLevel()
{
    // A path of three characters, such as "C:\", is the root and has no folder above it.
    if (m_strCurrentDir.size() <= 3)
        return;
    m_strCurrentDir = comm6150::ParentFolder(m_strCurrentDir);
    ListOrEnd();
}

void CGet6150dataPage2::OnClickFileList(int row)
{
    // The row is -1 when the item is not at the top level. Entries with data other than 0 keep
    // their selection, which tags them.
    if (row < 0 || row >= static_cast<int>(m_items.size()) ||
        m_items[static_cast<std::size_t>(row)].data != 0)
        return;
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        item->setSelected(false);
    // A plain folder takes neither the selection nor the focus.
    m_list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void CGet6150dataPage2::OnDblClkFileList(int row)
{
    if (row < 0 || row >= static_cast<int>(m_items.size()))
        return;
    if (m_items[static_cast<std::size_t>(row)].data != 0)
        return;
    // The root already ends in a backslash, so "C:\" and DATA give "C:\DATA"; from there, opening
    // X adds the separator and gives "C:\DATA\X".
    if (m_strCurrentDir.empty() || m_strCurrentDir.back() != '\\')
        m_strCurrentDir += '\\';
    m_strCurrentDir += m_items[static_cast<std::size_t>(row)].name;
    ListOrEnd();
}

// Each medium keeps its own current folder, so switching back returns to where the user was.
void CGet6150dataPage2::SwitchMedium()
{
    if (m_bInternalDisk) {
        m_strInternalPath = m_strCurrentDir;
        // Switched before the listing, because ListDirectory uses the flag to make up the folder
        // box.
        m_bInternalDisk = false;
        m_strCurrentDir = m_strCardPath;
        if (ListDirectory())
            return;
        QApplication::beep();
        // The card could not be listed: flag and folder go back to the internal disk, and listing
        // it again moves the meter back too. The message comes after that.
        m_bInternalDisk = true;
        m_strCardPath = m_strCurrentDir;
        m_strCurrentDir = m_strInternalPath;
        ListDirectory();
        platform::CurrentPrompts().MessageBox(Str(681), "", platform::MB_OK | platform::MB_ICONSTOP);
    } else {
        m_strCardPath = m_strCurrentDir;
        m_bInternalDisk = true;
        m_strCurrentDir = m_strInternalPath;
        ListDirectory(); // the box's choice lists it again and says a failure
    }
}

bool CGet6150dataPage2::OnWizardFinish()
{
    // Fetches the state of the remove check box, which is used by the transfer below.
    UpdateData(true);
    C6150Session& session = m_pSheet->m_session;
    const bool backup = m_pSheet->m_bBackupMode != 0;
    if (backup)
        comm6150::MakeLocalDirectory(session.downloadDir);
    // With the folder box and the up button hidden, m_strCurrentDir is not changed through them
    // while the transfer uses it.
    Show(GetDlgItem(1258), false);
    Show(GetDlgItem(1402), false);
    m_strFileList.clear();
    std::vector<comm6150::ListItem> tagged;
    // Runs from the bottom up, so that taking a row out does not shift the rows still to be
    // checked.
    for (int row = m_list->topLevelItemCount() - 1; row >= 0; --row) {
        if (m_list->topLevelItem(row)->isSelected())
            continue;
        // takeTopLevelItem hands the row over to the caller, which must delete it.
        delete m_list->takeTopLevelItem(row);
    }
    // The tagged rows, in the listing's order.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        const std::string name = m_list->topLevelItem(row)->text(0).toStdString();
        // With the untagged rows gone, row numbers no longer match m_items, so the entry is looked
        // up by name; the first match counts.
        for (const comm6150::ListItem& entry : m_items)
            if (entry.name == name) {
                tagged.push_back(entry);
                break;
            }
    }
    repaint();
    // Without a channel nothing is fetched; the file list stays empty and the page still finishes.
    if (session.channel) {
        comm6150::TransferReport report;
        // The transfer work may not touch the controls directly, so status texts and row removals
        // go through the window's thread.
        auto status = [this](const std::string& text) { RunOnWindowThread([&] { SetDlgItemText(1206, QStr(text)); }); };
        RunTransferWork([&] {
            // Each row goes once its turn has ended: the list shows what is still to come.
            auto done = [this] { RunOnWindowThread([this] { delete m_list->takeTopLevelItem(0); }); };
            // The finished item must be the top row when done is called. That holds as long as the
            // items are worked through in the order of tagged, which is the order of the rows.
            report = comm6150::FetchItems(session, tagged, m_strCurrentDir, backup, RemoveAfterTransfer != 0,
                                          status, done);
            comm6150::EndTransfer(session, false);
        });
        m_strFileList = report.fileList;
        // Removes rows whose turn did not come, for instance after a transfer that ended early.
        m_list->clear();
    }
    comm6150::ClosePort(session);
    return true;
}

void CGet6150dataPage2::OnCancel()
{
    C6150Session& session = m_pSheet->m_session;
    // Ends the transfer with true where a normal finish passes false. The port itself is closed by
    // the sheet's destructor.
    if (session.channel)
        RunTransferWork([&] { comm6150::EndTransfer(session, true); });
}

// ---- the backup page

void CGet6150dataPage2::paintEvent(QPaintEvent* event)
{
    platform::PropertyPage::paintEvent(event);
    PaintWizardPicture(*this, ConnectionPictureId(m_pSheet->m_session.dialUp));
}

void CGet6150dataPage10::paintEvent(QPaintEvent* event)
{
    platform::PropertyPage::paintEvent(event);
    // Uses the page's own tick, since the session learns of it only when Next is pressed.
    PaintWizardPicture(*this, ConnectionPictureId(m_bDialUp != 0));
}

CGet6150dataPage10::CGet6150dataPage10(CGet6150data* sheet) : platform::PropertyPage(1680), m_pSheet(sheet)
{
    HandleCommand(1361, [this] { OnModemClicked(); });
    HandleCommand(1394, [this] { OnSetup(); });
    HandleCommand(1682, [this] { OnChangeDirectory(); });
}

void CGet6150dataPage10::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Check(dx, 1361, m_bDialUp);
    platform::DDX_Text(dx, 1683, m_strPCDir);
}

bool CGet6150dataPage10::OnInitDialog()
{
    // Read before the base class sets up the dialog, so that the folder is there when the fields
    // are first filled.
    m_strPCDir = GetMainApp().GetProfileString("6150Backup", "PCDir", "C:\\", kShared, kAppKey);
    platform::PropertyPage::OnInitDialog();
    m_pSheet->m_strCaption = windowTitle().toStdString();
    Show(GetDlgItem(1361), true);
    Show(GetDlgItem(1364), false);
    Show(GetDlgItem(1365), false);
    FillSiteList();
    ShowInstructions();
    return true;
}

bool CGet6150dataPage10::OnSetActive()
{
    platform::PropertyPage::OnSetActive();
    // Next is offered without a condition, as this page works with the 6150 alone and has no
    // instrument to choose.
    m_pSheet->SetWizardButtons(platform::PSWIZB_NEXT);
    return true;
}

// The backup page's site box is a sorted list.
void CGet6150dataPage10::FillSiteList()
{
    FillSites(qobject_cast<QComboBox*>(GetDlgItem(1364)), true);
}

void CGet6150dataPage10::ShowInstructions()
{
    // Section, defaults and string 676 repeat the 6150 row of kInstruments; a change there has to
    // be made here too.
    const std::int32_t rate = SharedInt("ASK6150", "Baud Rate", 38400);
    const std::int32_t port = SharedInt("ASK6150", "COM Port", 2);
    SetDlgItemText(1207, QStr(FillNumbers(Str(676), {port, rate})));
    Show(GetDlgItem(1361), true);
    update();
}

void CGet6150dataPage10::OnModemClicked()
{
    // Brings the new tick into m_bDialUp, on which the lines below depend.
    UpdateData(true);
    Show(GetDlgItem(1207), !m_bDialUp);
    Show(GetDlgItem(1364), m_bDialUp != 0);
    Show(GetDlgItem(1365), m_bDialUp != 0);
    if (!m_bDialUp)
        ShowInstructions();
    update();
}

void CGet6150dataPage10::OnSetup()
{
    comm6150::ClosePort(m_pSheet->m_session);
    UpdateData(true);
    RunSetup(6150, m_bDialUp != 0, false);
    FillSiteList();
    ShowInstructions();
}

void CGet6150dataPage10::OnChangeDirectory()
{
    const std::optional<std::string> chosen = platform::CurrentPrompts().ChooseFolder("", m_strPCDir);
    // A cancelled or empty choice keeps the folder as it was, and the code below then writes the
    // old value back.
    if (chosen && !chosen->empty()) {
        m_strPCDir = *chosen;
        // Makes sure the folder ends in a separator: "/home/data" is stored as "/home/data/".
        if (m_strPCDir.back() != '/' && m_strPCDir.back() != '\\')
            m_strPCDir += '/';
    }
    UpdateData(false);
    GetMainApp().WriteProfileString("6150Backup", "PCDir", m_strPCDir.c_str(), kShared, kAppKey);
}

int CGet6150dataPage10::OnWizardNext()
{
    UpdateData(true);
    C6150Session& session = m_pSheet->m_session;
    session.dialUp = m_bDialUp != 0;
    session.siteName = ChosenSite(GetDlgItem(1364));
    std::string answer;
    RunTransferWork([&] { answer = Connect6150(session.dialUp); });
    session.lastAnswer = answer;
    if (Failed(answer)) {
        // As on the first page, a failure closes the port and stays here.
        comm6150::ClosePort(session);
        return -1;
    }
    // A drive path ("C:\BACKUP\") is the drive's folder; any other path is a folder of this system.
    const bool dos = m_strPCDir.size() >= 2 && m_strPCDir[1] == ':';
    const std::optional<std::filesystem::path> local =
        dos ? platform::MapDosPath(m_strPCDir) : std::optional<std::filesystem::path>(m_strPCDir);
    // A drive path that cannot be mapped is used just as it was entered. This folder replaces the
    // private one set by DoModal.
    session.downloadDir = local.value_or(std::filesystem::path(m_strPCDir));
    m_pSheet->m_downloadDir = session.downloadDir;
    return 123;
}

std::string CGet6150dataPage10::Connect6150(bool dialUp)
{
    m_pSheet->m_session.dialUp = dialUp;
    return comm6150::Connect6150(m_pSheet->m_session);
}

// ---- the sheet

CGet6150data::CGet6150data(QWidget* parent, int startPage)
    : platform::PropertySheet(QStr(Str(169)), parent, startPage)
{
    // The pages in index order: instrument choice, 6150 transfer, the roads of the other
    // instruments (filled later), 6150 backup, the dose meters.
    static const char* const kEmpty[] = {"6118",         "6105",          "8310", "6117", "6119", "6105 records",
                                         "6104",         "6105 by modem", nullptr, "8322", "8323"};
    AddPage(&m_page1);
    AddPage(&m_page2);
    // These titles take indexes 2 to 12, and the null entry puts the backup page at index 10, the
    // number DoModal starts on. Adding or moving a title shifts that index.
    for (const char* title : kEmpty) {
        if (!title) {
            AddPage(&m_page10);
            continue;
        }
        InstrumentPageFactory factory;
        {
            std::lock_guard lock(g_hookMutex);
            if (auto it = g_instrumentPages.find(title); it != g_instrumentPages.end())
                factory = it->second;
        }
        // The factory receives a sheet still under construction: the pages before this one are
        // added, the later ones are not.
        std::unique_ptr<platform::PropertyPage> page = factory ? factory(*this) : nullptr;
        // An empty page takes the place where there is no factory or it returned null, so that the
        // following pages keep their indexes.
        if (!page) {
            page = std::make_unique<platform::PropertyPage>(0);
            page->setWindowTitle(title);
        }
        AddPage(page.get());
        // The sheet was given a bare pointer; m_emptyPages owns the page and keeps it alive with
        // the sheet.
        m_emptyPages.push_back(std::move(page));
    }
    SetWizardMode();
}

void CGet6150data::LoadModemSettings()
{
    m_session.modem = comm6150::LoadModemSettings(m_session.modem);
}

CGet6150data::~CGet6150data()
{
    comm6150::ClosePort(m_session);
    // The name is empty if DoModal was not run or could not make the folder.
    if (!m_privateFolder.empty())
        platform::RemoveInTempFolder(m_privateFolder); // through the process folder's descriptor
}

// Makes a private folder and tries a file in it before showing the wizard, so a place that cannot
// be written to is reported before a long transfer starts.
int CGet6150data::DoModal()
{
    std::filesystem::path testFile;
    // What could not be made: the test file, or the folder in which its private folder was to be.
    std::filesystem::path unwritable;
    try {
        m_privateFolder = platform::MakeTempFolder("res");
        testFile = m_privateFolder / "res";
        if (!platform::WriteNewFile(testFile, "\n", 0600))
            throw std::runtime_error("write");
    } catch (const std::exception& e) {
        // testFile gets its name only after the folder exists. If it is set, writing the file
        // failed; if it is empty, making the folder failed, and the exception's file name or the
        // system's temporary folder is shown.
        if (!testFile.empty())
            unwritable = testFile;
        else if (const auto* file = dynamic_cast<const platform::FileException*>(&e); file && !file->m_strFileName.empty())
            unwritable = std::filesystem::path(file->m_strFileName).parent_path();
        else {
            // The error code form does not throw, which matters inside this handler.
            std::error_code ec;
            unwritable = std::filesystem::temp_directory_path(ec);
        }
        std::string text = Str(1038);
        const std::size_t at = text.find("%1");
        if (at != std::string::npos)
            text.replace(at, 2, unwritable.string());
        platform::CurrentPrompts().MessageBox(text, "", platform::MB_OK | platform::MB_TASKMODAL);
        return platform::IDCANCEL;
    }
    // The default target of the transfer. In backup mode Next on the backup page puts the chosen
    // folder in its place.
    m_downloadDir = m_privateFolder;
    m_session.downloadDir = m_privateFolder;
    if (m_bBackupMode)
        SetStartPage(10);
    int result = platform::PropertySheet::DoModal();
    if (result != platform::IDCANCEL) {
        if (m_page1.m_nModel == 6150 || m_bBackupMode) {
            // The 6150 transfer page collects the list itself, so it is copied to the sheet, where
            // the caller finds it for each kind of instrument.
            m_strFileList = m_page2.m_strFileList;
        } else {
            // Another instrument's page puts its list of fetched files into m_strFileList; without a
            // road, or with nothing fetched, there is nothing to import.
            std::lock_guard lock(g_hookMutex);
            if (!g_roads.count(m_page1.m_nModel) || m_strFileList.empty())
                result = platform::IDCANCEL;
        }
    }
    // Just the test file goes here. The private folder with the fetched files remains until the
    // sheet is destroyed, so the files must be imported before that.
    platform::RemoveInTempFolder(testFile);
    return result;
}
