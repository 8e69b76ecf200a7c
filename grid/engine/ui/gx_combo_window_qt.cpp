/*
 * Runs the combo box of a grid on a QComboBox and reports what the user does to a
 * CGXComboWindowOwner. Box turns Qt's signals, key presses and popup calls into owner callbacks,
 * while changes made through CGXComboWindowQt are wrapped in a Setting, which keeps their signals
 * from the owner. The list can be plain, painted as columns by ColumnView and ColumnDelegate, or
 * drawn by the owner. Opening the list also raises a library-wide popup flag, which has to be put
 * back when the list closes or the box dies.
 */
#include "grid/engine/ui/gx_combo_window_qt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <algorithm>

#include "grid/engine/gx_drop_down_list.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/ui/gx_drop_down_list_qt.h"
#include "platform/combo_box_styles.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/window.h"
#include "grid/engine/ui/gx_widget_part.h"

// Callbacks test m_owner first, because the box lives on for a while after CGXComboWindowQt's
// destructor has cleared it.
class CGXComboWindowQt::Box : public QComboBox {
public:
    Box(QWidget* parent, CGXComboWindowOwner* owner, bool list) : QComboBox(parent), m_owner(owner)
    {
        // A pure list has no line edit, so lineEdit() is null there and the code tests it before
        // each use.
        setEditable(!list);
        // Otherwise Enter in the edit would add the typed text to the list.
        setInsertPolicy(QComboBox::NoInsert);
        hide();
        // The filter sits on the box and on its line edit, since either may receive the key press;
        // a filter sees it before the widget acts on it.
        installEventFilter(this);
        if (lineEdit())
            lineEdit()->installEventFilter(this);
        connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
            if (!m_bSetting && m_owner)
                m_owner->OnComboSelChange();
        });
        connect(this, &QComboBox::editTextChanged, this, [this](const QString&) {
            if (!m_bSetting && m_owner)
                m_owner->OnComboEditChange();
        });
    }
    ~Box() override
    {
        // A box destroyed with its list open puts the shared flag back itself; left raised, it
        // would keep the grids off their current cell's control.
        if (m_bDropped)
            GXGetLibraryState()->m_bPopupActive = m_bOldPopupActive;
    }
    void showPopup() override
    {
        // Leaves before any state changes, so the owner hears of no drop-down and the shared flag
        // is not touched.
        if (m_bReadOnly)
            return;
        // Set before the owner is called, so GetDroppedState already answers true inside
        // OnComboDropDown.
        m_bDropped = true;
        // While the list is open the grids leave the current cell's control alone.
        bool& popupActive = GXGetLibraryState()->m_bPopupActive;
        // The earlier value is kept rather than assumed false, so closing this list does not clear
        // a flag that was raised before it opened.
        m_bOldPopupActive = popupActive;
        popupActive = true;
        // Comes before Qt lays out the popup, so items the owner adds in this call are still
        // counted in its size.
        if (m_owner)
            m_owner->OnComboDropDown();
        QComboBox::showPopup();
        if (m_bColumns) {
            // A list wider than the room to the screen's right edge lines its right edge up with the combo's.
            QWidget* popup = view()->window();
            const QScreen* s = screen();
            const QRect desk = s ? s->availableGeometry() : QRect();
            const QPoint comboRight = mapToGlobal(QPoint(width(), 0));
            // Done after showPopup, when the popup has its width. desk.right() is the last pixel,
            // hence the + 1: on a desktop from 0 to 1919, a combo at 1700 with width 100 and a
            // popup of 300 would reach 2000, beyond 1920, so the popup moves to 1800 - 300 = 1500.
            if (popup && desk.isValid() && mapToGlobal(QPoint(0, 0)).x() + popup->width() > desk.right() + 1)
                popup->move(comboRight.x() - popup->width(), popup->y());
        }
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        // hidePopup can also be called with no list open; the test keeps OnComboCloseUp from being
        // sent without a drop-down before it. The state is reset first, so the owner sees the list
        // as closed.
        if (m_bDropped) {
            m_bDropped = false;
            GXGetLibraryState()->m_bPopupActive = m_bOldPopupActive;
            if (m_owner)
                m_owner->OnComboCloseUp();
        }
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && m_owner) {
            auto* k = static_cast<QKeyEvent*>(e);
            const unsigned vk = platform::VirtualKeyFromQt(*k);
            // The owner gets the key before the character: a key taken here never reaches
            // OnComboChar. Combinations with Alt, and keys without a virtual key code (0), are not
            // offered.
            if (!(k->modifiers() & Qt::AltModifier) && vk && m_owner->OnComboKeyDown(vk))
                return true;
            // Typed text is offered to the owner (completion) before the edit takes it.
            const QString text = k->text();
            // Codes below 0x20 and 0x7F are control characters such as Backspace, Enter and
            // Delete; they go to the edit without being offered as text. Without a line edit there
            // is nothing to complete.
            if (lineEdit() && (watched == this || watched == lineEdit()) &&
                !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !text.isEmpty() &&
                text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F &&
                m_owner->OnComboChar(text.toStdString()))
                return true;
        }
        return QComboBox::eventFilter(watched, e);
    }
    // The first field of an item (the selection field of a multi-column list shows only it).
    QString FirstField(int index) const
    {
        // "A12", tab, "Bolt" gives "A12"; a text without a tab is returned whole, and index -1
        // gives an empty string.
        return index < 0 ? QString() : itemText(index).section(QLatin1Char('\t'), 0, 0);
    }
    void paintEvent(QPaintEvent* e) override
    {
        // Qt's own painting will do unless a pure list has columns or owner drawing; in an
        // editable box the line edit shows the text.
        if (isEditable() || !(m_bColumns || m_bOwnerDraw)) {
            QComboBox::paintEvent(e);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        if (m_bOwnerDraw) {
            // The owner draws the selection field's item.
            option.currentText.clear();
            option.currentIcon = QIcon();
            painter.drawComplexControl(QStyle::CC_ComboBox, option);
            const QRect field =
                style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
            GXDrawItemStruct item;
            // -1 when nothing is selected, so the owner must be ready for a field without an item.
            item.itemID = currentIndex();
            item.itemAction = platform::ODA_DRAWENTIRE;
            item.itemState = platform::ODS_COMBOBOXEDIT | (hasFocus() ? platform::ODS_SELECTED | platform::ODS_FOCUS : 0u);
            // When the owner declines, the ordinary label is drawn below instead.
            if (OwnerDraw(painter, field, item))
                return;
        }
        option.currentText = FirstField(currentIndex());
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
    // Has the owner draw an item into a rectangle of the painter's device; false when it does not
    // draw its items.
    bool OwnerDraw(QPainter& painter, const QRect& r, GXDrawItemStruct& item) const
    {
        if (!m_bOwnerDraw || !m_owner)
            return false;
        platform::PainterContext dc(painter, platform::DeviceKind::Display);
        item.CtlType = platform::ODT_COMBOBOX;
        item.CtlID = m_nCtlId;
        item.hwndItem = static_cast<const QWidget*>(this);
        // Points to a local context, so the owner may use it only during the call.
        item.hDC = &dc;
        item.rcItem = GXRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        return m_owner->OnComboDrawItem(item);
    }
    // Has the owner measure a list item from a proposed size; false when it does not.
    bool OwnerMeasure(int index, QSize& size) const
    {
        if (!m_bOwnerDraw || !m_owner)
            return false;
        GXMeasureItemStruct item;
        item.CtlType = platform::ODT_COMBOBOX;
        item.CtlID = m_nCtlId;
        item.itemID = index;
        // Negative sizes are raised to 0 before the cast, as -1 would become 4294967295. On the
        // way back the sizes are capped at 32767, so they fit an int again.
        item.itemWidth = static_cast<unsigned>(std::max(0, size.width()));
        item.itemHeight = static_cast<unsigned>(std::max(0, size.height()));
        if (!m_owner->OnComboMeasureItem(item))
            return false;
        size = QSize(static_cast<int>(std::min(item.itemWidth, 32767u)), static_cast<int>(std::min(item.itemHeight, 32767u)));
        return true;
    }

    CGXComboWindowOwner* m_owner;
    // While m_bSetting is true, changes of selection and text are not reported to the owner.
    bool m_bSetting = false, m_bDropped = false, m_bReadOnly = false, m_bColumns = false;
    bool m_bOldPopupActive = false;
    // The owner draws and measures the items (with this control id).
    bool m_bOwnerDraw = false;
    unsigned m_nCtlId = 0;
    // The column view and its delegate keep pointers to this member, so new columns are assigned
    // into it rather than put in another object.
    GXDropDownColumns m_columns;
    // The colours of the list's items that are not selected (the palette's when not given).
    bool m_bItemColors = false;
    QColor m_itemText, m_itemBack;
};

// The list of a multi-column combo: entries painted as columns, the titles in a header on top.
class CGXComboWindowQt::ColumnView : public QListView {
public:
    explicit ColumnView(const GXDropDownColumns* columns) : m_columns(columns)
    {
        // A child of the view, not of its viewport, so it stays in place above the items while
        // they scroll.
        m_header = new QWidget(this);
        m_header->installEventFilter(this);
        m_header->hide();
    }
    void Update()
    {
        // A font height of 16 and a headerHeight of 18 give max(20, 18) = 20; without titles the
        // height is 0 and the header is hidden.
        const int h = m_columns->titles ? std::max(fontMetrics().height() + 4, m_columns->headerHeight) : 0;
        // Must come before LayoutHeader, which reads the margin back as the header's height.
        setViewportMargins(0, h, 0, 0);
        m_header->setVisible(h > 0);
        LayoutHeader();
    }
    QWidget* Header() const { return m_header; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QListView::resizeEvent(e);
        // After the base class, which has by then fitted the viewport that the header is aligned
        // to.
        LayoutHeader();
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // A plain QWidget has no painting of its own for this, so its paint event is caught here,
        // where a QPainter may be opened on it. Returning true ends the event.
        if (watched == m_header && e->type() == QEvent::Paint) {
            QPainter p(m_header);
            p.fillRect(m_header->rect(), palette().button());
            GXPaintDropDownFields(p, m_header->rect(), QString::fromStdString(m_columns->titleLine),
                                  *m_columns, palette().buttonText().color(), true);
            return true;
        }
        return QListView::eventFilter(watched, e);
    }

private:
    void LayoutHeader()
    {
        const QRect v = viewport()->geometry();
        // The header fills the strip above the viewport: with the viewport at 21 and a margin of
        // 20 it starts at 1 and is 20 high.
        m_header->setGeometry(v.left(), v.top() - viewportMargins().top(), v.width(),
                              viewportMargins().top());
    }
    const GXDropDownColumns* m_columns;
    QWidget* m_header;
};

namespace {

// The state of a list item as the owner's drawing takes it.
unsigned ItemState(const QStyleOptionViewItem& option)
{
    unsigned state = 0;
    if (option.state & QStyle::State_Selected)
        state |= platform::ODS_SELECTED;
    if (option.state & QStyle::State_HasFocus)
        state |= platform::ODS_FOCUS;
    return state;
}

// The focus item of an owner-drawn list gets its focus drawn after the item.
void OwnerDrawFocus(const CGXComboWindowQt::Box& box, QPainter& p, const QStyleOptionViewItem& option,
                    const QModelIndex& index)
{
    // A second call to the owner, with ODA_FOCUS; items without the focus get only the
    // ODA_DRAWENTIRE one.
    if (!(option.state & QStyle::State_HasFocus))
        return;
    GXDrawItemStruct item;
    item.itemID = index.row();
    item.itemAction = platform::ODA_FOCUS;
    item.itemState = ItemState(option);
    box.OwnerDraw(p, option.rect, item);
}

// The items of an owner-drawn combo's list: drawn and measured by the owner.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    OwnerDrawDelegate(QObject* parent, const CGXComboWindowQt::Box* box) : QStyledItemDelegate(parent), m_box(box) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        GXDrawItemStruct item;
        item.itemID = index.row();
        item.itemAction = platform::ODA_DRAWENTIRE;
        item.itemState = ItemState(option);
        if (!m_box->OwnerDraw(*p, option.rect, item))
            QStyledItemDelegate::paint(p, option, index);
        else
            OwnerDrawFocus(*m_box, *p, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The result can be ignored: when the owner does not measure, s still holds Qt's size.
        m_box->OwnerMeasure(index.row(), s);
        return s;
    }

private:
    const CGXComboWindowQt::Box* m_box;
};

// Offers each item to the owner first and paints the columns only when it declines, so owner
// drawing works in a column list without exchanging the delegate.
class ColumnDelegate : public QStyledItemDelegate {
public:
    ColumnDelegate(QObject* parent, const CGXComboWindowQt::Box* box)
        : QStyledItemDelegate(parent), m_box(box), m_columns(&box->m_columns)
    {
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        GXDrawItemStruct item;
        item.itemID = index.row();
        item.itemAction = platform::ODA_DRAWENTIRE;
        item.itemState = ItemState(option);
        if (m_box->OwnerDraw(*p, option.rect, item)) {
            OwnerDrawFocus(*m_box, *p, option, index);
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        // The given colours apply to unselected items; a selected one keeps the palette's
        // highlight, so it still stands out.
        const bool own = !selected && m_box->m_bItemColors;
        // Saved and restored so that pen, font or clipping changed while painting the fields do
        // not carry over to the next item.
        p->save();
        if (own)
            p->fillRect(option.rect, m_box->m_itemBack);
        else
            p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        GXPaintDropDownFields(*p, option.rect, index.data().toString(), *m_columns,
                              own        ? m_box->m_itemText
                              : selected ? option.palette.highlightedText().color()
                                         : option.palette.text().color(),
                              false);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The height the combo box proposes: the font's line and 2 (or the columns' own).
        s.setHeight(m_columns->itemHeight > 0 ? m_columns->itemHeight : option.fontMetrics.height() + 2);
        // The owner is shown the height set above and its answer is final; only without one is the
        // row raised to fit the item's bitmap.
        if (m_box->OwnerMeasure(index.row(), s))
            return s;
        s.setHeight(std::max(s.height(), GXDropDownBitmapHeight(index.data().toString())));
        return s;
    }

private:
    const CGXComboWindowQt::Box* m_box;
    const GXDropDownColumns* m_columns;
};

} // namespace

