/*
 * Builds a calculator widget whose arithmetic lives in a separate model, and turns mouse presses
 * and keys into the model's command ids. CreateEx prepares the buttons and fonts, lays them out,
 * sizes the widget and then marks it as created; value and decimal handling differ before and
 * after that mark. Pad input ends in the virtual HandleCommand, which passes the id to the model
 * and repaints the display. Layout rectangles are kept in client coordinates, inside the frame,
 * and shifted by the client origin for painting and hit testing. The popup subclass adds placement
 * beside an anchor, delivery of the result through a callback, and closing. At the end a maker
 * function wraps such popups in handles for code that knows no widgets.
 */
#include "grid/controls/widgets/ui/gx_calculator_qt.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstdio>

#include "grid/controls/widgets/gx_calculator_popup.h"
#include "grid/controls/widgets/gx_datetime_ctrl.h"
#include "grid/controls/widgets/ui/gx_drop_edit_qt.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/ui/gx_popup_active_qt.h"
#include "platform/gdi.h"
#include "platform/muldiv.h"
#include "platform/messages.h"
#include "platform/qt/resources.h"
#include "platform/string_table.h"

const platform::ArchiveClass CGXBCalculator::kClass{"CGXBCalculator", platform::kNoSchema, nullptr,
                                                    &GXWndRuntimeClass};

namespace {

// A rectangle's 3D edge: one colour top-left, another bottom-right (one pixel wide).
void Draw3dRect(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    // An empty rectangle would turn the width or height minus one below into a negative length.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // The top and left lines stop one pixel short, so the bottom-right colour owns both shared
    // corners. For a 10 by 5 rectangle at (0, 0) the top line covers x 0 to 8, and pixel (9, 0)
    // belongs to the right edge.
    p.fillRect(r.left(), r.top(), r.width() - 1, 1, topLeft);
    p.fillRect(r.left(), r.top(), 1, r.height() - 1, topLeft);
    p.fillRect(r.left() + r.width() - 1, r.top(), 1, r.height(), bottomRight);
    p.fillRect(r.left(), r.top() + r.height() - 1, r.width(), 1, bottomRight);
}

void Frame(QPainter& p, const QRect& r, const QColor& c)
{
    Draw3dRect(p, r, c, c);
}

} // namespace

QSize GXDialogUnitsToPixels(int cx, int cy, const QFont* font)
{
    // Without a font: the system's dialog base units, those of the system font.
    if (!font) {
        const QFont system = platform::StockFont(platform::SYSTEM_FONT);
        return QSize(platform::DialogUnitsX(system, cx), platform::DialogUnitsY(system, cy));
    }
    const QFontMetrics fm(*font);
    // Adding 26, half of 52, rounds the average letter width to the nearest pixel: an alphabet 390
    // pixels wide gives 416 / 52 = 8, not 7.
    const int width =
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) + 26) /
        52;
    const int height = fm.height() + fm.leading();
    return QSize(MulDiv(cx, width, 4), MulDiv(cy, height, 8));
}

QPixmap GXCalculatorEnterGlyph(const QPalette&)
{
    return GXLoadSysColorPixmap(GXResourceName{20037, {}});
}

QPixmap GXCalculatorButtonBitmap(const QPalette&)
{
    return GXLoadSysColorPixmap(GXResourceName{20036, {}});
}

// ---- calculator ----

CGXBCalculator::CGXBCalculator(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    // Qt no longer erases the background before a paint, so Draw has to cover the whole widget
    // itself; it starts by filling rect().
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A press takes the focus itself, and only inside the client area (see mousePressEvent).
    setFocusPolicy(Qt::TabFocus);
    m_model.beep = [] { QApplication::beep(); };
}

void CGXBCalculator::SetValue(double value)
{
    Reset();
    // Set after the Reset above and before the window exists, this flag makes the Reset inside
    // CreateEx spare the value stored here.
    if (!m_bCreated)
        m_bValueBeforeWindow = true;
    m_model.SetValue(value);
    InvalidateDisplay();
}

