// The measurement information pages: each shows the texts the measurement information sheet gives its
// members in the controls of its own dialog description (resources/dialogs), hides rows and changes
// labels by those texts when it opens (views/meas_info_page_rules.h), and reads back only its editable
// texts. Each page is constructed with its caption's string id.
#pragma once

#include <initializer_list>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/zr_property_page.h"
#include "project/measurement_info.h"
#include "values/zr_time.h"
#include "views/meas_info_page_rules.h"

class CicListWidget;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;

class CMeasCollPropPage : public CZRPropertyPage {
public:
    CMeasCollPropPage(unsigned templateId, unsigned captionId);

protected:
    // Hides, shows and relabels the page's controls as the rows say.
    void ApplyRows(const MeasInfoPageRows& rows);
    // Read-only texts (edits and labels): shown, never read back.
    static void ShowTexts(platform::DataExchange& dx,
                          std::initializer_list<std::pair<int, std::string*>> texts);
    // An editable text of at most maxChars characters (a multi-line edit shows CR LF as line breaks and
    // gives them back as CR LF). Typing stops at the limit; a longer text that came with the page is
    // shown whole and refused when the page is left.
    static void ExchangeLimitedText(platform::DataExchange& dx, int id, std::string& text, int maxChars);
};

// Pages are creatable by name with caption 0 (the description's caption).
#define MEAS_COLL_PROP_PAGE_CREATABLE(cls)                                                                   \
    static std::unique_ptr<cls> CreateObject()                                                               \
    {                                                                                                        \
        return std::make_unique<cls>(0);                                                                     \
    }

// The General information.
class CMeasCollPropPage1 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 171;
    explicit CMeasCollPropPage1(unsigned captionId) : CMeasCollPropPage(IDD, captionId) {}
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage1)
    void DoDataExchange(platform::DataExchange& dx) override;

    std::string m_strInstrument;
    std::string m_strApplication;
    std::string m_strLocation;
    std::string m_strOperator;
    std::string m_strSiteName;
    std::string m_strKeywords;
};

// The general measurement page.
class CMeasCollPropPage2 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 310;
    // The labels start with their default texts.
    explicit CMeasCollPropPage2(unsigned captionId);
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage2)
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;

    std::string m_str1;
    std::string m_str2;
    std::string m_str3;
    std::string m_str4;
    std::string m_str5;
    std::string m_str6;
    std::string m_str7;
    std::string m_str8;
    std::string m_str9;
    std::string m_str10;
    std::string m_str11;
    std::string m_str12;
    std::string m_str13;
    std::string m_str14;
    std::string m_str15;
    std::string m_str16;
    std::string m_str17;
    std::string m_str18;
    std::string m_str19;
    std::string m_str20;
    std::string m_str21;
};

// The microphone instrument page.
class CMeasCollPropPage3 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 313;
    // The labels start with their default texts.
    explicit CMeasCollPropPage3(unsigned captionId);
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage3)
    void DoDataExchange(platform::DataExchange& dx) override;

    std::string m_str1;
    std::string m_str2;
    std::string m_str3;
    std::string m_str4;
    std::string m_str5;
    std::string m_str6;
    std::string m_str7;
    std::string m_str8;
    std::string m_str9;
    std::string m_str10;
    std::string m_str11;
};

// The dose meter instrument page.
class CMeasCollPropPage4 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 1546;
    explicit CMeasCollPropPage4(unsigned captionId) : CMeasCollPropPage(IDD, captionId) {}
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage4)
    void DoDataExchange(platform::DataExchange& dx) override;

    std::string m_str1;
    std::string m_str2;
    std::string m_str3;
    std::string m_str4;
    std::string m_str5;
    std::string m_str6;
    std::string m_str7;
    std::string m_str8;
    std::string m_str9;
    // Field 35, the calibration time (unchanged when the header has none).
    CZRTime m_calibrationTime{0, 0};
};

// The CIC page: the CIC reference and the check list.
class CMeasCollPropPage5 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 1560;
    explicit CMeasCollPropPage5(unsigned captionId) : CMeasCollPropPage(IDD, captionId) {}
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage5)
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;
    // Draws a cell of a row of the check list (control 1285 only).
    void OnDrawItem(int controlId, QPainter& painter, const QStyleOptionViewItem& option,
                    const QModelIndex& index) const;

    std::string m_str1;
    std::string m_str2;
    std::string m_strReferenceRatio;
    std::string m_str4;
    std::string m_strReferenceTime;
    std::string m_strReferenceLabel;
    std::int32_t m_nReferencePresent = 0;
    std::list<CicCheck> m_checks;
    // The list of checks (control 1285), made when the page opens.
    CicListWidget* m_pList = nullptr;
};

// The additional logging or background page.
class CMeasCollPropPage6 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 1681;
    explicit CMeasCollPropPage6(unsigned captionId) : CMeasCollPropPage(IDD, captionId) {}
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage6)
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;

    std::string m_str1;
    std::string m_str2;
    std::string m_str3;
    std::string m_str4;
    std::string m_str5;
    std::string m_str6;
    std::string m_str7;
    std::string m_str8;
    std::string m_str9;
    std::string m_str10;
    std::string m_str11;
    std::string m_str12;
    std::string m_str13;
    std::string m_str14;
    // Whether the header has field 74 (background values).
    std::int32_t m_bBackground = 0;
};

