// The measurement information sheet: which pages a header gets, what they show, what OK stores, and
// every way of leaving the sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <typeinfo>
#include <string>
#include <vector>

#include "platform/qt/property_sheet.h"
#include "project/measurement_info.h"
#include "views/ui/meas_info_sheet.h"

namespace {

std::vector<std::string> Captions(const CMeasurementInfoPages& pages)
{
    std::vector<std::string> out;
    for (const auto& page : pages.pages) {
        std::string name = typeid(*page).name();
        out.push_back(page->GetCaption().toStdString() + " " + name.substr(name.find("CMeasCollPropPage")));
    }
    return out;
}

// A header with the given codes and fields (every field a text).
struct Header {
    CMeasurementInfo info;
    Header(std::int32_t instrument, std::int32_t application,
           std::vector<std::pair<int, std::string>> fields = {})
    {
        info.InstrumentCode = instrument;
        info.ApplicationCode = application;
        for (auto& [field, text] : fields)
            info.SetText(field, text);
    }
};

// Runs the sheet and, once it shows, does what the test asks of it.
int RunSheet(CMeasurementInfo& header, const std::function<void(platform::PropertySheet&)>& act)
{
    platform::PropertySheet sheet(QString::fromStdString("Measurement"));
    QTimer::singleShot(0, [&] {
        ASSERT_EQ(QApplication::activeModalWidget(), &sheet);
        act(sheet);
        if (QApplication::activeModalWidget() == &sheet)
            sheet.PressCancel(); // the action did not end it: the test goes on
    });
    return EditInSheet(header, &sheet);
}

QLineEdit* Field(platform::PropertySheet& sheet, int page, const char* name)
{
    return sheet.GetPage(page)->findChild<QLineEdit*>(name);
}

} // namespace

TEST(MeasurementInfoSheet, PagesFollowTheInstrumentAndTheApplication)
{
    Header scanning(6, 10, {{17, "scan"}});
    EXPECT_EQ(Captions(BuildMeasurementInfoPages(scanning.info)),
              (std::vector<std::string>{"General information CMeasCollPropPage1",
                                        "Measurement info CMeasCollPropPage10",
                                        "Instrument info CMeasCollPropPage3"}));

    Header fft(2, 15, {{141, "Manual"}, {142, "m"}});
    CMeasurementInfoPages fftPages = BuildMeasurementInfoPages(fft.info);
    EXPECT_EQ(Captions(fftPages), (std::vector<std::string>{"General information CMeasCollPropPage1",
                                                            "Measurement info CMeasCollPropPage20",
                                                            "Instrument info CMeasCollPropPage303",
                                                            "Additional info CMeasCollPropPage14"}));
    ASSERT_NE(fftPages.unshownGeneral, nullptr) << "filled though not shown";
    EXPECT_EQ(fftPages.unshownGeneral->m_str7, "RMS");
    Header fftTriggered(2, 15, {{141, "Level"}});
    EXPECT_EQ(Captions(BuildMeasurementInfoPages(fftTriggered.info)).back(),
              "Additional info CMeasCollPropPage15");

    Header dose(6, 1, {{70, "x"}, {39, "W"}});
    dose.info.CicPresent = 1;
    EXPECT_EQ(Captions(BuildMeasurementInfoPages(dose.info)),
              (std::vector<std::string>{
                  "General information CMeasCollPropPage1", "Measurement info CMeasCollPropPage2",
                  "Additional info CMeasCollPropPage6", "Occ. Health CMeasCollPropPage9",
                  "Instrument info CMeasCollPropPage3", "CIC info CMeasCollPropPage5"}));
    Header noCic(6, 1);
    noCic.info.CicPresent = 0;
    noCic.info.CicChecks.push_back({});
    EXPECT_EQ(Captions(BuildMeasurementInfoPages(noCic.info)).size(), 4u);

    Header intensity(3, 1, {{90, "i"}, {32, "Probe"}, {31, "m"}, {98, "p"}});
    CMeasurementInfoPages ip = BuildMeasurementInfoPages(intensity.info);
    EXPECT_EQ(Captions(ip), (std::vector<std::string>{"General information CMeasCollPropPage1",
                                                      "Measurement info CMeasCollPropPage7",
                                                      "Instrument info CMeasCollPropPage8"}));
    auto* p8 = dynamic_cast<CMeasCollPropPage8*>(ip.pages[2].get());
    ASSERT_NE(p8, nullptr);
    EXPECT_EQ(p8->m_str1, "Probe");
    EXPECT_EQ(p8->m_str3, "m");
    EXPECT_EQ(p8->m_str5, "p");
    EXPECT_EQ(dynamic_cast<CMeasCollPropPage7*>(ip.pages[1].get())->m_str6, "Bias Error Factor:");

    Header seven(7, 1);
    EXPECT_EQ(Captions(BuildMeasurementInfoPages(seven.info)),
              (std::vector<std::string>{"General information CMeasCollPropPage1",
                                        "Instrument info CMeasCollPropPage12",
                                        "Measurement info CMeasCollPropPage13"}));
}

