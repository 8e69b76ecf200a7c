/*
 * Turns a measurement header into a set of property pages, runs them in a modal sheet and writes a
 * few edited values back. EditInSheet drives it: BuildMeasurementInfoPages creates and fills the
 * pages, the sheet shows them, and StoreMeasurementInfoPages runs after OK. Which pages appear
 * depends on the application code, the instrument code and whether fields 90 and 70 are present.
 * The returned struct owns the pages and also carries raw pointers to those that are read back, so
 * these pointers are valid just as long as the struct's page list.
 */
#include "views/ui/meas_info_sheet.h"

#include <string>

#include "app/utilities.h"
#include "platform/qt/property_sheet.h"
#include "project/measurement_info.h"

namespace {

// Reads header fields by number for the fill code. It keeps a reference, so the header must
// outlive it; here it lives within one build call.
class Filler {
public:
    explicit Filler(const CMeasurementInfo& header) : m_header(header) {}
    // The field's display text, empty when absent.
    std::string operator()(std::int32_t field) const
    {
        std::string text;
        m_header.GetFieldText(field, text);
        return text;
    }
    bool Present(std::int32_t field) const
    {
        // Presence is judged by the lookup's return value, not by whether the text is empty.
        std::string text;
        return m_header.GetFieldText(field, text);
    }

private:
    const CMeasurementInfo& m_header;
};

std::string S(unsigned id)
{
    return LoadResourceString(id);
}

// Fields 2 to 5 come back through StoreMeasurementInfoPages; fields 0 and 1 are filled for display
// and are not written back.
void FillGeneral(CMeasCollPropPage1& p, const Filler& f)
{
    p.m_strInstrument = f(0);
    p.m_strApplication = f(1);
    p.m_strLocation = f(2);
    p.m_strOperator = f(3);
    p.m_strSiteName = f(4);
    p.m_strKeywords = f(5);
}

// Strings that no branch sets keep the value the page was constructed with. Instrument 1, for
// example, leaves m_str7, m_str8 and m_str21 alone, as it is neither in the rmsPeak group nor
// instrument 6.
void FillMeasurement(CMeasCollPropPage2& p, const Filler& f, std::int32_t instrument)
{
    const bool rmsPeak = instrument == 2 || instrument == 3 || instrument == 4 || instrument == 8;
    // Instrument 4 shows field 16 in m_str13 further down, together with field 57, so m_str1 is
    // left alone for it.
    if (instrument != 4)
        p.m_str1 = f(16);
    p.m_str2 = f(18);
    p.m_str3 = f(19);
    // Instrument 3 takes this value from field 55, instrument 6 from field 20.
    p.m_str4 = rmsPeak ? f(55) : f(20);
    p.m_str5 = f(21);
    p.m_str6 = f(17);
    if (rmsPeak) {
        p.m_str7 = S(179);
        p.m_str8 = S(191);
    } else if (instrument == 6) {
        p.m_str7 = S(449);
        p.m_str8 = S(450);
    }
    p.m_str9 = f(13);
    p.m_str10 = f(11);
    p.m_str11 = f(10);
    p.m_str12 = f(12);
    if (instrument == 4) {
        p.m_str13 = f(16);
        p.m_str14 = f(57);
    }
    p.m_str15 = S(instrument == 4 ? 537 : 520);
    p.m_str16 = f(14);
    p.m_str17 = f(15);
    if (instrument == 6) {
        p.m_str18 = S(342);
        p.m_str19 = f(40);
        p.m_str20 = f(41);
    }
    if (rmsPeak)
        p.m_str21 = S(185);
    else if (instrument == 6)
        p.m_str21 = S(448);
}

} // namespace