void CGXBCalculator::Reset()
{
    // The argument is false in one case: a value was stored and the window is not created yet.
    // CreateEx calls this while m_bCreated is still false, which is how an early value survives
    // creation.
    m_model.Reset(!m_bValueBeforeWindow || m_bCreated);
    InvalidateDisplay();
}

int CGXBCalculator::SetDecimals(int decimals)
{
    // The digits that fit are measured by CalcLayout during creation, so before that there is no
    // measured limit to apply.
    if (m_bCreated)
        decimals = std::min(decimals, m_model.GetDigitsThatFit());
    return m_model.SetDecimals(decimals);
}

void CGXBCalculator::InvalidateBtn(int index, bool)
{
    // An index out of range yields an empty rectangle, for which update does nothing.
    update(GetButtonRect(index));
}

void CGXBCalculator::InvalidateDisplay(bool)
{
    // m_display is relative to the client area, while update expects widget coordinates, so the
    // frame's width is added.
    update(m_display.translated(Client().topLeft()));
}

bool CGXBCalculator::CreateBtns(QWidget* parent)
{
    m_topMargin = 1;
    m_leftMargin = 4;
    m_rowGap = 1;
    m_colGap = 0;
    const QFont source = parent ? parent->font() : platform::StockFont(platform::SYSTEM_FONT);
    m_buttonFont = source;
    m_buttonFont.setWeight(QFont::Bold);
    // The cell is measured in the bold font, so m_buttonFont must be complete before this call.
    const QSize cell = GXDialogUnitsToPixels(16, 14, &m_buttonFont);
    m_cellWidth = cell.width();
    m_cellHeight = cell.height();
    m_glyph = GXCalculatorEnterGlyph(palette());
    // The faces point at this object's font and glyph members. Each button copies its face, yet
    // still sees a later change to m_buttonFont or m_glyph.
    m_operatorFace = {&m_buttonFont, nullptr, QColor(0, 0, 128), 0};
    m_digitFace = {&m_buttonFont, nullptr, QColor(128, 0, 0), 0};
    m_enterFace = {&m_buttonFont, &m_glyph, QColor(0, 0, 0), 0};
    int count = 0;
    const CGXBCalculatorModel::Button* table = CGXBCalculatorModel::Buttons(count);
    m_buttons.clear();
    for (int i = 0; i < count; ++i) {
        CGXBCalcBtn b;
        const auto& t = table[i];
        QString label;
        // A table entry without a label takes its text from the string resources, with "Enter" as
        // the fallback when the string is not found.
        if (t.label) {
            label = QString::fromLatin1(t.label);
        } else {
            const std::string* enter = platform::FindResourceString(20124);
            label = QString::fromStdString(enter ? *enter : std::string("Enter"));
        }
        // The digit commands are consecutive ids starting at kDigit0, so a range test covers all
        // ten; the decimal point shares their colour.
        const bool digit =
            (t.command >= CGXBCalculatorModel::kDigit0 && t.command <= CGXBCalculatorModel::kDigit0 + 9) ||
            t.command == CGXBCalculatorModel::kPoint;
        const CGXBCalcBtnFace& face = t.command == CGXBCalculatorModel::kEquals ? m_enterFace
                                      : digit                                   ? m_digitFace
                                                                                : m_operatorFace;
        // Both overloads end in the same Init. An entry with no key characters gets an empty key
        // string, which no typed text matches, so it answers just to the mouse and its virtual
        // key.
        if (t.keys[0] && !t.keys[1])
            b.Init(face, t.command, label, QChar::fromLatin1(t.keys[0]), t.width, t.newRow);
        else
            b.Init(face, t.command, label, QString::fromLatin1(t.keys), t.width, t.newRow);
        b.SetVirtKey(t.virtualKey);
        m_buttons.push_back(b);
    }
    return true;
}

