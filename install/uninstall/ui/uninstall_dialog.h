// The uninstaller's confirmation dialog (templates 102 to 106 by language) and the UninstallUi on Qt.
#pragma once

#include <QDialog>
#include <string>

#include "install/uninstall/uninstaller.h"

namespace install {

class CUninstallDlg : public QDialog {
public:
    CUninstallDlg(int templateId, const QString& text, QWidget* parent = nullptr);
    int TemplateId() const { return m_templateId; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_templateId;
};

class QtUninstallUi : public UninstallUi {
public:
    int MessageBox(const std::string& text, unsigned style) override;
    bool Confirm(int templateId, const std::string& text) override;
};

} // namespace install
