/*
 * Moves settings between the stored profile and the fields of the option pages. Most pages read
 * their entries in the constructor, while the serial port page waits for Load to hand it the
 * dialog page to fill. Save turns the fields back into stored values, so edits reach the profile
 * only there, and it returns true only when each write it tried succeeded. Port and modem settings
 * go to the shared key, and Ln, view and loudness settings to the user's key. Ports and baud rates
 * are held in the fields as list positions and converted in both directions.
 */
#include "app/ui/option_pages.h"

#include "app/main_app.h"

namespace {
// Where the option records keep their settings.
constexpr bool kShared[2] = {true, false}; // the machine-wide shared key
// Both pairs are passed as the last two arguments of the profile calls; an entry must be read and
// written with the same pair, or the saved value is not found again.
constexpr bool kUser[2] = {false, true};   // the user's application key
} // namespace

CIsoOption::CIsoOption() : CZRPropertyPage(1686) {}

void CIsoOption::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Radio(dx, 1256, m_nDiffuse);
}

// ---- serial ports

CComOptionPage::CComOptionPage(CMainApp& app, const char* section, std::span<const std::int32_t> rates,
                               std::int32_t defaultRate, bool autostart)
    : COptionPage(app), m_section(section), m_rates(rates), m_defaultRate(defaultRate), m_autostart(autostart)
{
}

// Keeps the address of the page, not a copy: Save reads the edited fields through it, so Load must
// run first and the page must still exist when Save is called.
void CComOptionPage::Load(CCOMPropPage& page)
{
    m_page = &page;
    page.m_nPort = options::PortIndex(
        m_app.GetProfileInt(m_section, "COM Port", options::kDefaultPort, kShared[0], kShared[1]));
    // An empty rate list means the port has no selectable speed; the rate entry is then neither
    // read here nor written in Save.
    if (!m_rates.empty())
        page.m_nRate = options::RatePosition(
            m_rates, m_app.GetProfileInt(m_section, "Baud Rate", m_defaultRate, kShared[0], kShared[1]));
    if (m_autostart)
        page.m_bAutostart = m_app.GetProfileInt(m_section, "Autostart", 0, kShared[0], kShared[1]);
}

bool CComOptionPage::Save()
{
    bool stored = m_app.WriteProfileInt(m_section, "COM Port", options::StoredPort(m_page->m_nPort),
                                        kShared[0], kShared[1]);
    // The write stands left of && so that it still runs after an earlier failure: if the port
    // write gave false, the rate is stored all the same and the result stays false.
    if (!m_rates.empty())
        stored = m_app.WriteProfileInt(m_section, "Baud Rate", options::RateAt(m_rates, m_page->m_nRate),
                                       kShared[0], kShared[1]) &&
                 stored;
    if (m_autostart)
        stored =
            m_app.WriteProfileInt(m_section, "AutoStart", m_page->m_bAutostart, kShared[0], kShared[1]) &&
            stored;
    return stored;
}

// ---- modem

CModemPage::CModemPage(CMainApp& app) : COptionPage(app)
{
    m_page.m_nPort = options::PortIndex(
        m_app.GetProfileInt("Modem", "COM Port", options::kDefaultPort, kShared[0], kShared[1]));
    m_page.m_nRate = options::RatePosition(
        options::kRatesM, m_app.GetProfileInt("Modem", "Baud Rate", 0, kShared[0], kShared[1]));
    m_page.m_strInit = m_app.GetProfileString("Modem", "InitStr", "ATZ", kShared[0], kShared[1]);
    m_page.m_strDial = m_app.GetProfileString("Modem", "DialStr", "ATDT", kShared[0], kShared[1]);
    m_page.m_strModem = m_app.GetProfileString("Modem", "Name", "USER", kShared[0], kShared[1]);
}

bool CModemPage::Save()
{
    bool stored = true;
    // Port, rate and strings are stored only under the name USER; with another name those entries
    // keep their earlier values and just the name is written.
    if (m_page.m_strModem == "USER") {
        stored = m_app.WriteProfileInt("Modem", "COM Port", options::StoredPort(m_page.m_nPort), kShared[0],
                                       kShared[1]) &&
                 stored;
        stored =
            m_app.WriteProfileInt("Modem", "Baud Rate", options::RateAt(options::kRatesM, m_page.m_nRate),
                                  kShared[0], kShared[1]) &&
            stored;
        stored =
            m_app.WriteProfileString("Modem", "InitStr", m_page.m_strInit.c_str(), kShared[0], kShared[1]) &&
            stored;
        stored =
            m_app.WriteProfileString("Modem", "DialStr", m_page.m_strDial.c_str(), kShared[0], kShared[1]) &&
            stored;
    }
    return m_app.WriteProfileString("Modem", "Name", m_page.m_strModem.c_str(), kShared[0], kShared[1]) &&
           stored;
}

