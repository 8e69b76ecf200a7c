/*
 * Runs a set of dialog pages inside one modal window, as tabs or as a wizard with Back, Next and
 * Finish. The widgets are built once, on first need, from the pages added by then, and
 * ActivatePage is the route by which tab clicks, wizard buttons and callers change page. The sheet
 * and its pages point at each other, so whichever is destroyed first clears the link. A page's
 * activated flag records that it was ever shown, and decides whether it takes part in OK and
 * Cancel.
 */
#include "platform/qt/property_sheet.h"

#include <QDialogButtonBox>
#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/qt/fit_text.h"
#include "platform/qt/qt_cursor.h"

namespace platform {

PropertyPage::PropertyPage(unsigned templateId, unsigned captionId)
    : Dialog(templateId), m_nIDCaption(captionId)
{
}

// A page destroyed before its sheet takes itself out, so that the sheet keeps no dangling pointer
// in its page list or tabs.
PropertyPage::~PropertyPage()
{
    if (m_pSheet)
        m_pSheet->ForgetPage(this);
}

QString PropertyPage::GetCaption() const
{
    if (m_nIDCaption)
        return ResourceQString(m_nIDCaption);
    return windowTitle();
}

bool PropertyPage::OnSetActive()
{
    // Initialisation waits for the first activation and happens once; returning to the page keeps
    // what was entered. PressOK and PressCancel read the same flag to skip pages that were never
    // shown.
    if (!m_bActivated) {
        m_bActivated = true;
        OnInitDialog();
    }
    return true;
}

bool PropertyPage::OnCommand(WPARAM wp, LPARAM lp)
{
    // The low 16 bits of wp carry the control's id and the next 16 the notification code. Clicks
    // on OK or Cancel inside a page go to the sheet, since they concern all the pages and not this
    // one alone.
    if ((wp & 0xFFFF) == IDCANCEL && ((wp >> 16) & 0xFFFF) == BN_CLICKED) {
        OnPageCancelCommand();
        return true;
    }
    if ((wp & 0xFFFF) == IDOK && ((wp >> 16) & 0xFFFF) == BN_CLICKED) {
        if (m_pSheet)
            m_pSheet->PressOK();
        return true;
    }
    return Dialog::OnCommand(wp, lp);
}

void PropertyPage::OnPageCancelCommand()
{
    if (m_pSheet)
        m_pSheet->PressCancel();
}

void PropertyPage::keyPressEvent(QKeyEvent* e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Enter on the numeric keypad carries KeypadModifier, so that modifier is masked out; with
    // Shift, Ctrl or Alt held the key is left to Dialog.
    if (!enter || !m_pSheet || (e->modifiers() & ~Qt::KeypadModifier)) {
        Dialog::keyPressEvent(e);
        return;
    }
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->isDefault() && button->isVisible()) {
            // A visible but disabled default button still uses up the key, so Enter does not fall
            // through to the sheet's own default button.
            if (button->isEnabled())
                button->click();
            return;
        }
    e->ignore(); // on to the sheet, whose default button it presses
}

// False keeps the user on this page: ActivatePage then refuses the change and PressOK leaves the
// sheet open.
bool PropertyPage::OnKillActive()
{
    return UpdateData(true);
}

PropertySheet::PropertySheet(const QString& caption, QWidget* parent, int startPage)
    : WindowOf<QDialog>(parent), m_caption(caption), m_startPage(startPage)
{
}

PropertySheet::~PropertySheet()
{
    // The pages belong to the caller: take them out before the widgets go.
    if (m_tabs)
        m_tabs->blockSignals(true);
    for (PropertyPage* page : m_pages) {
        page->setParent(nullptr);
        page->m_pSheet = nullptr;
    }
    m_pages.clear();
}

// Keeps m_current in step with the shortened list: with page 2 active, removing page 0 makes it 1,
// while removing page 2 itself leaves -1, meaning no active page.
void PropertySheet::ForgetPage(PropertyPage* page)
{
    auto it = std::find(m_pages.begin(), m_pages.end(), page);
    if (it == m_pages.end())
        return;
    const int index = static_cast<int>(it - m_pages.begin());
    m_pages.erase(it);
    page->m_pSheet = nullptr;
    // Out of the tabs or the stack before the widget goes, without a page change on the way.
    if (m_tabs) {
        QSignalBlocker quiet(m_tabs);
        int tab = m_tabs->indexOf(page);
        if (tab >= 0)
            m_tabs->removeTab(tab);
    }
    if (m_stack)
        m_stack->removeWidget(page);
    page->setParent(nullptr);
    if (m_current == index)
        m_current = -1;
    else if (m_current > index)
        --m_current;
}

