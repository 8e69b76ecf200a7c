/*
 * Shows a combo cell's entries in a frameless popup and turns keys and clicks there into messages
 * to the cell's owner. CGXGridCombo is a thin front: it works on m_filter, which holds the popup,
 * list, title header and column settings and filters their events. Keys are noted at the press and
 * acted on at the release. A sent message runs the owner inside the event being handled, and the
 * combo may be destroyed there, so its destructor clears the owner pointer and leaves the widgets
 * to be deleted later. Entries with columns are painted by a delegate and a header that read the
 * settings in m_filter.
 */
#include "grid/engine/ui/gx_drop_down_list_qt.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

#include <algorithm>

#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "grid/engine/ui/gx_popup_active_qt.h"
#include "platform/qt/painter_context.h"

namespace {

// The lowest byte is red: 0x336699 gives red 0x99, green 0x66 and blue 0x33.
QColor ToQColor(std::uint32_t c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QStringList Fields(const QString& line)
{
    // Empty fields are kept, so later ones stay in their column: "a\t\tb" gives three fields, and
    // an empty line gives one empty field.
    return line.split(QLatin1Char('\t'));
}

// A field that names a bitmap of the pool ("#BMP(...)") is drawn as that bitmap: at the left and
// vertically centred in a line, centred and inset by a pixel in a title.
bool PaintBitmapField(QPainter& p, const QRect& span, const QString& field, bool titles)
{
    if (!field.startsWith(QLatin1String("#BMP(")))
        return false;
    // An unknown bitmap name returns false, and the caller then draws the field as text.
    GXDIBBlock bitmap = GXGetDIBPool()->LookupDIB(field.toStdString());
    if (!bitmap)
        return false;
    const QRect r = titles ? span.adjusted(1, 1, -1, -1) : span;
    platform::PainterContext dc(p, platform::DeviceKind::Display);
    // The right and bottom edges are computed from width and height because QRect::right() and
    // bottom() lie one pixel inside them.
    GXDrawDIB(dc, bitmap, platform::Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}, 0,
              titles ? 1u | 4u : 4u);
    return true;
}

// Paints one entry's fields between the tab stops, with separator lines.
void PaintFields(QPainter& p, const QRect& r, const QString& line, const GXDropDownColumns& c,
                 const QColor& text, bool titles)
{
    QStringList fields = Fields(line);
    // The title line keeps its first field; only entries drop theirs, and only when all columns
    // are shown.
    if (c.skipFirstField && c.showAll && !fields.isEmpty() && !titles)
        fields.removeFirst();
    // With showAll off, only the first field is drawn, over the whole width; value(0) gives an
    // empty string where there is none.
    if (!c.showAll) {
        p.setPen(text);
        if (!PaintBitmapField(p, r.adjusted(2, 0, 0, 0), fields.value(0), titles))
            p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       fields.value(0));
        return;
    }
    if (!titles) {
        p.setPen(ToQColor(c.separatorColor));
        // The separator stands 2 pixels before the tab stop and the text ends short of it. For a
        // stop at 50 and r.left() 0, the span covers 0 to 49, the text 1 to 46, and the line is at
        // 48.
        for (int stop : c.tabStops)
            p.drawLine(r.left() + stop - 2, r.top(), r.left() + stop - 2, r.bottom());
    }
    p.setPen(text);
    int left = r.left();
    for (int i = 0; i < fields.size(); ++i) {
        // A field ends at its tab stop, and the one after the last stop ends at the right edge.
        // With stops 40 and 90 the third field starts at 90, and a fourth is not drawn.
        const int right = i < static_cast<int>(c.tabStops.size())
                              ? r.left() + c.tabStops[static_cast<std::size_t>(i)]
                              : r.right();
        // A column whose stop is not to the right of the one before has no width and is skipped,
        // yet left still moves to that stop.
        if (right > left) {
            const QRect span(left, r.top(), right - left, r.height());
            // The call draws the bitmap itself; the empty branch only keeps the text branches from
            // drawing over it.
            if (PaintBitmapField(p, titles ? span : span.adjusted(1, 0, -3, 0), fields[i], titles))
                ;
            else if (titles)
                p.drawText(span, Qt::AlignCenter | Qt::TextSingleLine, fields[i]);
            else
                p.drawText(span.adjusted(1, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           fields[i]);
        }
        left = right;
        if (i >= static_cast<int>(c.tabStops.size()))
            break;
    }
}

// The entries of a tabbed list, painted and measured as columns.
class CGXTabbedComboLBox : public QStyledItemDelegate {
public:
    // The columns are not copied: the pointer leads to the m_columns of the popup's filter, so new
    // settings are seen at the next paint.
    CGXTabbedComboLBox(QObject* parent, const GXDropDownColumns* columns)
        : QStyledItemDelegate(parent), m_columns(columns)
    {
    }
    // The base class is not called, as it would draw the raw line with its tabs. Save and restore
    // keep the pen set in PaintFields from reaching the view's other painting.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        PaintFields(*p, option.rect, index.data().toString(), *m_columns,
                    selected ? option.palette.highlightedText().color() : option.palette.text().color(),
                    false);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // A configured item height replaces the font's height, but a taller bitmap still wins:
        // itemHeight 16 and a 24 pixel bitmap give 24.
        s.setHeight(std::max(m_columns->itemHeight > 0 ? m_columns->itemHeight : option.fontMetrics.height(),
                             GXDropDownBitmapHeight(index.data().toString())));
        return s;
    }

