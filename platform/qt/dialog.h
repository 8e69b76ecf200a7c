// Dialogs built from the descriptions in resources/dialogs (control id, kind, text, place), with data
// exchange between members and controls by control id. Buttons report WM_COMMAND with their id.
#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/command_target.h"
#include "platform/component.h"
#include "platform/qt/resources.h"
#include "platform/qt/window.h"

class QButtonGroup;

namespace platform {

class Dialog;

// Notification codes in WM_COMMAND's high word.
constexpr unsigned BN_CLICKED = 0;
constexpr unsigned EN_CHANGE = 0x0300;
// The Help button's id in every dialog description.
constexpr unsigned IDHELP = 9;

// Thrown by a data exchange that refuses a control's text; UpdateData catches it.
struct DataExchangeFailure {};

class DataExchange {
public:
    DataExchange(Dialog* dialog, bool save) : m_pDlgWnd(dialog), m_bSaveAndValidate(save) {}
    // The control of an id; remembered for the focus after a failure. Null when the dialog has none.
    QWidget* PrepareCtrl(int id);
    // Moves the focus to the last prepared control and ends the exchange.
    [[noreturn]] void Fail();

    Dialog* m_pDlgWnd;
    bool m_bSaveAndValidate;
    QPointer<QWidget> m_lastControl;
};

void DDX_Text(DataExchange& dx, int id, std::string& value);
void DDX_Text(DataExchange& dx, int id, std::int32_t& value);
void DDX_Text(DataExchange& dx, int id, double& value);
void DDX_Check(DataExchange& dx, int id, int& value);
// The index of the checked button of the radio group that starts at id (-1: none).
void DDX_Radio(DataExchange& dx, int id, int& value);
void DDX_CBIndex(DataExchange& dx, int id, int& value);
void DDX_LBIndex(DataExchange& dx, int id, int& value);
void DDV_MinMaxInt(DataExchange& dx, std::int32_t value, std::int32_t min, std::int32_t max);
void DDV_MinMaxDouble(DataExchange& dx, double value, double min, double max);
void DDV_MaxChars(DataExchange& dx, const std::string& value, int count);

// Widgets for components created by class id (the LED control, for instance).
using ComponentFactory = std::function<QWidget*(QWidget* parent)>;
void RegisterComponentWidget(const std::string& classId, ComponentFactory factory);

class Dialog : public WindowOf<QDialog>, public CommandTarget {
public:
    explicit Dialog(unsigned templateId = 0, QWidget* parent = nullptr);

    // Modal: builds the controls, runs OnInitDialog and answers the end code (IDOK, IDCANCEL, ...).
    virtual int DoModal();
    // Modeless: builds the controls and runs OnInitDialog; the caller shows the window.
    bool Create();

    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange& dx) {}
    // save: controls to members (with validation); else members to controls. False when refused.
    bool UpdateData(bool save = true);
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int result);

    QWidget* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;
    QButtonGroup* RadioGroup(int firstId) const;
    unsigned GetTemplateId() const { return m_nIDTemplate; }

    // A click goes to the dialog's own handlers first (OnControlNotify, then the command table); then
    // IDOK and IDCANCEL end the dialog and IDHELP opens the dialog's help
    // (the main window's WinHelp with 0x20000 plus the template id).
    bool OnCommand(WPARAM wp, LPARAM lp) override;
    // Notifications other than clicks (EN_CHANGE, ...).
    virtual bool OnControlNotify(unsigned id, unsigned code) { return false; }

    // Builds the described controls as children of a widget; answers false for a missing description.
    bool BuildControls();
    // A control made in code joins the dialog's controls under the id (data exchange finds it).
    void AddControl(int id, QWidget* control) { m_controls[id] = control; }
    // The dispatch interface of a control created by class id (CLASSCONTROL); null for other ids.
    IDispatch* GetControlDispatch(int id) const
    {
        auto it = m_dispatch.find(id);
        return it == m_dispatch.end() ? nullptr : it->second.Get();
    }

protected:
    void reject() override { SendMessage(WM_COMMAND, IDCANCEL, 0); }
    // Enter presses the push button that has the focus, else the default button, else sends IDOK
    // (a dialog without a default button); a multi-line edit keeps its Enter.
    void keyPressEvent(QKeyEvent* e) override;
    // Every window opens inside the screen's available area.
    void showEvent(QShowEvent* e) override;
    // A window of its own widens to show its title whole; a property page (a tab) does not.
    virtual bool FitsTitle() const { return true; }
    unsigned m_nIDTemplate;
    bool m_built = false;

private:
    std::map<int, QPointer<QWidget>> m_controls;
    std::map<int, QButtonGroup*> m_radioGroups;
    std::map<int, TComRef<IDispatch>> m_dispatch;
};

} // namespace platform
