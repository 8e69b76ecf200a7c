/*
 * Draws and runs a list whose rows start with a check box. The state lives in each item under
 * kCheckRole: InsertString and SetCheck write it, and the delegate reads it back whenever it
 * paints a row. A left press is looked up with HitTest; on a box it toggles the item and never
 * reaches QListWidget, so the selection stays as it was. m_bClickHandled carries that fact to the
 * release, which is then swallowed too. The space bar toggles the current row by the same path.
 */
#include "app/ui/boxed_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/qt/color_combo.h"
#include "platform/qt/resources.h"
#include "platform/sys_colors.h"

namespace {

// Kept apart from Qt::CheckStateRole, so that Qt's own check box handling does not see it.
constexpr int kCheckRole = Qt::UserRole + 1;
constexpr int kBox = 13;

// The room between the check box and the item's text.
int TextGap(const QFontMetrics& metrics)
{
    // An average width of 10 gives 5 pixels; anything below 8 gives the least gap of 3.
    return std::max(3, metrics.averageCharWidth() / 2);
}

class BoxedListDelegate : public QStyledItemDelegate {
public:
    explicit BoxedListDelegate(CBoxedList* list) : QStyledItemDelegate(list), m_list(list) {}

    // A row is as high as the check box while a line of the list's font fits in it; a taller font
    // gets a line with a pixel above and below, so that no letter is cut.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const int line = option.fontMetrics.height();
        // A line of 13 pixels gives a row of 13, a line of 14 gives one of 16.
        return QSize(kBox, line <= kBox ? kBox : line + 2);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        // Window background and text; a selected item on the active caption's colour in the
        // highlight's text colour.
        const QColor background = ColorFromRef(platform::GetSysColor(selected ? 2 : 5));
        const QColor text = ColorFromRef(platform::GetSysColor(selected ? 14 : 8));
        // The fill starts right of the box, so the selection colour does not run under the bitmap.
        QRect textRect(r.left() + kBox, r.top(), r.width() - kBox, r.height());
        p->fillRect(textRect, background);
        const QRect labelRect = textRect.adjusted(TextGap(option.fontMetrics), 0, 0, 0);
        const bool checked = index.data(kCheckRole).toInt() != 0;
        // Centres the box in the row: a height of 16 puts it (16 - 13) / 2 = 1 pixel down.
        p->drawImage(r.left(), r.top() + (r.height() - kBox) / 2, m_list->CheckBitmap(checked));
        QString label = index.data(Qt::DisplayRole).toString();
        if (!label.isEmpty()) {
            p->setPen(text);
            p->drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
        }
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(text, 1, Qt::DotLine));
            // A one-pixel outline from drawRect reaches one pixel past the rectangle's width and
            // height, hence the -1 on both.
            p->drawRect(textRect.adjusted(0, 0, -1, -1));
        }
    }

private:
    CBoxedList* m_list;
};

} // namespace

CBoxedList::CBoxedList(QWidget* parent) : QListWidget(parent)
{
    m_unchecked = platform::LoadBitmapResource(772);
    m_checked = platform::LoadBitmapResource(773);
    // setItemDelegate takes no ownership; the delegate is deleted because the list is its parent.
    setItemDelegate(new BoxedListDelegate(this));
    // Holds as long as sizeHint depends on the font alone and not on the item.
    setUniformItemSizes(true);
}

int CBoxedList::InsertString(int index, const QString& text, int checked)
{
    // -1 appends; any other index outside 0..count is the list box's error (-1), with no item added.
    if (index == -1)
        index = count();
    else if (index < 0 || index > count())
        return -1;
    auto* item = new QListWidgetItem(text);
    item->setData(kCheckRole, checked);
    insertItem(index, item);
    return index;
}

int CBoxedList::AddString(const QString& text, int checked)
{
    return InsertString(count(), text, checked);
}

bool CBoxedList::GetCheck(int index, int& state) const
{
    QListWidgetItem* it = item(index);
    if (!it)
        return false;
    // Written only for an existing item; for an index out of range the caller's variable keeps its
    // value.
    state = it->data(kCheckRole).toInt();
    return true;
}

void CBoxedList::SetCheck(int index, int state)
{
    QListWidgetItem* it = item(index);
    if (!it)
        return;
    QList<QListWidgetItem*> selected = selectedItems();
    // An item outside the selection changes alone, however many others are selected.
    if (it->isSelected() && selected.size() >= 2) {
        for (QListWidgetItem* s : selected)
            s->setData(kCheckRole, state);
    } else {
        it->setData(kCheckRole, state);
    }
    viewport()->update();
}

QRect CBoxedList::GetItemRect(int index) const
{
    QListWidgetItem* it = item(index);
    if (!it)
        return {};
    QRect r = visualItemRect(it);
    // The full row height is kept, so in a tall row a click just above or below the drawn box
    // counts as well.
    r.setWidth(kBox);
    return r;
}

int CBoxedList::HitTest(QPoint point) const
{
    for (int i = 0; i < count(); ++i)
        if (GetItemRect(i).contains(point))
            return i;
    return -1;
}

void CBoxedList::Toggle(int index)
{
    int state = 0;
    // The new state comes from this item alone. If it is 0 and the other selected items are 1, all
    // of them end at 1; they are not inverted one by one.
    if (GetCheck(index, state))
        SetCheck(index, state ? 0 : 1);
}

void CBoxedList::mousePressEvent(QMouseEvent* e)
{
    // Cleared at each press, so a flag whose release never arrived cannot swallow a later one.
    m_bClickHandled = 0;
    if (e->button() == Qt::LeftButton) {
        int index = HitTest(e->position().toPoint());
        if (index >= 0) {
            Toggle(index);
            m_bClickHandled = 1;
            return;
        }
    }
    QListWidget::mousePressEvent(e);
}

void CBoxedList::mouseReleaseEvent(QMouseEvent* e)
{
    // The base class did not see the press, so it must not see the release either.
    if (m_bClickHandled && e->button() == Qt::LeftButton) {
        m_bClickHandled = 0;
        return;
    }
    QListWidget::mouseReleaseEvent(e);
}

void CBoxedList::keyPressEvent(QKeyEvent* e)
{
    // Toggling comes before the base class handles the key, so SetCheck works on the selection as
    // it was before the key.
    if (e->key() == Qt::Key_Space && currentRow() >= 0)
        Toggle(currentRow());
    QListWidget::keyPressEvent(e);
}