private:
    const GXDropDownColumns* m_columns;
};

// Lines as high as the font's line (check lists keep their indicator's height).
class LineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Only the height is replaced; the width stays as the base class measured it.
        s.setHeight(option.fontMetrics.height());
        return s;
    }
};

// The title row of a tabbed list, kept beside the list by the popup.
class CGXTabbedLBoxHeader : public QWidget {
public:
    CGXTabbedLBoxHeader(QWidget* parent, const GXDropDownColumns* columns)
        : QWidget(parent), m_columns(columns)
    {
    }
    static CGXTabbedLBoxHeader* Create(QWidget* parent, const GXDropDownColumns* columns)
    {
        return new CGXTabbedLBoxHeader(parent, columns);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        // Passing true for titles centres the fields and leaves out the separator lines.
        PaintFields(p, rect(), QString::fromStdString(m_columns->titleLine), *m_columns,
                    palette().buttonText().color(), true);
    }

private:
    const GXDropDownColumns* m_columns;
};

} // namespace

int GXDropDownBitmapHeight(const QString& line)
{
    int tallest = 0;
    for (const QString& field : Fields(line)) {
        int w = 0, h = 0;
        // Fields that name no known bitmap add nothing, so in sizeHint a result of 0 leaves the
        // font or item height in force.
        if (GXLookupDIBSize(field.toStdString(), w, h))
            tallest = std::max(tallest, h);
    }
    return tallest;
}

void GXPaintDropDownFields(QPainter& p, const QRect& r, const QString& line, const GXDropDownColumns& c,
                           const QColor& text, bool titles)
{
    // Makes the file-local painter available to other code, with the same layout rules as the
    // popup's own lines.
    PaintFields(p, r, line, c, text, titles);
}

// The popup's list: its keys and clicks, the last selection and the messages to the owner.
class CGXGridCombo::CGXComboListBox : public QObject {
public:
    CGXComboListBox(QWidget* grid, CGXDropDownOwner* owner, GXDropDownKind kind)
        : m_grid(grid), m_owner(owner), m_kind(kind)
    {
        // The popup has no parent, so the grid does not delete it; the destructor of CGXGridCombo
        // must.
        m_popup = new QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        m_popup->setAttribute(Qt::WA_ShowWithoutActivating);
        new CGXPopupActiveMark(m_popup);
        // From here the popup owns this object, and deleting the popup deletes the filter, list
        // and header together.
        setParent(m_popup);
        m_list = new QListWidget(m_popup);
        m_list->setFrameShape(QFrame::Box);
        m_list->setUniformItemSizes(true);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        if (kind == GXDropDownKind::Plain)
            m_list->setItemDelegate(new LineDelegate(m_list));
        // The header is made for every kind of list and stays hidden until Place gets a header
        // rectangle that is not empty.
        m_header = CGXTabbedLBoxHeader::Create(m_popup, &m_columns);
        m_header->hide();
        // Three objects are watched because the events arrive at different places: hiding at the
        // popup, keys at the list, mouse buttons at the list's viewport.
        m_popup->installEventFilter(this);
        m_list->installEventFilter(this);
        m_list->viewport()->installEventFilter(this);
    }

