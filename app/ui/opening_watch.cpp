#include "app/ui/opening_watch.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <utility>

#include "app/desktop_opening.h"

namespace {

// How long a run is followed: an opener still running then has started the application that took
// the file (the help's opener is followed as long).
constexpr int kFollowMs = 60000;

// Follows one run and calls its end handler from the event loop, once.
class OpeningFollower : public QObject {
public:
    OpeningFollower(std::shared_ptr<DesktopOpening> run, std::function<void()> ended)
        : QObject(QCoreApplication::instance()), m_run(std::move(run)), m_ended(std::move(ended))
    {
        if (m_run->EndedDescriptor() >= 0) {
            m_notifier = new QSocketNotifier(m_run->EndedDescriptor(), QSocketNotifier::Read, this);
            QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { Decide(); });
        } else { // no descriptor to wait on: its end is looked for
            auto* poll = new QTimer(this);
            QObject::connect(poll, &QTimer::timeout, this, [this] { Decide(); });
            poll->start(100);
        }
        QTimer::singleShot(kFollowMs, this, [this] { deleteLater(); });
    }

private:
    void Decide()
    {
        if (m_decided || !m_run->Ended())
            return;
        m_decided = true;
        if (m_notifier) // the descriptor stays readable
            m_notifier->setEnabled(false);
        auto ended = std::move(m_ended);
        auto run = m_run; // alive while its end is handled (a message box runs the loop)
        deleteLater();
        ended();
    }

    std::shared_ptr<DesktopOpening> m_run;
    std::function<void()> m_ended;
    QSocketNotifier* m_notifier = nullptr;
    bool m_decided = false;
};

} // namespace

void InstallOpeningWatch()
{
    SetOpeningWatch([](std::shared_ptr<DesktopOpening> run, std::function<void()> ended) {
        if (!QCoreApplication::instance()) {
            run->Wait();
            ended();
            return;
        }
        new OpeningFollower(std::move(run), std::move(ended));
    });
}
