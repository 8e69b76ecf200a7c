// The communication error box: a fixed standard text (or the caller's), a caption with an optional
// addition, and a Help button that opens the troubleshooting topic.
#pragma once

#include <string>

#include "platform/qt/dialog.h"

class CComErrMsg : public platform::Dialog {
public:
    static constexpr unsigned IDD = 774;
    explicit CComErrMsg(QWidget* parent = nullptr);

    std::string m_strText;          // string 718 until the caller replaces it
    std::string m_strTitleAddition; // put behind the caption when not empty

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnHelp();
};

// Makes ShowCommError show this box (the program does it at start-up).
void InstallCommErrorBox();
