/*
 * Builds a dialog's controls from a numbered description and moves values between them and
 * variables. DataExchange carries the direction and the control last prepared; the DDX functions
 * copy a value that way, and the DDV functions check it. A refused value ends the whole exchange
 * with an exception, which UpdateData turns into false. Clicks and typing in single-line edits are
 * sent as WM_COMMAND, which OnCommand offers to the dialog's own handlers before its standard
 * answers. BuildControls has to come before OnInitDialog, which fills the controls.
 */
#include "platform/qt/dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/component_window.h"
#include "platform/qt/fit_text.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/qt_cursor.h"
#include "platform/qt/qt_prompts.h"

namespace platform {

namespace {

std::map<std::string, ComponentFactory>& Components()
{
    // Made on first use, so a registration that runs during static initialisation finds the table
    // ready.
    static std::map<std::string, ComponentFactory> factories;
    return factories;
}

// A label whose text marks a mnemonic but which has no control to hand the focus to shows its text
// as a label with a buddy would: "&&" as one "&", a single "&" not at all. The text as given is kept.
constexpr const char* kPrefixText = "prefixText";

// Skips each "&" and copies the character after it unseen, so "A && &B" becomes "A & B"; a lone
// "&" at the end is dropped.
QString WithoutMnemonics(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 >= text.size())
                break;
            ++i;
        }
        shown += text[i];
    }
    return shown;
}

void SetLabelText(QLabel* label, const QString& text)
{
    // BuildControls sets the property only on labels that found no buddy. Those keep the given
    // text in it, since the text shown has lost its marks.
    if (label->buddy() || !label->property(kPrefixText).isValid()) {
        label->setText(text);
        return;
    }
    label->setProperty(kPrefixText, text);
    label->setText(WithoutMnemonics(text));
}

QString TextOf(QWidget* w)
{
    // Has to come before the plain label test below, which would answer the text without its
    // marks; writing that back would lose them for good.
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->buddy() && l->property(kPrefixText).isValid())
        return l->property(kPrefixText).toString();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        return e->toPlainText();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    // A null widget falls through all the casts and gives an empty string.
    return w ? w->windowTitle() : QString();
}

// A null widget or one of another kind is left alone; there is no fallback to the window title as
// in TextOf. A combo box takes the text only when it is editable.
void SetTextOf(QWidget* w, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        e->setPlainText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        SetLabelText(l, text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setEditText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
}

} // namespace

void RegisterComponentWidget(const std::string& classId, ComponentFactory factory)
{
    // A second registration of the same class id replaces the first. Dialogs already built keep
    // their widgets.
    Components()[classId] = std::move(factory);
}

QWidget* DataExchange::PrepareCtrl(int id)
{
    QWidget* w = m_pDlgWnd->GetDlgItem(id);
    // Stored even when null, so that a failure does not move the focus to a control of an earlier
    // exchange.
    m_lastControl = w;
    return w;
}

void DataExchange::Fail()
{
    if (m_lastControl) {
        m_lastControl->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(m_lastControl.data()))
            e->selectAll();
    }
    // The throw leaves DoDataExchange at once: later controls are not read, while variables stored
    // before this point keep their new values.
    throw DataExchangeFailure{};
}

void DDX_Text(DataExchange& dx, int id, std::string& value)
{
    QWidget* w = dx.PrepareCtrl(id);
    if (dx.m_bSaveAndValidate)
        value = TextOf(w).toStdString();
    else
        SetTextOf(w, QString::fromStdString(value));
}

void DDX_Text(DataExchange& dx, int id, std::int32_t& value)
{
    QWidget* w = dx.PrepareCtrl(id);
    if (!dx.m_bSaveAndValidate) {
        SetTextOf(w, QString::number(value));
        return;
    }
    bool ok = false;
    // Read in 64 bits so that the range test sees the real number: "3000000000" parses and is then
    // refused as above INT32_MAX. Empty text gives ok false.
    long long v = TextOf(w).trimmed().toLongLong(&ok);
    if (!ok || v < INT32_MIN || v > INT32_MAX) {
        AppMessageBox("Please enter an integer.", MB_ICONEXCLAMATION);
        // Fail throws, so the assignment below is not reached and the variable keeps its old
        // value.
        dx.Fail();
    }
    value = static_cast<std::int32_t>(v);
}

