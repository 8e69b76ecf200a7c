// The question an import asks before it attaches sound recordings: the folder they lie in (fixed when
// the recordings were found there) and whether the project embeds copies of them or links them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/qt/dialog.h"

class CSoundFilePath : public platform::Dialog {
public:
    static constexpr unsigned IDD = 435;
    // Reads the stored storage choice ("Path"/"Embed").
    CSoundFilePath(bool locked, const std::string& folder, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    // Stores the storage choice and ends the dialog.
    void OnOK() override;
    // The folder chooser from the current folder; its answer is shown and stored at once.
    void OnBrowse();
    void OnHelp();

    std::string m_strPath;
    int m_nEmbed = 0; // 0 embed the sound files in the project, 1 link them
    bool m_bLock = false;
};

// Makes the imports ask through this dialog (the program does it at start-up).
void InstallSoundFilePathDialog();
