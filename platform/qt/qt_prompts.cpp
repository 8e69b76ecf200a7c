#include "platform/qt/qt_prompts.h"

#include "platform/qt/file_dialog.h"
#include "platform/qt/fit_text.h"
#include "platform/qt/message_text.h"
#include "platform/qt/qt_cursor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "platform/encoding.h"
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

// The box shows its text wrapped at its spaces only: a label of its own layout in the place of the box's
// own, whose characters are the message's (what accessibility reads). The box is as wide as the text's
// longest line, up to what the toolkit lets a message box grow to; wider text wraps. Ctrl+C copies the
// box's text.
void WrapAtSpacesOnly(QMessageBox& box)
{
    auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const int index = label && grid ? grid->indexOf(label) : -1;
    if (index < 0)
        return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    // What the rest of the box takes beside the text, measured with the text on one line.
    label->setWordWrap(false);
    grid->invalidate();
    const int beside = std::max(0, grid->totalMinimumSize().width() - label->sizeHint().width());
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    const int boxLimit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    const int widest = std::max(boxLimit - beside, 100);

    auto* shown = new MessageText(label->text(), widest, &box);
    shown->setObjectName("messageText");
    shown->setFont(label->font());
    shown->setAlignment(label->alignment());
    shown->setContentsMargins(label->contentsMargins());
    label->hide();
    grid->addWidget(shown, row, column, rows, columns, label->alignment());

    auto* copy = new QAction(&box);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(copy, &QAction::triggered, &box, [&box] {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(box.text());
    });
    box.addAction(copy);
}

} // namespace

QWidget* PromptOwner()
{
    QWidget* owner = QApplication::activeWindow();
    while (owner && owner->windowType() == Qt::SplashScreen)
        owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
    return owner;
}