    // Sends a message: the owner runs now (and may destroy the list).
    void Send(unsigned message, long lParam)
    {
        // The owner may destroy the combo inside this call, which clears m_owner, so callers do
        // their own bookkeeping before sending and return right after.
        if (CGXDropDownOwner* owner = m_owner)
            owner->OnDropDownMessage(message, lParam);
    }
    void Post(unsigned message, long lParam)
    {
        // The owner is looked up at delivery, not at posting. A combo destroyed in between has
        // cleared m_owner, and the message is dropped.
        QPointer<CGXComboListBox> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, message, lParam] {
                if (self && self->m_owner)
                    self->m_owner->OnDropDownMessage(message, lParam);
            },
            Qt::QueuedConnection);
    }
    // A key posted to the owner's edit window: it arrives even after the list has gone, with Shift
    // down as it was when the key was posted.
    void PostKey(unsigned key, bool shift)
    {
        if (!m_grid)
            return;
        // The owner is captured here because the list may be gone at delivery. The call is queued
        // on the grid, so Qt drops it if the grid is destroyed first; the owner has to exist until
        // then.
        CGXDropDownOwner* owner = m_owner;
        QPointer<QWidget> grid = m_grid;
        QMetaObject::invokeMethod(
            m_grid.data(), [grid, owner, key, shift] { DeliverPostedKey(grid, owner, key, shift); },
            Qt::QueuedConnection);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_popup) {
            // Hide() sets m_bHiding around its own hiding, so only a popup closed by other means,
            // such as a click outside, is reported.
            if (e->type() == QEvent::Hide && !m_bHiding && m_owner)
                Post(LostFocusMessage(), 0);
            return false;
        }
        if (!m_owner)
            return false;
        switch (e->type()) {
        case QEvent::KeyPress:
            return KeyPress(static_cast<QKeyEvent*>(e));
        case QEvent::KeyRelease:
            return KeyRelease(static_cast<QKeyEvent*>(e));
        case QEvent::MouseButtonPress:
            // The press is remembered so that a release counts as a click only if it began on the
            // list.
            if (watched == m_list->viewport() && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                m_bMouseDown = true;
                m_nLastSel = m_list->currentRow();
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (watched == m_list->viewport() && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
                return LButtonUp(e);
            // Releasing another button, or releasing elsewhere, cancels the remembered press.
            m_bMouseDown = false;
            return false;
        default:
            return false;
        }
    }

    // What the list posts when it goes away without a key or click that closed it.
    virtual unsigned LostFocusMessage() const
    {
        return m_kind == GXDropDownKind::Plain ? GX_DROPDOWN_LOSTFOCUS : GX_DROPDOWN_ACCEPT;
    }
    // A line as the list shows it.
    virtual void PrepareItem(QListWidgetItem*) {}

    // The left button released over the list: a plain list accepts the line clicked.
    virtual bool LButtonUp(QEvent* e)
    {
        if (m_kind == GXDropDownKind::Plain) {
            // The default handling selects the line first.
            m_list->viewport()->removeEventFilter(this);
            QApplication::sendEvent(m_list->viewport(), e);
            m_list->viewport()->installEventFilter(this);
            // The flag is cleared before the message goes out. A release without a press on the
            // list selects but does not accept.
            const bool down = std::exchange(m_bMouseDown, false);
            if (down && m_list->currentRow() >= 0)
                Send(GX_DROPDOWN_ACCEPT, 0);
            // The viewport has already had this event; true stops a second delivery.
            return true;
        }
        m_bMouseDown = false;
        return false;
    }

    virtual bool KeyPress(QKeyEvent* e)
    {
        // A release counts only after a press seen here, so letting go of a key pressed before the
        // list had the keyboard does nothing.
        m_bKeySeen = true;
        // Only the first press of a held key records the row. Holding Down from row 2 to row 6
        // keeps m_nLastSel at 2, and the release reports one move.
        if (m_nKeyDowns++ == 0)
            m_nLastSel = m_list->currentRow();
        switch (e->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            return true; // acted on at the release
        case Qt::Key_Down:
            if (e->modifiers() & Qt::AltModifier)
                return true;
            return false;
        default:
            return false;
        }
    }

    virtual bool KeyRelease(QKeyEvent* e)
    {
        // Releases made by auto-repeat are ignored, so the key counts as held until it is really
        // let go.
        if (e->isAutoRepeat())
            return false;
        const bool seen = std::exchange(m_bKeySeen, false);
        m_nKeyDowns = 0;
        if (!seen)
            return false;
        switch (e->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab: // Shift+Tab
            // Tab is posted before the accept is sent, as the sending may end the list. Being
            // queued, it still reaches the owner after the accept has run. Backtab counts as Shift
            // even if the modifier is not reported.
            PostKey(9, e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier));
            Send(GX_DROPDOWN_ACCEPT, 0);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Send(GX_DROPDOWN_ACCEPT, 0);
            return true;
        case Qt::Key_Escape:
            Send(GX_DROPDOWN_CLOSE, 0);
            return true;
        case Qt::Key_Down:
            if (e->modifiers() & Qt::AltModifier) {
                Send(GX_DROPDOWN_CLOSE, 0);
                return true;
            }
            // Down without Alt is an ordinary move and is compared with the row at the first
            // press.
            [[fallthrough]];
        default:
            if (m_list->currentRow() != m_nLastSel) {
                // Updated before sending, so the next comparison starts from the row just
                // reported.
                m_nLastSel = m_list->currentRow();
                Send(GX_DROPDOWN_SELMOVED, 0);
                return true;
            }
            return false;
        }
    }

    // Becomes null when the grid is destroyed, and PostKey then does nothing.
    QPointer<QWidget> m_grid;
    // Null once the combo is being destroyed; that stops both sent and posted messages.
    CGXDropDownOwner* m_owner;
    GXDropDownKind m_kind;
    QFrame* m_popup;
    QListWidget* m_list;
    QWidget* m_header;
    // The delegate and header hold pointers to this member, so it is assigned in place and never
    // replaced by another object.
    GXDropDownColumns m_columns;
    // Null until the first SetColumns call.
    CGXTabbedComboLBox* m_delegate = nullptr;
    bool m_bKeySeen = false, m_bMouseDown = false, m_bHiding = false;
    // The row before the current key or click, and the key presses counted since the last real
    // release.
    int m_nLastSel = -1, m_nKeyDowns = 0;
};

