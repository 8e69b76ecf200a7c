/*
 * Drives the read-out and the four legend boxes under a graph, either made here or taken over from
 * a view. Clicks go out through the callback with the box's index, while SetBox and SetReadout
 * bring the view's state in. The widgets are held as plain pointers and never deleted here.
 */
#include "surface/ui/view_band.h"

#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

#include "platform/gdi.h"

SurfaceViewBand::SurfaceViewBand(QWidget* view, std::function<void(int, bool)> clicked)
{
    const QFont font("Arial", 8);
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(view);
        box->setFont(font);
        box->setFocusPolicy(Qt::NoFocus);
        box->setEnabled(false);
        box->setCursor(Qt::ArrowCursor);
        // Qt emits clicked for the user's clicks but not for setChecked, so SetBox can tick a box
        // without calling back.
        QObject::connect(box, &QCheckBox::clicked, box, [clicked, i](bool checked) { clicked(i, checked); });
        m_boxes[static_cast<std::size_t>(i)] = box;
    }
    m_pReadout = new QLabel(view);
    m_pReadout->setFont(font);
    m_pReadout->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pReadout->setWordWrap(false);
    m_pReadout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

SurfaceViewBand::SurfaceViewBand(const std::array<QCheckBox*, 4>& boxes, QLabel* readout,
                                 std::function<void(int, bool)> clicked)
    : m_boxes(boxes), m_pReadout(readout)
{
    for (int i = 0; i < 4; ++i) {
        QCheckBox* box = m_boxes[static_cast<std::size_t>(i)];
        // Drops every receiver of the box's clicks, else the view's earlier handler would run
        // beside the new one.
        QObject::disconnect(box, &QCheckBox::clicked, nullptr, nullptr);
        QObject::connect(box, &QCheckBox::clicked, box, [clicked, i](bool checked) { clicked(i, checked); });
    }
}

void SurfaceViewBand::Layout(int top, int width)
{
    // With the band 38 high, the read-out covers pixels 3 to 19 and the boxes 22 to 37; the boxes
    // start at x 2, 122, 242 and 362.
    m_pReadout->setGeometry(2, top + 3, std::max(width - 4, 0), 17);
    for (int i = 0; i < 4; ++i)
        m_boxes[static_cast<std::size_t>(i)]->setGeometry(2 + 120 * i, top + kHeight - 16, 120, 16);
}

void SurfaceViewBand::SetBox(int i, bool used, const std::string& name, std::uint32_t color, bool shown)
{
    QCheckBox* box = Box(i);
    box->setChecked(used && shown);
    box->setEnabled(used);
    box->setText(used ? QString::fromStdString(name) : QString());
    if (used) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText,
                         QColor(platform::GetRValue(color), platform::GetGValue(color), platform::GetBValue(color)));
        box->setPalette(palette);
    }
}

void SurfaceViewBand::SetReadout(const std::string& text)
{
    const QString shown = QString::fromStdString(text);
    if (m_pReadout->text() != shown)
        m_pReadout->setText(shown);
}
