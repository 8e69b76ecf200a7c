#include "grid/engine/ui/gx_combo_window_qt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

#include "grid/engine/gx_font.h"
#include "platform/qt/window.h"

class CGXComboWindowQt::Box : public QComboBox {
public:
    Box(QWidget* parent, CGXComboWindowOwner* owner, bool list) : QComboBox(parent), m_owner(owner)
    {
        setEditable(!list);
        setInsertPolicy(QComboBox::NoInsert);
        hide();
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
    void showPopup() override
    {
        if (m_bReadOnly)
            return;
        m_bDropped = true;
        if (m_owner)
            m_owner->OnComboDropDown();
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (m_bDropped) {
            m_bDropped = false;
            if (m_owner)
                m_owner->OnComboCloseUp();
        }
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && m_owner) {
            auto* k = static_cast<QKeyEvent*>(e);
            const unsigned vk = platform::VirtualKeyFromQt(*k);
            if (!(k->modifiers() & Qt::AltModifier) && vk && m_owner->OnComboKeyDown(vk))
                return true;
        }
        return QComboBox::eventFilter(watched, e);
    }

    CGXComboWindowOwner* m_owner;
    bool m_bSetting = false, m_bDropped = false, m_bReadOnly = false;
};

namespace {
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
    return m_box->itemText(index).toStdString();
}

int CGXComboWindowQt::GetCurSel() const
{
    return m_box->currentIndex();
}

int CGXComboWindowQt::SetCurSel(int index)
{
    Setting s(m_box);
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
        start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        end = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
    }
}

void CGXComboWindowQt::SetEditSel(int start, int end)
{
    if (QLineEdit* edit = m_box->lineEdit()) {
        const int length = static_cast<int>(edit->text().size());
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
    f.setPixelSize(std::max(1, std::abs(lf.lfHeight)));
    f.setBold(lf.lfWeight >= 600);
    f.setItalic(lf.lfItalic != 0);
    m_box->setFont(f);
}

void CGXComboWindowQt::Move(const GXRect& rect, int rows)
{
    m_box->setMaxVisibleItems(std::max(1, rows));
    m_box->setGeometry(rect.left, rect.top, rect.Width(),
                       std::max(rect.Height(), m_box->minimumSizeHint().height() / 2));
}

void CGXComboWindowQt::Show(bool show)
{
    m_box->setVisible(show);
}

bool CGXComboWindowQt::IsVisible() const
{
    return m_box->isVisible();
}

void CGXComboWindowQt::SetFocus()
{
    m_box->setFocus(Qt::OtherFocusReason);
}

bool CGXComboWindowQt::HasFocus() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == m_box || m_box->isAncestorOf(focus));
}

void CGXComboWindowQt::SetReadOnly(bool readOnly)
{
    m_box->m_bReadOnly = readOnly;
    if (m_box->lineEdit())
        m_box->lineEdit()->setReadOnly(readOnly);
}

QComboBox* CGXComboWindowQt::GetWidget() const
{
    return m_box;
}

void GXInstallComboWindows()
{
    GXSetComboWindowMaker([](CGXGridWindow& grid, CGXComboWindowOwner* owner, bool list) {
        auto* widget = const_cast<QWidget*>(static_cast<const QWidget*>(grid.GetHandle()));
        return std::unique_ptr<CGXComboWindow>(new CGXComboWindowQt(widget, owner, list));
    });
}