// The list of a check-list combo: a check box on every line. The space bar toggles the selected
// line's box and a click on a box toggles it, neither closing the list; every way of closing it
// (Enter, Escape, Tab, Alt+Down, losing the focus) asks the owner to store the check states.
class CGXCheckListComboLBox : public CGXGridCombo::CGXComboListBox {
public:
    CGXCheckListComboLBox(QWidget* grid, CGXDropDownOwner* owner)
        : CGXComboListBox(grid, owner, GXDropDownKind::CheckList)
    {
    }

    unsigned LostFocusMessage() const override { return GX_DROPDOWN_ACCEPT; }
    void PrepareItem(QListWidgetItem* item) override
    {
        // Both the flag and a first state are needed: Qt draws no box for an item that has no
        // check state.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The list's own click handling toggles a box; the list stays open.
    bool LButtonUp(QEvent*) override
    {
        m_bMouseDown = false;
        return false;
    }
    bool KeyPress(QKeyEvent* e) override
    {
        if (e->key() != Qt::Key_Space)
            return CGXComboListBox::KeyPress(e);
        // The base class does not see the space bar, so its bookkeeping is repeated here for
        // KeyRelease.
        m_bKeySeen = true;
        if (m_nKeyDowns++ == 0)
            m_nLastSel = m_list->currentRow();
        if (QListWidgetItem* item = m_list->currentItem())
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        // Swallowed, as the list's own handling of the space bar would toggle the box back.
        return true;
    }
    bool KeyRelease(QKeyEvent* e) override
    {
        if (e->isAutoRepeat())
            return false;
        // These two send a close in other lists; here they send an accept, so that the check
        // states are stored.
        const bool escape = e->key() == Qt::Key_Escape,
                   altDown = e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier);
        if (!escape && !altDown) {
            // Tab and Enter close as in every list; other keys only move the selection.
            if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab || e->key() == Qt::Key_Return ||
                e->key() == Qt::Key_Enter)
                return CGXComboListBox::KeyRelease(e);
            // The base class does not run for these keys, so the press state is reset here;
            // otherwise the next press would not record its row. No move is reported to the owner.
            m_bKeySeen = false;
            m_nKeyDowns = 0;
            return false;
        }
        const bool seen = std::exchange(m_bKeySeen, false);
        m_nKeyDowns = 0;
        if (!seen)
            return false;
        Send(GX_DROPDOWN_ACCEPT, 0);
        return true;
    }
};