namespace {
// Silences the owner for the length of a scope. It restores the previous value instead of false
// because scopes nest: SetCurSel on a column combo sets the flag, the index slot sets it again and
// restores true, and only SetCurSel's own end brings back false.
struct Setting {
    explicit Setting(CGXComboWindowQt::Box* b) : box(b), was(b->m_bSetting) { box->m_bSetting = true; }
    ~Setting() { box->m_bSetting = was; }
    CGXComboWindowQt::Box* box;
    bool was;
};
} // namespace

CGXComboWindowQt::CGXComboWindowQt(QWidget* grid, CGXComboWindowOwner* owner, bool dropDownList)
    : m_box(new Box(grid, owner, dropDownList)), m_bList(dropDownList)
{
}

CGXComboWindowQt::~CGXComboWindowQt()
{
    // The owner goes first, so nothing set off by hiding reaches an object that may be going away
    // too. deleteLater, not delete, because this can run from within one of the box's own events
    // or signals.
    m_box->m_owner = nullptr;
    m_box->hide();
    m_box->deleteLater();
}

void CGXComboWindowQt::ResetContent()
{
    Setting s(m_box);
    m_box->clear();
}

int CGXComboWindowQt::AddString(const std::string& text)
{
    Setting s(m_box);
    m_box->addItem(QString::fromStdString(text));
    // QComboBox selects the first item added to an empty list by itself; this undoes it, so
    // filling a list selects nothing.
    if (m_box->count() == 1)
        m_box->setCurrentIndex(-1);
    return m_box->count() - 1;
}

