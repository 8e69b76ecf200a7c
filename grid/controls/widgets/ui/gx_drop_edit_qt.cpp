/*
 * Puts a bitmap button inside a line edit's frame and keeps text area, painting, mouse and keys in
 * step with it. RecalcFrame gives the inside of the frame to m_button, which places the button and
 * hands back the rest, and that becomes the text margins. Mouse and key events are offered to the
 * Button... methods first and reach QLineEdit when those answer false. A completed click or a
 * drop-down key ends in OnButtonClicked. A palette change refreshes the library's colour cache and
 * then has the picture made again.
 */
#include "grid/controls/widgets/ui/gx_drop_edit_qt.h"

#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cstdint>
#include <utility>
#include <vector>

#include "grid/controls/widgets/gx_datetime_ctrl.h"
#include "grid/controls/widgets/ui/gx_desktop_colors_qt.h"
#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_library_state.h"
#include "platform/messages.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"

const platform::ArchiveClass GXEditRuntimeClass{"CEdit", platform::kNoSchema, nullptr, &GXWndRuntimeClass};
const platform::ArchiveClass CGXBDropEdit::kClass{"CGXBDropEdit", platform::kNoSchema, nullptr,
                                                  &GXEditRuntimeClass};

namespace {

// Draws a one-pixel outline. The top and left lines stop one pixel short, so the top-right and
// bottom-left corners belong to the bottomRight colour.
void Edge(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    p.fillRect(r.left(), r.top(), r.width() - 1, 1, topLeft);
    p.fillRect(r.left(), r.top(), 1, r.height() - 1, topLeft);
    p.fillRect(r.left() + r.width() - 1, r.top(), 1, r.height(), bottomRight);
    p.fillRect(r.left(), r.top() + r.height() - 1, r.width(), 1, bottomRight);
}

// A packed device-independent bitmap as an image (null when it is not one).
QPixmap PixmapFromDib(const std::vector<std::uint8_t>& dib)
{
    // The fixed fields read below reach up to byte 35, so data shorter than the 40-byte info
    // header is refused first.
    if (dib.size() < 40)
        return {};
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(dib[at]) | (static_cast<std::uint32_t>(dib[at + 1]) << 8) |
               (static_cast<std::uint32_t>(dib[at + 2]) << 16) |
               (static_cast<std::uint32_t>(dib[at + 3]) << 24);
    };
    const std::uint32_t header = u32(0);
    const unsigned bits = static_cast<unsigned>(dib[14]) | (static_cast<unsigned>(dib[15]) << 8);
    const std::uint32_t used = u32(32);
    // Up to 8 bits per pixel a table of 4-byte entries follows the header, and a count of 0 means
    // the full table. With 8 bits and count 0 that is 256 * 4 = 1024 bytes, so with a 40-byte
    // header the pixels start at 14 + 40 + 1024 = 1078 in the file.
    std::uint64_t table = bits <= 8 ? (used ? used : (1u << bits)) * 4ull : 0;
    if (u32(16) == 3) // bit fields
        table += 12;
    // Summed in 64 bits, so large header or colour counts cannot wrap round and slip past the
    // check below.
    const std::uint64_t offset = 14 + static_cast<std::uint64_t>(header) + table;
    if (header < 40 || offset > 14 + dib.size())
        return {};
    // Qt's BMP loader expects a whole file, so the 14-byte file header is put in front: the
    // signature, the file size, a zero field and the offset of the pixels.
    QByteArray file;
    file.reserve(static_cast<qsizetype>(14 + dib.size()));
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    file.append("BM", 2);
    put32(static_cast<std::uint32_t>(14 + dib.size()));
    put32(0);
    put32(static_cast<std::uint32_t>(offset));
    file.append(reinterpret_cast<const char*>(dib.data()), static_cast<qsizetype>(dib.size()));
    QPixmap pixmap;
    if (!pixmap.loadFromData(file, "BMP"))
        return {};
    return pixmap;
}

} // namespace

QPixmap GXLoadSysColorPixmap(const GXResourceName& resource)
{
    if (!resource.id && resource.name.empty())
        return {};
    std::vector<std::uint8_t> dib;
    if (!GXLoadSysColorBitmap(dib, resource))
        return {};
    return PixmapFromDib(dib);
}

bool CGXBDropEdit::SetBitmap(const GXResourceName& resource)
{
    const QPixmap loaded = GXLoadSysColorPixmap(resource);
    // A failed load also drops the previous picture and its maker, so no stale button comes back
    // at the next colour change.
    if (loaded.isNull()) {
        SetBitmap(QPixmap());
        return true;
    }
    SetBitmap(loaded);
    // Set after SetBitmap, which clears the maker. The palette argument is ignored because the
    // colours come from the library's cache; the resource is held by copy.
    m_bitmapMaker = [resource](const QPalette&) { return GXLoadSysColorPixmap(resource); };
    return true;
}