bool CGXBCalculator::CreateDisplayFont(QWidget* parent)
{
    const QFont source = parent ? parent->font() : platform::StockFont(platform::SYSTEM_FONT);
    m_displayFont = source;
    m_displayFont.setWeight(QFont::Normal);
    // CreateEx tests this flag to build the display font once; a replacement for this method has
    // to set up m_displayFont and the height of m_display as well.
    m_bDisplayFont = true;
    // The display: as high as a line of its font plus 4.
    const QFontMetrics fm(m_displayFont);
    // The width stays 0 until CalcLayout knows the widest row. The 4 extra pixels are the two
    // one-pixel edges that Draw puts at the top and again at the bottom.
    m_display = QRect(0, 0, 0, fm.height() + fm.leading() + 4);
    return true;
}

QSize CGXBCalculator::CalcLayout(unsigned style)
{
    int top = m_topMargin;
    // With a top margin of 1 the display starts at 8 instead of 1, which leaves room for the
    // two-pixel separator that Draw places at rows 3 and 4.
    if (style & kSeparator)
        top = 2 * m_topMargin + 6;
    m_display.moveTo(m_leftMargin, top);
    int y = top + m_display.height() + m_rowGap;
    int x = m_leftMargin;
    int right = 0, bottom = 0;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        CGXBCalcBtn& b = m_buttons[i];
        // The first button already stands at the start of the first row, so its newRow flag must
        // not move it down. With a cell height of 28 and a gap of 1, each later row starts 29
        // pixels lower.
        if (b.newRow && i > 0) {
            x = m_leftMargin;
            y += m_rowGap + m_cellHeight;
        } else if (!b.newRow) {
            x += m_colGap;
        }
        // A button several cells wide spans whole cells without any gap between them: at x 4 with
        // 32-pixel cells, a double-width one ends where the next begins, at 68.
        b.rect = QRect(x, y, b.width * m_cellWidth, m_cellHeight);
        x += b.width * m_cellWidth;
        right = std::max(right, x);
        bottom = std::max(bottom, y + m_cellHeight);
    }
    // QRect's right edge is inclusive, hence the minus one that aligns the display with the widest
    // row. The width must be final here because CalcMaxDigits reads it next.
    m_display.setRight(right - 1);
    CalcMaxDigits();
    return QSize(right + m_leftMargin, bottom + m_topMargin);
}

void CGXBCalculator::CalcMaxDigits()
{
    const QFontMetrics fm(m_displayFont);
    // At least 1, so that a font reporting no width for the digit cannot cause a division by zero.
    const int zero = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    // The 4 pixels are the display's left and right edges; room for one point is taken off and one
    // digit is held back. A display 164 wide, with a 4-pixel point and 8-pixel digits, gives 156 /
    // 8 = 19, then 18.
    const int digits = (m_display.width() - 4 - fm.horizontalAdvance(QLatin1Char('.'))) / zero - 1;
    m_model.SetDigitsThatFit(digits);
}

bool CGXBCalculator::CreateEx(unsigned exStyle, unsigned style, int x, int y, QWidget* parent, int id,
                              void* param)
{
    // Comes before CreateBtns, which loads the Enter glyph in these cached system colours.
    GXGetLibraryState()->UpdateSysColors();
    // Must run before m_bCreated is set below, or a value stored ahead of creation would be wiped.
    Reset();
    if (style & kOwnFrame) {
        // The own frame replaces the border and the edges of the extended style.
        style &= ~kBorder;
        exStyle &= ~(kClientEdge | kStaticEdge);
    }
    // setParent hides the widget, so it is skipped when nothing changes. The current flags are
    // passed along because the one-argument form would reset them and a popup would become a plain
    // child.
    if (parent != parentWidget())
        setParent(parent, windowFlags());
    m_style = style;
    m_exStyle = exStyle;
    m_nID = id;
    m_pCreateParam = param;
    // Buttons and display font are made once and kept: a second CreateEx lays them out again for
    // its style but keeps the fonts of the first parent.
    if (m_buttons.empty())
        CreateBtns(parent);
    if (!m_bDisplayFont)
        CreateDisplayFont(parent);
    QSize size = CalcLayout(style);
    // The window's frame around the client area: the own frame's two pixels, else a one-pixel
    // border, a one-pixel static edge and a two-pixel sunken client edge as the styles ask.
    int frame = 0;
    if (style & kOwnFrame)
        frame = 2;
    else
        frame = ((style & kBorder) ? 1 : 0) + ((exStyle & kStaticEdge) ? 1 : 0) +
                ((exStyle & kClientEdge) ? 2 : 0);
    // Client() is what these margins leave over, so the frame width must equal the number of
    // one-pixel edges Draw paints. A border plus a client edge makes 3, and the window grows by 6
    // each way.
    setContentsMargins(frame, frame, frame, frame);
    size += QSize(2 * frame, 2 * frame);
    setFixedSize(size);
    move(x, y);
    m_sWndClass = RegisterWndClass(GetClassStyle());
    setCursor(Qt::ArrowCursor);
    setVisible((style & kVisible) != 0);
    // From here on SetDecimals applies the measured limit and Reset clears the value. The
    // early-value flag has served its purpose and is dropped, so it cannot affect a later
    // CreateEx.
    m_bCreated = true;
    m_bValueBeforeWindow = false;
    return true;
}

