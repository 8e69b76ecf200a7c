// The serial-port pages of the Instrument Setup sheet, one per instrument, and the modem and dial-up
// sites pages. Their settings records (in the shell) fill the fields and store them on OK; the sites
// page keeps its own settings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "comm/com_settings.h"
#include "platform/qt/property_sheet.h"
#include "platform/qt/zr_property_page.h"

// Runs the communication test for a port index and test rate index (both given back as the user
// left them); kind names the instrument's identification test (0: none). The test dialog unless a
// runner is installed (tests).
using ConnectionTestRunner = std::function<void(int& port, int& rateIndex, int kind)>;
void SetConnectionTestRunner(ConnectionTestRunner runner);
void RunConnectionTest(int& port, int& rateIndex, int kind);

class CCOMPropPage : public CZRPropertyPage {
public:
    CCOMPropPage(unsigned templateId, comsettings::RateButtons rates, bool autostart, int testKind);
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;
    // The Test button: the communication test at the page's port and rate; both come back.
    void OnTest();

    std::int32_t m_nPort = -1; // 0-based port index
    std::int32_t m_nRate = -1; // rate button
    std::int32_t m_bAutostart = 0;

private:
    comsettings::RateButtons m_rates;
    bool m_autostart;
    int m_testKind;
};

#define PHONARA_COM_PAGE(cls, id, rates, autostart, kind)                                                    \
    class cls : public CCOMPropPage {                                                                        \
    public:                                                                                                  \
        cls() : CCOMPropPage(id, comsettings::RateButtons::rates, autostart, kind) {}                        \
    };
PHONARA_COM_PAGE(CCOM6104PropPage, 1549, Slow, false, 4)
PHONARA_COM_PAGE(CCOM6105PropPage, 351, Medium, false, 1)
PHONARA_COM_PAGE(CCOM6117PropPage, 1538, Fixed, false, 0)
PHONARA_COM_PAGE(CCOM6118PropPage, 1550, Fast, true, 5)
PHONARA_COM_PAGE(CCOM6119PropPage, 1727, Fixed, false, 0)
PHONARA_COM_PAGE(CCOM6193PropPage, 1687, Fast, false, 0)
PHONARA_COM_PAGE(CCOM6150PropPage, 106, Fast, true, 2)
PHONARA_COM_PAGE(CCOM8310PropPage, 353, Fixed, false, 0)
PHONARA_COM_PAGE(CCOM8322PropPage, 1695, Fixed, false, 6)
PHONARA_COM_PAGE(CCOM8323PropPage, 1697, Fixed, false, 7)
#undef PHONARA_COM_PAGE

// The modem: on this system only the modem set up here ("User Defined Modem", key "USER").
class CModemPropPage : public CZRPropertyPage {
public:
    CModemPropPage();
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;
    // Takes the chosen modem's settings into the fields.
    void OnModemChosen();
    void OnTest();

    std::int32_t m_nPort = -1;
    std::int32_t m_nRate = -1; // button of 115200 ... 2400; 8 for 1200, which has no button
    std::string m_strInit = "ATZ", m_strDial = "ATDT", m_strModem;
};

// The dial-up sites: "Modem"/"SiteList" and an entry per site in "SiteList".
class CSitePropPage : public CZRPropertyPage {
public:
    CSitePropPage();
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnApply() override;
    void OnNewSite();
    void OnEditSite();
    void OnDeleteSite();
    void ShowSite();
    std::vector<std::string> Sites() const;

private:
    void AddAndSelect(const std::string& name, const std::string& prefix, const std::string& number);
};

// A site's name, phone number and dial prefix.
class CDialProp : public platform::Dialog {
public:
    explicit CDialProp(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;
    std::string m_strName, m_strPhone, m_strPrefix;
};