// Stores the pointer only; ownership stays with the caller. Pages have to be added before the
// first Build, which is what puts them into the tabs or the stack.
void PropertySheet::AddPage(PropertyPage* page)
{
    page->m_pSheet = this;
    m_pages.push_back(page);
}

PropertyPage* PropertySheet::GetActivePage() const
{
    return m_current >= 0 && m_current < GetPageCount() ? m_pages[m_current] : nullptr;
}

QPushButton* PropertySheet::Button(int id) const
{
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void PropertySheet::Build()
{
    if (m_built)
        return;
    // DoModal, SetActivePage and SetWizardButtons all call Build, so the flag makes every call
    // after the first do nothing.
    m_built = true;
    QString title = m_caption;
    if (m_dwFlags & PSH_PROPTITLE)
        title = "Properties for " + title;
    setWindowTitle(title);
    if ((m_dwFlags & PSH_USEHICON) && !m_icon.isNull())
        setWindowIcon(m_icon);
    auto* layout = new QVBoxLayout(this);
    if (m_wizard)
        layout->addWidget(m_stack = new QStackedWidget(this));
    else {
        layout->addWidget(m_tabs = new QTabWidget(this));
    }
    QSize largest(0, 0);
    for (PropertyPage* page : m_pages) {
        page->BuildControls();
        page->setWindowFlags(Qt::Widget);
        // Each page's size is known only after BuildControls; the largest width and height then
        // become the minimum for all, so the sheet does not change size between pages.
        largest = largest.expandedTo(page->size());
        if (m_wizard)
            m_stack->addWidget(page);
        else
            m_tabs->addTab(page, page->GetCaption());
    }
    for (PropertyPage* page : m_pages)
        page->setMinimumSize(largest);
    // Every tab shows its whole label: the sheet is as wide as the tabs need.
    if (m_tabs)
        FitTabRow(*m_tabs, *this, layout->contentsMargins().left() + layout->contentsMargins().right());
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto add = [&](int id, const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, this, slot);
        m_buttons[id] = b;
        row->addWidget(b);
        return b;
    };
    if (m_wizard) {
        add(ID_WIZBACK, "< &Back", [this] { PressBack(); });
        add(ID_WIZNEXT, "&Next >", [this] { PressNext(); })->setDefault(true);
        add(ID_WIZFINISH, "Finish", [this] { PressFinish(); })->hide();
        add(IDCANCEL, "Cancel", [this] { PressCancel(); });
    } else {
        add(IDOK, "OK", [this] { PressOK(); })->setDefault(true);
        add(IDCANCEL, "Cancel", [this] { PressCancel(); });
    }
    layout->addLayout(row);
    // Pages larger than the screen has room for are shown in the room there is.
    if (const QSize room = ScreenRoom(*this); !room.isEmpty()) {
        // Only the overshoot is taken off the pages. If the layout needs 640x620 and the room is
        // 800x580, the excess is 0x40, and pages of 600x500 get a minimum of 600x460.
        const QSize total = layout->totalMinimumSize();
        const QSize excess(std::max(0, total.width() - room.width()),
                           std::max(0, total.height() - room.height()));
        if (excess.width() > 0 || excess.height() > 0)
            for (PropertyPage* page : m_pages)
                page->setMinimumSize((largest - excess).expandedTo(QSize(1, 1)));
    }
    FitTitle(*this);
    // Connected after the tabs are filled, because adding the first one already changes the
    // current index. When the old page refuses to be left, m_current is unchanged and the tab is
    // set back to it; the signal this raises finds index equal to m_current and stops there.
    if (m_tabs)
        QObject::connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
            if (index != m_current && !ActivatePage(index))
                m_tabs->setCurrentIndex(m_current);
        });
}