void DDX_Text(DataExchange& dx, int id, double& value)
{
    QWidget* w = dx.PrepareCtrl(id);
    if (!dx.m_bSaveAndValidate) {
        // Fifteen significant digits give back any decimal of that length as it was typed: 0.1
        // shows as "0.1", where 17 digits would show 0.10000000000000001.
        SetTextOf(w, QString::number(value, 'g', 15));
        return;
    }
    bool ok = false;
    double v = TextOf(w).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        AppMessageBox("Please enter a number.", MB_ICONEXCLAMATION);
        dx.Fail();
    }
    value = v;
}

void DDX_Check(DataExchange& dx, int id, int& value)
{
    auto* box = qobject_cast<QAbstractButton*>(dx.PrepareCtrl(id));
    if (!box)
        return;
    if (dx.m_bSaveAndValidate)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

void DDX_Radio(DataExchange& dx, int id, int& value)
{
    // Called only to make the group's first button the control that a failure puts the focus on.
    dx.PrepareCtrl(id);
    QButtonGroup* group = dx.m_pDlgWnd->RadioGroup(id);
    if (!group)
        return;
    QList<QAbstractButton*> buttons = group->buttons();
    if (dx.m_bSaveAndValidate) {
        // The value is the button's position in the group, not its id: 0 for the first, 2 for the
        // third, -1 when none is checked.
        value = -1;
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked())
                value = i;
    } else if (value >= 0 && value < buttons.size()) {
        buttons[value]->setChecked(true);
    } else {
        // An exclusive group does not let its checked button be unchecked, so the rule is lifted
        // while all of them are cleared.
        group->setExclusive(false);
        for (QAbstractButton* b : buttons)
            b->setChecked(false);
        group->setExclusive(true);
    }
}

void DDX_CBIndex(DataExchange& dx, int id, int& value)
{
    auto* combo = qobject_cast<QComboBox*>(dx.PrepareCtrl(id));
    if (!combo)
        return;
    // -1 stands for no selection in both directions.
    if (dx.m_bSaveAndValidate)
        value = combo->currentIndex();
    else
        combo->setCurrentIndex(value);
}

void DDX_LBIndex(DataExchange& dx, int id, int& value)
{
    auto* list = qobject_cast<QListWidget*>(dx.PrepareCtrl(id));
    if (!list)
        return;
    // This is the current row, which in a list with multiple selection says nothing about the
    // other selected rows.
    if (dx.m_bSaveAndValidate)
        value = list->currentRow();
    else
        list->setCurrentRow(value);
}

// Checks only when saving. It belongs right after the DDX call of the same control, because Fail
// puts the focus on the control prepared last.
void DDV_MinMaxInt(DataExchange& dx, std::int32_t value, std::int32_t min, std::int32_t max)
{
    if (dx.m_bSaveAndValidate && (value < min || value > max)) {
        AppMessageBox("Please enter an integer between " + std::to_string(min) + " and " +
                          std::to_string(max) + ".",
                      MB_ICONEXCLAMATION);
        dx.Fail();
    }
}

void DDV_MinMaxDouble(DataExchange& dx, double value, double min, double max)
{
    // Written as a negated "inside" test so that a NaN is refused: value < min and value > max are
    // both false for it.
    if (dx.m_bSaveAndValidate && !(value >= min && value <= max)) {
        AppMessageBox(QString("Please enter a number between %1 and %2.").arg(min).arg(max).toStdString(),
                      MB_ICONEXCLAMATION);
        dx.Fail();
    }
}

void DDV_MaxChars(DataExchange& dx, const std::string& value, int count)
{
    // Counts UTF-16 units, not the bytes of the string: "é" is two bytes but counts as one, while
    // a character outside the basic plane counts as two.
    if (dx.m_bSaveAndValidate && static_cast<int>(QString::fromStdString(value).size()) > count) {
        AppMessageBox("Enter no more than " + std::to_string(count) + " characters.", MB_ICONEXCLAMATION);
        dx.Fail();
    }
}

Dialog::Dialog(unsigned templateId, QWidget* parent) : WindowOf<QDialog>(parent), m_nIDTemplate(templateId) {}