std::string CGXBCalculator::RegisterWndClass(unsigned classStyle, std::uintptr_t instance)
{
    platform::WindowClassInfo info;
    info.style = classStyle;
    info.cursor = platform::IDC_ARROW;
    char name[64];
    // Equal attributes produce equal names, which lets windows share a class. The longest result
    // is 8 + 16 + 1 + 8 + 1 + 8 = 42 characters, well within the buffer.
    std::snprintf(name, sizeof name, "GXClass:%08llX:%X:%X", static_cast<unsigned long long>(instance),
                  info.style, static_cast<unsigned>(info.cursor));
    platform::RegisterWindowClass(name, info, instance);
    return name;
}

bool CGXBCalculator::Create(unsigned style, int x, int y, QWidget* parent, int id, void* param)
{
    return CreateEx(0, style | kChild, x, y, parent, id, param);
}

QRect CGXBCalculator::Client() const
{
    return contentsRect();
}

QRect CGXBCalculator::GetButtonRect(int index) const
{
    // The null rectangle contains no point and repaints nothing, so callers can pass an index of
    // -1.
    if (index < 0 || index >= GetButtonCount())
        return {};
    return m_buttons[static_cast<std::size_t>(index)].rect.translated(Client().topLeft());
}

bool CGXBCalculator::IsButtonPressed(int index) const
{
    return index >= 0 && index < GetButtonCount() && m_buttons[static_cast<std::size_t>(index)].pressed;
}

int CGXBCalculator::FindButton(int command) const
{
    for (int i = 0; i < GetButtonCount(); ++i)
        if (m_buttons[static_cast<std::size_t>(i)].command == command)
            return i;
    return -1;
}

int CGXBCalculator::HitTest(const QPoint& point) const
{
    for (int i = 0; i < GetButtonCount(); ++i)
        if (GetButtonRect(i).contains(point))
            return i;
    return -1;
}

int CGXBCalculator::HandleCommand(int id)
{
    // The popup's override calls this first and relies on the model being up to date when it
    // returns.
    const int result = m_model.HandleCommand(id);
    InvalidateDisplay();
    return result;
}

void CGXBCalculator::PressBtn(int index)
{
    if (index < 0 || index >= GetButtonCount())
        return;
    // The command can run the owner's callback, so the widget or its buttons may be gone
    // afterwards. The button is therefore looked up by index again instead of being held by
    // reference.
    QPointer<CGXBCalculator> self(this);
    m_buttons[static_cast<std::size_t>(index)].pressed = true;
    // repaint draws at once. With update, the pressed and released states would merge into a
    // single later paint and the press would never show.
    repaint(GetButtonRect(index));
    HandleCommand(m_buttons[static_cast<std::size_t>(index)].command);
    if (!self || index >= GetButtonCount())
        return;
    m_buttons[static_cast<std::size_t>(index)].pressed = false;
    repaint(GetButtonRect(index));
}

