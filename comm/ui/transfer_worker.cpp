/*
 * Lets a blocking routine run on its own thread and still use dialogs, which Qt allows on the
 * window thread only. RunWork installs a prompts adapter and an input block, starts the worker and
 * spins an event loop until the worker posts its end. What the worker asks for goes through the
 * adapter to RunOnWindowThread, which that loop serves while the worker stands still. A cancel
 * goes the other way, from a box on the window thread to the open channels. An exception of the
 * worker is carried back to the caller.
 */
#include "comm/ui/transfer_worker.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QWidget>
#include <exception>
#include <thread>
#include <vector>

#include "comm/analyser6150.h"
#include "comm/serial_link.h"
#include "platform/prompts.h"

namespace {
// True also without an application object: there is no other thread to hand a call to then.
bool OnWindowThread() { return !qApp || QThread::currentThread() == qApp->thread(); }

// Stands for a progress box that belongs to the window thread. Each call waits until it has been
// carried out there, so the references its lambda captures stay valid and a result is written
// before the method returns.
class WindowThreadProgress : public platform::Progress {
public:
    explicit WindowThreadProgress(std::unique_ptr<platform::Progress> inner) : m_inner(std::move(inner)) {}
    ~WindowThreadProgress() override
    {
        // A widget has to be deleted on its own thread. When the member's destructor runs
        // afterwards, on the worker, the pointer is already null.
        RunOnWindowThread([this] { m_inner.reset(); });
    }
    void SetText(const std::string& text) override
    {
        RunOnWindowThread([&] { m_inner->SetText(text); });
    }
    void SetRange(std::int32_t lower, std::int32_t upper) override
    {
        RunOnWindowThread([&] { m_inner->SetRange(lower, upper); });
    }
    void SetPosition(std::int32_t position) override
    {
        RunOnWindowThread([&] { m_inner->SetPosition(position); });
    }
    void SetTransferPosition(std::int32_t position, std::int32_t retransmissions) override
    {
        RunOnWindowThread([&] { m_inner->SetTransferPosition(position, retransmissions); });
    }
    bool IsCancelled() override
    {
        bool cancelled = false;
        RunOnWindowThread([&] { cancelled = m_inner->IsCancelled(); });
        return cancelled;
    }

private:
    std::unique_ptr<platform::Progress> m_inner;
};

// Forwards every question to the prompts installed before, on the window thread.
class WindowThreadPrompts : public platform::Prompts {
public:
    explicit WindowThreadPrompts(platform::Prompts& inner) : m_inner(inner) {}
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override
    {
        int answer = 0;
        RunOnWindowThread([&] { answer = m_inner.MessageBox(text, caption, style); });
        return answer;
    }
    std::optional<std::string> AskText(const std::string& question, const std::string& caption,
                                       const std::string& initial) override
    {
        std::optional<std::string> answer;
        RunOnWindowThread([&] { answer = m_inner.AskText(question, caption, initial); });
        return answer;
    }
    std::optional<std::vector<std::string>> ChooseFiles(const platform::FileRequest& request) override
    {
        std::optional<std::vector<std::string>> answer;
        RunOnWindowThread([&] { answer = m_inner.ChooseFiles(request); });
        return answer;
    }
    std::optional<platform::SaveChoice> ChooseSaveFile(const platform::FileRequest& request) override
    {
        std::optional<platform::SaveChoice> answer;
        RunOnWindowThread([&] { answer = m_inner.ChooseSaveFile(request); });
        return answer;
    }
    std::optional<std::string> ChooseFolder(const std::string& title, const std::string& initial) override
    {
        std::optional<std::string> answer;
        RunOnWindowThread([&] { answer = m_inner.ChooseFolder(title, initial); });
        return answer;
    }
    std::unique_ptr<platform::Progress> BeginProgress(const std::string& caption, bool cancellable) override
    {
        std::unique_ptr<platform::Progress> inner;
        RunOnWindowThread([&] {
            inner = m_inner.BeginProgress(caption, cancellable);
            if (cancellable)
                CancelCancelsChannels();
        });
        return std::make_unique<WindowThreadProgress>(std::move(inner));
    }
    std::unique_ptr<platform::Progress> BeginTransferProgress(const std::string& text, bool cancellable) override
    {
        std::unique_ptr<platform::Progress> inner;
        RunOnWindowThread([&] {
            inner = m_inner.BeginTransferProgress(text, cancellable);
            // When CallOnCancel returns false the callback was not taken on, and the search for
            // open boxes is the fallback.
            if (cancellable && !inner->CallOnCancel([] { CancelOpenChannels(); }))
                CancelCancelsChannels();
        });
        return std::make_unique<WindowThreadProgress>(std::move(inner));
    }

private:
    // The worker may be waiting for the instrument: the box's Cancel wakes the wait at once, so that
    // the routine learns of the cancel without waiting for its time-out and sends its own stop.
    static void CancelCancelsChannels()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // findChildren leaves out the widget it is called on, so a box that is itself a
            // top-level window is added by hand.
            QList<QProgressDialog*> boxes = top->findChildren<QProgressDialog*>();
            if (auto* self = qobject_cast<QProgressDialog*>(top))
                boxes.push_back(self);
            for (QProgressDialog* box : boxes) {
                // A parented box turns up twice, as its parent's child and as a top-level window,
                // and a box still open is met again on the next call. The property keeps each to
                // one connection.
                if (box->property("cancelCancelsChannels").toBool())
                    continue;
                box->setProperty("cancelCancelsChannels", true);
                // With the box as context the connection ends with the box, and the cancel runs on
                // the window thread even while the worker is blocked.
                QObject::connect(box, &QProgressDialog::canceled, box, [] { CancelOpenChannels(); });
            }
        }
    }

    platform::Prompts& m_inner;
};
} // namespace

