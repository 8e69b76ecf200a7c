// The measurement information pages: plain forms that show, in their declaration order, the members
// the measurement information sheet fills from a header (each member one labelled field; the editable
// ones are the fields the sheet writes back). Each page is constructed with its caption's string id.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "app/ui/zr_property_page.h"
#include "project/measurement_info.h"
#include "values/zr_time.h"

class QFormLayout;

class CMeasCollPropPage : public CZRPropertyPage {
public:
    explicit CMeasCollPropPage(unsigned captionId);
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

    // One field of the form: the member's name, its text and whether the user may change it.
    struct Field {
        const char* name;
        std::string* text;
        bool editable;
    };
    // The page's text members in declaration order.
    virtual std::vector<Field> Fields() = 0;
    // The control id of field i (0-based) on the form.
    static constexpr int kFirstControlId = 1000;

protected:
    // Adds further rows after the text fields (time stamps, flags).
    virtual void AddExtraRows(QFormLayout&) {}
    virtual void ExchangeExtra(platform::DataExchange&) {}
    bool m_bFormBuilt = false;
};

// The General information.
class CMeasCollPropPage1 : public CMeasCollPropPage {
public:
    explicit CMeasCollPropPage1(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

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
    explicit CMeasCollPropPage2(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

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
    explicit CMeasCollPropPage3(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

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
    explicit CMeasCollPropPage4(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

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

protected:
    void AddExtraRows(QFormLayout& form) override;
    void ExchangeExtra(platform::DataExchange& dx) override;
};

// The CIC page: the CIC reference and the check list.
class CMeasCollPropPage5 : public CMeasCollPropPage {
public:
    explicit CMeasCollPropPage5(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

    std::string m_str1;
    std::string m_str2;
    std::string m_strReferenceRatio;
    std::string m_str4;
    std::string m_strReferenceTime;
    std::string m_strReferenceLabel;
    std::int32_t m_nReferencePresent = 0;
    std::list<CicCheck> m_checks;

protected:
    void AddExtraRows(QFormLayout& form) override;
};

// The additional logging or background page.
class CMeasCollPropPage6 : public CMeasCollPropPage {
public:
    explicit CMeasCollPropPage6(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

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

protected:
    void AddExtraRows(QFormLayout& form) override;
};

// The intensity measurement page.
class CMeasCollPropPage7 : public CMeasCollPropPage {
public:
    explicit CMeasCollPropPage7(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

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
    explicit CMeasCollPropPage8(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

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
    explicit CMeasCollPropPage9(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

    std::string m_str1;
    std::string m_str2;
    std::string m_str3;
    std::string m_str4;
    std::string m_str5;
};

// The scanning measurement page.
class CMeasCollPropPage10 : public CMeasCollPropPage {
public:
    explicit CMeasCollPropPage10(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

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
    explicit CMeasCollPropPage12(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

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
    explicit CMeasCollPropPage13(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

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
    explicit CMeasCollPropPage14(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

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
    explicit CMeasCollPropPage15(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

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
    explicit CMeasCollPropPage20(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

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
    explicit CMeasCollPropPage303(unsigned captionId) : CMeasCollPropPage(captionId) {}
    std::vector<Field> Fields() override;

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