void CGXBCalculator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Draw(p);
}

void CGXBCalculator::Draw(QPainter& p)
{
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button), shadow = pal.color(QPalette::Dark),
                 light = pal.color(QPalette::Light), frame = pal.color(QPalette::WindowText);
    // Everything below is drawn over this fill, including the display, which has no background
    // colour of its own.
    p.fillRect(rect(), face);
    if (m_style & kOwnFrame) {
        Draw3dRect(p, rect(), pal.color(QPalette::Midlight), pal.color(QPalette::Shadow));
        Draw3dRect(p, rect().adjusted(1, 1, -1, -1), light, shadow);
    } else {
        // The edges are peeled off from the outside inwards, in the order border, static edge,
        // client edge; each one present shrinks the rectangle for the next.
        QRect edge = rect();
        if (m_style & kBorder) {
            Frame(p, edge, frame);
            edge.adjust(1, 1, -1, -1);
        }
        if (m_exStyle & kStaticEdge) {
            Draw3dRect(p, edge, shadow, light);
            edge.adjust(1, 1, -1, -1);
        }
        if (m_exStyle & kClientEdge) {
            Draw3dRect(p, edge, shadow, light);
            edge.adjust(1, 1, -1, -1);
            Draw3dRect(p, edge, pal.color(QPalette::Shadow), pal.color(QPalette::Midlight));
        }
    }
    p.save();
    // From here on, coordinates are relative to the client area, matching the rectangles stored by
    // CalcLayout.
    p.translate(Client().topLeft());
    const QRect client(QPoint(0, 0), Client().size());
    if (m_style & kSeparator)
        Draw3dRect(p, QRect(client.left() + 1, m_topMargin + 2, client.width() - 2, 2), light, shadow);
    QRect d = m_display;
    Draw3dRect(p, d, shadow, light);
    d.adjust(1, 1, -1, -1);
    Draw3dRect(p, d, frame, face);
    d.adjust(1, 1, -1, -1);
    p.setFont(m_displayFont);
    p.setPen(Qt::black);
    p.drawText(d, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
               QString::fromStdString(m_model.Display()));
    for (const CGXBCalcBtn& b : m_buttons)
        DrawButton(p, b);
    p.restore();
}

void CGXBCalculator::DrawButton(QPainter& p, const CGXBCalcBtn& b) const
{
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button), shadow = pal.color(QPalette::Dark),
                 light = pal.color(QPalette::Light), frame = pal.color(QPalette::WindowText);
    QRect r = b.rect;
    Draw3dRect(p, r, shadow, light);
    r.adjust(1, 1, -1, -1);
    Frame(p, r, frame);
    r.adjust(1, 1, -1, -1);
    QRect content = r;
    // The pressed look has one thin shadow line in place of the two bevels, so its face is a pixel
    // larger on each side than the raised one.
    if (b.pressed) {
        Frame(p, r, shadow);
        r.adjust(1, 1, -1, -1);
        p.fillRect(r, face);
        // The content's origin moves 2 pixels right and down: the face shows pushed in.
        content = r.translated(2, 2);
    } else {
        Draw3dRect(p, r, light, shadow);
        r.adjust(1, 1, -1, -1);
        Draw3dRect(p, r, pal.color(QPalette::Midlight), shadow);
        r.adjust(1, 1, -1, -1);
        p.fillRect(r, face);
        content = r;
    }
    p.save();
    // Keeps a glyph or label that is larger than the face from painting over the edges.
    p.setClipRect(content);
    if (const QPixmap* glyph = b.face.bitmap; glyph && !glyph->isNull()) {
        // A glyph alone is centred; beside a label it stands 5 pixels in, and the label is centred
        // in what remains. With the content starting at 10 and a 17-pixel glyph, the glyph is at
        // 15 and the label's area starts at 32. The maximum keeps an oversized glyph aligned to
        // the left edge.
        const int x = b.label.isEmpty()
                          ? std::max(content.left(), content.left() + (content.width() - glyph->width()) / 2)
                          : content.left() + 5;
        const int y = std::max(content.top(), content.top() + (content.height() - glyph->height()) / 2);
        p.drawPixmap(x, y, *glyph);
        content.setLeft(x + glyph->width());
    }
    if (!b.label.isEmpty()) {
        p.setFont(b.face.font ? *b.face.font : m_buttonFont);
        p.setPen(b.face.textColor);
        p.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, b.label);
    }
    p.restore();
}