// The page being left is validated first, and a refusal changes nothing. Activating the page that
// is already current skips validation but runs OnSetActive again.
bool PropertySheet::ActivatePage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return false;
    if (PropertyPage* old = GetActivePage())
        if (index != m_current && !old->OnKillActive())
            return false;
    // Set before the tab widget is moved, so that the currentChanged handler sees the change as
    // already made and does not activate the page a second time.
    m_current = index;
    if (m_tabs && m_tabs->currentIndex() != index)
        m_tabs->setCurrentIndex(index);
    if (m_stack)
        m_stack->setCurrentIndex(index);
    m_pages[index]->OnSetActive();
    return true;
}

bool PropertySheet::SetActivePage(int index)
{
    Build();
    return ActivatePage(index);
}

void PropertySheet::SetWizardButtons(unsigned flags)
{
    Build();
    if (QPushButton* back = Button(ID_WIZBACK))
        back->setEnabled(flags & PSWIZB_BACK);
    QPushButton* next = Button(ID_WIZNEXT);
    QPushButton* finish = Button(ID_WIZFINISH);
    if (!next || !finish)
        return;
    // Next and Finish are never shown together. With PSWIZB_BACK and PSWIZB_DISABLEDFINISH, Back
    // is enabled, Next is hidden and Finish is visible but greyed.
    const bool showFinish = flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH);
    next->setVisible(!showFinish);
    next->setEnabled(flags & PSWIZB_NEXT);
    finish->setVisible(showFinish);
    finish->setEnabled(flags & PSWIZB_FINISH);
    (showFinish ? finish : next)->setDefault(true);
}

void PropertySheet::showEvent(QShowEvent* e)
{
    WindowOf<QDialog>::showEvent(e);
    if (isWindow())
        KeepOnScreen(*this);
}

int PropertySheet::DoModal()
{
    Build();
    if (m_pages.empty())
        return IDCANCEL;
    // With no current page, the first activation validates nothing. The start page is clamped, so
    // 7 in a sheet of three pages opens the last, index 2; the check for an empty list above keeps
    // the clamp's bounds in order.
    m_current = -1;
    ActivatePage(std::clamp(m_startPage, 0, GetPageCount() - 1));
    ArrowWhileModal arrow;
    return exec();
}

void PropertySheet::EndDialog(int result)
{
    done(result);
}

void PropertySheet::PressOK()
{
    // Only the active page is validated here. The visited pages then get OnOK and OnApply in list
    // order; unvisited ones are skipped, as their OnInitDialog never ran.
    PropertyPage* page = GetActivePage();
    if (page && !page->OnKillActive())
        return;
    for (PropertyPage* p : m_pages)
        if (p->m_bActivated) {
            p->OnOK();
            p->OnApply();
        }
    EndDialog(IDOK);
}

void PropertySheet::PressCancel()
{
    for (PropertyPage* p : m_pages)
        if (p->m_bActivated)
            p->OnReset();
    EndDialog(IDCANCEL);
}

void PropertySheet::PressNext()
{
    PropertyPage* page = GetActivePage();
    if (!page)
        return;
    // OnWizardNext answers -1 to stay, 0 for the following page, or a template id to jump to. From
    // page 1, an id belonging to page 3 gives index 3, and an id that matches no page leaves 2. On
    // the last page the index is out of range and ActivatePage refuses it.
    int target = page->OnWizardNext();
    if (target == -1)
        return;
    int index = m_current + 1;
    if (target != 0)
        for (int i = 0; i < GetPageCount(); ++i)
            if (m_pages[i]->GetTemplateId() == static_cast<unsigned>(target))
                index = i;
    ActivatePage(index);
}

void PropertySheet::PressBack()
{
    PropertyPage* page = GetActivePage();
    if (!page)
        return;
    int target = page->OnWizardBack();
    if (target == -1)
        return;
    int index = m_current - 1;
    if (target != 0)
        for (int i = 0; i < GetPageCount(); ++i)
            if (m_pages[i]->GetTemplateId() == static_cast<unsigned>(target))
                index = i;
    // On the first page the default target is -1, so nothing happens and m_current is kept.
    if (index >= 0) {
        m_current = -1; // going back does not validate the page that is left
        ActivatePage(index);
    }
}

void PropertySheet::PressFinish()
{
    // OnWizardFinish alone decides whether the wizard may close; OnKillActive, OnOK and OnApply
    // are not called from here. DoModal then returns ID_WIZFINISH rather than IDOK.
    PropertyPage* page = GetActivePage();
    if (page && !page->OnWizardFinish())
        return;
    EndDialog(ID_WIZFINISH);
}

} // namespace platform
