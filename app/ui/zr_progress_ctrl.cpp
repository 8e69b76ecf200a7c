/*
 * Lays a caption label and a progress bar over the main window's message pane and removes both
 * when the control is destroyed. The constructor creates the two widgets or, when disabled or
 * without a main window or message pane, leaves both pointers null, and the range and position
 * calls then do nothing. An adapter at the end passes the platform's progress calls on to such a
 * control, and its maker is registered with the platform by a separate install call.
 */
#include "app/ui/zr_progress_ctrl.h"

#include "app/ui/status_bar_progress.h"

#include <algorithm>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

#include "platform/gdi.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/resources.h"
#include "platform/status_progress.h"

CZRProgressCtrl::CZRProgressCtrl(const std::string& captionText, int divisor, bool disabled)
    : m_bDisabled(disabled)
{
    platform::MdiFrameWnd* frame = platform::MdiFrameWnd::Main();
    if (disabled || !frame || !frame->GetMessagePane())
        return;
    QString text = captionText.empty() ? QString(" ") : QString::fromStdString(captionText);
    if (divisor == 0)
        divisor = 1;
    QStatusBar* status = frame->statusBar();
    QRect pane = frame->GetMessagePane()->geometry();
    QRect area(pane.left(), pane.top(), pane.width() / divisor, pane.height());

    m_caption = new QLabel(text, status);
    m_caption->setObjectName("ctrl100");
    m_caption->setFont(platform::StockFont(platform::ANSI_VAR_FONT));
    m_caption->setWordWrap(false);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    int captionWidth = m_caption->fontMetrics().horizontalAdvance(text);
    // A caption too wide for the area gets half of it, so the bar keeps room. With a pane 300 wide
    // and divisor 2 the area is 150; a caption of 200 is cut to 75 and the bar gets the other 75.
    if (captionWidth > area.width())
        captionWidth = area.width() / 2;
    m_caption->setGeometry(area.left(), area.top(), captionWidth, area.height());

    m_bar = new QProgressBar(status);
    m_bar->setObjectName("ctrl101");
    m_bar->setTextVisible(false);
    m_bar->setValue(0);
    int barLeft = area.left() + captionWidth;
    int barRight = std::min(area.right(), pane.right());
    // QRect's right edge is left + width - 1, hence the + 1 in the width.
    m_bar->setGeometry(barLeft, area.top() + 1, std::max(0, barRight - barLeft + 1),
                       std::max(0, area.height() - 2));
    m_caption->show();
    m_bar->show();
}

CZRProgressCtrl::~CZRProgressCtrl()
{
    // The status bar is the parent and may already have deleted the widgets; the QPointers are
    // then null and deleting them does nothing.
    delete m_caption.data();
    delete m_bar.data();
}

void CZRProgressCtrl::SetRange(int low, int high)
{
    // Only the low 16 bits of each bound count: 65536 becomes 0.
    if (m_bar)
        m_bar->setRange(static_cast<std::uint16_t>(low), static_cast<std::uint16_t>(high));
}

void CZRProgressCtrl::SetPos(int position)
{
    // A position outside the range goes to its nearer end, as the control does.
    if (m_bar)
        m_bar->setValue(std::clamp(position, m_bar->minimum(), std::max(m_bar->minimum(), m_bar->maximum())));
}

void CZRProgressCtrl::SetStep(int step)
{
    m_step = step;
}

void CZRProgressCtrl::StepIt()
{
    if (!m_bar)
        return;
    // The bar wraps to its start after its end, as the control does.
    int next = std::max(m_bar->value(), m_bar->minimum()) + m_step;
    // With range 0 to 100 and step 10, 95 leads to 105, which wraps to 5; exactly 100 stays at the
    // end.
    if (next > m_bar->maximum())
        next = m_bar->minimum() + (next - m_bar->maximum());
    m_bar->setValue(next);
}

namespace {

class StatusBarProgress : public platform::Progress {
public:
    explicit StatusBarProgress(const std::string& caption) : m_ctrl(caption) {}
    void SetText(const std::string& text) override
    {
        // The label is null when the control made no widgets.
        if (QLabel* caption = m_ctrl.Caption())
            caption->setText(QString::fromStdString(text));
    }
    void SetRange(std::int32_t lower, std::int32_t upper) override { m_ctrl.SetRange(lower, upper); }
    void SetPosition(std::int32_t position) override { m_ctrl.SetPos(position); }
    bool IsCancelled() override { return false; }

private:
    CZRProgressCtrl m_ctrl;
};

} // namespace

std::unique_ptr<platform::Progress> MakeStatusProgress(const std::string& caption)
{
    return std::make_unique<StatusBarProgress>(caption);
}

void InstallStatusProgress()
{
    platform::SetStatusProgressMaker(&MakeStatusProgress);
}
