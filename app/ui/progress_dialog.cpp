/*
 * Shows a running operation's position, time left and re-transmission count in a modeless box and
 * reports whether the user cancelled. Construction shows the box and disables the parent window;
 * destruction enables it again. The operation sets a range and feeds SetPos, which derives the
 * estimate from a smoothed rate, while PumpMessages lets the box take clicks and returns the flag
 * set by OnCancel. TransferBox wraps the dialog for the prompt service and pumps at each position.
 */
#include "app/ui/progress_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <algorithm>

#include "app/locale_settings.h"
#include "platform/qt/qt_prompts.h"
#include "platform/qt/resources.h"

namespace {

// An empty function means the elapsed timer in Ticks is used. The function-local static exists
// from the first call on, whatever the order of static initialisation.
std::function<std::uint32_t()>& TickSource()
{
    static std::function<std::uint32_t()> ticks;
    return ticks;
}

std::uint32_t Ticks()
{
    if (TickSource())
        return TickSource()();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return static_cast<std::uint32_t>(timer.elapsed());
}

// Whole seconds as hours, the time separator, two-digit minutes and seconds.
QString SpanText(long long seconds)
{
    const QChar sep = QChar(GetLocaleSettings().timeSeparator);
    // For 3725 seconds and the separator ":" this gives 3725 / 3600 = 1, 62 % 60 = 02 and 3725 %
    // 60 = 05, so "1:02:05". Hours are neither padded nor wrapped at 24.
    return QString("%1%2%3%4%5")
        .arg(seconds / 3600)
        .arg(sep)
        .arg((seconds / 60) % 60, 2, 10, QChar('0'))
        .arg(sep)
        .arg(seconds % 60, 2, 10, QChar('0'));
}

} // namespace

void CProgressDialog::SetTickSource(std::function<std::uint32_t()> ticks)
{
    TickSource() = std::move(ticks);
}

// The clock is read here, so the first estimate comes a second or more after construction.
CProgressDialog::CProgressDialog(QWidget* parent)
    : platform::Dialog(360, parent ? parent : platform::PromptOwner()), m_dwLastTick(Ticks())
{
    // A QPointer turns null if the parent is destroyed first, and the destructor then leaves it
    // alone.
    m_parent = parentWidget();
    Create();
    if (m_parent)
        m_parent->setEnabled(false);
    // Disabling a widget also disables its children, this box included, so it has to be enabled
    // again for Cancel to work.
    setEnabled(true);
    SetDlgItemText(1386, QString());
    if (QProgressBar* bar = Bar())
        bar->setRange(0, 10000);
    if (m_parent)
        move(m_parent->geometry().center() - rect().center());
    show();
    repaint();
}

CProgressDialog::~CProgressDialog()
{
    // Whether the dialog was the active window is known only before it is hidden.
    const bool wasActive = isActiveWindow();
    hide();
    if (m_parent) {
        m_parent->setEnabled(true);
        if (wasActive)
            m_parent->activateWindow();
    }
}

QProgressBar* CProgressDialog::Bar() const
{
    return qobject_cast<QProgressBar*>(GetDlgItem(1266));
}

void CProgressDialog::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Text(dx, 1267, m_strText);
}

void CProgressDialog::SetRange(std::int32_t low, std::int32_t high)
{
    m_nLow = low;
    m_nHigh = high;
    m_nLastPos = low;
    if (QProgressBar* bar = Bar())
        bar->setValue(0);
}

