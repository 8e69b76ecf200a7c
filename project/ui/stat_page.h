// The "Statistics" page of the project properties: last saved by, revision number, total editing
// time, created and last saved, all shown only.
#pragma once

#include <string>

#include "platform/qt/zr_property_page.h"

class CStatPage : public CZRPropertyPage {
public:
    static constexpr unsigned IDD = 105;

    CStatPage();

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

    std::string m_strSavedBy;
    std::string m_strRevNum;
    std::string m_strEditTime;
    std::string m_strCreateDate;
    std::string m_strLastSave;
};
