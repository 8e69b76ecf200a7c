// The recorder's options, shown at every start of the recorder: the meter beside the recording, its
// set-up, the recordings' folder and extension. The wizard's finish button reads "Start".
#pragma once

#include <string>

#include "platform/qt/property_sheet.h"

class CSoundRecorderSheet;

class CSoundRecPropPage1 : public platform::PropertyPage {
public:
    static constexpr unsigned IDD = 413;
    explicit CSoundRecPropPage1(CSoundRecorderSheet* sheet);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnWizardFinish() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnSetup();
    void OnBrowse();
    void CheckRecordingPath();

    CSoundRecorderSheet* m_pSheet;
};

class CSoundRecorderSheet : public platform::PropertySheet {
public:
    explicit CSoundRecorderSheet(QWidget* parent = nullptr);
    // The sheet's result; 2 (cancel) also when the computer has no sound input.
    int DoModal() override;

    int m_nSLMType = -1;
    int m_nStartTimeout = 10;
    std::string m_strRecordingPath;
    std::string m_strSoundFileExtension;
    CSoundRecPropPage1 m_page{this};
};

// Drive letter, ":" and a closing backslash as the recordings' folder wants them; a drive this
// system has no folder for becomes C.
void NormalizeRecordingPath(std::string& path);
// Creates every folder on the way to the recordings' folder (failures are left for the recorder).
void CreateRecordingFolders(const std::string& path);