bool Dialog::BuildControls()
{
    if (m_built)
        return true;
    m_built = true;
    if (m_nIDTemplate == 0)
        return true;
    auto description = LoadDialogResource(m_nIDTemplate);
    if (!description)
        return false;
    setWindowTitle(description->caption);
    // Dialog units are turned into pixels with the dialog's font as it is now, so a font has to be
    // set before the controls are built; a later change does not lay them out again.
    resize(DialogUnitsX(font(), description->cx), DialogUnitsY(font(), description->cy));
    QButtonGroup* radioGroup = nullptr;
    std::vector<QGroupBox*> frames;
    // Every control in the description's order (the tab order), and the labels that mark a mnemonic.
    std::vector<QWidget*> ordered;
    std::vector<std::size_t> mnemonicLabels;
    for (const ControlDescription& c : description->controls) {
        QWidget* w = nullptr;
        const QString& k = c.kind;
        if (k == "STATIC") {
            auto* label = new QLabel(c.text, this);
            label->setWordWrap(true);
            label->setAlignment(c.extra.contains("center") ? Qt::AlignHCenter | Qt::AlignTop
                                                           : Qt::AlignLeft | Qt::AlignTop);
            w = label;
        } else if (k == "ICON") {
            auto* label = new QLabel(this);
            const unsigned id = c.text.toUInt();
            QImage image = c.extra.contains("icon") ? LoadIconResource(id) : LoadBitmapResource(id);
            if (!image.isNull())
                label->setPixmap(QPixmap::fromImage(image));
            w = label;
        } else if (k == "EDIT") {
            if (c.extra.contains("multiline")) {
                auto* edit = new QPlainTextEdit(c.text, this);
                edit->setReadOnly(c.extra.contains("readonly"));
                // In a dialog Tab goes on to the next control; Enter still starts a new line.
                edit->setTabChangesFocus(true);
                w = edit;
            } else {
                auto* edit = new QLineEdit(c.text, this);
                edit->setReadOnly(c.extra.contains("readonly"));
                if (c.extra.contains("password"))
                    edit->setEchoMode(QLineEdit::Password);
                const int id = c.id;
                // textEdited comes from the user's editing only, so filling the box through
                // DDX_Text or SetDlgItemText sends no EN_CHANGE.
                QObject::connect(edit, &QLineEdit::textEdited, this, [this, id] {
                    SendMessage(WM_COMMAND, (EN_CHANGE << 16) | unsigned(id), 0);
                });
                w = edit;
            }
        } else if (k == "BUTTON" || k == "DEFBUTTON") {
            auto* button = new QPushButton(c.text, this);
            button->setDefault(k == "DEFBUTTON");
            button->setAutoDefault(k == "DEFBUTTON");
            w = button;
        } else if (k == "CHECK") {
            w = new QCheckBox(c.text, this);
        } else if (k == "RADIO") {
            auto* radio = new QRadioButton(c.text, this);
            // The group is filed under the id of its first button, and that is the id DDX_Radio
            // needs. With buttons 101, 102 and 103 in one group, RadioGroup(101) finds it and
            // RadioGroup(102) gives null.
            if (!radioGroup || c.extra.contains("group")) {
                radioGroup = new QButtonGroup(this);
                m_radioGroups[c.id] = radioGroup;
            }
            radioGroup->addButton(radio);
            w = radio;
        } else if (k == "GROUPBOX") {
            auto* box = new QGroupBox(c.text, this);
            frames.push_back(box);
            w = box;
        } else if (k == "PROGRESS") {
            w = new QProgressBar(this);
            static_cast<QProgressBar*>(w)->setTextVisible(false);
        } else if (k == "LISTBOX") {
            auto* list = new QListWidget(this);
            if (c.extra.contains("multiple"))
                list->setSelectionMode(QAbstractItemView::ExtendedSelection);
            w = list;
        } else if (k == "COMBO") {
            auto* combo = new QComboBox(this);
            combo->setEditable(c.extra.contains("editable"));
            w = combo;
        } else if (k == "COMPONENT") {
            auto it = Components().find(c.extra.trimmed().toStdString());
            if (it != Components().end())
                w = it->second(this);
            // No factory, or one that answered null: a plain frame takes the place, so the id
            // still leads to a widget and the tab order keeps its entry.
            if (!w) {
                auto* frame = new QFrame(this);
                frame->setFrameStyle(QFrame::Box | QFrame::Plain);
                w = frame;
            }
        } else if (k == "CLASSCONTROL") {
            // A control created by class id from its registered module, at its initial extent.
            TComRef<IDispatch> dispatch;
            std::string error;
            w = CreateComponentControl(this, c.extra, 0, 0, DialogUnitsX(font(), c.cx),
                                       DialogUnitsY(font(), c.cy), &dispatch, &error);
            if (w) {
                m_dispatch[c.id] = dispatch;
            } else {
                std::fprintf(stderr, "dialog %u, control %d: %s\n", m_nIDTemplate, c.id, error.c_str());
                auto* frame = new QFrame(this);
                frame->setFrameStyle(QFrame::Box | QFrame::Plain);
                w = frame;
            }
        } else {
            // Leaves before the group is closed below, so an unknown kind between two radio
            // buttons does not split their group.
            continue; // unknown kinds are left out
        }
        // Any other known kind ends the group: the next radio button starts a new one even without
        // "group".
        if (k != "RADIO")
            radioGroup = nullptr;
        w->setGeometry(DialogUnitsX(font(), c.x), DialogUnitsY(font(), c.y), DialogUnitsX(font(), c.cx),
                       DialogUnitsY(font(), c.cy));
        // A picture control takes its picture's size from its top left corner, whatever size the
        // description gives it: the picture is shown whole.
        if (auto* label = qobject_cast<QLabel*>(w); label && k == "ICON" && !label->pixmap().isNull()) {
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // The pixmap's size is in physical pixels and the widget's is not: 64 pixels at a
            // ratio of 2 take up 32.
            label->resize(label->pixmap().size() / label->pixmap().devicePixelRatio());
        }
        w->setObjectName(QString("ctrl%1").arg(c.id));
        w->setProperty("ctrlId", c.id);
        // Controls without a positive id cannot be looked up, and of several with the same id the
        // first one is found.
        if (c.id > 0 && !m_controls.count(c.id))
            m_controls[c.id] = w;
        // The position is kept rather than the widget, because the search for the buddy starts
        // right after it, once all controls exist.
        if (k == "STATIC" && c.text.contains(u'&'))
            mnemonicLabels.push_back(ordered.size());
        ordered.push_back(w);
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const int id = c.id;
            QObject::connect(button, &QAbstractButton::clicked, this, [this, id] {
                // The mask keeps a negative id out of the notification code: -1 becomes 0xFFFF,
                // where unmasked it would set all the upper bits too.
                SendMessage(WM_COMMAND, (BN_CLICKED << 16) | unsigned(id & 0xFFFF), 0);
            });
        }
    }
    // A group box created after the controls it surrounds would lie over them and take their
    // clicks.
    for (QGroupBox* box : frames)
        box->lower();
    // A label's "&" marks the mnemonic of the next control that takes the focus from the keyboard
    // (its buddy); a label with none after it shows its text without the marks.
    for (std::size_t at : mnemonicLabels) {
        auto* label = static_cast<QLabel*>(ordered[at]);
        QWidget* buddy = nullptr;
        for (std::size_t next = at + 1; next < ordered.size() && !buddy; ++next)
            if (!qobject_cast<QLabel*>(ordered[next]) && !qobject_cast<QGroupBox*>(ordered[next]) &&
                (ordered[next]->focusPolicy() & Qt::TabFocus))
                buddy = ordered[next];
        const QString text = label->text();
        if (buddy) {
            label->setBuddy(buddy);
        } else {
            label->setProperty(kPrefixText, text);
            label->setText(WithoutMnemonics(text));
        }
    }
    if (FitsTitle())
        FitTitle(*this);
    return true;
}

