// The print selection dialog: which items to print, to the printer or a rich-text file, in colour,
// and the profile resolution of time-history graphs.
#pragma once

#include <vector>

#include "platform/qt/dialog.h"

class CPrintItem;
class CMainApp;

class CPrintSelection : public platform::Dialog {
public:
    explicit CPrintSelection(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;

    int m_nOutput = -1; // 0 printer, 1 rich-text file
    int m_bUseColors = 0;
    std::int32_t m_nProfileResolution = 1500;
    std::vector<CPrintItem*>* m_pItems = nullptr; // not owned
    int m_bPreview = 0;
};