// The numbered sections test their conditions separately, so one header can add several pages and
// their order here is the order in the sheet. With application 15, instrument 1, no fields 90 or
// 70 and no CIC data, the sheet gets four pages: general, FFT measurement, FFT instrument and one
// FFT additional page.
CMeasurementInfoPages BuildMeasurementInfoPages(const CMeasurementInfo& header)
{
    CMeasurementInfoPages out;
    const Filler f(header);
    const std::int32_t app = header.ApplicationCode, instrument = header.InstrumentCode;
    const bool has90 = f.Present(90);
    auto add = [&out](auto page) {
        // The pointer is taken before the move, which empties the unique_ptr. It stays valid when
        // the vector grows, because the page itself does not move, and it keeps the concrete type
        // so the caller can fill that page's own members.
        auto* raw = page.get();
        out.pages.push_back(std::move(page));
        return raw;
    };

    // 1. General information.
    out.general = add(std::make_unique<CMeasCollPropPage1>(IDS_GENERAL_INFORMATION));
    FillGeneral(*out.general, f);

    // 2. The scanning measurement page.
    if (app == 10) {
        auto* p = add(std::make_unique<CMeasCollPropPage10>(IDS_MEASUREMENT_INFO));
        p->m_str1 = f(17), p->m_str2 = f(18), p->m_str3 = f(16), p->m_str4 = f(21), p->m_str5 = f(19);
        p->m_str6 = f(109), p->m_str7 = f(110), p->m_str8 = f(112), p->m_str9 = f(111), p->m_str10 = f(114);
        p->m_str11 = f(113);
    }
    // 3. The FFT measurement page.
    if (app == 15) {
        auto* p = add(std::make_unique<CMeasCollPropPage20>(IDS_MEASUREMENT_INFO));
        p->m_str1 = f(16), p->m_str2 = f(18), p->m_str3 = f(17);
        p->m_str6 = S(520);
        p->m_str9 = f(133), p->m_str10 = f(137), p->m_str11 = f(136), p->m_str12 = f(135),
        p->m_str13 = f(134);
        p->m_str14 = f(19), p->m_str15 = f(21);
    }
    // 4. The intensity, general or instrument-7 measurement pages.
    if (!has90 && app != 10) {
        auto page = std::make_unique<CMeasCollPropPage2>(IDS_MEASUREMENT_INFO);
        // Filled before deciding whether to show it, so the page held in unshownGeneral carries
        // the same values a shown one would.
        FillMeasurement(*page, f, instrument);
        if (app != 15 && instrument != 7)
            add(std::move(page));
        else
            out.unshownGeneral = std::move(page);
    }
    if (has90 && app != 10) {
        // Application 15 with field 90 gets this page as well as the FFT one above.
        auto* p = add(std::make_unique<CMeasCollPropPage7>(IDS_MEASUREMENT_INFO));
        // The choice compares display text with string 268, so the two must be worded alike. A
        // match takes field 95 and label 503; anything else takes field 97 and label 504.
        const bool iso = f(94) == S(268);
        p->m_str1 = f(91), p->m_str2 = f(92), p->m_str3 = iso ? f(95) : f(97), p->m_str4 = f(96);
        p->m_str5 = f(94), p->m_str6 = S(iso ? 503 : 504), p->m_str7 = f(19), p->m_str8 = f(93);
        p->m_str9 = f(105), p->m_str10 = f(107), p->m_str11 = f(106), p->m_str12 = f(108),
        p->m_str13 = f(104);
    } else if (!has90 && app != 10 && instrument == 7) {
        // Instrument 7 gets its instrument page here, which is why section 7 has no branch for it.
        auto* p12 = add(std::make_unique<CMeasCollPropPage12>(IDS_INSTRUMENT_INFO));
        p12->m_str1 = f(36), p12->m_str2 = f(35), p12->m_str3 = f(31), p12->m_str4 = f(30);
        p12->m_str5 = f(17), p12->m_str6 = f(18), p12->m_str7 = f(16);
        auto* p13 = add(std::make_unique<CMeasCollPropPage13>(IDS_MEASUREMENT_INFO));
        p13->m_str1 = f(123), p13->m_str2 = f(124), p13->m_str3 = f(21), p13->m_str4 = f(125);
        p13->m_str5 = f(132), p13->m_str6 = f(127), p13->m_str7 = f(126), p13->m_str8 = f(128);
        p13->m_str9 = f(129), p13->m_str10 = f(130), p13->m_str11 = f(131);
    }
    // 5. Additional logging or background values.
    if (f.Present(70)) {
        auto* p = add(std::make_unique<CMeasCollPropPage6>(IDS_ADDITIONAL_INFO));
        // Field 74 decides both the label and the flag: present gives string 265 and 1, absent
        // gives 264 and 0.
        const bool background = f.Present(74);
        p->m_str1 = f(72), p->m_str2 = f(71), p->m_str3 = f(73), p->m_str4 = S(background ? 265 : 264);
        p->m_str5 = f(81), p->m_str6 = f(84), p->m_str7 = f(76), p->m_str8 = f(75), p->m_str9 = f(77);
        p->m_str10 = f(82), p->m_str11 = f(79), p->m_str12 = f(80), p->m_str13 = f(83), p->m_str14 = f(78);
        p->m_bBackground = background ? 1 : 0;
    }
    // 6. Occupational health.
    if (instrument == 6 && app != 10) {
        auto* p = add(std::make_unique<CMeasCollPropPage9>(IDS_OCC_HEALTH));
        p->m_str1 = f(52), p->m_str2 = f(58), p->m_str3 = f(20), p->m_str4 = f(54), p->m_str5 = f(53);
    }
    // 7. The instrument page.
    if (app == 15) {
        // The first matching branch wins: application 15, then field 90, then the instrument.
        // Without the first two, instruments 2, 3 and 8 get no instrument page.
        auto* p = add(std::make_unique<CMeasCollPropPage303>(IDS_INSTRUMENT_INFO));
        p->m_str1 = f(30), p->m_str2 = f(32), p->m_str3 = f(34), p->m_str4 = f(35), p->m_str5 = f(36);
        p->m_str6 = f(37), p->m_str7 = f(138), p->m_str8 = f(140), p->m_str9 = f(139);
    } else if (has90) {
        auto* p = add(std::make_unique<CMeasCollPropPage8>(IDS_INSTRUMENT_INFO));
        p->m_str2 = f(30);
        // Another comparison of display text. On a match fields 32 and 31 go to m_str1 and m_str3;
        // otherwise they move to m_str7 and m_str5, and fields 100 and 101 are shown too.
        if (f(32) == S(351)) {
            p->m_str1 = f(32), p->m_str3 = f(31), p->m_str5 = f(98);
        } else {
            p->m_str3 = f(100), p->m_str5 = f(31), p->m_str7 = f(32), p->m_str8 = f(101);
        }
        p->m_str4 = f(33), p->m_str6 = f(99), p->m_str9 = f(103);
    } else if (instrument == 1 || instrument == 6) {
        auto* p = add(std::make_unique<CMeasCollPropPage3>(IDS_INSTRUMENT_INFO));
        p->m_str1 = f(30), p->m_str2 = f(31), p->m_str3 = f(32);
        p->m_str5 = f(34), p->m_str6 = f(35), p->m_str7 = f(36), p->m_str8 = f(37), p->m_str9 = f(38);
        // Instrument 6 always shows field 39 with both labels. Instrument 1 falls back to field 33
        // when field 39 is empty, and then leaves m_str11 unset.
        if (instrument == 6) {
            p->m_str4 = f(39);
            p->m_str10 = S(540);
            p->m_str11 = S(451);
        } else if (f(39).empty()) {
            p->m_str4 = f(33);
        } else {
            p->m_str4 = f(39);
            p->m_str11 = S(451);
        }
    } else if (instrument == 4) {
        auto* p = add(std::make_unique<CMeasCollPropPage4>(IDS_INSTRUMENT_INFO));
        p->m_str1 = f(52), p->m_str2 = f(37), p->m_str3 = f(54), p->m_str4 = f(56), p->m_str5 = f(30);
        p->m_str6 = f(31), p->m_str7 = f(32), p->m_str8 = f(51), p->m_str9 = f(53);
        // Kept as a time instead of text so that StoreMeasurementInfoPages can hand it back for
        // field 35.
        header.GetTime(35, p->m_calibrationTime);
        // Stays null when application 15 or field 90 took an earlier branch, even for instrument
        // 4, so users of the pointer must test it.
        out.doseMeter = p;
    }
    // 8. The CIC checks.
    if (header.CicPresent) {
        auto* p = add(std::make_unique<CMeasCollPropPage5>(IDS_CIC_INFO));
        // Without a reference the ratio and time stay as constructed and the label changes from
        // string 487 to 486; the checks are copied either way.
        if (header.CicReferencePresent) {
            p->m_strReferenceRatio = header.CicReferenceRatio;
            p->m_strReferenceTime = header.CicReferenceTime.Format("%x %X", 0);
            p->m_strReferenceLabel = S(487);
        } else {
            p->m_strReferenceLabel = S(486);
        }
        p->m_nReferencePresent = header.CicReferencePresent;
        p->m_checks = header.CicChecks;
    }
    // 9. The FFT additional page, chosen by how the measurement was started.
    if (app == 15) {
        // Fields 141 and 144 appear on both variants, but in different members.
        if (f(141) == S(3034)) {
            auto* p = add(std::make_unique<CMeasCollPropPage14>(IDS_ADDITIONAL_INFO));
            p->m_str1 = f(142), p->m_str2 = f(143), p->m_str3 = f(144), p->m_str4 = f(145),
            p->m_str5 = f(146);
            p->m_str6 = f(141);
        } else {
            auto* p = add(std::make_unique<CMeasCollPropPage15>(IDS_ADDITIONAL_INFO));
            p->m_str1 = f(144), p->m_str2 = f(141), p->m_str3 = f(149), p->m_str4 = f(148),
            p->m_str5 = f(147);
            p->m_str6 = f(150), p->m_str7 = f(151);
        }
    }
    return out;
}