namespace {

QtPrompts::TransferBoxMaker& TransferBox()
{
    static QtPrompts::TransferBoxMaker maker;
    return maker;
}

class QtProgress : public Progress {
public:
    QtProgress(const std::string& caption, bool cancellable)
        : m_dialog(QString(), cancellable ? "Cancel" : QString(), 0, 100, PromptOwner())
    {
        m_dialog.setWindowTitle(QString::fromStdString(caption));
        FitTitle(m_dialog);
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(0);
        // The box lives as long as this object: a position at the end of the range neither hides it
        // nor forgets a cancel (a listing may run past the end its range expected).
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        if (!cancellable)
            m_dialog.setCancelButton(nullptr);
        m_dialog.show();
    }
    void SetText(const std::string& text) override { m_dialog.setLabelText(QString::fromStdString(text)); }
    void SetRange(std::int32_t lower, std::int32_t upper) override { m_dialog.setRange(lower, upper); }
    void SetPosition(std::int32_t position) override
    {
        // A cancelled box stays hidden: the toolkit's box would show itself again at the next step.
        if (!m_dialog.wasCanceled())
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
    QMessageBox box(PromptOwner());
    box.setWindowTitle(Caption(caption));
    // What a message quotes (a path, a setting) shows its control and invisible characters escaped:
    // none of them turns the text around or hides a part of it. The text is plain, never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(ShownInMessageLines(text)));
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
    // Its text breaks between words, never inside a path.
    WrapAtSpacesOnly(box);
    // The box sizes itself to its layout: a row as wide as the title shows the title whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(TitleWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.setDefaultButton(ButtonOf(DefaultAnswer(style)));
    box.setEscapeButton(ButtonOf(DecliningAnswer(style)));
    {
        ArrowWhileModal arrow;
        box.exec();
    }
    for (int answer : answers)
        if (box.clickedButton() == box.button(ButtonOf(answer)))
            return answer;
    return DecliningAnswer(style);
}

std::optional<std::string> QtPrompts::AskText(const std::string& question, const std::string& caption,
                                              const std::string& initial)
{
    bool ok = false;
    ArrowWhileModal arrow;
    QString text = QInputDialog::getText(PromptOwner(), Caption(caption), QString::fromStdString(question),
                                         QLineEdit::Normal, QString::fromStdString(initial), &ok);
    if (!ok)
        return std::nullopt;
    return text.toStdString();
}

namespace {

// The filters of a request as the dialog shows them ("Name (*.x)": Qt knows the patterns only where
// ")" ends the filter).
QStringList DialogFilters(const FileRequest& request)
{
    QStringList filters =
        QString::fromStdString(QtFileFilter(request.filter)).split(";;", Qt::SkipEmptyParts);
    for (QString& f : filters)
        f = f.trimmed();
    return filters;
}

// Without a start the dialog starts in the current folder (never in one it remembers itself).
QString StartOf(const FileRequest& request)
{
    return request.initialPath.empty() ? QDir::currentPath() : QString::fromStdString(request.initialPath);
}

// The request's filter counted from 1 (0, or one beyond the filters: the first).
int FirstFilter(const FileRequest& request, const QStringList& filters)
{
    return request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex : 1;
}

// The file chooser of ChooseFiles and ChooseOpenFiles: the paths chosen (none when cancelled) and the
// filter left selected in *filterIndex.
std::optional<std::vector<std::string>> RunFileChooser(const FileRequest& request, int* filterIndex)
{
    const QStringList filters = DialogFilters(request);
    FileDialog dialog(PromptOwner(), QString::fromStdString(request.title), StartOf(request),
                      filters.join(";;"));
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(!request.open      ? QFileDialog::AnyFile
                       : request.multiple ? QFileDialog::ExistingFiles
                                          : QFileDialog::ExistingFile);
    const int first = FirstFilter(request, filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters[first - 1]);
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    FitFileDialogColumns(dialog);
    ArrowWhileModal arrow;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    std::vector<std::string> files;
    for (const QString& f : dialog.selectedFiles())
        files.push_back(AbsolutePath(f.toStdString()));
    if (files.empty())
        return std::nullopt;
    const int chosen = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    *filterIndex = chosen >= 0 ? chosen + 1 : first;
    return files;
}

} // namespace

std::optional<std::vector<std::string>> QtPrompts::ChooseFiles(const FileRequest& request)
{
    int filterIndex = 1;
    return RunFileChooser(request, &filterIndex);
}

std::optional<OpenChoice> QtPrompts::ChooseOpenFiles(const FileRequest& request)
{
    FileRequest open = request;
    open.open = true;
    OpenChoice choice;
    auto files = RunFileChooser(open, &choice.filterIndex);
    if (!files)
        return std::nullopt;
    choice.paths = std::move(*files);
    return choice;
}

std::optional<SaveChoice> QtPrompts::ChooseSaveFile(const FileRequest& request)
{
    const QStringList filters = DialogFilters(request);
    // The dialog's own layout, which takes the check box.
    FileDialog dialog(PromptOwner(), QString::fromStdString(request.title), StartOf(request),
                      filters.join(";;"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const int first = FirstFilter(request, filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters[first - 1]);
    auto suffixOf = [&](int index) {
        std::string extension = FilterExtension(request.filter, index);
        return QString::fromStdString(extension.empty() ? request.defaultExtension : extension);
    };
    dialog.setDefaultSuffix(suffixOf(first));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        dialog.setDefaultSuffix(suffixOf(static_cast<int>(filters.indexOf(filter)) + 1));
    });
    QCheckBox* checkBox = nullptr;
    if (!request.checkBox.empty()) {
        checkBox = new QCheckBox(QString::fromStdString(request.checkBox), &dialog);
        checkBox->setObjectName("saveChooserCheckBox");
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(checkBox, grid->rowCount(), 0, 1, grid->columnCount());
        else if (dialog.layout())
            dialog.layout()->addWidget(checkBox);
    }
    FitFileDialogColumns(dialog);
    ArrowWhileModal arrow;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Let the windows behind the dialog repaint now; every other waiting event stays queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    if (!accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    SaveChoice choice;
    choice.path = AbsolutePath(dialog.selectedFiles().first().toStdString());
    const int chosen = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    choice.filterIndex = chosen >= 0 ? chosen + 1 : first;
    choice.checked = checkBox && checkBox->isChecked();
    return choice;
}

std::optional<std::string> QtPrompts::ChooseFolder(const std::string& title, const std::string& initial)
{
    FileDialog dialog(PromptOwner(), QString::fromStdString(title), QString::fromStdString(initial));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    ArrowWhileModal arrow;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString folder = dialog.selectedFiles().first();
    if (folder.isEmpty())
        return std::nullopt;
    return folder.toStdString();
}

std::unique_ptr<Progress> QtPrompts::BeginProgress(const std::string& caption, bool cancellable)
{
    return std::make_unique<QtProgress>(caption, cancellable);
}

std::unique_ptr<Progress> QtPrompts::BeginTransferProgress(const std::string& text, bool cancellable)
{
    if (TransferBox())
        return TransferBox()(text, cancellable);
    return Prompts::BeginTransferProgress(text, cancellable);
}

void QtPrompts::InstallTransferBox(TransferBoxMaker maker)
{
    TransferBox() = std::move(maker);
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
