// The "Summary" page of the project properties: application (shown), author, keywords, comments,
// title and subject.
#pragma once

#include <string>

#include "platform/qt/zr_property_page.h"

class CSummPage : public CZRPropertyPage {
public:
    static constexpr unsigned IDD = 104;
    static constexpr int kMaxText = 1024;

    CSummPage();

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

    std::string m_strAppname;
    std::string m_strAuthor;
    std::string m_strKeywords;
    // Lines end with CR LF, as stored.
    std::string m_strComments;
    std::string m_strTitle;
    std::string m_strSubject;
};
