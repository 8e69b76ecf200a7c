#include "views/ui/html_help.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "app/utilities.h"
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

// The desktop's opener; xdg-open says when no browser takes the page (the toolkit's own opener only
// knows that it could start it).
bool OpenHelpPage(const QUrl& url, std::string* why)
{
    if (Opener())
        return Opener()(url);
    return OpenWithDesktop(url.toLocalFile().toStdString(), why);
}

} // namespace

bool OpenHelp(unsigned data, unsigned command)
{
    return OpenHelpWithReason(data, command, nullptr);
}

bool OpenHelpWithReason(unsigned data, unsigned command, std::string* why)
{
    if (!InstallHelpPages()) {
        if (why)
            *why = kPagesNotWritten;
        return false;
    }
    return OpenHelpPage(HelpUrl(data, command), why);
}

void ShowHelp(unsigned data, unsigned command)
{
    std::string why;
    if (OpenHelpWithReason(data, command, &why))
        return;
    const QUrl page = HelpUrl(data, command);
    std::string text;
    if (why == kPagesNotWritten) {
        text = "The help pages could not be shown.\nThey are in \"" +
               page.adjusted(QUrl::RemoveFilename).toLocalFile().toStdString() + "\".\n\n" + why;
    } else {
        // The explanation and the page to open by hand; the opener's own output (each browser it
        // tried and did not find) says nothing the user can act on.
        text = "The help pages could not be shown: no web browser or help viewer is set up to open "
               "them.\nTo read them, open this file in a web browser:\n\"" +
               page.toLocalFile().toStdString() + "\"";
    }
    platform::AppMessageBox(text, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}