TEST(MeasurementInfoSheet, MembersOfTheGeneralMeasurementAndMicrophonePages)
{
    Header h(4, 1, {{16, "start"}, {55, "peak"}, {20, "level"}, {57, "run"}, {30, "S1"}, {31, "M1"}});
    CMeasurementInfoPages pages = BuildMeasurementInfoPages(h.info);
    auto* p2 = dynamic_cast<CMeasCollPropPage2*>(pages.pages[1].get());
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p2->m_str1, "") << "field 16 goes to member 13 for the 8310";
    EXPECT_EQ(p2->m_str4, "peak");
    EXPECT_EQ(p2->m_str13, "start");
    EXPECT_EQ(p2->m_str14, "run");
    EXPECT_EQ(p2->m_str15, "Elapsed and Run Time:\n");
    EXPECT_EQ(p2->m_str21, "Log Rate");
    ASSERT_NE(pages.doseMeter, nullptr);
    EXPECT_EQ(pages.doseMeter->m_str5, "S1");

    Header mic(1, 1, {{33, "wind"}, {39, ""}});
    CMeasurementInfoPages micPages = BuildMeasurementInfoPages(mic.info);
    auto* p3 = dynamic_cast<CMeasCollPropPage3*>(micPages.pages[2].get());
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(p3->m_str4, "wind");
    EXPECT_EQ(p3->m_str11, "");
    Header micWithScreen(1, 1, {{33, "wind"}, {39, "screen"}});
    CMeasurementInfoPages screenPages = BuildMeasurementInfoPages(micWithScreen.info);
    p3 = dynamic_cast<CMeasCollPropPage3*>(screenPages.pages[2].get());
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(p3->m_str4, "screen");
    EXPECT_EQ(p3->m_str10, "");
    EXPECT_EQ(p3->m_str11, "Windscreen Correction:");
}

TEST(MeasurementInfoSheet, OkStoresTheNotesAndTheDoseMetersFieldsOnlyOtherwiseNothing)
{
    Header h(4, 1, {{2, "Quay"}, {3, "Ann"}, {30, "S1"}, {31, "M1"}});
    // Cleared location: the old one stays; a new operator is stored.
    int result = RunSheet(h.info, [](platform::PropertySheet& sheet) {
        Field(sheet, 0, "m_strLocation")->setText("");
        Field(sheet, 0, "m_strOperator")->setText("Bob");
        EXPECT_TRUE(Field(sheet, 0, "m_strInstrument")->isReadOnly());
        sheet.SetActivePage(2);
        Field(sheet, 2, "m_str5")->setText("S2");
        Field(sheet, 2, "m_str1")->setText("ignored");
        if (const char* shots = std::getenv("PHONARA_SHOTS")) {
            sheet.SetActivePage(0);
            QApplication::processEvents();
            sheet.grab().save(QString("%1/measurement-sheet-general.png").arg(shots));
            sheet.SetActivePage(2);
            QApplication::processEvents();
            sheet.grab().save(QString("%1/measurement-sheet-8310.png").arg(shots));
        }
        sheet.PressOK();
    });
    EXPECT_EQ(result, platform::IDOK);
    EXPECT_EQ(h.info.GetText(2), "Quay");
    EXPECT_EQ(h.info.GetText(3), "Bob");
    EXPECT_EQ(h.info.GetText(30), "S2");
    EXPECT_EQ(h.info.GetText(31), "M1");

    // Cancel, Escape and the close button change nothing.
    for (int how = 0; how < 3; ++how) {
        result = RunSheet(h.info, [how](platform::PropertySheet& sheet) {
            Field(sheet, 0, "m_strLocation")->setText("Elsewhere");
            if (how == 0) {
                sheet.Button(platform::IDCANCEL)->click();
            } else if (how == 1) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(Field(sheet, 0, "m_strLocation"), &esc);
            } else {
                sheet.close();
            }
        });
        EXPECT_EQ(result, platform::IDCANCEL) << how;
        EXPECT_EQ(h.info.GetText(2), "Quay") << how;
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Without a sheet nothing is shown or stored.
    EXPECT_EQ(EditInSheet(h.info, nullptr), 2);
}

TEST(MeasurementInfoSheet, TheDoseMetersCalibrationTimeIsStoredOtherInstrumentsKeepTheirFields)
{
    Header dose(4, 1, {{30, "S1"}});
    CMeasurementInfoPages pages = BuildMeasurementInfoPages(dose.info);
    ASSERT_NE(pages.doseMeter, nullptr);
    EXPECT_EQ(pages.doseMeter->m_calibrationTime, CZRTime(0, 0)) << "no field 35: unchanged";
    const CZRTime calibrated(2026, 3, 4, 10, 30, 0, 0);
    pages.doseMeter->m_calibrationTime = calibrated;
    StoreMeasurementInfoPages(pages, dose.info);
    CZRTime stored(0, 0);
    ASSERT_TRUE(dose.info.GetTime(35, stored));
    EXPECT_EQ(stored, calibrated);
    // A zero time changes nothing.
    pages.doseMeter->m_calibrationTime = CZRTime(0, 0);
    StoreMeasurementInfoPages(pages, dose.info);
    ASSERT_TRUE(dose.info.GetTime(35, stored));
    EXPECT_EQ(stored, calibrated);

    // The same instrument fields of another instrument are not written back.
    Header mic(1, 1, {{30, "S1"}});
    CMeasurementInfoPages micPages = BuildMeasurementInfoPages(mic.info);
    EXPECT_EQ(micPages.doseMeter, nullptr);
    auto* p3 = dynamic_cast<CMeasCollPropPage3*>(micPages.pages.back().get());
    ASSERT_NE(p3, nullptr);
    p3->m_str1 = "S9";
    StoreMeasurementInfoPages(micPages, mic.info);
    EXPECT_EQ(mic.info.GetText(30), "S1");
}
