// Property sheets: pages built from dialog descriptions, shown as tabs or, in wizard mode, one after
// the other with Back, Next and Finish.
#pragma once

#include <QIcon>
#include <vector>

#include "platform/qt/dialog.h"

class QTabWidget;
class QStackedWidget;
class QPushButton;

namespace platform {

class PropertySheet;

constexpr unsigned PSH_PROPTITLE = 0x0001;
constexpr unsigned PSH_USEHICON = 0x0002;
constexpr unsigned PSWIZB_BACK = 0x1;
constexpr unsigned PSWIZB_NEXT = 0x2;
constexpr unsigned PSWIZB_FINISH = 0x4;
constexpr unsigned PSWIZB_DISABLEDFINISH = 0x8;

class PropertyPage : public Dialog {
public:
    // captionId 0: the description's caption.
    explicit PropertyPage(unsigned templateId = 0, unsigned captionId = 0);
    // A page that goes before its sheet takes itself out of the sheet.
    ~PropertyPage() override;

    PropertySheet* GetParentSheet() const { return m_pSheet; }
    QString GetCaption() const;

    // The page becomes current (true to accept); it is left (true when its data are valid).
    virtual bool OnSetActive();
    virtual bool OnKillActive();
    virtual void OnOK() override {}
    virtual void OnCancel() override {}
    // The sheet was cancelled; by default the page's Cancel.
    virtual void OnReset() { OnCancel(); }
    virtual bool OnApply() { return true; }
    // Wizard steps: 0 the next/previous page, -1 stay, else the template id of the page to go to.
    virtual int OnWizardNext() { return 0; }
    virtual int OnWizardBack() { return 0; }
    virtual bool OnWizardFinish() { return true; }
    void SetModified(bool changed = true) { m_bModified = changed; }

    bool m_bActivated = false;

    // IDCANCEL from inside the page (Esc in one of its controls): the sheet's Cancel.
    bool OnCommand(WPARAM wp, LPARAM lp) override;
    bool FitsTitle() const override { return false; }
    virtual void OnPageCancelCommand();

protected:
    // Enter in one of the page's controls presses the page's own default button, else the sheet's.
    void keyPressEvent(QKeyEvent* e) override;
    unsigned m_nIDCaption;
    bool m_bModified = false;

private:
    friend class PropertySheet;
    PropertySheet* m_pSheet = nullptr;
};

class PropertySheet : public WindowOf<QDialog>, public CommandTarget {
public:
    explicit PropertySheet(const QString& caption = {}, QWidget* parent = nullptr, int startPage = 0);
    ~PropertySheet() override;

    void AddPage(PropertyPage* page); // the sheet does not own its pages
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    PropertyPage* GetPage(int index) const { return m_pages.at(index); }
    PropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return m_current; }
    bool SetActivePage(int index);

    void SetWizardMode() { m_wizard = true; }
    // The page DoModal starts on.
    void SetStartPage(int index) { m_startPage = index; }
    bool IsWizard() const { return m_wizard; }
    void SetWizardButtons(unsigned flags);
    void SetTitle(const QString& caption) { m_caption = caption; }
    void SetSheetIcon(const QIcon& icon) { m_icon = icon; }
    unsigned m_dwFlags = 0;

    // IDOK, IDCANCEL or, for a wizard, ID_WIZFINISH.
    virtual int DoModal();
    void EndDialog(int result);

    // Buttons of the sheet.
    void PressOK();
    void PressCancel();
    void PressNext();
    void PressBack();
    void PressFinish();
    QPushButton* Button(int id) const;

protected:
    void reject() override { PressCancel(); }
    // The sheet opens inside the screen's available area.
    void showEvent(QShowEvent* e) override;

private:
    friend class PropertyPage;
    void Build();
    bool ActivatePage(int index);
    void ForgetPage(PropertyPage* page);

    std::vector<PropertyPage*> m_pages;
    QString m_caption;
    QIcon m_icon;
    int m_current = -1;
    int m_startPage;
    bool m_wizard = false;
    bool m_built = false;
    QTabWidget* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    std::map<int, QPushButton*> m_buttons;
};

} // namespace platform