int CGXComboWindowQt::GetCount() const
{
    return m_box->count();
}

std::string CGXComboWindowQt::GetLBText(int index) const
{
    // An index out of range gives an empty string.
    return m_box->itemText(index).toStdString();
}

int CGXComboWindowQt::GetCurSel() const
{
    return m_box->currentIndex();
}

int CGXComboWindowQt::SetCurSel(int index)
{
    Setting s(m_box);
    // With three items, 3 and -1 both clear the selection and return -1.
    if (index < 0 || index >= m_box->count()) {
        m_box->setCurrentIndex(-1);
        return -1;
    }
    m_box->setCurrentIndex(index);
    return index;
}

std::string CGXComboWindowQt::GetEditText() const
{
    return m_box->lineEdit() ? m_box->lineEdit()->text().toStdString() : std::string();
}

void CGXComboWindowQt::SetEditText(const std::string& text)
{
    Setting s(m_box);
    if (m_box->lineEdit())
        m_box->lineEdit()->setText(QString::fromStdString(text));
}

void CGXComboWindowQt::GetEditSel(int& start, int& end) const
{
    start = end = 0;
    if (QLineEdit* edit = m_box->lineEdit()) {
        // Without a selection both are the cursor position. The end is exclusive: "bcd" selected
        // in "abcde" gives 1 and 4.
        start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        end = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
    }
}