std::int32_t CProgressDialog::SetPos(std::int32_t position, std::int32_t retransmissions)
{
    // m_nLastPos moves only when the rate is measured, so the result is the position of the last
    // measurement, or the low end after SetRange.
    const std::int32_t before = m_nLastPos;
    // At least 1, so an empty or reversed range cannot divide by zero, and 64 bits wide so the
    // subtraction cannot overflow. With a range of 0 to 200, position 50 sets the bar to 50 *
    // 10000 / 200 = 2500.
    const long long span = std::max<long long>(1, static_cast<long long>(m_nHigh) - m_nLow);
    // A position outside the range puts the bar at its nearer end.
    if (QProgressBar* bar = Bar())
        bar->setValue(static_cast<int>(
            std::clamp<long long>((static_cast<long long>(position) - m_nLow) * 10000 / span, 0, 10000)));
    const std::uint32_t now = Ticks();
    // Unsigned subtraction survives the wrap of the 32-bit clock: from 4294967000 to 704 it still
    // gives 1000.
    const std::uint32_t elapsed = now - m_dwLastTick;
    // An unchanged position leaves the tick alone too, so the time of a stall counts in the next
    // rate.
    if (elapsed >= 1000 && position != m_nLastPos) {
        double rate = (static_cast<double>(position) - m_nLastPos) * 1000.0 / elapsed;
        // The old rate weighs five times the new one to steady the estimate: 100 per second
        // followed by a measured 160 gives (160 + 500) / 6 = 110.
        if (m_dRate > 0)
            rate = (rate + 5 * m_dRate) / 6;
        m_dRate = rate;
        m_nLastPos = position;
        m_dwLastTick = now;
        // A rate of zero or less (positions going back) gives no estimate.
        if (m_dRate > 0) {
            long long seconds = static_cast<long long>((static_cast<double>(m_nHigh) - position) / m_dRate);
            QString text = platform::ResourceQString(406);
            text.replace("%1", SpanText(std::max(0LL, seconds)));
            SetDlgItemText(1386, text);
        }
        SetDlgItemText(1764, retransmissions > 0
                                 ? platform::ResourceQString(117) + " " + QString::number(retransmissions)
                                 : QString());
    }
    return before;
}

void CProgressDialog::SetText(const std::string& text)
{
    m_strText = text;
    SetDlgItemText(1267, QString::fromStdString(text));
}

std::int32_t CProgressDialog::PumpMessages()
{
    QApplication::processEvents(QEventLoop::AllEvents);
    return m_bCancel;
}

void CProgressDialog::OnCancel()
{
    // A transfer that cannot stop keeps its box (Escape too).
    if (QWidget* cancel = GetDlgItem(2); cancel && !cancel->isEnabled())
        return;
    // Set before the base call, because the handler connected by CallOnCancel tests the flag and
    // does nothing while it is 0.
    m_bCancel = 1;
    platform::Dialog::OnCancel();
}

namespace {

// The box as the prompt service's progress of a serial transfer.
class TransferBox : public platform::Progress {
public:
    TransferBox(const std::string& text, bool cancellable)
    {
        // The disabled button is also what OnCancel looks at to ignore Escape.
        if (QWidget* cancel = m_dialog.GetDlgItem(2))
            cancel->setEnabled(cancellable);
        m_dialog.SetText(text);
    }
    void SetText(const std::string& text) override { m_dialog.SetText(text); }
    void SetRange(std::int32_t lower, std::int32_t upper) override { m_dialog.SetRange(lower, upper); }
    // Passes the last known count on, so a plain position update does not clear the
    // re-transmission text.
    void SetPosition(std::int32_t position) override { SetTransferPosition(position, m_retransmissions); }
    void SetTransferPosition(std::int32_t position, std::int32_t retransmissions) override
    {
        m_retransmissions = retransmissions;
        m_dialog.SetPos(position, retransmissions);
        m_dialog.PumpMessages();
    }
    bool IsCancelled() override { return m_dialog.PumpMessages() != 0; }
    bool CallOnCancel(std::function<void()> handler) override
    {
        // The dialog is a member of this object, so the connection ends with it and the captured
        // this cannot outlive its target.
        QObject::connect(&m_dialog, &QDialog::rejected, &m_dialog, [this, handler] {
            if (m_dialog.m_bCancel)
                handler();
        });
        return true;
    }

private:
    CProgressDialog m_dialog;
    std::int32_t m_retransmissions = 0;
};

} // namespace

void InstallTransferBox()
{
    platform::QtPrompts::InstallTransferBox([](const std::string& text, bool cancellable) {
        return std::make_unique<TransferBox>(text, cancellable);
    });
}
