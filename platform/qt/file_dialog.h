// The program's file dialog: Qt's own (non-native) dialog that shows a file's type from its name alone
// and answers every name the user typed or picked.
#pragma once

#include <QFileDialog>

namespace platform {

// A file dialog that never opens a file to show it: its icons and its Type column are decided from the
// name (a file of the system that only answers a reader once it has something to say would hold the
// dialog for ever). Its answer (selectedFiles) holds every name in the file name box, whether the
// filter shows it or not; the names stay checked as the toolkit checks them (a file to open must
// exist, a folder's name goes into that folder).
class FileDialog : public QFileDialog {
public:
    explicit FileDialog(QWidget* parent = nullptr, const QString& caption = QString(),
                        const QString& directory = QString(), const QString& filter = QString());

    void accept() override;
};

// Gives a dialog made elsewhere the name-only types of FileDialog.
void ShowTypesByName(QFileDialog& dialog);

} // namespace platform