void CGXComboWindowQt::SetEditSel(int start, int end)
{
    if (QLineEdit* edit = m_box->lineEdit()) {
        const int length = static_cast<int>(edit->text().size());
        // A negative or too large end means the end of the text, so (0, -1) selects everything. A
        // start beyond the end gives a negative length, which Qt selects backwards: (4, 1) covers
        // 1 to 4.
        if (end < 0 || end > length)
            end = length;
        start = std::clamp(start, 0, length);
        edit->setSelection(start, end - start);
    }
}

void CGXComboWindowQt::ShowDropDown(bool show)
{
    if (show)
        m_box->showPopup();
    else if (m_box->m_bDropped)
        m_box->hidePopup();
}

bool CGXComboWindowQt::GetDroppedState() const
{
    return m_box->m_bDropped;
}

void CGXComboWindowQt::SetCellFont(const CGXFont& font, int zoom)
{
    const GXLOGFONT lf = font.GetLogFont(zoom);
    QFont f(QString::fromUtf8(lf.lfFaceName.data(), static_cast<qsizetype>(lf.lfFaceName.size())));
    // The sign of lfHeight is dropped, so -13 becomes 13 pixels; at least 1, since Qt refuses a
    // pixel size of 0.
    f.setPixelSize(std::max(1, std::abs(lf.lfHeight)));
    f.setBold(lf.lfWeight >= 600);
    f.setItalic(lf.lfItalic != 0);
    m_box->setFont(f);
}

