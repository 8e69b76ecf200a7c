#include "platform/qt/file_dialog.h"

#include <QAbstractItemView>
#include <QFileIconProvider>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMimeDatabase>

namespace platform {

namespace {

// Icons and types from the name and the kind of entry (what a stat of it tells), never from content.
class TypesByName : public QFileIconProvider {
public:
    TypesByName()
        : m_folder(QFileIconProvider::icon(Folder)), m_file(QFileIconProvider::icon(File)),
          m_drive(QFileIconProvider::icon(Drive))
    {
    }
    QIcon icon(IconType type) const override
    {
        switch (type) {
        case Folder:
            return m_folder;
        case Drive:
            return m_drive;
        default:
            return m_file;
        }
    }
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isRoot())
            return m_drive;
        return info.isDir() ? m_folder : m_file;
    }
    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info); // a folder, a link or another kind: said by its kind
        const QMimeType byName = m_types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        if (!byName.isValid() || byName.isDefault())
            return QStringLiteral("File");
        return byName.comment().isEmpty() ? byName.name() : byName.comment();
    }

private:
    QIcon m_folder, m_file, m_drive;
    QMimeDatabase m_types;
};

} // namespace

void ShowTypesByName(QFileDialog& dialog)
{
    // One for the whole run: a dialog's model may still ask it while the dialog goes away.
    static TypesByName* const byName = new TypesByName;
    dialog.setIconProvider(byName);
}

FileDialog::FileDialog(QWidget* parent, const QString& caption, const QString& directory,
                       const QString& filter)
    : QFileDialog(parent, caption, directory, filter)
{
    // The dialog's own widgets show the types; the desktop's dialog would decide them its own way.
    setOption(QFileDialog::DontUseNativeDialog);
    // Before the folder's entries come in: they arrive as events, after this constructor.
    ShowTypesByName(*this);
}

void FileDialog::accept()
{
    // Typing names selects those the list shows, and the toolkit then answers the selection alone:
    // a name the filter hides would be lost. With names in the box, the box is the answer.
    auto* name = findChild<QLineEdit*>("fileNameEdit");
    auto* list = findChild<QListView*>("listView");
    if (name && !name->text().isEmpty() && list && list->selectionModel()) {
        QItemSelectionModel* selection = list->selectionModel();
        const QSignalBlocker quiet(selection); // the box keeps what was typed
        selection->clearSelection();
    }
    QFileDialog::accept();
}

} // namespace platform
