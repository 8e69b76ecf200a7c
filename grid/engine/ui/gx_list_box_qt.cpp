/*
 * Wraps a child list widget of the grid window and keeps changes made by code apart from the
 * user's picks. Changes from code raise the shared flag m_bSetting around the Qt call, and the
 * row-change handler stays silent while it is up. A click or key leaves the flag down, so the new
 * row reaches the current cell's list-box control. That control is looked up anew for each event,
 * since the current cell may have changed in between.
 */
#include "grid/engine/ui/gx_list_box_qt.h"

#include <QKeyEvent>
#include <QListWidget>

#include <iostream>

#include "grid/controls/gx_list_box.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "platform/qt/window.h"
#include "grid/engine/ui/gx_widget_part.h"

class CGXListBoxQt::List : public QListWidget {
public:
    explicit List(CGXGridWnd* grid) : QListWidget(grid), m_grid(grid)
    {
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setContextMenuPolicy(Qt::PreventContextMenu);
        // Qt emits this signal only when the current row really changes, so picking the row that
        // is already current reports nothing.
        QObject::connect(this, &QListWidget::currentRowChanged, this, [this](int) {
            if (m_bSetting)
                return;
            Guarded([&] {
                if (CGXListBox* c = control())
                    c->OnListSelChange();
            });
        });
    }
    // Null when the current cell has no control or one of another kind; callers must test it.
    CGXListBox* control() const { return dynamic_cast<CGXListBox*>(m_grid->GetCurrentCellControl()); }
    // Exceptions must not travel through Qt's event dispatch, so they end here and are written to
    // the error stream.
    template <class F> static void Guarded(F&& f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            std::cerr << "grid window: list: " << e.what() << std::endl;
        } catch (...) {
            std::cerr << "grid window: list: unknown exception" << std::endl;
        }
    }
    bool m_bSetting = false;

protected:
    // Taking the focus makes no line current on its own (that would count as the user's pick).
    void focusInEvent(QFocusEvent* e) override
    {
        // The former value is put back instead of false, so a focus event arriving in the middle
        // of another silent change leaves that change silent.
        const bool was = m_bSetting;
        m_bSetting = true;
        QListWidget::focusInEvent(e);
        m_bSetting = was;
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        // Stored before the control runs, so that its handler already finds the modifiers of this
        // key in the grid.
        m_grid->m_modifiers = e->modifiers();
        bool handled = false;
        Guarded([&] {
            CGXListBox* c = control();
            const unsigned vk = platform::VirtualKeyFromQt(*e);
            // A key without a virtual code (0) skips the control. If the handler throws, handled
            // stays false and the list widget processes the key itself.
            handled = c && vk && c->OnListKeyDown(vk, 1, 0);
        });
        if (!handled)
            QListWidget::keyPressEvent(e);
    }

private:
    CGXGridWnd* m_grid;
};

CGXListBoxQt::CGXListBoxQt(CGXGridWnd* grid) : m_list(new List(grid))
{
    m_list->hide();
}

CGXListBoxQt::~CGXListBoxQt()
{
    // The grid window is the Qt parent and would delete the list too, so this must run while the
    // list still exists; deleting a child also takes it off its parent.
    delete m_list;
}

QListWidget* CGXListBoxQt::GetWidget() const
{
    return m_list;
}

void CGXListBoxQt::ResetContent()
{
    m_list->m_bSetting = true;
    m_list->clear();
    m_list->m_bSetting = false;
}

void CGXListBoxQt::AddString(const std::string& text)
{
    m_list->m_bSetting = true;
    m_list->addItem(QString::fromStdString(text));
    m_list->m_bSetting = false;
}

int CGXListBoxQt::SelectString(const std::string& text)
{
    // Matches the start of a row without regard to case, and the first hit wins: "ap" in Banana,
    // Apple, Apricot gives 1. No hit gives -1, which also clears the selection.
    const QString prefix = QString::fromStdString(text);
    int found = -1;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->text().startsWith(prefix, Qt::CaseInsensitive)) {
            found = i;
            break;
        }
    SetCurSel(found);
    return found;
}

int CGXListBoxQt::GetCurSel() const
{
    // A row can be current without being selected; that counts as no selection.
    const QListWidgetItem* item = m_list->currentItem();
    return item && item->isSelected() ? m_list->row(item) : -1;
}

void CGXListBoxQt::SetCurSel(int index)
{
    m_list->m_bSetting = true;
    if (index < 0 || index >= m_list->count()) {
        m_list->clearSelection();
        m_list->setCurrentRow(-1);
    } else {
        m_list->setCurrentRow(index);
        m_list->scrollToItem(m_list->item(index));
    }
    m_list->m_bSetting = false;
}

int CGXListBoxQt::GetCount() const
{
    return m_list->count();
}

std::string CGXListBoxQt::GetText(int index) const
{
    const QListWidgetItem* item = m_list->item(index);
    return item ? item->text().toStdString() : std::string();
}

int CGXListBoxQt::ClickAt(int x, int y)
{
    // The point is in the list's own viewport coordinates; a point below the last row hits nothing
    // and changes nothing.
    QListWidgetItem* item = m_list->itemAt(x, y);
    if (!item)
        return -1;
    m_list->setCurrentItem(item); // reported as the user's selection
    return m_list->row(item);
}

void CGXListBoxQt::SetCellFont(const CGXFont& font, int zoom)
{
    const GXLOGFONT lf = font.GetLogFont(zoom);
    QFont f(QString::fromUtf8(lf.lfFaceName.data(), static_cast<qsizetype>(lf.lfFaceName.size())));
    // The height may be negative, as in a logical font: -13 becomes 13 pixels. Zero becomes 1,
    // because Qt refuses a pixel size below 1.
    f.setPixelSize(std::max(1, std::abs(lf.lfHeight)));
    f.setBold(lf.lfWeight >= 600);
    f.setItalic(lf.lfItalic != 0);
    m_list->setFont(f);
}

void CGXListBoxQt::SetBackColor(unsigned color)
{
    QPalette p = m_list->palette();
    // Red sits in the lowest byte: 0x00C0FF gives red 255, green 192, blue 0.
    p.setColor(QPalette::Base, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    m_list->setPalette(p);
}

void CGXListBoxQt::Move(const GXRect& rect)
{
    m_list->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

void CGXListBoxQt::ShowOnly(const GXRect& part)
{
    GXShowWidgetPart(m_list, part);
}

void CGXListBoxQt::Show(bool show)
{
    m_list->setVisible(show);
}

bool CGXListBoxQt::IsVisible() const
{
    return m_list->isVisible();
}

void CGXListBoxQt::SetFocus()
{
    m_list->setFocus();
}

GXWindowHandle CGXListBoxQt::GetHandle() const
{
    return static_cast<const QWidget*>(m_list);
}

bool CGXListBoxQt::HasFocus() const
{
    return m_list->hasFocus();
}

void CGXListBoxQt::SetWindowText(const std::string& text)
{
    m_list->setWindowTitle(QString::fromStdString(text));
}

std::string CGXListBoxQt::GetWindowText() const
{
    return m_list->windowTitle().toStdString();
}
