// The uninstaller's confirmation dialog (templates 102 to 106 by language) and the UninstallUi on Qt.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <string>

#include "install/uninstall/uninstaller.h"

namespace install {

class CUninstallDlg : public QDialog {
public:
    // The dialog of a template (102 ... 106), with the program's icon (128) and an empty text.
    explicit CUninstallDlg(int templateId, QWidget* parent = nullptr);
    int TemplateId() const { return m_templateId; }
    const QIcon& Icon() const { return m_icon; }

    // The text of static 1009, moved into it when the dialog starts.
    QString m_text;

protected:
    // The dialog's start: its text into static 1009, its big and small icon.
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    int m_templateId;
    QIcon m_icon;
};

class QtUninstallUi : public UninstallUi {
public:
    int MessageBox(const std::string& text, unsigned style) override;
    bool Confirm(int templateId, const std::string& text) override;
};

} // namespace install