void CGXBCalculator::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QPoint point = e->position().toPoint();
    // The focus policy accepts Tab alone, so a click has to take the focus by hand. Without the
    // focus, a press on the frame is dropped here.
    if (!hasFocus()) {
        if (!Client().contains(point))
            return;
        setFocus(Qt::MouseFocusReason);
    }
    const int index = HitTest(point);
    if (index < 0) {
        // QWidget's handler closes a popup when the press lies outside it, so presses that hit no
        // button have to be passed on.
        QWidget::mousePressEvent(e);
        return;
    }
    // The press just records the button; its command waits for the release. Qt keeps sending moves
    // and the release to this widget while the button is held, even from outside it.
    m_captured = index;
    m_buttons[static_cast<std::size_t>(index)].pressed = true;
    repaint(GetButtonRect(index));
}

void CGXBCalculator::mouseMoveEvent(QMouseEvent* e)
{
    if (m_captured < 0) {
        QWidget::mouseMoveEvent(e);
        return;
    }
    CGXBCalcBtn& b = m_buttons[static_cast<std::size_t>(m_captured)];
    const bool over = GetButtonRect(m_captured).contains(e->position().toPoint());
    // Repaints when the pointer crosses the button's edge, not on every move.
    if (over != b.pressed) {
        b.pressed = over;
        repaint(GetButtonRect(m_captured));
    }
}

void CGXBCalculator::EndCapture(bool run, const QPoint& point)
{
    // The index is cleared before anything else, so a hide or disable caused by the command below
    // re-enters through CancelMode and finds nothing to end.
    const int index = std::exchange(m_captured, -1);
    if (index < 0)
        return;
    CGXBCalcBtn& b = m_buttons[static_cast<std::size_t>(index)];
    if (b.pressed) {
        b.pressed = false;
        repaint(GetButtonRect(index));
    }
    // The release point decides, not the last drawn state. The command comes last because it may
    // close the window; no member is touched after it.
    if (run && GetButtonRect(index).contains(point))
        HandleCommand(b.command);
}

void CGXBCalculator::CancelMode()
{
    EndCapture(false, {});
}

void CGXBCalculator::hideEvent(QHideEvent* e)
{
    // A hidden window would not see the release, and the button would stay held when it is shown
    // again.
    CancelMode();
    QWidget::hideEvent(e);
}

void CGXBCalculator::mouseReleaseEvent(QMouseEvent* e)
{
    // Releasing another mouse button leaves the held calculator button captured.
    if (m_captured < 0 || e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    EndCapture(true, e->position().toPoint());
}

void CGXBCalculator::CalculatorKey(QKeyEvent* e)
{
    // Keys first (Delete: "<-", Return: Enter), then the typed character.
    int virtualKey = 0;
    if (e->key() == Qt::Key_Delete)
        virtualKey = 1;
    else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        virtualKey = 2;
    // Skipped entirely when virtualKey is 0. If no button claims the key, its text still gets a
    // try below.
    for (int i = 0; virtualKey && i < GetButtonCount(); ++i) {
        if (m_buttons[static_cast<std::size_t>(i)].IsVirtKey(virtualKey)) {
            PressBtn(i);
            return;
        }
    }
    QString typed = e->text();
    // Gives Backspace the same character whatever text the platform attaches to the key.
    if (e->key() == Qt::Key_Backspace)
        typed = QStringLiteral("\b");
    // The buttons' key characters are stored in lower case, so the typed text has to match that.
    typed = typed.toLower();
    // Backspace has code 8 and passes; lower control characters, such as 3, are not looked up.
    if (!typed.isEmpty() && typed.at(0).unicode() >= 8) {
        for (int i = 0; i < GetButtonCount(); ++i) {
            if (m_buttons[static_cast<std::size_t>(i)].IsKeyChar(typed)) {
                PressBtn(i);
                return;
            }
        }
    }
    // QWidget ignores the key, which lets the parent have it.
    QWidget::keyPressEvent(e);
}

void CGXBCalculator::keyPressEvent(QKeyEvent* e)
{
    CalculatorKey(e);
}

bool CGXBCalculator::event(QEvent* e)
{
    // Tab moves the focus to the next control of the dialog (Shift+Tab to the previous one).
    if (e->type() == QEvent::KeyPress && !dynamic_cast<CGXBPopupCalculator*>(this)) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // The argument means "forward": Tab gives true, Backtab or Shift+Tab false.
            focusNextPrevChild(!(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier)));
            return true;
        }
    }
    // QWidget::event would use Tab to move the focus. In the popup the key goes through the
    // ordinary key handling instead.
    if (e->type() == QEvent::KeyPress && dynamic_cast<CGXBPopupCalculator*>(this)) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(e);
}

