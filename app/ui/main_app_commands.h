// The application's own commands (File New and Open, Close All, the option and setup sheets, the
// debug switch, help, page setup, About) and the application's routing: the tree manager, the open
// project, then these.
#pragma once

#include <cstddef>

#include "platform/command_target.h"

class CMainApp;

// The application's commands.
inline constexpr unsigned ID_WINDOW_CLOSE_ALL = 32776;
inline constexpr unsigned ID_TOOLS_OPTIONS = 33004;
inline constexpr unsigned ID_TOOLS_SLM_SETUP = 33081;
inline constexpr unsigned ID_FORMAT_DEFAULT_MARKERS = 33082;
inline constexpr unsigned ID_TOOLS_BACKUP_6150 = 33108;
inline constexpr unsigned ID_TOOLS_SOUND_RECORDER = 33127;
inline constexpr unsigned ID_DEBUG_SWITCH = 33130;
inline constexpr unsigned ID_TOOLS_DOSE_8322 = 33139;
inline constexpr unsigned ID_TOOLS_DOSE_8323 = 33140;
inline constexpr unsigned ID_HELP_CONTENTS = 33025;
inline constexpr unsigned ID_HELP_SEARCH = 33022;
inline constexpr unsigned ID_HELP_TUTORIAL = 33023;
inline constexpr unsigned ID_FILE_PAGE_SETUP_MARGINS = 33028;

class CMainAppCommands : public platform::CommandTarget {
public:
    explicit CMainAppCommands(CMainApp& app);
    bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui) override;

    void OnFileOpen();
    // Opens entry index of the recent-file list; an entry whose file has gone is dropped.
    void OnOpenRecentFile(std::size_t index);
    void OnCloseAll();
    void OnOptions();
    void OnInstrumentSetup();
    void OnDefaultMarkerSetup();
    void OnBackup6150();
    // The Setup button of the transfer wizard: the instrument's page, or the modem and sites pages.
    void OnTransferSetup(int model, bool dialUp, bool ost);
    void OnSoundRecorder();
    void OnDebugSwitch();
    void OnDoseMeterSetup(int model);
    void OnPageSetup();
    void OnAppAbout();
    // The main window's title: the application's, then the open project's title.
    void UpdateFrameTitle();

private:
    // Tells the user that a change of settings could not be stored (machine: the shared scope).
    void ReportSettingsNotStored(bool machineWide);
    CMainApp& m_app;
};

// Page setup's margins: stored thousandths of an inch to dialog units (hundredths of a millimetre when
// metric) rounded to multiples of 10, and back.
int MarginToDialogUnits(int thousandths, bool metric);
int MarginFromDialogUnits(int units, bool metric);
int RoundToTen(int value);