void CGXComboWindowQt::Move(const GXRect& rect, int rows)
{
    // Kept as asked for, because the box itself can come out taller; ShowOnly compares against it.
    m_moved = rect;
    m_box->setMaxVisibleItems(std::max(1, rows));
    // Never lower than half of the box's minimum height: a field of 8 with a hint of 24 gives 12.
    m_box->setGeometry(rect.left, rect.top, rect.Width(),
                       std::max(rect.Height(), m_box->minimumSizeHint().height() / 2));
}

void CGXComboWindowQt::Show(bool show)
{
    m_box->setVisible(show);
}

void CGXComboWindowQt::ShowOnly(const GXRect& part)
{
    // The box may be taller than the field it was moved to: what lies below the field shows with it.
    const QRect g = m_box->geometry();
    GXRect shown = part;
    // With the field ending at 10 and the box at 12, a part that reaches 10 is extended to 12,
    // while one ending at 6 stays as it is. The whole field stands for the whole box.
    if (part.bottom >= m_moved.bottom)
        shown.bottom = std::max(part.bottom, g.y() + g.height());
    if (part == m_moved)
        shown = GXRect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    GXShowWidgetPart(m_box, shown);
}

bool CGXComboWindowQt::IsVisible() const
{
    return m_box->isVisible();
}

void CGXComboWindowQt::SetFocus()
{
    m_box->setFocus(Qt::OtherFocusReason);
}

GXWindowHandle CGXComboWindowQt::GetHandle() const
{
    return static_cast<const QWidget*>(m_box);
}

bool CGXComboWindowQt::HasFocus() const
{
    const QWidget* focus = QApplication::focusWidget();
    // An editable box has the focus in its line edit, a child, so comparing with the box alone
    // would miss it.
    return focus && (focus == m_box || m_box->isAncestorOf(focus));
}

void CGXComboWindowQt::SetReadOnly(bool readOnly)
{
    // The flag stops the list from opening, and the line edit is locked separately; a pure list
    // has only the flag.
    m_box->m_bReadOnly = readOnly;
    if (m_box->lineEdit())
        m_box->lineEdit()->setReadOnly(readOnly);
}

void CGXComboWindowQt::LimitText(int maximum)
{
    // Zero or less lifts the limit to 32767, which is QLineEdit's default.
    if (m_box->lineEdit())
        m_box->lineEdit()->setMaxLength(maximum > 0 ? maximum : 32767);
}

