// The About box: product title and version, the program icon and the maker's notice.
#pragma once

#include <string>

#include "platform/qt/dialog.h"

class CAboutDlg : public platform::Dialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    std::string m_strText; // static 1181
};

// The About box's text: the product title, a line break, "Version " and the version.
std::string AboutText(const std::string& version);
