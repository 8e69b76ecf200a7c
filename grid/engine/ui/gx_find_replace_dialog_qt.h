// The modeless Find and Replace dialogs of the grid on Qt. Each button reports to the grid that owns
// the dialog (CGXGridCore::OnFindReplace); every way out (Cancel, ESC, the close box, the dialog of
// the other kind) reports the end last, and the dialog then deletes itself.
#pragma once

#include <QDialog>
#include <QPointer>

#include "grid/features/gx_find_replace_imp.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CGXFindReplaceDialogQt : public QDialog, public CGXFindReplaceDialog {
public:
    CGXFindReplaceDialogQt(bool findOnly, const std::string& find, const std::string& replace, unsigned flags,
                           CGXGridCore* owner, QWidget* parent);
    ~CGXFindReplaceDialogQt() override;

    unsigned GetFlags() const override { return m_flags; }
    std::string GetFindString() const override;
    std::string GetReplaceString() const override;
    void Activate() override;
    void Close() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Notify(unsigned what);
    void UpdateButtons();

    bool m_bFindOnly;
    unsigned m_flags = 0;
    bool m_bTerminated = false;
    CGXGridCore* m_pOwner;
    QPointer<QWidget> m_ownerWidget;
    QLineEdit* m_find = nullptr;
    QLineEdit* m_replace = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QRadioButton* m_down = nullptr;
    QPushButton *m_findNext = nullptr, *m_replaceOne = nullptr, *m_replaceAll = nullptr;
};

// Makes the dialogs for the find/replace feature (GXInit).
void GXInstallFindReplaceDialog();