CGXBDropEdit::CGXBDropEdit(QWidget* parent) : QLineEdit(parent)
{
    GXWatchDesktopSettings();
    setMouseTracking(true); // the cursor follows the button
}

int CGXBDropEdit::FrameWidth() const
{
    if (!hasFrame())
        return 0;
    QStyleOptionFrame option;
    option.initFrom(this);
    return style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
}

// Must run after a change of size, frame, bitmap, side or margins. With a frame of 2 and a width
// of 100 the inside runs from 2 to 98; if the layout hands back a client area ending at 82, the
// right text margin is 98 - 82 = 16.
void CGXBDropEdit::RecalcFrame()
{
    const int f = FrameWidth();
    const CGXBDropButton::Rect inside{f, f, width() - f, height() - f};
    const CGXBDropButton::Rect client = m_button.Layout(inside);
    setTextMargins(client.left - inside.left, 0, inside.right - client.right, 0);
    update();
}

// The maker is taken by value because the pixmap overload clears m_bitmapMaker, which may be the
// very one passed in. It is stored after that call for the same reason.
void CGXBDropEdit::SetBitmap(std::function<QPixmap(const QPalette&)> maker)
{
    SetBitmap(maker ? maker(palette()) : QPixmap());
    m_bitmapMaker = std::move(maker);
}

void CGXBDropEdit::SetBitmap(const QPixmap& bitmap)
{
    // A plain picture has no maker, so it stays as it is when the colours change.
    m_bitmapMaker = nullptr;
    m_bitmap = bitmap;
    m_button.SetBitmapSize(bitmap.isNull() ? 0 : bitmap.width(), bitmap.isNull() ? 0 : bitmap.height());
    RecalcFrame();
}

void CGXBDropEdit::SetButtonRight(bool right)
{
    if (right == m_button.IsButtonRight())
        return;
    m_button.SetButtonRight(right);
    RecalcFrame();
}

void CGXBDropEdit::SetButtonMargins(unsigned short left, unsigned short right)
{
    // Compared in packed form: margins 2 and 3 are 0x00030002.
    if (m_button.GetButtonMargins() == (left | (static_cast<unsigned>(right) << 16)))
        return;
    m_button.SetButtonMargins(left, right);
    RecalcFrame();
}

QRect CGXBDropEdit::GetButtonRect() const
{
    const auto& r = m_button.ButtonRect();
    // The button's right and bottom are exclusive while QRect's corner points are inclusive, hence
    // the - 1: 82 to 98 gives columns 82 to 97, a width of 16.
    return r.right > r.left ? QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)) : QRect();
}

// Relies on the text margins that RecalcFrame set last.
QRect CGXBDropEdit::GetEditRect() const
{
    const int f = FrameWidth();
    QRect r = rect().adjusted(f, f, -f, -f);
    const QMargins m = textMargins();
    return r.adjusted(m.left(), 0, -m.right(), 0);
}

bool CGXBDropEdit::HitTest(const QPoint& point, bool client) const
{
    return GetButtonRect().contains(client ? point : mapFromGlobal(point));
}

bool CGXBDropEdit::Create(unsigned style, const QRect& rect, QWidget* parent, int id)
{
    if (!parent)
        return false;
    GXGetLibraryState()->UpdateSysColors();
    setParent(parent);
    m_nID = id;
    setGeometry(rect);
    // Qt holds back the resize event of a hidden widget until it is shown, so the button is laid
    // out here at once.
    RecalcFrame();
    setVisible((style & 0x10000000u) != 0); // WS_VISIBLE
    return true;
}

bool CGXBDropEdit::SubclassDlgItem(int id, platform::Dialog* parent)
{
    auto* edit = parent ? qobject_cast<QLineEdit*>(parent->GetDlgItem(id)) : nullptr;
    // Refuses itself as the target, since the replaced edit is deleted at the end.
    if (!edit || edit == this || !edit->parentWidget())
        return false;
    GXGetLibraryState()->UpdateSysColors();
    // The edit's direct parent, which need not be the dialog itself; geometry and stacking are
    // relative to it.
    QWidget* owner = edit->parentWidget();
    setParent(owner);
    m_nID = id;
    setObjectName(edit->objectName());
    setFont(edit->font());
    setGeometry(edit->geometry());
    // The limit comes before the text: a text longer than QLineEdit's default limit would
    // otherwise be cut.
    setMaxLength(edit->maxLength());
    setAlignment(edit->alignment());
    setReadOnly(edit->isReadOnly());
    setEnabled(edit->isEnabled());
    setText(edit->text());
    if (owner->layout())
        owner->layout()->replaceWidget(edit, this);
    stackUnder(edit);
    // Placed right after the old edit in the tab order, so this widget inherits its position once
    // the edit is gone. This and the stacking need the old edit still alive.
    QWidget::setTabOrder(edit, this);
    // Asks whether the edit would show along with its parent; plain visibility would be false
    // while the dialog is not yet shown.
    const bool shown = edit->isVisibleTo(owner);
    parent->AddControl(id, this);
    delete edit;
    RecalcFrame();
    setVisible(shown);
    return true;
}

