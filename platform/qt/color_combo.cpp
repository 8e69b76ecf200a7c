/*
 * Shows a combo box whose items are painted as colour swatches, both in the list and in the closed
 * field. The colour sits in the item's user data, where the delegate, the closed field and the
 * selection read it. The item text is never painted.
 */
#include "platform/qt/color_combo.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

// Red is the low byte, so 0x800000 is dark blue and 0x0000FF is red.
const std::uint32_t CColorCombo::kStandardColors[15] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                                        0x800080, 0x008080, 0x808080, 0xC0C0C0, 0xFF0000,
                                                        0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF};

QColor ColorFromRef(std::uint32_t color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

namespace {

void DrawSwatch(QPainter* p, const QRect& item, std::uint32_t color, const QPalette& pal)
{
    p->fillRect(item, pal.color(QPalette::Base));
    QRect inner = item.adjusted(2, 2, -2, -2);
    p->fillRect(inner, ColorFromRef(color));
    p->setPen(Qt::black);
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height;
    // the -1 keeps the border inside the swatch.
    p->drawRect(inner.adjusted(0, 0, -1, -1));
}

class ColorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Of the 10 pixels DrawSwatch leaves 2 free above and below, so the swatch is 6 high.
        return QSize(option.rect.width(), 10);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        DrawSwatch(p, option.rect, index.data(Qt::UserRole).toUInt(), option.palette);
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(Qt::black, 1, Qt::DotLine));
            p->drawRect(option.rect.adjusted(1, 1, -2, -2));
        }
    }
};

} // namespace

CColorCombo::CColorCombo(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new ColorDelegate(this));
}

void CColorCombo::AddColor(std::uint32_t color)
{
    addItem("c", QVariant::fromValue(color));
}

void CColorCombo::AddStandardColors()
{
    for (std::uint32_t c : kStandardColors)
        AddColor(c);
}

void CColorCombo::SelectColor(std::uint32_t color)
{
    // The loop runs on after a match, so the last one counts; an empty box gets -1 instead of 0.
    int found = 0;
    for (int i = 0; i < count(); ++i)
        if (GetColor(i) == color)
            found = i;
    setCurrentIndex(count() ? found : -1);
}

std::uint32_t CColorCombo::GetColor(int index) const
{
    return itemData(index).toUInt();
}

void CColorCombo::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    // This draws the frame and the arrow only. The label is a separate style element that is not
    // asked for, and the swatch takes its place.
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() >= 0) {
        QRect field =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        DrawSwatch(&painter, field, GetColor(currentIndex()), palette());
    }
}
