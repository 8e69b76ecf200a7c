// The "Selection" dialog (337): start time, duration and end time of the range the profile graph
// selects, or "All". The caller sets the model's time axis and indices, runs it modally and, after
// IDOK, reads the selection's first and last index from the model.
#pragma once

#include <QPointer>
#include <string>

#include "graph/selection_model.h"
#include "platform/qt/dialog.h"

class CSelectionDialog : public platform::Dialog {
public:
    explicit CSelectionDialog(QWidget* parent = nullptr);
    ~CSelectionDialog() override;

    CSelectionModel m_model;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;
    bool OnControlNotify(unsigned id, unsigned code) override;

private:
    // An edit lost the focus to `now`.
    void OnFocusChanged(QWidget* old, QWidget* now);
    void EnableEdits();

    QPointer<QWidget> m_pLastChanged;
    // The application's focus changes, followed while the dialog runs.
    QMetaObject::Connection m_focusWatch;
    std::string m_strShownStart, m_strShownEnd;
};

// Runs the dialog over the active window on a copy of model; after OK the model takes the chosen
// selection and the answer is true.
bool RunSelectionDialog(CSelectionModel& model);