// The intensity measurement page.
class CMeasCollPropPage7 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 1682;
    explicit CMeasCollPropPage7(unsigned captionId) : CMeasCollPropPage(IDD, captionId) {}
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage7)
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;

    std::string m_str1;
    std::string m_str2;
    std::string m_str3;
    std::string m_str4;
    std::string m_str5;
    std::string m_str6;
    std::string m_str7;
    std::string m_str8;
    std::string m_str9;
    std::string m_str10;
    std::string m_str11;
    std::string m_str12;
    std::string m_str13;
};

// The intensity instrument page.
class CMeasCollPropPage8 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 1683;
    explicit CMeasCollPropPage8(unsigned captionId) : CMeasCollPropPage(IDD, captionId) {}
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage8)
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;

    std::string m_str1;
    std::string m_str2;
    std::string m_str3;
    std::string m_str4;
    std::string m_str5;
    std::string m_str6;
    std::string m_str7;
    std::string m_str8;
    std::string m_str9;
};

// The occupational health page.
class CMeasCollPropPage9 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 394;
    explicit CMeasCollPropPage9(unsigned captionId) : CMeasCollPropPage(IDD, captionId) {}
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage9)
    void DoDataExchange(platform::DataExchange& dx) override;

    std::string m_str1;
    std::string m_str2;
    std::string m_str3;
    std::string m_str4;
    std::string m_str5;
};

// The scanning measurement page.
class CMeasCollPropPage10 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 1688;
    explicit CMeasCollPropPage10(unsigned captionId) : CMeasCollPropPage(IDD, captionId) {}
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage10)
    void DoDataExchange(platform::DataExchange& dx) override;

    std::string m_str1;
    std::string m_str2;
    std::string m_str3;
    std::string m_str4;
    std::string m_str5;
    std::string m_str6;
    std::string m_str7;
    std::string m_str8;
    std::string m_str9;
    std::string m_str10;
    std::string m_str11;
};

// The instrument page of instrument 7.
class CMeasCollPropPage12 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 736;
    explicit CMeasCollPropPage12(unsigned captionId) : CMeasCollPropPage(IDD, captionId) {}
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage12)
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;

    std::string m_str1;
    std::string m_str2;
    std::string m_str3;
    std::string m_str4;
    std::string m_str5;
    std::string m_str6;
    std::string m_str7;
};

// The measurement page of instrument 7.
class CMeasCollPropPage13 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 737;
    explicit CMeasCollPropPage13(unsigned captionId) : CMeasCollPropPage(IDD, captionId) {}
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage13)
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;

    std::string m_str1;
    std::string m_str2;
    std::string m_str3;
    std::string m_str4;
    std::string m_str5;
    std::string m_str6;
    std::string m_str7;
    std::string m_str8;
    std::string m_str9;
    std::string m_str10;
    std::string m_str11;
};

// The manual FFT additional page.
class CMeasCollPropPage14 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 405;
    explicit CMeasCollPropPage14(unsigned captionId) : CMeasCollPropPage(IDD, captionId) {}
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage14)
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;

    std::string m_str1;
    std::string m_str2;
    std::string m_str3;
    std::string m_str4;
    std::string m_str5;
    std::string m_str6;
};

// The FFT additional page.
class CMeasCollPropPage15 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 406;
    explicit CMeasCollPropPage15(unsigned captionId) : CMeasCollPropPage(IDD, captionId) {}
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage15)
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;

    std::string m_str1;
    std::string m_str2;
    std::string m_str3;
    std::string m_str4;
    std::string m_str5;
    std::string m_str6;
    std::string m_str7;
};

// The FFT measurement page.
class CMeasCollPropPage20 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 401;
    explicit CMeasCollPropPage20(unsigned captionId) : CMeasCollPropPage(IDD, captionId) {}
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage20)
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;

    std::string m_str1;
    std::string m_str2;
    std::string m_str3;
    std::string m_str4;
    std::string m_str5;
    std::string m_str6;
    std::string m_str7;
    std::string m_str8;
    std::string m_str9;
    std::string m_str10;
    std::string m_str11;
    std::string m_str12;
    std::string m_str13;
    std::string m_str14;
    std::string m_str15;
};

// The FFT instrument page.
class CMeasCollPropPage303 : public CMeasCollPropPage {
public:
    static constexpr unsigned IDD = 403;
    explicit CMeasCollPropPage303(unsigned captionId) : CMeasCollPropPage(IDD, captionId) {}
    MEAS_COLL_PROP_PAGE_CREATABLE(CMeasCollPropPage303)
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;

    std::string m_str1;
    std::string m_str2;
    std::string m_str3;
    std::string m_str4;
    std::string m_str5;
    std::string m_str6;
    std::string m_str7;
    std::string m_str8;
    std::string m_str9;
};
