// The page layout dialog of printed reports: the logo file and its corner, header line with the
// project name, footer line with the page number. Stored machine-wide ("PageLayout").
#pragma once

#include <string>

#include "platform/qt/dialog.h"

class CPageLayout : public platform::Dialog {
public:
    explicit CPageLayout(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;
    bool OnCommand(platform::WPARAM wp, platform::LPARAM lp) override;

    // The program's folder, where "ZRGlobe.wmf" lies (the running program's by default).
    std::string m_strProgramFolder;

    std::string m_strLogoFile;
    int m_nUseLogo = -1;
    int m_bPageNumber = 0;
    int m_bProjectName = 0;
    int m_bHeaderLine = 0;
    int m_bFooterLine = 0;

    static constexpr int kLogoFile = 1378, kLocate = 1375, kNoLogo = 1389, kHeaderLine = 1390,
                         kProjectName = 1392, kFooterLine = 1391, kPageNumber = 1377;

private:
    void OnLocate();
};
