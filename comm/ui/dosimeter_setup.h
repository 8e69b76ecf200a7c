// The dose-meter set-up sheet (global settings, eight set-ups and, on the 8323, the timers) and the
// three-step wizard that sends the stored set-ups to the meter.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "comm/dose_meter_setup.h"
#include "platform/qt/property_sheet.h"
#include "platform/serial_port.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTimeEdit;
class QWidget;

// ---- the set-up sheet

class CDosimeterSetupGlobal : public platform::PropertyPage {
public:
    CDosimeterSetupGlobal();
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnOK() override { Save(); }
    void OnCancel() override { Save(); }

    std::uint8_t m_bModel = 0;

private:
    void Save();
    void OnMeasurementControl();
    void OnPresetTimer();
    std::string Section() const { return DoseGlobalSection(m_bModel); }
    QComboBox* Combo(int id) const;
};

class CDosimeterSetupDose : public platform::PropertyPage {
public:
    CDosimeterSetupDose();
    bool OnInitDialog() override;
    bool OnKillActive() override;
    void OnOK() override { Save(); }
    void OnCancel() override { Save(); }
    bool OnControlNotify(unsigned id, unsigned code) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    int m_nKind = 0;  // 1 to 4 the fixed set-ups, 5 the user set-ups, 8 the sound level meter set-up
    int m_nSetup = 0; // 1 to 8
    std::uint8_t m_bModel = 0;
    std::string m_strName;
    int m_nParam1 = 0, m_nParam2 = 0;
    bool m_bGuard = false;

    // The percentile edit's text read as tenths of a percent ("12.34" and "12.3" give 123, "12" 12).
    static int ReadTenths(const QString& text);

private:
    void Save();
    QComboBox* Combo(int id) const;
    QLineEdit* Edit(int id) const;
    void BuildParameterLists();
    void OnName();
    void OnThresholdSpin(int delta);
    void OnThresholdText();
    void OnThresholdLeft();
    void OnCriterionSpin(int delta);
    void OnCriterionText();
    void OnPercentileSpin(int index, int delta);
    void OnPercentileText(int index);
    void OnPercentileLeft(int index);
    void OnPercentileCount();
    void OnParameterCount();
    void OnParameter(int which);
    void SameParameters();
    int LevelOf(int editId) const;
    void Show(std::initializer_list<int> ids, bool on);
    void Enable(std::initializer_list<int> ids, bool on);

    int m_nThresholdPos = 80, m_nCriterionPos = 80;
    std::array<int, 5> m_percentilePos{};
    std::array<QWidget*, 5> m_percentileSpins{};
    QWidget* m_pThresholdSpin = nullptr;
    QWidget* m_pCriterionSpin = nullptr;
};

class CDosimeterSetupTimers : public platform::PropertyPage {
public:
    struct Timer {
        int number = 0;
        bool enabled = false, everyDay = false;
        int startDay = 1, startHour = 0, startMinute = 0, stopDay = 2, stopHour = 0, stopMinute = 0;
    };
    CDosimeterSetupTimers();
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnOK() override { Save(); }
    void OnCancel() override { Save(); }
    bool OnControlNotify(unsigned id, unsigned code) override;

    // A line of the enabled list.
    static std::string TimerLine(const Timer& timer);

    std::string m_strStartDay, m_strStopDay;
    std::array<Timer, 16> m_timers{};
    std::uint8_t m_bModel = 0;
    int m_nCurrent = 0;

private:
    void Save();
    void LoadTimers();
    void ShowTimer();
    void Collect();
    void RefreshList();
    void ShowTimerControls(bool on);
    void OnDayChanged(int id);
    void OnTimeChanged(QTimeEdit* picker);
    QTimeEdit* m_pStart = nullptr;
    QTimeEdit* m_pStop = nullptr;
    bool m_bShowing = false;
};

class CDosimeterSetup : public platform::PropertySheet {
public:
    CDosimeterSetup(const QString& caption, QWidget* parent, int startPage = 0);
    CDosimeterSetup(unsigned captionId, QWidget* parent, int startPage = 0);
    ~CDosimeterSetup() override;
    int DoModal() override;
    // The selected tab's caption (the set-up page's name as it is typed).
    void SetSelectedTabCaption(const QString& text);

    CDosimeterSetupGlobal m_global;
    std::array<CDosimeterSetupDose, 8> m_setups;
    CDosimeterSetupTimers m_timers;
    std::int32_t m_nModel = 0; // 0 the 8322, 1 the 8323

protected:
    void done(int result) override;

private:
    void Construct();
    void SetTabCaption(int index, const QString& text);
};

// ---- the transfer wizard

class CDosimeterSetupDlg;

class CDosimeterSetupPage0 : public platform::PropertyPage {
public:
    CDosimeterSetupPage0();
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;

    CDosimeterSetupDlg* m_pSheet = nullptr;
    std::uint8_t m_bModel = 0;
    std::int32_t m_nMemoryA = 0, m_nMemoryB = 0;

private:
    // The meter's instrument number as text, or "Error" (the reason shown).
    std::string Identify();
};

class CDosimeterSetupPage1 : public platform::PropertyPage {
public:
    CDosimeterSetupPage1();
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;

    CDosimeterSetupDlg* m_pSheet = nullptr;
    std::uint8_t m_bModel = 0;
    std::string m_strNumber;
    C832XSetupRecord m_record;
};

class CDosimeterSetupPage2 : public platform::PropertyPage {
public:
    CDosimeterSetupPage2();
    bool OnInitDialog() override;
    bool OnSetActive() override;
    std::uint8_t m_bModel = 0;
};

class CDosimeterSetupDlg : public platform::PropertySheet {
public:
    CDosimeterSetupDlg(const QString& caption, QWidget* parent, int startPage = 0);
    CDosimeterSetupDlg(unsigned captionId, QWidget* parent, int startPage = 0);
    ~CDosimeterSetupDlg() override;
    int DoModal() override;
    // Replaces the port by a new one on the model's "COM Port"; false when it cannot be opened (the
    // error shown when report is set).
    bool OpenPort(bool report = true);

    CDosimeterSetupPage0 m_page0;
    CDosimeterSetupPage1 m_page1;
    CDosimeterSetupPage2 m_page2;
    std::unique_ptr<RS232> m_pPort;
    std::int32_t m_nModel = 0;

private:
    void Construct();
};