void CGXGridCombo::DeliverPostedKey(QWidget* grid, CGXDropDownOwner* owner, unsigned key, bool shift)
{
    auto* wnd = dynamic_cast<CGXGridWnd*>(grid);
    // A widget that is not a grid window has no modifier state to set, so the key is delivered
    // without the Shift information.
    if (!wnd) {
        owner->OnDropDownPostedKey(key);
        return;
    }
    QPointer<QWidget> alive(grid);
    const Qt::KeyboardModifiers was = wnd->m_modifiers;
    // The grid's modifiers are replaced only for the delivery: by then the user may have let go of
    // Shift, and a posted Shift+Tab would be taken for Tab. Modifiers other than Shift are left
    // out.
    wnd->m_modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
    owner->OnDropDownPostedKey(key);
    // Handling the key may destroy the grid, so its state is restored only if it still exists.
    if (alive)
        wnd->m_modifiers = was;
}

// The filter creates the popup and belongs to it, so m_filter stays valid until the popup is
// deleted.
CGXGridCombo::CGXGridCombo(QWidget* grid, CGXDropDownOwner* owner, GXDropDownKind kind)
    : m_filter(kind == GXDropDownKind::CheckList ? new CGXCheckListComboLBox(grid, owner)
                                                 : new CGXComboListBox(grid, owner, kind))
{
}

CGXGridCombo::~CGXGridCombo()
{
    // Posted messages still queued find no owner; the widgets go once the event loop is back.
    m_filter->m_owner = nullptr;
    Hide();
    // Deletion is delayed because this destructor may run inside a message sent from the filter's
    // own event handler, which still has to return through the filter and the list.
    m_filter->m_popup->deleteLater();
}

void CGXGridCombo::ResetContent()
{
    m_filter->m_list->clear();
}

int CGXGridCombo::AddString(const std::string& text)
{
    auto* item = new QListWidgetItem(QString::fromStdString(text));
    // The line is prepared before it is added, so a check list never shows it without its box.
    m_filter->PrepareItem(item);
    m_filter->m_list->addItem(item);
    return m_filter->m_list->count() - 1;
}

int CGXGridCombo::GetCount() const
{
    return m_filter->m_list->count();
}

std::string CGXGridCombo::GetText(int index) const
{
    const QListWidgetItem* item = m_filter->m_list->item(index);
    // An index out of range gives an empty string, the same as an empty entry.
    return item ? item->text().toStdString() : std::string();
}

int CGXGridCombo::GetCurSel() const
{
    const QListWidgetItem* item = m_filter->m_list->currentItem();
    // A list can have a current line that is not selected; that counts as no selection.
    return item && item->isSelected() ? m_filter->m_list->row(item) : -1;
}