void CGXBDropEdit::OnButtonClicked()
{
    // The lParam holds the address as a QWidget pointer, so a receiver must cast it back to
    // QWidget before going to a derived type. The message goes out before the callback.
    if (auto* target = dynamic_cast<platform::MessageHandlers*>(parentWidget()))
        target->WindowProc(platform::WM_COMMAND, static_cast<platform::WPARAM>(m_nID & 0xFFFF),
                           reinterpret_cast<platform::LPARAM>(static_cast<QWidget*>(this)));
    if (onButtonClicked)
        onButtonClicked();
}

void CGXBDropEdit::CancelButtonTracking()
{
    if (!m_button.IsTracking())
        return;
    // Read before Cancel ends the press; a button that was not drawn pressed needs no repaint.
    const bool pressed = m_button.IsPressed();
    m_button.Cancel();
    if (pressed)
        update(GetButtonRect());
}

// Lets go of a press that may never see its release. The event still goes on to QLineEdit in each
// case.
bool CGXBDropEdit::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Hide:
    case QEvent::UngrabMouse:
        CancelButtonTracking();
        break;
    case QEvent::EnabledChange:
        if (!isEnabled())
            CancelButtonTracking();
        break;
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        // Other reasons, such as Tab, leave the press alone.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            CancelButtonTracking();
        break;
    }
    default:
        break;
    }
    return QLineEdit::event(e);
}

void CGXBDropEdit::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    RecalcFrame();
}

// QLineEdit paints first, and the button then goes over the area that the text margins keep free.
void CGXBDropEdit::paintEvent(QPaintEvent* e)
{
    QLineEdit::paintEvent(e);
    if (m_bitmap.isNull())
        return;
    QPainter p(this);
    DrawButton(p, GetButtonRect());
}

void CGXBDropEdit::DrawButton(QPainter& p, const QRect& rect)
{
    // The library's cached system colours: button face, shadow, highlight and window frame.
    const GXSysColors& named = GXGetLibraryState()->m_named;
    const auto colour = [](std::uint32_t ref) {
        return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                      static_cast<int>((ref >> 16) & 0xFF));
    };
    const QColor face = colour(named.clrBtnFace), shadow = colour(named.clrBtnShadow),
                 light = colour(named.clrBtnHilite), frame = colour(named.clrWindowFrame);
    // Both branches leave r two pixels smaller on each side, so the picture's position depends on
    // the pressed state through the one-pixel shift alone.
    QRect r = rect;
    const bool pressed = m_button.IsPressed();
    if (pressed) {
        Edge(p, r, shadow, shadow);
        r.adjust(1, 1, -1, -1);
        p.fillRect(r, face);
        r.adjust(1, 1, -1, -1);
    } else {
        Edge(p, r, face, frame);
        r.adjust(1, 1, -1, -1);
        Edge(p, r, light, shadow);
        r.adjust(1, 1, -1, -1);
        p.fillRect(r, face);
    }
    const unsigned margins = m_button.GetButtonMargins();
    // Just the left margin, the low word, counts here. With r.left() at 84 and a margin of 2 the
    // picture starts at 86, or at 87 when pressed. Vertically it is centred.
    const int x = r.left() + static_cast<int>(margins & 0xFFFF) + (pressed ? 1 : 0);
    const int y = r.top() + (r.height() - m_bitmap.height()) / 2 + (pressed ? 1 : 0);
    if (isEnabled()) {
        p.drawPixmap(x, y, m_bitmap);
    } else {
        // Embossed: the picture's dark pixels in the highlight colour one pixel down-right, then in
        // the shadow colour.
        QImage mask = m_bitmap.toImage().convertToFormat(QImage::Format_ARGB32);
        const QRgb faceRgb = face.rgb(), lightRgb = light.rgb();
        QImage shape(mask.size(), QImage::Format_ARGB32);
        shape.fill(Qt::transparent);
        for (int j = 0; j < mask.height(); ++j)
            for (int i = 0; i < mask.width(); ++i) {
                const QRgb c = mask.pixel(i, j) | 0xFF000000u;
                // Pixels in the face or highlight colour count as background; the others form an
                // opaque stencil.
                if (c != (faceRgb | 0xFF000000u) && c != (lightRgb | 0xFF000000u))
                    shape.setPixel(i, j, 0xFF000000u);
            }
        auto tinted = [&](const QColor& colour) {
            QImage t = shape;
            QPainter tp(&t);
            // Keeps the fill colour just where the stencil is opaque.
            tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tp.fillRect(t.rect(), colour);
            return t;
        };
        // The highlight copy goes first so that the shadow copy covers it where they overlap.
        p.drawImage(x + 1, y + 1, tinted(light));
        p.drawImage(x, y, tinted(shadow));
    }
}