QComboBox* CGXComboWindowQt::GetWidget() const
{
    return m_box;
}

void CGXComboWindowQt::SetItemColors(std::uint32_t text, std::uint32_t back)
{
    // Red is in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
    auto colour = [](std::uint32_t c) {
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    };
    // Unchanged colours cause no repaint. The flag is part of the test because before the first
    // call there are no colours to compare with.
    if (m_box->m_bItemColors && m_box->m_itemText == colour(text) && m_box->m_itemBack == colour(back))
        return;
    m_box->m_bItemColors = true;
    m_box->m_itemText = colour(text);
    m_box->m_itemBack = colour(back);
    m_box->view()->viewport()->update();
}

void CGXComboWindowQt::SetColumns(const GXDropDownColumns& columns)
{
    m_box->m_columns = columns;
    // View, delegate and connection are made once; later calls only replace the columns, so the
    // slot is not connected twice.
    if (!m_box->m_bColumns) {
        m_box->m_bColumns = true;
        auto* view = new ColumnView(&m_box->m_columns);
        m_box->setView(view);
        view->setItemDelegate(new ColumnDelegate(view, m_box));
        if (m_box->isEditable())
            m_box->setCompleter(nullptr); // completion is the owner's (from the text column)
        // Qt puts the whole item text, tabs included, into the edit; this cuts it down to the
        // first field. The Setting keeps that correction from being reported as typing.
        QObject::connect(m_box, &QComboBox::currentIndexChanged, m_box, [box = m_box](int index) {
            if (box->lineEdit()) {
                Setting s(box);
                box->lineEdit()->setText(box->FirstField(index));
            }
        });
    }
    // The cast holds because a box with m_bColumns set was given a ColumnView above. It runs on
    // later calls too, as titles or header height may have changed.
    static_cast<ColumnView*>(m_box->view())->Update();
    // Only with an item selected, so text typed without one is kept.
    if (m_box->lineEdit() && m_box->currentIndex() >= 0) {
        Setting s(m_box);
        m_box->lineEdit()->setText(m_box->FirstField(m_box->currentIndex()));
    }
}

void CGXComboWindowQt::SetOwnerDraw(bool ownerDraw, unsigned id)
{
    m_box->m_bOwnerDraw = ownerDraw;
    m_box->m_nCtlId = id;
    // A column list keeps its ColumnDelegate, which asks the owner itself. Turning owner drawing
    // off leaves the delegate in place: OwnerDraw then returns false and the item is painted by
    // Qt.
    if (ownerDraw && !m_box->m_bColumns)
        m_box->view()->setItemDelegate(new OwnerDrawDelegate(m_box->view(), m_box));
    m_box->update();
}

void CGXComboWindowQt::SetListWidth(int width)
{
    m_box->view()->setMinimumWidth(std::max(0, width));
}

int CGXComboWindowQt::TextWidth(const std::string& text) const
{
    return QFontMetrics(m_box->font()).horizontalAdvance(QString::fromStdString(text));
}

void CGXComboWindowQt::PostClick(int x, int y)
{
    const QPointF at(x, y);
    const QPointF global = m_box->mapToGlobal(at);
    // Both events are queued, so the click takes effect after this returns, and the queue deletes
    // them. The button state is the one after each event: left held for the press, none for the
    // release.
    QCoreApplication::postEvent(m_box, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                       Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(m_box, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                       Qt::NoButton, Qt::NoModifier));
}

QWidget* CGXComboWindowQt::GetHeader() const
{
    auto* view = dynamic_cast<ColumnView*>(m_box->view());
    // isVisibleTo asks whether the header would show with its view, so the answer holds while the
    // list is closed. Null without columns or titles.
    return view && view->Header()->isVisibleTo(view) ? view->Header() : nullptr;
}

void GXInstallComboWindows()
{
    GXSetComboWindowMaker([](CGXGridWindow& grid, CGXComboWindowOwner* owner, bool list) {
        // The handle is a pointer to a const widget, but a parent has to be modifiable, hence the
        // const_cast.
        auto* widget = const_cast<QWidget*>(static_cast<const QWidget*>(grid.GetHandle()));
        return std::unique_ptr<CGXComboWindow>(new CGXComboWindowQt(widget, owner, list));
    });
}