void CGXBCalculator::changeEvent(QEvent* e)
{
    // A disabled widget gets no mouse release, so a held button has to be let go here.
    if (e->type() == QEvent::EnabledChange && !isEnabled())
        CancelMode();
    // The colour cache is refreshed before the reload, which reads from it. The buttons need no
    // change, since the Enter face points at m_glyph.
    if (e->type() == QEvent::PaletteChange && !m_glyph.isNull()) {
        GXGetLibraryState()->UpdateSysColors();
        m_glyph = GXCalculatorEnterGlyph(palette());
    }
    QWidget::changeEvent(e);
}

// ---- popup ----

CGXBPopupCalculator::CGXBPopupCalculator(QWidget* owner)
    : CGXBCalculator(owner, Qt::Popup | Qt::FramelessWindowHint), m_owner(owner)
{
    new CGXPopupActiveMark(this);
}

void CGXBPopupCalculator::closeEvent(QCloseEvent* e)
{
    // Qt tests this attribute after the close event returns, so setting it here honours an
    // m_bAutoDelete changed at any time before closing.
    setAttribute(Qt::WA_DeleteOnClose, m_bAutoDelete);
    CGXBCalculator::closeEvent(e);
}

bool CGXBPopupCalculator::CreatePopupEx(unsigned exStyle, unsigned style, const QRect& anchor,
                                        QWidget* parent, void* param)
{
    m_owner = parent;
    if (parent != parentWidget())
        setParent(parent, windowFlags());
    // Laid out hidden first: the place depends on the size.
    if (!CreateEx(exStyle, (style | kPopupStyle) & ~kVisible, 0, 0, parent, 0, param))
        return false;
    // The screen under the anchor's centre is used, then the primary one; with neither, a fixed
    // size stands in.
    const QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int w = width(), h = height();
    // Inclusive edges explain the +1 on both sides, and touching the screen's end already flips.
    // On a screen 1080 high, an anchor from 980 to 1000 and a height of 200 give 1201, so the
    // popup opens at 780. The horizontal rule works the same way but aligns right edges.
    const int y = anchor.bottom() + 1 + h >= desk.bottom() + 1 ? anchor.top() - h : anchor.bottom() + 1;
    const int x = anchor.left() + w >= desk.right() + 1 ? anchor.right() + 1 - w : anchor.left();
    move(x, y);
    // Shown after the move, so it does not flash at (0, 0).
    if (style & kVisible)
        show();
    setFocus(Qt::PopupFocusReason);
    return true;
}

bool CGXBPopupCalculator::CreatePopup(unsigned style, const QRect& anchor, QWidget* parent, void* param)
{
    return CreatePopupEx(0, style, anchor, parent, param);
}

void CGXBPopupCalculator::NotifyOwner()
{
    if (!m_owner || Model().IsError() || !onResult)
        return;
    onResult(Model().EntryText());
}

