// The settings records of the Options and Instrument Setup sheets: each reads its settings from the
// settings store when constructed, hands its page to the sheet, and writes the settings back when the
// sheet ends with OK.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "app/option_settings.h"
#include "platform/qt/zr_property_page.h"
#include "comm/ui/com_prop_pages.h"
#include "views/ui/stat_ln_properties.h"
#include "views/ui/view_properties.h"

class CMainApp;

// The loudness page: free or diffuse field for the loudness level contours.
class CIsoOption : public CZRPropertyPage {
public:
    CIsoOption();
    void DoDataExchange(platform::DataExchange& dx) override;
    int m_nDiffuse = -1; // radio group 1256: 0 "Free Field", 1 "Diffuse Field"
};

class COptionPage {
public:
    virtual platform::PropertyPage* GetPage() = 0;
    // Writes the record's settings; false when a write failed.
    virtual bool Save() = 0;
    virtual ~COptionPage() = default;

protected:
    explicit COptionPage(CMainApp& app) : m_app(app) {}
    CMainApp& m_app;
};

// A serial-port record: "COM Port" always, "Baud Rate" when it has a rate table, "Autostart" when
// asked for, all in the machine-wide section of the instrument.
class CComOptionPage : public COptionPage {
public:
    platform::PropertyPage* GetPage() override { return m_page; }
    bool Save() override;
    // The page's fields, for the records' users and tests.
    CCOMPropPage& Page() { return *m_page; }

protected:
    CComOptionPage(CMainApp& app, const char* section, std::span<const std::int32_t> rates,
                   std::int32_t defaultRate, bool autostart);
    // Reads the settings into the page (called once the page exists).
    void Load(CCOMPropPage& page);

private:
    CCOMPropPage* m_page = nullptr;
    const char* m_section;
    std::span<const std::int32_t> m_rates;
    std::int32_t m_defaultRate;
    bool m_autostart;
};

template <class PageT> class CComOptionPageOf : public CComOptionPage {
protected:
    CComOptionPageOf(CMainApp& app, const char* section, std::span<const std::int32_t> rates = {},
                     std::int32_t defaultRate = 0, bool autostart = false)
        : CComOptionPage(app, section, rates, defaultRate, autostart)
    {
        Load(m_ownPage);
    }

private:
    PageT m_ownPage;
};

#define PHONARA_COM_OPTION(cls, pageCls, ...)                                                                \
    class cls : public CComOptionPageOf<pageCls> {                                                           \
    public:                                                                                                  \
        explicit cls(CMainApp& app) : CComOptionPageOf<pageCls>(app, __VA_ARGS__) {}                         \
    };
PHONARA_COM_OPTION(CCOM6104Page, CCOM6104PropPage, "ASK6104", options::kRatesA, 9600)
PHONARA_COM_OPTION(CCOM6105Page, CCOM6105PropPage, "ASK6105", options::kRatesB, 9600)
PHONARA_COM_OPTION(CCOM6117Page, CCOM6117PropPage, "ASK6117")
PHONARA_COM_OPTION(CCOM6193Page, CCOM6193PropPage, "ASK6118", options::kRatesC, 38400)
PHONARA_COM_OPTION(CCOM6118Page, CCOM6118PropPage, "ASK6118", options::kRatesC, 38400, true)
PHONARA_COM_OPTION(CCOM6119Page, CCOM6119PropPage, "ASK6119")
PHONARA_COM_OPTION(CCOM6150Page, CCOM6150PropPage, "ASK6150", options::kRatesC, 38400, true)
PHONARA_COM_OPTION(CCOM8310Page, CCOM8310PropPage, "ASK8310")
PHONARA_COM_OPTION(CCOM8322Page, CCOM8322PropPage, "ASK8322")
PHONARA_COM_OPTION(CCOM8323Page, CCOM8323PropPage, "ASK8323")
#undef PHONARA_COM_OPTION

// The modem: port, rate and command strings only for the modem named "USER", the name always.
class CModemPage : public COptionPage {
public:
    explicit CModemPage(CMainApp& app);
    platform::PropertyPage* GetPage() override { return &m_page; }
    bool Save() override;
    CModemPropPage m_page;
};

// The dial-up sites: the page keeps them itself.
class CSitePage : public COptionPage {
public:
    explicit CSitePage(CMainApp& app) : COptionPage(app) {}
    platform::PropertyPage* GetPage() override { return &m_page; }
    bool Save() override { return true; }
    CSitePropPage m_page;
};

// The seven statistical percentages, stored in tenths.
class CLnPage : public COptionPage {
public:
    explicit CLnPage(CMainApp& app);
    platform::PropertyPage* GetPage() override { return &m_page; }
    bool Save() override;
    CStatLnProperties m_page;
    std::array<double, options::kLnCount> m_dValues{};
};

// What the views keep between runs and the zoom kind.
class CViewPage : public COptionPage {
public:
    explicit CViewPage(CMainApp& app);
    platform::PropertyPage* GetPage() override { return &m_page; }
    bool Save() override;
    CViewProperties m_page;
};

// Free or diffuse field for the loudness.
class CIsoPage : public COptionPage {
public:
    explicit CIsoPage(CMainApp& app);
    platform::PropertyPage* GetPage() override { return &m_page; }
    bool Save() override;
    CIsoOption m_page;
};