// ---- Ln percentages

CLnPage::CLnPage(CMainApp& app) : COptionPage(app)
{
    // The factor is the scale of the stored integers, so it is read before the entries and also
    // scales the default of a missing one.
    const std::int32_t factor = m_app.GetProfileInt("LnValues", "LnFactor", 1, kUser[0], kUser[1]);
    for (int i = 0; i < options::kLnCount; ++i) {
        const std::string entry = "Ln" + std::to_string(i);
        const std::int32_t stored =
            m_app.GetProfileInt("LnValues", entry, options::LnDefaultStored(factor, i), kUser[0], kUser[1]);
        m_dValues[static_cast<std::size_t>(i)] = options::LnPercent(stored, factor);
        m_page.m_dPercent[i] = m_dValues[static_cast<std::size_t>(i)];
    }
}

// Writes the whole set even when nothing was edited. LnStored takes no factor and the new factor
// entry replaces the one read at load, so an entry left in an older scale would be misread next
// time.
bool CLnPage::Save()
{
    bool changed = false;
    for (int i = 0; i < options::kLnCount; ++i)
        changed = changed || m_page.m_dPercent[i] != m_dValues[static_cast<std::size_t>(i)];
    if (changed)
        for (int i = 0; i < options::kLnCount; ++i)
            m_dValues[static_cast<std::size_t>(i)] = m_page.m_dPercent[i];
    bool stored = m_app.WriteProfileInt("LnValues", "LnFactor", options::kLnSavedFactor, kUser[0], kUser[1]);
    for (int i = 0; i < options::kLnCount; ++i) {
        const std::string entry = "Ln" + std::to_string(i);
        stored = m_app.WriteProfileInt("LnValues", entry,
                                       options::LnStored(m_dValues[static_cast<std::size_t>(i)]), kUser[0],
                                       kUser[1]) &&
                 stored;
    }
    return stored;
}

// ---- view settings

CViewPage::CViewPage(CMainApp& app) : COptionPage(app)
{
    m_page.m_bSaveCursor = m_app.GetProfileInt("General", "SaveCursorSettings", 1, kUser[0], kUser[1]) != 0;
    m_page.m_bSaveZoom = m_app.GetProfileInt("General", "SaveZoomSettings", 1, kUser[0], kUser[1]) != 0;
    m_page.m_bSavePlacement =
        m_app.GetProfileInt("General", "SaveWindowsPlacement", 1, kUser[0], kUser[1]) != 0;
    // Zoom is kept as a number and lives in another section than the three switches, which are
    // reduced to 0 or 1: a stored 5 loads as true and is saved as 1.
    m_page.m_nZoom = m_app.GetProfileInt("Calculations", "Zoom", 1, kUser[0], kUser[1]);
}

bool CViewPage::Save()
{
    bool stored =
        m_app.WriteProfileInt("General", "SaveCursorSettings", m_page.m_bSaveCursor != 0, kUser[0], kUser[1]);
    stored =
        m_app.WriteProfileInt("General", "SaveZoomSettings", m_page.m_bSaveZoom != 0, kUser[0], kUser[1]) &&
        stored;
    // The main frame reads this same entry when it is destroyed, to decide whether the screen and
    // tree widths are saved.
    stored = m_app.WriteProfileInt("General", "SaveWindowsPlacement", m_page.m_bSavePlacement != 0, kUser[0],
                                   kUser[1]) &&
             stored;
    stored = m_app.WriteProfileInt("Calculations", "Zoom", m_page.m_nZoom, kUser[0], kUser[1]) && stored;
    return stored;
}

// ---- loudness

CIsoPage::CIsoPage(CMainApp& app) : COptionPage(app)
{
    m_page.m_nDiffuse = m_app.GetProfileInt("Settings", "ISO_DIFFUSE", 0, kUser[0], kUser[1]);
}

bool CIsoPage::Save()
{
    return m_app.WriteProfileInt("Settings", "ISO_DIFFUSE", m_page.m_nDiffuse, kUser[0], kUser[1]);
}
