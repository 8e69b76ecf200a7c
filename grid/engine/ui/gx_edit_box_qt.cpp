#include "grid/engine/ui/gx_edit_box_qt.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <iostream>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "platform/qt/window.h"

namespace {
QString ToQt(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Runs a handler; an exception is reported and never leaves the event handler.
template <class F> void Guarded(const char* where, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        std::cerr << "grid window: " << where << ": " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "grid window: " << where << ": unknown exception" << std::endl;
    }
}
} // namespace

class CGXEditBoxQt::Line : public QLineEdit {
public:
    Line(CGXGridWnd* grid) : QLineEdit(grid), m_grid(grid) {}
    CGXGridWnd* m_grid;
    CGXEditControl* control() const { return dynamic_cast<CGXEditControl*>(m_grid->GetCurrentCellControl()); }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        m_grid->m_modifiers = e->modifiers();
        Guarded("edit key", [&] {
            CGXEditControl* c = control();
            const unsigned vk = platform::VirtualKeyFromQt(*e);
            if (c && vk && c->OnEditKeyDown(vk, 1, 0))
                return;
            const QString text = e->text();
            const bool ctrl = e->modifiers() & Qt::ControlModifier;
            if (c && !ctrl && !text.isEmpty() && text.at(0).unicode() >= 0x20) {
                c->OnEditChar(text.toStdString());
                return;
            }
            QLineEdit::keyPressEvent(e);
        });
    }
};

CGXEditBoxQt::CGXEditBoxQt(CGXGridWnd* grid) : m_line(new Line(grid))
{
    m_line->hide();
    m_line->setFrame(false);
    QObject::connect(m_line, &QLineEdit::textEdited, m_line, [this] {
        m_line->setModified(true);
        if (CGXEditControl* c = m_line->control())
            c->OnEditChange();
    });
}

CGXEditBoxQt::~CGXEditBoxQt()
{
    delete m_line;
}

std::string CGXEditBoxQt::GetText() const
{
    return m_line->text().toStdString();
}

void CGXEditBoxQt::SetText(const std::string& text)
{
    const QString t = ToQt(text);
    m_line->setText(m_line->maxLength() > 0 ? t.left(m_line->maxLength()) : t);
}

int CGXEditBoxQt::GetTextLength() const
{
    return static_cast<int>(m_line->text().size());
}

void CGXEditBoxQt::GetSel(int& start, int& end) const
{
    if (m_line->hasSelectedText()) {
        start = static_cast<int>(m_line->selectionStart());
        end = static_cast<int>(m_line->selectionEnd());
    } else {
        start = end = static_cast<int>(m_line->cursorPosition());
    }
}

void CGXEditBoxQt::SetSel(int start, int end)
{
    if (end < 0)
        end = GetTextLength();
    m_line->setSelection(start, end - start);
}

void CGXEditBoxQt::ReplaceSel(const std::string& text)
{
    const bool was = m_line->isModified();
    m_line->insert(ToQt(text)); // cut to the length limit by the line edit
    m_line->setModified(was || !text.empty());
    if (CGXEditControl* c = m_line->control())
        c->OnEditChange();
}

void CGXEditBoxQt::LimitText(int maximum)
{
    // The line edit sets its text anew on a new limit, which forgets the modified flag.
    const int limit = maximum > 0 ? maximum : 32767;
    if (m_line->maxLength() == limit)
        return;
    const bool modified = m_line->isModified();
    m_line->setMaxLength(limit);
    m_line->setModified(modified);
}

void CGXEditBoxQt::SetReadOnly(bool readOnly)
{
    m_line->setReadOnly(readOnly);
}

bool CGXEditBoxQt::GetModify() const
{
    return m_line->isModified();
}

void CGXEditBoxQt::SetModify(bool modified)
{
    m_line->setModified(modified);
}

void CGXEditBoxQt::SetLayout(bool, int alignment)
{
    m_line->setAlignment((alignment == 1   ? Qt::AlignHCenter
                          : alignment == 2 ? Qt::AlignRight
                                           : Qt::AlignLeft) |
                         Qt::AlignVCenter);
}

void CGXEditBoxQt::SetCellFont(const CGXFont& font, int zoom)
{
    const GXLOGFONT lf = font.GetLogFont(zoom);
    QFont f(ToQt(lf.lfFaceName));
    f.setPixelSize(std::max(1, std::abs(lf.lfHeight)));
    f.setBold(lf.lfWeight >= 600);
    f.setItalic(lf.lfItalic != 0);
    m_line->setFont(f);
}

void CGXEditBoxQt::SetBackColor(unsigned color)
{
    QPalette p = m_line->palette();
    p.setColor(QPalette::Base, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    m_line->setPalette(p);
}

void CGXEditBoxQt::Move(const GXRect& rect)
{
    m_line->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

void CGXEditBoxQt::Show(bool show)
{
    m_line->setVisible(show);
}

bool CGXEditBoxQt::IsVisible() const
{
    return m_line->isVisible();
}

void CGXEditBoxQt::SetFocus()
{
    m_line->setFocus();
}

bool CGXEditBoxQt::HasFocus() const
{
    return m_line->hasFocus();
}