void StoreMeasurementInfoPages(const CMeasurementInfoPages& pages, CMeasurementInfo& header)
{
    if (pages.general) {
        header.SetText(2, pages.general->m_strLocation);
        header.SetText(3, pages.general->m_strOperator);
        header.SetText(4, pages.general->m_strSiteName);
        header.SetText(5, pages.general->m_strKeywords);
    }
    if (header.InstrumentCode == 4 && pages.doseMeter) {
        // These pairs must mirror the instrument 4 branch of the build, where m_str5 came from
        // field 30 and m_str6 from field 31.
        header.SetText(30, pages.doseMeter->m_str5);
        header.SetText(31, pages.doseMeter->m_str6);
        header.SetTime(35, pages.doseMeter->m_calibrationTime);
    }
}

int EditInSheet(CMeasurementInfo& header, platform::PropertySheet* sheet)
{
    CMeasurementInfoPages pages = BuildMeasurementInfoPages(header);
    // A caller cannot tell a missing sheet from a user who cancelled, as both give IDCANCEL.
    if (!sheet)
        return platform::IDCANCEL;
    // The sheet gets plain pointers while the local struct keeps ownership, so the struct has to
    // live until DoModal has returned.
    for (auto& page : pages.pages)
        sheet->AddPage(page.get());
    const int result = sheet->DoModal();
    if (result == platform::IDOK)
        StoreMeasurementInfoPages(pages, header);
    // The pages go before the sheet: they take themselves out of it.
    return result;
}