void CGXBPopupCalculator::Complete()
{
    // The callback may destroy the popup, so the pointer is tested before closing.
    QPointer<CGXBPopupCalculator> self(this);
    // The operation completes without the keys' error-state check (no beep).
    Model().OnOperator(CGXBCalculatorModel::kEquals);
    NotifyOwner();
    if (self)
        close();
}

int CGXBPopupCalculator::HandleCommand(int id)
{
    // The calculation has to finish first, because NotifyOwner sends the entry text it leaves
    // behind.
    const int result = CGXBCalculator::HandleCommand(id);
    if (id == CGXBCalculatorModel::kEquals && (GetStyle() & kNotifyOnEquals)) {
        NotifyOwner();
        QPointer<CGXBPopupCalculator> self(this);
        // Closing waits for the event loop because PressBtn still has to release and repaint the
        // button after this returns. The close is queued in the error state too, when no result
        // was sent.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->close();
            },
            Qt::QueuedConnection);
    }
    return result;
}

void CGXBPopupCalculator::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Caught before CalculatorKey, so Return does not press the pad's Enter button. Complete hands
    // over the result even without kNotifyOnEquals, whereas Escape above closes without sending
    // one.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ||
        (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier))) {
        Complete();
        return;
    }
    CalculatorKey(e);
}

void CGXBPopupCalculator::focusOutEvent(QFocusEvent* e)
{
    CGXBCalculator::focusOutEvent(e);
    // Another popup taking the focus does not close this one. The visibility test avoids a second
    // close while the window is already being hidden.
    if (e->reason() != Qt::PopupFocusReason && isVisible())
        close();
}

// ---- the money cells' popups ----

namespace {

// A handle that does not own the widget: the popup may close and delete itself at any time, and
// the QPointer then turns null, which each method checks.
class CalculatorPopup : public CGXCalculatorPopup {
public:
    explicit CalculatorPopup(CGXBPopupCalculator* popup) : m_popup(popup) {}
    ~CalculatorPopup() override
    {
        if (m_popup) {
            // A closed popup lives on until the event loop deletes it, so the callback is removed
            // first and can no longer reach the handle's former holder.
            m_popup->onResult = nullptr;
            m_popup->close();
        }
    }
    bool IsOpen() const override { return m_popup && m_popup->isVisible(); }
    void Close() override
    {
        if (m_popup)
            m_popup->close();
    }
    // The pointer is good only while the popup exists, so callers should ask again instead of
    // keeping it.
    CGXBCalculatorModel* Model() override { return m_popup ? &m_popup->Model() : nullptr; }

private:
    QPointer<CGXBPopupCalculator> m_popup;
};

} // namespace

void GXInstallCalculatorPopups()
{
    GXSetCalculatorPopupMaker(
        [](const void* parent, const GXCalculatorAnchor& anchor, double value,
           std::function<void(const std::string&)> result) -> std::unique_ptr<CGXCalculatorPopup> {
            // The untyped pointer must have been made from a QWidget pointer; one converted from
            // another base of the same object would give a wrong address here.
            auto* owner = const_cast<QWidget*>(static_cast<const QWidget*>(parent));
            auto* popup = new CGXBPopupCalculator(owner);
            popup->SetValue(std::abs(value));
            popup->m_bAutoDelete = true;
            popup->onResult = std::move(result);
            // The anchor's right and bottom are exclusive and QRect's corners inclusive: left 10
            // and right 110 become 10 to 109, still 100 wide.
            popup->CreatePopup(
                CGXBCalculator::kVisible | CGXBCalculator::kNotifyOnEquals,
                QRect(QPoint(anchor.left, anchor.top), QPoint(anchor.right - 1, anchor.bottom - 1)), owner);
            // Creation ran with the absolute value. Now that the window exists, this resets the
            // model and stores the signed one: for -12.5, first 12.5, then -12.5.
            popup->SetValue(value);
            return std::make_unique<CalculatorPopup>(popup);
        });
}