// True keeps the press from the line edit, so caret and selection stay put. The button has to
// accept the point as well as HitTest, which a derived class can override.
bool CGXBDropEdit::ButtonMousePress(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return false;
    const QPoint pt = e->position().toPoint();
    if (!HitTest(pt, true) || !m_button.Press(pt.x(), pt.y()))
        return false;
    repaint(GetButtonRect());
    return true;
}

void CGXBDropEdit::UpdateButtonCursor(const QPoint& point)
{
    const bool over = HitTest(point, true);
    // Acts on crossing the button's edge alone. Otherwise a second move over the button would save
    // the arrow as the edit's own cursor.
    if (over == m_bArrowCursor)
        return;
    m_bArrowCursor = over;
    if (over) {
        m_editCursor = cursor();
        setCursor(Qt::ArrowCursor);
    } else {
        setCursor(m_editCursor);
    }
}

// The cursor is updated even without a press. During a press the answer is true wherever the mouse
// is, so dragging off the button selects no text.
bool CGXBDropEdit::ButtonMouseMove(QMouseEvent* e)
{
    UpdateButtonCursor(e->position().toPoint());
    if (!m_button.IsTracking())
        return false;
    const QPoint pt = e->position().toPoint();
    if (m_button.Move(pt.x(), pt.y()))
        repaint(GetButtonRect());
    return true;
}

// A release of another mouse button during a press goes to the line edit and leaves the press
// running.
bool CGXBDropEdit::ButtonMouseRelease(QMouseEvent* e)
{
    if (!m_button.IsTracking() || e->button() != Qt::LeftButton)
        return false;
    const QPoint pt = e->position().toPoint();
    const bool click = m_button.Release(pt.x(), pt.y());
    // Painted before the notification, so the button's new look is on screen before a drop-down
    // opens.
    repaint(GetButtonRect());
    if (click)
        OnButtonClicked();
    return true;
}

// F4 with Alt is left alone because it commonly closes the window. The bitmap is not consulted, so
// the keys work without a visible button too.
bool CGXBDropEdit::ButtonKey(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_F4 && !(e->modifiers() & Qt::AltModifier)) ||
        (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier))) {
        OnButtonClicked();
        return true;
    }
    return false;
}

void CGXBDropEdit::mousePressEvent(QMouseEvent* e)
{
    if (!ButtonMousePress(e))
        QLineEdit::mousePressEvent(e);
}

void CGXBDropEdit::mouseMoveEvent(QMouseEvent* e)
{
    if (!ButtonMouseMove(e))
        QLineEdit::mouseMoveEvent(e);
}

void CGXBDropEdit::mouseReleaseEvent(QMouseEvent* e)
{
    if (!ButtonMouseRelease(e))
        QLineEdit::mouseReleaseEvent(e);
}

void CGXBDropEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!ButtonMouseDoubleClick(e))
        QLineEdit::mouseDoubleClickEvent(e);
}

// Qt delivers the second press of a double click as this event instead of a press. The release
// that follows finds no tracking and goes to the line edit.
bool CGXBDropEdit::ButtonMouseDoubleClick(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !HitTest(e->position().toPoint(), true))
        return false;
    // The second press of a double click is the double click's: it does not press the button.
    CancelButtonTracking();
    return true;
}

void CGXBDropEdit::keyPressEvent(QKeyEvent* e)
{
    if (!ButtonKey(e))
        QLineEdit::keyPressEvent(e);
}

void CGXBDropEdit::changeEvent(QEvent* e)
{
    QLineEdit::changeEvent(e);
    // The picture is embossed while disabled, so the button has to be drawn again in either
    // direction.
    if (e->type() == QEvent::EnabledChange && !m_bitmap.isNull())
        update(GetButtonRect());
    // The frame width comes from the style, and the button's place depends on it.
    if (e->type() == QEvent::StyleChange)
        RecalcFrame();
    // The desktop's colours changed: the colour cache and the picture follow them.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange) {
        // The cache comes first: a resource picture is mapped with its colours when the maker runs
        // below.
        GXGetLibraryState()->UpdateSysColors();
        if (m_bitmapMaker)
            SetBitmap(m_bitmapMaker);
        // Also covers an edit without a maker, whose button edges are drawn in the cached colours.
        update();
    }
}
