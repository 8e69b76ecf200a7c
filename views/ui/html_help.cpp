#include "views/ui/html_help.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include "app/desktop_opening.h"
#include "platform/paths.h"
#include "platform/qt/qt_prompts.h"
#include "platform/user_folders.h"

namespace {

constexpr char kPagesNotWritten[] = "The pages could not be written there.";

std::function<bool(const QUrl&)>& Opener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

// The help folder in the program's data folder (platform/user_folders.h); empty without a home.
std::filesystem::path HelpFolderPath()
{
    const std::filesystem::path data = platform::DataFolder();
    return data.empty() ? data : data / "help";
}

QString HelpFolder()
{
    return QString::fromStdString(HelpFolderPath().string());
}

// Copies the built-in pages to the help folder as files of the user's, rewriting only pages that
// changed; a folder that is not the user's own is left alone.
bool InstallHelpPages()
{
    const platform::UserFolder folder = platform::OpenUserFolder(HelpFolderPath());
    if (!folder)
        return false;
    bool ok = true;
    QDirIterator it(":/phonara/help", QDir::Files);
    while (it.hasNext()) {
        QString source = it.next();
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            ok = false;
            continue;
        }
        const QByteArray bytes = in.readAll();
        ok = platform::WriteUserFileAt(folder.handle.Fd(), it.fileName().toStdString(),
                                       std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                       0644) &&
             ok;
    }
    return ok;
}

} // namespace

void SetHelpUrlOpener(std::function<bool(const QUrl&)> opener)
{
    Opener() = std::move(opener);
}

QUrl HelpUrl(unsigned data, unsigned command)
{
    QString page = "index.html";
    if (command == 0x101)
        page = "keywords.html";
    else if (command == 1 && data == 999)
        page = "tutorial.html";
    return QUrl::fromLocalFile(HelpFolder() + "/" + page);
}

namespace {

// How long an opener still running counts as undecided. xdg-open returns once a browser has the page
// (at once where a desktop session hands it on, seconds later on a busy machine), or runs the browser
// to its end where none does: one still running after this has not failed, and counts as opened.
constexpr int kOpenerBoundMs = 60000;

// The box of a help call that failed: what failed and the page to open by hand.
void ShowHelpFailure(const QUrl& page, bool pagesNotWritten)
{
    std::string text;
    if (pagesNotWritten) {
        text = "The help pages could not be shown.\nThey are in \"" +
               page.adjusted(QUrl::RemoveFilename).toLocalFile().toStdString() + "\".\n\n" + kPagesNotWritten;
    } else {
        // The explanation and the page to open by hand; the opener's own output (each browser it
        // tried and did not find) says nothing the user can act on.
        text = "The help pages could not be shown: no web browser or help viewer is set up to open "
               "them.\nTo read them, open this file in a web browser:\n\"" +
               page.toLocalFile().toStdString() + "\"";
    }
    platform::AppMessageBox(text, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// Watches one run of the desktop's opener from the event loop and shows the box when it fails.
class HelpOpenerWatch : public QObject {
public:
    HelpOpenerWatch(std::unique_ptr<DesktopOpening> opening, const QUrl& page)
        : QObject(QCoreApplication::instance()), m_opening(std::move(opening)), m_page(page)
    {
        if (m_opening->EndedDescriptor() >= 0) {
            m_notifier = new QSocketNotifier(m_opening->EndedDescriptor(), QSocketNotifier::Read, this);
            QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { Decide(); });
        } else { // no descriptor to wait on: its end is looked for
            auto* poll = new QTimer(this);
            QObject::connect(poll, &QTimer::timeout, this, [this] { Decide(); });
            poll->start(100);
        }
        QTimer::singleShot(kOpenerBoundMs, this, [this] { deleteLater(); }); // still running: opened
    }

private:
    void Decide()
    {
        if (m_decided || !m_opening->Ended())
            return;
        m_decided = true;
        if (m_notifier) // the descriptor stays readable
            m_notifier->setEnabled(false);
        const bool failed = !m_opening->Failure().empty();
        const QUrl page = m_page;
        deleteLater();
        if (failed)
            ShowHelpFailure(page, false);
    }

    std::unique_ptr<DesktopOpening> m_opening;
    QUrl m_page;
    QSocketNotifier* m_notifier = nullptr;
    bool m_decided = false;
};

} // namespace

void ShowHelp(unsigned data, unsigned command)
{
    const QUrl page = HelpUrl(data, command);
    if (!InstallHelpPages()) {
        ShowHelpFailure(page, true);
        return;
    }
    if (Opener()) {
        if (!Opener()(page))
            ShowHelpFailure(page, false);
        return;
    }
    // The desktop's opener: xdg-open says when no browser takes the page (the toolkit's own opener
    // only knows that it could start it). Its answer is waited for from the event loop.
    auto opening = std::make_unique<DesktopOpening>(page.toLocalFile().toStdString());
    if (opening->Ended()) { // it could not be started
        ShowHelpFailure(page, false);
        return;
    }
    new HelpOpenerWatch(std::move(opening), page);
}