// ---- the input block

class WorkInputBlock::Filter : public QObject {
public:
    Filter()
    {
        // The list is fixed here, so a window opened later is not in it. A QPointer turns null
        // when its window is deleted, so a new window at the same address is not taken for the old
        // one.
        for (QWidget* top : QApplication::topLevelWidgets())
            m_blocked.emplace_back(top);
        qApp->installEventFilter(this);
    }
    ~Filter() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Drop:
            break;
        case QEvent::Close:
            // Only the user's closing (the window's close button); the program may still close them.
            if (!event->spontaneous())
                return false;
            break;
        default:
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(target);
        if (!widget)
            return false;
        QWidget* window = widget->window();
        for (const QPointer<QWidget>& blocked : m_blocked)
            if (blocked == window) {
                // Ignored, so that a close event eaten here does not close the window after all.
                event->ignore();
                return true;
            }
        return false;
    }

private:
    std::vector<QPointer<QWidget>> m_blocked;
};

WorkInputBlock::WorkInputBlock()
{
    if (qApp)
        m_filter = std::make_unique<Filter>();
}

WorkInputBlock::~WorkInputBlock() = default;

void RunOnWindowThread(const std::function<void()>& function)
{
    if (OnWindowThread()) {
        function();
        return;
    }
    // Made from the window thread itself, a blocking queued call would wait for itself for ever,
    // hence the direct call above. The caller stands still until the function has returned, so
    // capturing it by reference is enough.
    QMetaObject::invokeMethod(qApp, [&function] { function(); }, Qt::BlockingQueuedConnection);
}

namespace {
void RunWork(const std::function<void()>& work, bool waitCursor)
{
    if (!qApp) {
        work();
        return;
    }
    WindowThreadPrompts prompts(platform::CurrentPrompts());
    platform::ScopedPrompts installed(prompts);
    // The windows that started the work wait for it: a second click, Enter or Escape meanwhile would
    // start a second connection on the same port, or end the window under the routine.
    WorkInputBlock block;
    // Cleared here and again after the join, so that a cancel of one run is not still standing
    // when the next begins.
    SetCommWorkCancelled(false);
    if (waitCursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is kept and
            // thrown again on the calling thread once the cursor is restored.
            failure = std::current_exception();
        }
        // Posted rather than called: if the work ends before exec has started, a direct quit would
        // be lost, while the queued one waits for the loop.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // The loop has to come before the join: joining first would block the very thread the worker's
    // prompts wait for. After the join, failure can be read without a lock.
    loop.exec();
    worker.join();
    SetCommWorkCancelled(false);
    if (waitCursor)
        QApplication::restoreOverrideCursor();
    if (failure)
        std::rethrow_exception(failure);
}
} // namespace

void RunTransferWork(const std::function<void()>& work) { RunWork(work, true); }

void RunTransferWorkWithoutWaitCursor(const std::function<void()>& work) { RunWork(work, false); }
