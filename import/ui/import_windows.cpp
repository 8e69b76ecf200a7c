#include "import/ui/import_windows.h"

#include <QApplication>
#include <QFileDialog>
#include <QRegularExpression>
#include <memory>

#include "import/data_capture.h"
#include "import/ui/import_wizard.h"
#include "platform/paths.h"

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
    // Each filter's description as the program's texts give it, its patterns for either letter case.
    QStringList filters;
    const QStringList parts = QString::fromStdString(filter).split('|');
    for (int i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts))
            patterns << (p == "*.*" ? QString("*") : AnyCasePattern(p));
        QString description = parts[i];
        description.remove(QRegularExpression("\\s*\\([^()]*\\)\\s*$"));
        filters << description + " (" + patterns.join(' ') + ")";
    }
    auto* dialog = new QFileDialog(QApplication::activeWindow(), QString::fromStdString(title),
                                   QString::fromStdString(folder));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(filters);
    const int index = filterIndex >= 1 && filterIndex <= filters.size() ? filterIndex : 1;
    if (!filters.isEmpty())
        dialog->selectNameFilter(filters[index - 1]);
    return dialog;
}

namespace {

bool PickFiles(CDataCapture::PickRequest& request)
{
    std::unique_ptr<QFileDialog> dialog(
        MakePickDialog(request.title, request.filter, request.folder, request.filterIndex));
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The windows behind the dialog repaint before the first conversion; input typed or clicked
    // while the dialog closed is not replayed into the import.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!accepted || dialog->selectedFiles().isEmpty())
        return false;
    request.paths.clear();
    for (const QString& file : dialog->selectedFiles())
        request.paths.push_back(platform::AbsolutePath(file.toStdString()));
    const int chosen = static_cast<int>(dialog->nameFilters().indexOf(dialog->selectedNameFilter()));
    if (chosen >= 0)
        request.filterIndex = chosen + 1;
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