// Builds and initialises without showing the window. The answer is false when the description
// cannot be loaded, otherwise what OnInitDialog says.
bool Dialog::Create()
{
    if (!BuildControls())
        return false;
    const bool ok = OnInitDialog();
    if (FitsTitle())
        FitTitle(*this); // the title as the initialisation left it
    return ok;
}

// -1 means the description could not be loaded; otherwise the answer is the value given to
// EndDialog. Unlike Create, this ignores what OnInitDialog answers.
int Dialog::DoModal()
{
    if (!BuildControls())
        return -1;
    setResult(0);
    OnInitDialog();
    if (FitsTitle())
        FitTitle(*this);
    // Has to live until exec returns, so that it covers the whole modal run.
    ArrowWhileModal arrow;
    return exec();
}

void Dialog::showEvent(QShowEvent* e)
{
    WindowOf<QDialog>::showEvent(e);
    // A dialog embedded in another window is placed by its parent and is not moved.
    if (isWindow())
        KeepOnScreen(*this);
}

void Dialog::keyPressEvent(QKeyEvent* e)
{
    // The Enter key of the number pad carries the keypad modifier, so that one is allowed; with
    // Shift, Ctrl or Alt the key is not taken as Enter here.
    const bool enter = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
                       (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Inside a property sheet the sheet answers Enter; a control that uses Enter (a multi-line edit)
    // never lets it reach here.
    if (!enter || !isWindow()) {
        WindowOf<QDialog>::keyPressEvent(e);
        return;
    }
    // A push button with the focus is the one Enter presses; else the default button; else the
    // dialog's OK (IDOK), as long as it has one and it is enabled.
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    if (!focused || !isAncestorOf(focused) || !focused->isVisible())
        focused = nullptr;
    if (!focused)
        for (QPushButton* button : findChildren<QPushButton*>())
            if (button->isDefault() && button->isVisible()) {
                focused = button;
                break;
            }
    if (focused) {
        // A disabled button still uses up the key, so Enter does not go past a disabled default
        // button to OK.
        if (focused->isEnabled())
            focused->click();
        e->accept();
        return;
    }
    QWidget* ok = GetDlgItem(IDOK);
    if (ok && ok->isEnabled() && !ok->isHidden()) {
        e->accept();
        // Sent as a message instead of calling OnOK, so the dialog's own handlers for IDOK get it
        // first, as with a click.
        SendMessage(WM_COMMAND, (BN_CLICKED << 16) | IDOK, 0);
        return;
    }
    e->ignore();
}

// A derived dialog that fills combo or list boxes has to do so before calling this, because
// DDX_CBIndex and DDX_LBIndex can select only items that are already there.
bool Dialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

// With save false the variables go to the controls, with true the other way. False means that a
// value was refused; by then the user has seen the message and the focus is on that control.
bool Dialog::UpdateData(bool save)
{
    DataExchange dx(this, save);
    try {
        DoDataExchange(dx);
    } catch (const DataExchangeFailure&) {
        return false;
    }
    return true;
}

void Dialog::OnOK()
{
    // A refused value leaves the dialog open for correction.
    if (UpdateData(true))
        EndDialog(IDOK);
}

void Dialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void Dialog::EndDialog(int result)
{
    // Hides the dialog and ends a running exec with this result; the controls remain and can still
    // be read.
    done(result);
}

QWidget* Dialog::GetDlgItem(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second.data();
}

QButtonGroup* Dialog::RadioGroup(int firstId) const
{
    auto it = m_radioGroups.find(firstId);
    return it == m_radioGroups.end() ? nullptr : it->second;
}

// An id without a control is no error: setting does nothing, and reading gives an empty string.
void Dialog::SetDlgItemText(int id, const QString& text)
{
    SetTextOf(GetDlgItem(id), text);
}

QString Dialog::GetDlgItemText(int id) const
{
    return TextOf(GetDlgItem(id));
}

bool Dialog::OnCommand(WPARAM wp, LPARAM)
{
    // The low 16 bits are the control's id and the next 16 the notification, as packed by the
    // connections in BuildControls. True tells the sender that the command was handled.
    const unsigned id = wp & 0xFFFF;
    const unsigned code = (wp >> 16) & 0xFFFF;
    // The dialog's own handlers first: its control notifications, then its command table; OK, Cancel
    // and Help fall back to the dialog's standard handling.
    if (OnControlNotify(id, code))
        return true;
    // Other notifications, such as EN_CHANGE, end here, so an edit with the id of a command cannot
    // set that command off.
    if (code != BN_CLICKED)
        return false;
    if (OnCmdMsg(id, CN_COMMAND, nullptr))
        return true;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    if (id == IDHELP && m_nIDTemplate != 0) {
        // The framework's dialog help: 0x20000 plus the dialog's id, through the main window.
        if (MdiFrameWnd* main = MdiFrameWnd::Main())
            main->WinHelp(0x20000 + m_nIDTemplate, 1);
        return true;
    }
    return false;
}

} // namespace platform
