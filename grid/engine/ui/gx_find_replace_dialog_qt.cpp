/*
 * Builds a modeless find or replace dialog and turns its buttons into flag words for the grid that
 * opened it. A button calls Notify, which rebuilds m_flags from the controls and then calls the
 * owner's OnFindReplace; the owner reads the flags and both strings back through the getters. The
 * owner is called only while m_ownerWidget still points to a live widget, since m_pOwner itself
 * never goes null. The end is reported once, guarded by m_bTerminated, and the global find/replace
 * state is cleared here when no owner can be told.
 */
#include "grid/engine/ui/gx_find_replace_dialog_qt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "grid/engine/gx_grid_core.h"
#include "platform/string_table.h"

namespace {

// An id that the string table does not hold gives an empty caption instead of a failure.
QString Text(unsigned id)
{
    const std::string* s = platform::FindResourceString(id);
    return s ? QString::fromStdString(*s) : QString();
}

} // namespace

CGXFindReplaceDialogQt::CGXFindReplaceDialogQt(bool findOnly, const std::string& find, const std::string& replace,
                                               unsigned flags, CGXGridCore* owner, QWidget* parent)
    : QDialog(parent), m_bFindOnly(findOnly), m_pOwner(owner), m_ownerWidget(dynamic_cast<QWidget*>(owner))
{
    // close() then also deletes the object, so a dialog has to be made with new and its pointer
    // must not be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(Text(findOnly ? 62150 : 62151));
    setObjectName(findOnly ? "findDialog" : "replaceDialog");

    auto* fields = new QGridLayout;
    auto* findLabel = new QLabel(Text(62152));
    m_find = new QLineEdit(QString::fromStdString(find));
    m_find->setObjectName("findWhat");
    findLabel->setBuddy(m_find);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(m_find, 0, 1);
    // With findOnly set, m_replace stays null, and so do m_replaceOne and m_replaceAll further
    // down; the other methods test these pointers before they use them.
    if (!findOnly) {
        auto* replaceLabel = new QLabel(Text(62153));
        m_replace = new QLineEdit(QString::fromStdString(replace));
        m_replace->setObjectName("replaceWith");
        replaceLabel->setBuddy(m_replace);
        fields->addWidget(replaceLabel, 1, 0);
        fields->addWidget(m_replace, 1, 1);
    }
    m_matchCase = new QCheckBox(Text(62154));
    m_matchCase->setObjectName("matchCase");
    m_matchCase->setChecked(flags & GX_FR_MATCHCASE);
    auto* options = new QHBoxLayout;
    options->addWidget(m_matchCase, 0, Qt::AlignBottom);
    // Only the find dialog offers a direction. In the replace dialog m_down stays null, which is
    // why Notify looks at m_bFindOnly before it reads the button.
    if (findOnly) {
        auto* direction = new QGroupBox(Text(62155));
        auto* up = new QRadioButton(Text(62156));
        m_down = new QRadioButton(Text(62157));
        up->setObjectName("up");
        m_down->setObjectName("down");
        (flags & GX_FR_DOWN ? m_down : up)->setChecked(true);
        // The layout makes both radio buttons children of the group box, and having the same
        // parent is what makes them exclude each other.
        auto* dirLayout = new QHBoxLayout(direction);
        dirLayout->addWidget(up);
        dirLayout->addWidget(m_down);
        options->addWidget(direction);
    }
    options->addStretch();

    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(options);
    left->addStretch();

    auto* buttons = new QVBoxLayout;
    m_findNext = new QPushButton(Text(62158));
    m_findNext->setObjectName("findNext");
    m_findNext->setDefault(true);
    buttons->addWidget(m_findNext);
    connect(m_findNext, &QPushButton::clicked, this, [this] { Notify(GX_FR_FINDNEXT); });
    if (!findOnly) {
        m_replaceOne = new QPushButton(Text(62159));
        m_replaceAll = new QPushButton(Text(62160));
        m_replaceOne->setObjectName("replace");
        m_replaceAll->setObjectName("replaceAll");
        buttons->addWidget(m_replaceOne);
        buttons->addWidget(m_replaceAll);
        connect(m_replaceOne, &QPushButton::clicked, this, [this] { Notify(GX_FR_REPLACE); });
        connect(m_replaceAll, &QPushButton::clicked, this, [this] { Notify(GX_FR_REPLACEALL); });
    }
    auto* cancel = new QPushButton(Text(62161));
    cancel->setObjectName("cancel");
    buttons->addWidget(cancel);
    buttons->addStretch();
    connect(cancel, &QPushButton::clicked, this, [this] { close(); });

    // The widgets above were made without a parent; installing the outer layout on the dialog
    // hands them to it, and they are deleted with it.
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    // The search text was set before this connection existed, so the first state of the buttons
    // needs the direct call that follows.
    connect(m_find, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    UpdateButtons();
    m_find->selectAll();
}

CGXFindReplaceDialogQt::~CGXFindReplaceDialogQt()
{
    // A dialog that goes with its parent window still tells the feature it is gone.
    if (!m_bTerminated) {
        CGXFindReplaceState& state = GXGetFindReplaceState();
        // The state is cleared only while it still names this dialog; one opened since then keeps
        // its entry.
        if (state.pFindReplaceDlg == static_cast<CGXFindReplaceDialog*>(this)) {
            state.pFindReplaceDlg = nullptr;
            state.pOwner = nullptr;
            state.pActiveGrid = nullptr;
        }
    }
}

std::string CGXFindReplaceDialogQt::GetFindString() const
{
    return m_find->text().toStdString();
}

std::string CGXFindReplaceDialogQt::GetReplaceString() const
{
    return m_replace ? m_replace->text().toStdString() : std::string();
}

void CGXFindReplaceDialogQt::Activate()
{
    show();
    raise();
    activateWindow();
}

void CGXFindReplaceDialogQt::Close()
{
    close();
}

// QDialog's own reject would merely hide the dialog: no close event, no report of the end and no
// deletion. ESC therefore takes the same way as Cancel.
void CGXFindReplaceDialogQt::reject()
{
    close();
}

void CGXFindReplaceDialogQt::closeEvent(QCloseEvent* event)
{
    if (!m_bTerminated) {
        // Set before the report, so that an owner that closes the dialog again from inside
        // OnFindReplace causes no second report.
        m_bTerminated = true;
        Notify(GX_FR_DIALOGTERM);
    }
    event->accept();
}

// Starts from the action bit and adds the options. Find Next with "down" and "match case" checked
// gives GX_FR_FINDNEXT | GX_FR_DOWN | GX_FR_MATCHCASE; the end of the dialog is reported without
// options. An empty search text returns before the owner is called.
void CGXFindReplaceDialogQt::Notify(unsigned what)
{
    m_flags = what;
    if (!(what & GX_FR_DIALOGTERM)) {
        if (m_find->text().isEmpty())
            return;
        // Replacing has no choice of direction and always runs down.
        if (m_bFindOnly ? m_down->isChecked() : true)
            m_flags |= GX_FR_DOWN;
        if (m_matchCase->isChecked())
            m_flags |= GX_FR_MATCHCASE;
    }
    // The guarded pointer is null once the grid's widget is destroyed, and from the start for an
    // owner that is no widget. Then only the end of the dialog has an effect: it clears the shared
    // state in place of the owner.
    if (m_ownerWidget)
        m_pOwner->OnFindReplace(static_cast<CGXFindReplaceDialog*>(this));
    else if (what & GX_FR_DIALOGTERM) {
        CGXFindReplaceState& state = GXGetFindReplaceState();
        if (state.pFindReplaceDlg == static_cast<CGXFindReplaceDialog*>(this)) {
            state.pFindReplaceDlg = nullptr;
            state.pOwner = nullptr;
            state.pActiveGrid = nullptr;
        }
    }
}

void CGXFindReplaceDialogQt::UpdateButtons()
{
    const bool any = !m_find->text().isEmpty();
    m_findNext->setEnabled(any);
    if (m_replaceOne) {
        m_replaceOne->setEnabled(any);
        m_replaceAll->setEnabled(any);
    }
}

void GXInstallFindReplaceDialog()
{
    GXGetFindReplaceDialogCreator() = [](bool findOnly, const std::string& find, const std::string& replace,
                                         unsigned flags, CGXGridCore* owner) -> CGXFindReplaceDialog* {
        auto* widget = dynamic_cast<QWidget*>(owner);
        // The parent is the grid's top-level window, not the grid, so the dialog can outlive the
        // grid. The dialog deletes itself on closing; the caller gets a pointer to use, not to
        // delete.
        auto* dialog = new CGXFindReplaceDialogQt(findOnly, find, replace, flags, owner,
                                                  widget ? widget->window() : nullptr);
        dialog->Activate();
        return dialog;
    };
}
