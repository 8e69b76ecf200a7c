#include "import/ui/import_windows.h"

#include <QApplication>
#include <QFileDialog>
#include <memory>

#include "import/data_capture.h"
#include "import/ui/import_wizard.h"
#include "platform/paths.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/qt_prompts.h"

QString AnyCasePattern(const QString& pattern)
{
    QString out;
    for (QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QString("[%1%2]").arg(c.toLower(), c.toUpper());
        else
            out += c;
    }
    return out;
}

QFileDialog* MakePickDialog(const std::string& title, const std::string& filter, const std::string& folder,
                            int filterIndex)
{
    // Each filter's description as the program's texts give it; the patterns the dialog matches follow
    // it, for either letter case, and are not shown.
    QStringList filters;
    const QStringList parts = QString::fromStdString(filter).split('|');
    for (int i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts))
            patterns << (p == "*.*" ? QString("*") : AnyCasePattern(p));
        filters << parts[i] + " (" + patterns.join(' ') + ")";
    }
    auto* dialog = new platform::FileDialog(platform::PromptOwner(), QString::fromStdString(title),
                                            QString::fromStdString(folder));
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // Pipes, sockets and devices are listed and can be picked as well: the import names each picked
    // path that is no regular file instead of losing it from the selection.
    dialog->setFilter(dialog->filter() | QDir::System);
    dialog->setNameFilters(filters);
    const int index = filterIndex >= 1 && filterIndex <= filters.size() ? filterIndex : 1;
    if (!filters.isEmpty())
        dialog->selectNameFilter(filters[index - 1]);
    return dialog;
}

int SelectedPickFilter(const QFileDialog& dialog)
{
    // The dialog answers the filter as it shows it, without the patterns that follow the description.
    const QString selected = dialog.selectedNameFilter();
    const QStringList filters = dialog.nameFilters();
    for (int i = 0; i < filters.size(); ++i) {
        QString shown = filters[i];
        const int open = static_cast<int>(shown.lastIndexOf('('));
        if (open > 0)
            shown = shown.left(open).trimmed();
        if (selected == filters[i] || selected == shown)
            return i + 1;
    }
    return 0;
}

namespace {

// Eats keys and clicks for as long as it is installed.
class InputDropper : public QObject {
public:
    InputDropper() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputDropper() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        default:
            return false;
        }
    }
};

bool PickFiles(CDataCapture::PickRequest& request)
{
    std::unique_ptr<QFileDialog> dialog(
        MakePickDialog(request.title, request.filter, request.folder, request.filterIndex));
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The windows behind the dialog repaint before the first conversion; keys and clicks that came
    // while the dialog closed are dropped, so that they do not act on the new measurements.
    {
        InputDropper drop;
        QCoreApplication::processEvents();
    }
    if (!accepted || dialog->selectedFiles().isEmpty())
        return false;
    request.paths.clear();
    for (const QString& file : dialog->selectedFiles())
        request.paths.push_back(platform::AbsolutePath(file.toStdString()));
    if (const int chosen = SelectedPickFilter(*dialog))
        request.filterIndex = chosen;
    return true;
}

bool RunImportWizard(CDataCapture::WizardChoice& choice)
{
    CImportWizard wizard;
    if (wizard.DoModal() == platform::IDCANCEL)
        return false;
    choice.application = wizard.m_nApplication;
    choice.category = wizard.m_nCategory;
    choice.folder = wizard.m_strFolder;
    choice.list = wizard.m_strFileList;
    return true;
}

} // namespace

void InstallImportWindows()
{
    CDataCapture::s_pickFiles = PickFiles;
    CDataCapture::s_runImportWizard = RunImportWizard;
    CDataCapture::s_waitCursor = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
}
