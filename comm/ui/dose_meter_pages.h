// The record download pages of the 8322 and 8323 dose meters in the transfer wizard: the runs stored
// in the meter are listed when the page becomes active; Finish fetches the selected runs, one file
// each, and the 8323's page may clear the meter afterwards.
#pragma once

#include <string>

#include "comm/dose_meter_runs.h"
#include "platform/qt/property_sheet.h"

class QPaintEvent;
class QTreeWidget;
class CGet6150data;

class CDoseMeterRecordsPage : public platform::PropertyPage {
public:
    struct Kind {
        unsigned templateId;
        int model;
        const char* section;   // settings section of the port
        const char* extension; // ".D22" or ".D23"
        unsigned transferText;
        int columnWidth;
        bool canClear;
    };
    CDoseMeterRecordsPage(CGet6150data* sheet, const Kind& kind);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override { return 121; }
    bool OnWizardFinish() override;
    // Fetches the selected runs into base file name's folder; false after a failure (shown).
    bool RetrieveRuns(const std::string& baseName);

    std::string m_strFileList; // "NN.D22 " per fetched run
    DoseRunSlots m_rowRuns{}, m_selectedRuns{}, m_downloadedRuns{};
    int m_bDeleteAfter = 0;
    QTreeWidget* m_list = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Replaces the wizard's port; false (the error shown) when it cannot be opened.
    bool OpenPort();
    void MakeList();
    // Activation refused: back to the instrument page.
    bool Refuse();
    void SetStatus(const std::string& text);

    CGet6150data* m_pSheet;
    Kind m_kind;
};

class CGet6150dataPage11 : public CDoseMeterRecordsPage {
public:
    explicit CGet6150dataPage11(CGet6150data* sheet);
};

class CGet6150dataPage12 : public CDoseMeterRecordsPage {
public:
    explicit CGet6150dataPage12(CGet6150data* sheet);
};

// Opens the dose meter's port and wakes the meter (the instrument page's choice of an 8322 or 8323).
void WakeDoseMeter(CGet6150data& sheet, int model);

// Next of the instrument page for an 8322 or 8323: the meter's page when the meter is of the model,
// else -1 (the reason shown).
int DoseMeterNext(CGet6150data& sheet, int model);

// Plugs the pages, the instrument page's choice and Next of the 8322 and 8323 into the wizard, and
// the protocol's check into the communication test. Called at start-up.
void InstallDoseMeterPages();
