#include "views/ui/html_help.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "app/shell_registration.h"
#include "platform/qt/qt_prompts.h"

namespace {

std::function<bool(const QUrl&)>& Opener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

QString HelpFolder()
{
    return QString::fromStdString((XdgDataHome() / "phonara" / "help").string());
}

// Copies the built-in pages to the help folder, rewriting only pages that changed.
bool InstallHelpPages()
{
    QDir().mkpath(HelpFolder());
    bool ok = true;
    QDirIterator it(":/phonara/help", QDir::Files);
    while (it.hasNext()) {
        QString source = it.next();
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            ok = false;
            continue;
        }
        QByteArray bytes = in.readAll();
        QString target = HelpFolder() + "/" + it.fileName();
        QFile old(target);
        if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
            continue;
        old.close();
        QFile out(target);
        ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size() && ok;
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

bool OpenHelp(unsigned data, unsigned command)
{
    if (!InstallHelpPages())
        return false;
    QUrl url = HelpUrl(data, command);
    return Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
}

void ShowHelp(unsigned data, unsigned command)
{
    if (OpenHelp(data, command))
        return;
    platform::AppMessageBox(
        "The help pages could not be shown: no web browser or help viewer is set up "
        "to open them.\nThey are in \"" +
            HelpUrl(data, command).adjusted(QUrl::RemoveFilename).toLocalFile().toStdString() + "\".",
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
}