void CGXGridCombo::SetCurSel(int index)
{
    QListWidget* list = m_filter->m_list;
    // Any index out of range, not only -1, clears both the selection and the current line.
    if (index < 0 || index >= list->count()) {
        list->clearSelection();
        list->setCurrentRow(-1);
        return;
    }
    list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

int CGXGridCombo::GetItemHeight() const
{
    // The configured height comes first, then the measured height of the first line; an empty list
    // falls back on the font's height.
    if (m_filter->m_columns.itemHeight > 0)
        return m_filter->m_columns.itemHeight;
    QListWidget* list = m_filter->m_list;
    return list->count() > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
}

void CGXGridCombo::SetTopIndex(int index)
{
    // An index out of range leaves the list where it is.
    if (QListWidgetItem* item = m_filter->m_list->item(index))
        m_filter->m_list->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

void CGXGridCombo::SetCellFont(const CGXFont& font, int zoom)
{
    const GXLOGFONT lf = font.GetLogFont(zoom);
    QFont f(QString::fromUtf8(lf.lfFaceName.data(), static_cast<qsizetype>(lf.lfFaceName.size())));
    // The height may be negative, and Qt needs a pixel size above zero: -13 gives 13, and 0 gives
    // 1.
    f.setPixelSize(std::max(1, std::abs(lf.lfHeight)));
    f.setBold(lf.lfWeight >= 600);
    f.setItalic(lf.lfItalic != 0);
    m_filter->m_list->setFont(f);
    // The titles take the same font as the entries.
    m_filter->m_header->setFont(f);
}

void CGXGridCombo::SetColors(std::uint32_t text, std::uint32_t back)
{
    // Starting from the present palette keeps the other colours, among them the highlight used for
    // the selected line.
    QPalette p = m_filter->m_list->palette();
    p.setColor(QPalette::Text, ToQColor(text));
    p.setColor(QPalette::Base, ToQColor(back));
    m_filter->m_list->setPalette(p);
}

void CGXGridCombo::Place(const GXRect& screen, const GXRect& header)
{
    QRect all(screen.left, screen.top, screen.Width(), screen.Height());
    // The popup must cover both parts. A list at (100,120) of 80 by 60 and a header at (100,100)
    // of 80 by 20 give a popup at (100,100) of 80 by 80.
    if (!header.IsEmpty())
        all = all.united(QRect(header.left, header.top, header.Width(), header.Height()));
    m_filter->m_popup->setGeometry(all);
    // Children are placed relative to the popup, so its corner is subtracted; in the example above
    // the list goes to (0,20) and the header to (0,0).
    m_filter->m_list->setGeometry(screen.left - all.left(), screen.top - all.top(), screen.Width(),
                                  screen.Height());
    if (!header.IsEmpty()) {
        m_filter->m_header->setGeometry(header.left - all.left(), header.top - all.top(), header.Width(),
                                        header.Height());
        m_filter->m_header->show();
    } else {
        m_filter->m_header->hide();
    }
    // Shown last, when all parts have their places.
    m_filter->m_popup->show();
    m_filter->m_popup->raise();
}

void CGXGridCombo::Hide()
{
    // Qt delivers the hide event inside hide(), so the flag is needed only around that call.
    m_filter->m_bHiding = true;
    m_filter->m_popup->hide();
    m_filter->m_bHiding = false;
}

bool CGXGridCombo::IsVisible() const
{
    return m_filter->m_popup->isVisible();
}

void CGXGridCombo::SetFocus()
{
    // The list gets the focus, not the popup frame, because keys are handled where they arrive at
    // the list.
    m_filter->m_list->setFocus(Qt::PopupFocusReason);
}

bool CGXGridCombo::HasFocus() const
{
    const QWidget* focus = QApplication::focusWidget();
    // The focus may be on the popup itself or on any widget inside it.
    return focus && (focus == m_filter->m_popup || m_filter->m_popup->isAncestorOf(focus));
}

void CGXGridCombo::PostToOwner(unsigned message, long lParam)
{
    m_filter->Post(message, lParam);
}

void CGXGridCombo::SetCheck(int index, int check)
{
    if (QListWidgetItem* item = m_filter->m_list->item(index))
        item->setCheckState(check == 1 ? Qt::Checked : Qt::Unchecked);
}

int CGXGridCombo::GetCheck(int index) const
{
    const QListWidgetItem* item = m_filter->m_list->item(index);
    // A line that does not exist reads as unchecked.
    return item && item->checkState() == Qt::Checked ? 1 : 0;
}

void CGXGridCombo::SetColumns(const GXDropDownColumns& columns)
{
    // Copied into the same object, as the header and an existing delegate point to it.
    m_filter->m_columns = columns;
    // The first call replaces the delegate the list had until then; later calls only change the
    // settings it reads.
    if (!m_filter->m_delegate) {
        m_filter->m_delegate = new CGXTabbedComboLBox(m_filter->m_list, &m_filter->m_columns);
        m_filter->m_list->setItemDelegate(m_filter->m_delegate);
        m_filter->m_list->setUniformItemSizes(true);
    }
    // The entries have not changed, so the list is told to measure its lines again for the new
    // item height.
    m_filter->m_list->doItemsLayout();
    m_filter->m_header->update();
}

QWidget* CGXGridCombo::GetPopup() const
{
    return m_filter->m_popup;
}

QListWidget* CGXGridCombo::GetListWidget() const
{
    return m_filter->m_list;
}

QWidget* CGXGridCombo::GetHeader() const
{
    return m_filter->m_header;
}
