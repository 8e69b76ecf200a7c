#include "platform/qt/qt_prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include "platform/paths.h"
#include "platform/qt/resources.h"

namespace platform {

namespace {

QString Caption(const std::string& caption)
{
    if (!caption.empty())
        return QString::fromStdString(caption);
    QString title = ResourceQString(57344); // the application's title
    return title.isEmpty() ? QApplication::applicationDisplayName() : title;
}

QMessageBox::StandardButton ButtonOf(int answer)
{
    switch (answer) {
    case IDCANCEL:
        return QMessageBox::Cancel;
    case IDABORT:
        return QMessageBox::Abort;
    case IDRETRY:
        return QMessageBox::Retry;
    case IDIGNORE:
        return QMessageBox::Ignore;
    case IDYES:
        return QMessageBox::Yes;
    case IDNO:
        return QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

class QtProgress : public Progress {
public:
    QtProgress(const std::string& caption, bool cancellable)
        : m_dialog(QString(), cancellable ? "Cancel" : QString(), 0, 100, QApplication::activeWindow())
    {
        m_dialog.setWindowTitle(QString::fromStdString(caption));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(0);
        if (!cancellable)
            m_dialog.setCancelButton(nullptr);
        m_dialog.show();
    }
    void SetText(const std::string& text) override { m_dialog.setLabelText(QString::fromStdString(text)); }
    void SetRange(std::int32_t lower, std::int32_t upper) override { m_dialog.setRange(lower, upper); }
    void SetPosition(std::int32_t position) override
    {
        m_dialog.setValue(position);
        QApplication::processEvents();
    }
    bool IsCancelled() override
    {
        QApplication::processEvents();
        return m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
};

} // namespace

std::string QtFileFilter(const std::string& filter)
{
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString name = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << (name.contains('(') ? name : name + " (" + patterns + ")");
    }
    return out.join(";;").toStdString();
}

int QtPrompts::MessageBox(const std::string& text, const std::string& caption, unsigned style)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(Caption(caption));
    box.setText(QString::fromStdString(text));
    switch (style & MB_ICONMASK) {
    case MB_ICONSTOP:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    std::vector<int> answers = ButtonsOfStyle(style);
    for (int answer : answers)
        box.addButton(ButtonOf(answer));
    box.setDefaultButton(ButtonOf(DefaultAnswer(style)));
    box.setEscapeButton(ButtonOf(DecliningAnswer(style)));
    box.exec();
    for (int answer : answers)
        if (box.clickedButton() == box.button(ButtonOf(answer)))
            return answer;
    return DecliningAnswer(style);
}

std::optional<std::string> QtPrompts::AskText(const std::string& question, const std::string& caption,
                                              const std::string& initial)
{
    bool ok = false;
    QString text = QInputDialog::getText(QApplication::activeWindow(), Caption(caption),
                                         QString::fromStdString(question), QLineEdit::Normal,
                                         QString::fromStdString(initial), &ok);
    if (!ok)
        return std::nullopt;
    return text.toStdString();
}

std::optional<std::vector<std::string>> QtPrompts::ChooseFiles(const FileRequest& request)
{
    // Without a start the dialog starts in the current folder (never in one it remembers itself).
    QString start =
        request.initialPath.empty() ? QDir::currentPath() : QString::fromStdString(request.initialPath);
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title), start,
                       QString::fromStdString(QtFileFilter(request.filter)));
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(!request.open      ? QFileDialog::AnyFile
                       : request.multiple ? QFileDialog::ExistingFiles
                                          : QFileDialog::ExistingFile);
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    std::vector<std::string> files;
    for (const QString& f : dialog.selectedFiles())
        files.push_back(AbsolutePath(f.toStdString()));
    if (files.empty())
        return std::nullopt;
    return files;
}

std::optional<std::string> QtPrompts::ChooseFolder(const std::string& title, const std::string& initial)
{
    QString folder = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), QString::fromStdString(title), QString::fromStdString(initial));
    if (folder.isEmpty())
        return std::nullopt;
    return folder.toStdString();
}

std::unique_ptr<Progress> QtPrompts::BeginProgress(const std::string& caption, bool cancellable)
{
    return std::make_unique<QtProgress>(caption, cancellable);
}

int AppMessageBox(const std::string& text, unsigned style)
{
    return CurrentPrompts().MessageBox(text, {}, style);
}

int AppMessageBox(unsigned stringId, unsigned style)
{
    return AppMessageBox(ResourceString(stringId), style);
}

} // namespace platform
