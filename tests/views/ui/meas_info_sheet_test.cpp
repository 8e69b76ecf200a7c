// The measurement information sheet: which pages a header gets, what they show, what OK stores, and
// every way of leaving the sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <typeinfo>
#include <string>
#include <vector>

#include "platform/prompts.h"
#include "platform/qt/fit_text.h"
#include "platform/qt/property_sheet.h"
#include "project/measurement_info.h"
#include "tests/values/values_test_util.h"
#include "views/ui/meas_coll_prop_pages.h"
#include "views/ui/meas_info_sheet.h"
#include "views/ui/project_window_hooks.h"

namespace {

// Describes each page as its caption, a space and its class name, so one comparison checks which
// pages were built, in what order and under which tab label.
std::vector<std::string> Captions(const CMeasurementInfoPages& pages)
{
    std::vector<std::string> out;
    for (const auto& page : pages.pages) {
        std::string name = typeid(*page).name();
        // The text from typeid is up to the compiler; GCC and Clang put the length of the name in
        // front, as in "18CMeasCollPropPage1". Cutting from the class name on drops that prefix. A
        // page whose class name lacks this text would make find return npos and substr throw.
        out.push_back(page->GetCaption().toStdString() + " " + name.substr(name.find("CMeasCollPropPage")));
    }
    return out;
}

// A header with the given codes and fields (every field a text).
struct Header {
    CMeasurementInfo info;
    // Fields are pairs of field number and text. A number that is given twice is set twice, in
    // list order.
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
    // The timer can only fire once an event loop runs, which is the sheet's own modal loop inside
    // EditInSheet below. The captured references are still alive then, because this function is
    // waiting for that call.
    QTimer::singleShot(0, [&] {
        ASSERT_EQ(QApplication::activeModalWidget(), &sheet);
        act(sheet);
        // A failing ASSERT inside act returns from act alone, and some actions leave the sheet
        // open on purpose. Without this the modal loop would go on waiting and the test run would
        // hang.
        if (QApplication::activeModalWidget() == &sheet)
            sheet.PressCancel(); // the action did not end it: the test goes on
    });
    return EditInSheet(header, &sheet);
}

// A control of a page by its id (the page is made current first, so that it has opened).
QWidget* Ctrl(platform::PropertySheet& sheet, int page, int id)
{
    // Changing the page makes the sheet check the page that is being left, so reaching for a
    // control on another page can be refused or raise a prompt. Controls of the current page are
    // reached without that.
    if (sheet.GetActiveIndex() != page) {
        EXPECT_TRUE(sheet.SetActivePage(page)) << "page " << page;
    }
    QWidget* control = sheet.GetPage(page)->GetDlgItem(id);
    // A missing control is recorded as a failure but the null is still returned. Text then gives
    // an empty string and Hidden gives true; callers that dereference the result need the control
    // to exist.
    EXPECT_NE(control, nullptr) << "page " << page << " control " << id;
    return control;
}

// Reads what a control shows, whichever of the three kinds it is: line edit, multi-line note or
// label. Any other kind gives an empty string, as does a null control, because qobject_cast passes
// null through.
std::string Text(platform::PropertySheet& sheet, int page, int id)
{
    QWidget* control = Ctrl(sheet, page, id);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text().toStdString();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(control))
        return edit->toPlainText().toStdString();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text().toStdString();
    return {};
}

// Gives null when the control is not a line edit; the notes of the general page are QPlainTextEdit
// and need their own cast.
QLineEdit* Edit(platform::PropertySheet& sheet, int page, int id)
{
    return qobject_cast<QLineEdit*>(Ctrl(sheet, page, id));
}

// Uses isHidden, which tells whether the control itself was hidden, and not isVisible, which would
// also depend on its parents being on screen.
bool Hidden(platform::PropertySheet& sheet, int page, int id)
{
    QWidget* control = Ctrl(sheet, page, id);
    return !control || control->isHidden();
}

// The page classes of a sheet, in order ("1", "2", ..., "303").
std::vector<std::string> PageNumbers(platform::PropertySheet& sheet)
{
    std::vector<std::string> out;
    for (int i = 0; i < sheet.GetPageCount(); ++i) {
        std::string name = typeid(*sheet.GetPage(i)).name();
        // 17 is the length of "CMeasCollPropPage", so only the digits behind it remain:
        // "CMeasCollPropPage303" becomes "303".
        out.push_back(name.substr(name.find("CMeasCollPropPage") + 17));
    }
    return out;
}

// Headers that together show all sixteen pages.
struct NamedHeader {
    // Labels the header in failure messages and in the file names of the screenshots.
    const char* name;
    // Held by pointer so that the header stays at its address when the vector grows; the add
    // helper below hands out pointers into it.
    std::unique_ptr<Header> header;
};
// Tests pick entries by position: 0 is the 8310, 1 the 6118 and 5 the intensity header. A new
// header therefore belongs at the end, or those indexes must be changed too.
std::vector<NamedHeader> EveryPageKind()
{
    std::vector<NamedHeader> out;
    auto add = [&](const char* name, std::int32_t instrument, std::int32_t application,
                   std::vector<std::pair<int, std::string>> fields) {
        out.push_back({name, std::make_unique<Header>(instrument, application, std::move(fields))});
        // Returned so that the caller can add what the field list cannot hold, such as times and
        // the CIC data.
        return &out.back().header->info;
    };
    // Field 70 without field 74 gives the additional page its logging values only, and leaving out
    // fields 14 and 15 keeps the octave row hidden. The dose meter test relies on both gaps.
    CMeasurementInfo* dose = add("8310", 4, 1,
                                 {{0, "8310"},
                                  {2, "Gate 3"},
                                  {3, "Ann"},
                                  {16, "08:00:00"},
                                  {57, "07:42:10"},
                                  {17, "01/03/2024 06:00:00"},
                                  {18, "01/03/2024 14:00:00"},
                                  {55, "1 s"},
                                  {19, "A"},
                                  {21, "40-140 dB"},
                                  {10, "Slow"},
                                  {12, "A"},
                                  {11, "Peak"},
                                  {13, "C"},
                                  {70, "x"},
                                  {71, "1 s"},
                                  {72, "LAeq"},
                                  {73, "1/1"},
                                  {52, "90 dB"},
                                  {37, "0.2 dB"},
                                  {54, "3 dB"},
                                  {56, "A123"},
                                  {30, "1234567"},
                                  {31, "7654321"},
                                  {32, "4175"},
                                  {51, "2"},
                                  {53, "80 dB"}});
    dose->SetTime(35, CZRTime(2024, 2, 28, 16, 30, 0, 0));
    // This flag brings in page 5. The list of checks alone does not, as the page order test shows
    // with a header that has a check but a zero flag.
    dose->CicPresent = 1;
    dose->CicReferencePresent = 1;
    dose->CicReferenceRatio = "1.000";
    dose->CicReferenceTime = CZRTime(2024, 3, 1, 6, 0, 0, 0);
    // Five checks, one an hour from 07:00 to 11:00, with deviations from "+0.00 dB" to "+0.04 dB".
    // Only the fourth, at 10:00, carries the '*' mark, which the CIC test looks for in row 3.
    for (int i = 0; i < 5; ++i)
        dose->CicChecks.push_back({CZRTime(2024, 3, 1, 7 + i, 0, 0, 0), "+0.0" + std::to_string(i) + " dB",
                                   std::uint8_t(i == 3 ? '*' : 0)});
    // Fields 70 and 74 are both set, so the additional page has its background and its event side,
    // and field 78 "Level" makes the trigger's controls show. Field 39 turns the correction row of
    // page 3 into the windscreen one.
    add("6118", 6, 1, {{0, "6118"},   {16, "00:30:00"}, {20, "135 dB"},  {40, "120 dB"},  {41, "130 dB"},
                       {14, "Fast"},  {15, "1/3"},      {39, "-0.3 dB"}, {30, "2009331"}, {31, "2411112"},
                       {52, "85 dB"}, {58, "8 h"},      {53, "80 dB"},   {54, "3 dB"},    {70, "x"},
                       {74, "x"},     {71, "1 s"},      {75, "100 ms"},  {78, "Level"},   {79, "5 s"},
                       {82, "10 s"},  {80, "80 dB"},    {83, "75 dB"},   {81, "2 s"},     {84, "3 s"}});
    add("scanning", 6, 10, {{17, "01/03/2024 06:00:00"}, {109, "12"}, {110, "2 s"}});
    // The two FFT headers differ in field 141: "Manual" leads to page 14, and "Level" in the next
    // one to page 15. Both are needed to see every page kind.
    add("fft-manual", 2, 15,
        {{141, "Manual"}, {142, "Linear"}, {146, "-"}, {32, "Vibration"}, {34, "0.0 dB"}, {133, "1 s"}});
    add("fft-triggered", 2, 15, {{141, "Level"}, {147, "Continuous"}, {150, "4"}, {149, "On"}});
    add("intensity", 3, 1,
        {{90, "x"},
         {94, "ISO 9614-2"},
         {95, "2"},
         {97, "10 dB"},
         {93, "Sound Reduction"},
         {104, "Hall"},
         {32, "Microphone"},
         {101, "Accelerometer"},
         {31, "2222"},
         {100, "3333"}});
    add("832X", 7, 1, {{36, "0.1 dB"}, {35, "01/03/2024 06:00:00"}, {123, "Worker 1"}});
    return out;
}

// Times show and parse in a pinned 24-hour notation.
class MeasurementInfoSheet : public ::testing::Test {
    // A member of the fixture, so it is in force before a test's body starts and lasts until the
    // body has ended. Expected times made with Format("%x %X") thus use the same notation as the
    // sheet.
    values_test::ScopedLocale m_locale{values_test::Locale24()};
};

} // namespace

// Builds the page lists without a sheet, so it checks the choice, order and captions of the pages
// and how fields reach their members, not the controls.
TEST_F(MeasurementInfoSheet, PagesFollowTheInstrumentAndTheApplication)
{
    // Application 10 puts page 10 in the middle, and instrument 6 does not get its page 9 here,
    // unlike with application 1 further down.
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
    // This page is not in the list of pages, so Captions does not see it, but the builder fills it
    // and hands it over separately.
    ASSERT_NE(fftPages.unshownGeneral, nullptr) << "filled though not shown";
    EXPECT_EQ(fftPages.unshownGeneral->m_str7, "RMS");
    Header fftTriggered(2, 15, {{141, "Level"}});
    EXPECT_EQ(Captions(BuildMeasurementInfoPages(fftTriggered.info)).back(),
              "Additional info CMeasCollPropPage15");

    // Each extra page has its own cause: field 70 brings page 6 and CicPresent brings page 5. Page
    // 9 comes without either, as the count of the next header shows.
    Header dose(6, 1, {{70, "x"}, {39, "W"}});
    dose.info.CicPresent = 1;
    EXPECT_EQ(Captions(BuildMeasurementInfoPages(dose.info)),
              (std::vector<std::string>{
                  "General information CMeasCollPropPage1", "Measurement info CMeasCollPropPage2",
                  "Additional info CMeasCollPropPage6", "Occ. Health CMeasCollPropPage9",
                  "Instrument info CMeasCollPropPage3", "CIC info CMeasCollPropPage5"}));
    // Same instrument and application without field 70 and with CicPresent at 0: the six pages
    // above lose page 6 and page 5, which leaves four. The one check in the list does not bring
    // page 5 back.
    Header noCic(6, 1);
    noCic.info.CicPresent = 0;
    noCic.info.CicChecks.push_back({});
    EXPECT_EQ(Captions(BuildMeasurementInfoPages(noCic.info)).size(), 4u);

    // Field 32 is "Probe", so the serial number of page 8 comes from field 98 as well as field 31:
    // "m" lands in member 3 and "p" in member 5.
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

    // Made by name, a page takes its caption from its dialog.
    std::unique_ptr<CMeasCollPropPage5> byName = CMeasCollPropPage5::CreateObject();
    ASSERT_TRUE(byName->BuildControls());
    EXPECT_EQ(byName->GetCaption().toStdString(), "CIC info");

    // Instrument 7 is the odd one out in order: its instrument page comes before its measurement
    // page.
    Header seven(7, 1);
    EXPECT_EQ(Captions(BuildMeasurementInfoPages(seven.info)),
              (std::vector<std::string>{"General information CMeasCollPropPage1",
                                        "Instrument info CMeasCollPropPage12",
                                        "Measurement info CMeasCollPropPage13"}));
}

TEST_F(MeasurementInfoSheet, MembersOfTheGeneralMeasurementAndMicrophonePages)
{
    // Instrument 4 is the 8310. It spreads its times over members of their own: field 16 goes to
    // member 13 and field 57 to member 14, under one label for both.
    Header h(4, 1, {{16, "start"}, {55, "peak"}, {20, "level"}, {57, "run"}, {30, "S1"}, {31, "M1"}});
    CMeasurementInfoPages pages = BuildMeasurementInfoPages(h.info);
    auto* p2 = dynamic_cast<CMeasCollPropPage2*>(pages.pages[1].get());
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p2->m_str1, "") << "field 16 goes to member 13 for the 8310";
    EXPECT_EQ(p2->m_str4, "peak");
    EXPECT_EQ(p2->m_str13, "start");
    EXPECT_EQ(p2->m_str14, "run");
    // The line break at the end belongs to the label's text; the control on the sheet is expected
    // to show it too.
    EXPECT_EQ(p2->m_str15, "Elapsed and Run Time:\n");
    EXPECT_EQ(p2->m_str21, "Log Rate");
    // Set for instrument 4 and null for instrument 1, as the last but one test checks. It points
    // at the page whose fields are written back to the header.
    ASSERT_NE(pages.doseMeter, nullptr);
    EXPECT_EQ(pages.doseMeter->m_str5, "S1");

    // Field 39 is present but empty, which counts as no correction: member 4 takes field 33 and
    // the label keeps its default.
    Header mic(1, 1, {{33, "wind"}, {39, ""}});
    CMeasurementInfoPages micPages = BuildMeasurementInfoPages(mic.info);
    auto* p3 = dynamic_cast<CMeasCollPropPage3*>(micPages.pages[2].get());
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(p3->m_str4, "wind");
    EXPECT_EQ(p3->m_str11, "Pol. Voltage:") << "the default label";
    // With a text in field 39 that field wins over field 33 for the same member, and the label
    // changes with it. Here "screen" replaces "wind".
    Header micWithScreen(1, 1, {{33, "wind"}, {39, "screen"}});
    CMeasurementInfoPages screenPages = BuildMeasurementInfoPages(micWithScreen.info);
    p3 = dynamic_cast<CMeasCollPropPage3*>(screenPages.pages[2].get());
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(p3->m_str4, "screen");
    EXPECT_EQ(p3->m_str10, "WQ7731:") << "the first label keeps its default";
    EXPECT_EQ(p3->m_str11, "Windscreen Correction:");
}

TEST_F(MeasurementInfoSheet, OkStoresTheNotesAndTheDoseMetersFieldsOnlyOtherwiseNothing)
{
    // Without field 70 and CIC data the sheet has pages 1, 2 and 4, so the 8310's own page has
    // index 2 here, not 3 as with the fuller header.
    Header h(4, 1, {{2, "Quay"}, {3, "Ann"}, {30, "S1"}, {31, "M1"}});
    // Cleared location: the old one stays; a new operator is stored.
    int result = RunSheet(h.info, [](platform::PropertySheet& sheet) {
        auto* location = qobject_cast<QPlainTextEdit*>(Ctrl(sheet, 0, 1015));
        ASSERT_NE(location, nullptr);
        EXPECT_FALSE(location->isReadOnly());
        // An emptied note is taken as no change: field 2 must still read "Quay" after OK.
        location->setPlainText("");
        qobject_cast<QPlainTextEdit*>(Ctrl(sheet, 0, 1016))->setPlainText("Bob\nBlue Team");
        // Control ids are unique within a page only. 1004 is read-only on this page, while 1004 on
        // the 8310's page can be edited.
        EXPECT_TRUE(Edit(sheet, 0, 1003)->isReadOnly());
        EXPECT_TRUE(Edit(sheet, 0, 1004)->isReadOnly());
        Edit(sheet, 2, 1116)->setText("S2");
        // setText also works on a read-only field, since read-only stops the user and not the
        // program. This puts a changed text into a field that OK must not store.
        Edit(sheet, 2, 1277)->setText("ignored");
        sheet.PressOK();
    });
    EXPECT_EQ(result, platform::IDOK);
    EXPECT_EQ(h.info.GetText(2), "Quay");
    // The control separates lines with a bare line feed, so storing must add the carriage return
    // and showing must take it off again. The second run checks that a round trip does not pile up
    // extra characters.
    EXPECT_EQ(h.info.GetText(3), "Bob\r\nBlue Team") << "line breaks are stored as CR LF";
    EXPECT_EQ(h.info.GetText(30), "S2");
    EXPECT_EQ(h.info.GetText(31), "M1");

    // The stored line breaks show as line breaks and come back unchanged.
    result = RunSheet(h.info, [](platform::PropertySheet& sheet) {
        EXPECT_EQ(Text(sheet, 0, 1016), "Bob\nBlue Team");
        sheet.PressOK();
    });
    EXPECT_EQ(h.info.GetText(3), "Bob\r\nBlue Team");

    // Without a sheet nothing is shown or stored.
    EXPECT_EQ(EditInSheet(h.info, nullptr), 2);
}

// Keys as they reach the sheet's window: Tab leaves a note for the next one and types no tab; Enter
// starts a new line of the note and ends nothing.
TEST_F(MeasurementInfoSheet, TabMovesFromNoteToNoteAndEnterStartsALine)
{
    Header h(2, 1, {});
    const int result = RunSheet(h.info, [](platform::PropertySheet& sheet) {
        auto* location = qobject_cast<QPlainTextEdit*>(Ctrl(sheet, 0, 1015));
        auto* operatorNote = qobject_cast<QPlainTextEdit*>(Ctrl(sheet, 0, 1016));
        ASSERT_NE(location, nullptr);
        ASSERT_NE(operatorNote, nullptr);
        // Keys are sent to the native window and not to a widget, so Qt routes them by focus as it
        // does for real typing. The window exists only once the sheet has been shown, which is why
        // it is fetched in here.
        QWindow* window = sheet.windowHandle();
        ASSERT_NE(window, nullptr);
        auto type = [&](const char* text) {
            for (const char* c = text; *c; ++c)
                QTest::keyClick(window, *c);
        };
        // A text edit takes mouse input through its viewport, so the click has to go there to move
        // the focus into the note.
        QTest::mouseClick(location->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_EQ(sheet.focusWidget(), location) << "the keys go to the location";
        type("Factory yard");
        // If the note took Tab as a character, "Factory yard" would end in a tab and "Op" would
        // follow it. The three checks below tell that case from a real move of the focus.
        QTest::keyClick(window, Qt::Key_Tab);
        type("Op");
        EXPECT_EQ(sheet.focusWidget(), operatorNote);
        EXPECT_EQ(location->toPlainText(), "Factory yard");
        EXPECT_EQ(operatorNote->toPlainText(), "Op");
        // An Enter that a control leaves unused goes on to the dialog, where it can press the
        // default button. The note has to use it up itself.
        QTest::keyClick(window, Qt::Key_Return);
        type("B");
        EXPECT_EQ(operatorNote->toPlainText(), "Op\nB");
        EXPECT_EQ(QApplication::activeModalWidget(), &sheet) << "Enter in a note ends nothing";
        sheet.PressOK();
    });
    EXPECT_EQ(result, platform::IDOK);
    EXPECT_EQ(h.info.GetText(2), "Factory yard");
    EXPECT_EQ(h.info.GetText(3), "Op\r\nB");
}

// The header's own EditProperties runs the pages the window side installed: OK stores, and without a
// sheet or without the window side nothing is shown or stored.
TEST_F(MeasurementInfoSheet, TheHeadersEditPropertiesRunsTheInstalledPages)
{
    Header h(2, 1, {{2, "Quay"}});
    platform::PropertySheet sheet(QString::fromStdString("Measurement"));
    // Has to come before the hooks are installed, and so relies on no earlier test having left
    // them in place.
    EXPECT_EQ(h.info.EditProperties(&sheet), platform::IDCANCEL) << "no window side";
    InstallProjectWindowHooks();
    EXPECT_EQ(h.info.EditProperties(nullptr), platform::IDCANCEL);
    // RunSheet cannot be used here because it calls EditInSheet directly and would bypass the
    // hooks. The timer is started only now, after the two calls that return at once, so that it
    // fires inside the modal call below.
    QTimer::singleShot(0, [&] {
        ASSERT_EQ(QApplication::activeModalWidget(), &sheet);
        qobject_cast<QPlainTextEdit*>(Ctrl(sheet, 0, 1015))->setPlainText("Pier");
        sheet.PressOK();
    });
    const int result = h.info.EditProperties(&sheet);
    // The hooks are shared by the whole test program; taking them out again keeps the "no window
    // side" check above true when the tests are repeated.
    RemoveProjectWindowHooks();
    EXPECT_EQ(result, platform::IDOK);
    EXPECT_EQ(h.info.GetText(2), "Pier");
}

// Every page opens, and the sheet ends by OK, Cancel, Escape in a control or the close button with
// whichever page is current; only OK stores.
TEST_F(MeasurementInfoSheet, EveryPageOpensAndTheSheetEndsEveryWay)
{
    std::vector<NamedHeader> headers = EveryPageKind();
    std::set<std::string> seen;
    for (NamedHeader& named : headers) {
        CMeasurementInfo& info = named.header->info;
        // The four ways are 0 OK, 1 Cancel, 2 Escape inside a control and 3 the close button, run
        // for each of the seven headers.
        for (int how = 0; how < 4; ++how) {
            // Reset before each run, because the OK run has stored "Elsewhere" and the next ones
            // must be seen to leave "Site" alone.
            info.SetText(4, "Site");
            const int result = RunSheet(info, [&](platform::PropertySheet& sheet) {
                for (const std::string& n : PageNumbers(sheet))
                    seen.insert(n);
                for (int page = 0; page < sheet.GetPageCount(); ++page)
                    ASSERT_TRUE(sheet.SetActivePage(page)) << named.name << " page " << page;
                // The note with id 1022, which is stored in field 4, is on the general page, so
                // that page is made current for the edit. The sheet then ends from its last page,
                // which shows that OK also stores pages that are not in front.
                ASSERT_TRUE(sheet.SetActivePage(0));
                qobject_cast<QPlainTextEdit*>(Ctrl(sheet, 0, 1022))->setPlainText("Elsewhere");
                sheet.SetActivePage(sheet.GetPageCount() - 1);
                if (how == 0) {
                    sheet.Button(platform::IDOK)->click();
                } else if (how == 1) {
                    sheet.Button(platform::IDCANCEL)->click();
                } else if (how == 2) {
                    QWidget* inside = sheet.GetActivePage()->findChild<QLineEdit*>();
                    ASSERT_NE(inside, nullptr);
                    // The key goes to the line edit and not to the sheet. A QLineEdit leaves
                    // Escape unused, so the event climbs through its parents, and the sheet has to
                    // pick it up there.
                    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(inside, &esc);
                } else {
                    sheet.close();
                }
                // Checked while still inside the action: each of the four ways must have taken the
                // sheet down by itself, before RunSheet's fallback Cancel could do it.
                EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << named.name << " " << how;
            });
            EXPECT_EQ(result, how == 0 ? platform::IDOK : platform::IDCANCEL) << named.name << " " << how;
            EXPECT_EQ(info.GetText(4), how == 0 ? "Elsewhere" : "Site") << named.name << " " << how;
        }
    }
    // A set sorts its strings as text and drops repeats, so this compares which kinds were seen,
    // whatever the order or number of sheets. There is no page 11 in the list.
    EXPECT_EQ(seen, (std::set<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "12", "13",
                                           "14", "15", "20", "303"}));
}

TEST_F(MeasurementInfoSheet, TheDoseMeterPagesShowRunTimeAndLogRate)
{
    std::vector<NamedHeader> headers = EveryPageKind();
    RunSheet(headers[0].header->info, [](platform::PropertySheet& sheet) {
        // Fixes what the indexes below mean: 1 is page 2, 2 is page 6, 3 is page 4 and 4 is page
        // 5.
        ASSERT_EQ(PageNumbers(sheet), (std::vector<std::string>{"1", "2", "6", "4", "5"}));
        EXPECT_EQ(Text(sheet, 1, 1224), "Elapsed and Run Time:\n");
        // The single elapsed time field gives way to a pair: 1618 shows field 16 and 1619 shows
        // field 57.
        EXPECT_TRUE(Hidden(sheet, 1, 1072));
        EXPECT_FALSE(Hidden(sheet, 1, 1618));
        EXPECT_FALSE(Hidden(sheet, 1, 1619));
        EXPECT_EQ(Text(sheet, 1, 1618), "08:00:00");
        EXPECT_EQ(Text(sheet, 1, 1619), "07:42:10");
        EXPECT_EQ(Text(sheet, 1, 1169), "Log Rate");
        EXPECT_EQ(Text(sheet, 1, 1154), "1 s");
        EXPECT_EQ(Text(sheet, 1, 1170), "RMS");
        EXPECT_EQ(Text(sheet, 1, 1171), "Peak");
        EXPECT_TRUE(Hidden(sheet, 1, 1459));
        EXPECT_TRUE(Hidden(sheet, 1, 1327)) << "no octave texts";
        // Logging values only: no Event column, no trigger.
        EXPECT_EQ(Text(sheet, 2, 1408), "Logging");
        EXPECT_EQ(Text(sheet, 2, 1410), "LAeq");
        for (int id : {1415, 1412, 1402, 1416, 1419})
            EXPECT_TRUE(Hidden(sheet, 2, id)) << id;
        // The 8310 page: serial numbers and calibration time editable, the rest read-only.
        for (int id : {1116, 1004, 1124})
            EXPECT_FALSE(Edit(sheet, 3, id)->isReadOnly()) << id;
        for (int id : {1277, 1280, 1279, 1276, 1275, 1274, 1278})
            EXPECT_TRUE(Edit(sheet, 3, id)->isReadOnly()) << id;
        // The limit holds for a serial number that fits. A longer one from the file is handled
        // differently, as the next test shows.
        EXPECT_EQ(Edit(sheet, 3, 1116)->maxLength(), 25);
        EXPECT_EQ(Text(sheet, 3, 1124), CZRTime(2024, 2, 28, 16, 30, 0, 0).Format("%x %X", 0));
        EXPECT_EQ(Text(sheet, 3, 1276), "A123");
    });
}

TEST_F(MeasurementInfoSheet, TheDoseMetersEditableFieldsAreCheckedWhenThePageIsLeft)
{
    // Message boxes are answered by this object and kept in AskedSoFar. The scope must be set up
    // before the sheet runs, or a refusal would wait for a user.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    // A serial number from the file that is longer than the field takes is shown whole and must be
    // shortened before the page can be left; a text that is no time is refused with message 1297.
    Header h(4, 1, {{30, std::string(30, '7')}, {31, "M1"}});
    h.info.SetTime(35, CZRTime(2024, 2, 28, 16, 30, 0, 0));
    const CZRTime newTime(2025, 1, 2, 3, 4, 5, 0);
    const int result = RunSheet(h.info, [&](platform::PropertySheet& sheet) {
        QLineEdit* serial = Edit(sheet, 2, 1116);
        // A QLineEdit also cuts text set by the program to its maxLength. Seeing 30 characters
        // therefore means that the limit of 25 has not been applied to the loaded text, and that
        // the check on leaving the page has to catch it.
        EXPECT_EQ(serial->text().size(), 30);
        EXPECT_FALSE(sheet.SetActivePage(0));
        EXPECT_EQ(sheet.GetActiveIndex(), 2);
        sheet.PressOK();
        EXPECT_EQ(QApplication::activeModalWidget(), &sheet) << "OK is refused too";
        // One prompt came from the page change and one from OK, so each try to leave runs the
        // check again.
        ASSERT_EQ(prompts.AskedSoFar().size(), 2u);
        EXPECT_EQ(prompts.AskedSoFar()[0].text, "Enter no more than 25 characters.");
        // Exactly 25 characters is the longest text that passes. With the serial number in order,
        // the next refusal can only come from the time field.
        serial->setText(QString(25, '8'));
        Edit(sheet, 2, 1124)->setText("no time");
        EXPECT_FALSE(sheet.SetActivePage(0));
        ASSERT_EQ(prompts.AskedSoFar().size(), 3u);
        // rfind with position 0 tests for a beginning. The rest of the message is the expected
        // format, which is left open here.
        EXPECT_EQ(prompts.AskedSoFar()[2].text.rfind("Invalid time format. Correct format is: ", 0), 0u)
            << prompts.AskedSoFar()[2].text;
        EXPECT_EQ(sheet.focusWidget(), Edit(sheet, 2, 1124)) << "the refused field has the focus";
        // Uses the same format as the field's own text, so it must parse back to the same second:
        // 2 January 2025, 03:04:05.
        Edit(sheet, 2, 1124)->setText(QString::fromStdString(newTime.Format("%x %X", 0)));
        sheet.PressOK();
    });
    EXPECT_EQ(result, platform::IDOK);
    EXPECT_EQ(h.info.GetText(30), std::string(25, '8'));
    CZRTime stored;
    ASSERT_TRUE(h.info.GetTime(35, stored));
    EXPECT_EQ(stored, newTime);
}

// Read-only fields are never length-checked: a long serial number on the instrument pages, which the
// user could not shorten, must not keep the sheet on its page.
TEST_F(MeasurementInfoSheet, LongReadOnlyTextsDoNotHoldThePage)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    const std::string serial(40, '5');
    // Application 1 leads to page 3 and application 15 to page 303, the two instrument pages with
    // a read-only serial number. Both get the same 40 characters.
    for (std::int32_t application : {1, 15}) {
        Header h(1, application, {{30, serial}, {32, "Microphone"}, {141, "Manual"}});
        const int result = RunSheet(h.info, [&](platform::PropertySheet& sheet) {
            const std::vector<std::string> pages = PageNumbers(sheet);
            // The position depends on the header, so it is looked up. If neither page is there the
            // result equals the number of pages, which the ASSERT below catches before it is used
            // as an index.
            const int instrumentPage =
                int(std::find_if(pages.begin(), pages.end(), [](auto& n) { return n == "3" || n == "303"; }) -
                    pages.begin());
            ASSERT_LT(instrumentPage, sheet.GetPageCount());
            EXPECT_EQ(Text(sheet, instrumentPage, 1116), serial);
            EXPECT_TRUE(sheet.SetActivePage(0));
            EXPECT_TRUE(sheet.SetActivePage(instrumentPage));
            sheet.PressOK();
        });
        EXPECT_EQ(result, platform::IDOK) << application;
        EXPECT_EQ(h.info.GetText(30), serial);
    }
    // The sheet could also have moved on after asking, so the test makes sure that no message
    // appeared for either header.
    EXPECT_TRUE(prompts.AskedSoFar().empty());
}

TEST_F(MeasurementInfoSheet, The6118ShowsDetectorsStatisticAndWindscreen)
{
    std::vector<NamedHeader> headers = EveryPageKind();
    RunSheet(headers[1].header->info, [](platform::PropertySheet& sheet) {
        // The indexes below follow this order: 1 is page 2, 2 is page 6, 3 is page 9 and 4 is page
        // 3.
        ASSERT_EQ(PageNumbers(sheet), (std::vector<std::string>{"1", "2", "6", "9", "3"}));
        // The same label controls read "RMS", "Peak" and "Log Rate" for the 8310. Page 2 is one
        // dialog whose labels and visible fields change with the instrument.
        EXPECT_EQ(Text(sheet, 1, 1170), "Detector 1:");
        EXPECT_EQ(Text(sheet, 1, 1171), "Detector 2:");
        EXPECT_EQ(Text(sheet, 1, 1169), "Detector 1/2");
        EXPECT_TRUE(Hidden(sheet, 1, 1154));
        EXPECT_EQ(Text(sheet, 1, 1459), "120 dB");
        EXPECT_EQ(Text(sheet, 1, 1460), "130 dB");
        EXPECT_FALSE(Hidden(sheet, 1, 1459));
        EXPECT_EQ(Text(sheet, 1, 1327), "Statistic");
        EXPECT_FALSE(Hidden(sheet, 1, 1327));
        EXPECT_EQ(Text(sheet, 1, 1224), "Elapsed Time:");
        EXPECT_FALSE(Hidden(sheet, 1, 1072));
        // Background and event values with a level trigger: everything shows.
        EXPECT_EQ(Text(sheet, 2, 1408), "Background");
        for (int id : {1415, 1412, 1416, 1420, 1417, 1418, 1419})
            EXPECT_FALSE(Hidden(sheet, 2, id)) << id;
        EXPECT_EQ(Text(sheet, 2, 1418), "80 dB");
        EXPECT_EQ(Text(sheet, 3, 1461), "85 dB");
        EXPECT_EQ(Text(sheet, 3, 1464), "8 h");
        EXPECT_EQ(Text(sheet, 4, 1129), "Microphone:");
        EXPECT_EQ(Text(sheet, 4, 1119), "Windscreen Correction:");
        EXPECT_EQ(Text(sheet, 4, 1120), "-0.3 dB");
    });
    // The trigger type "Off" leaves only the type; the analyser's empty octave texts hide that row.
    Header off(6, 1, {{70, "x"}, {74, "x"}, {78, "Off"}, {14, ""}});
    RunSheet(off.info, [](platform::PropertySheet& sheet) {
        for (int id : {1420, 1424, 1425, 1417, 1404, 1418, 1405, 1423})
            EXPECT_TRUE(Hidden(sheet, 2, id)) << id;
        EXPECT_FALSE(Hidden(sheet, 2, 1416));
        for (int id : {1327, 1328, 1329})
            EXPECT_TRUE(Hidden(sheet, 1, id)) << id;
    });
}

TEST_F(MeasurementInfoSheet, IntensityPagesByStandardApplicationAndInput)
{
    // Entry 5 is the intensity header: field 94 names an ISO standard, field 93 "Sound Reduction"
    // and field 32 "Microphone". Each of the three switches its own group of controls.
    std::vector<NamedHeader> headers = EveryPageKind();
    RunSheet(headers[5].header->info, [](platform::PropertySheet& sheet) {
        ASSERT_EQ(PageNumbers(sheet), (std::vector<std::string>{"1", "7", "8"}));
        EXPECT_EQ(Text(sheet, 1, 1170), "Grade:");
        EXPECT_EQ(Text(sheet, 1, 1155), "2");
        EXPECT_FALSE(Hidden(sheet, 1, 1155));
        EXPECT_FALSE(Hidden(sheet, 1, 1450)) << "sound reduction";
        EXPECT_FALSE(Hidden(sheet, 1, 1457));
        EXPECT_TRUE(Hidden(sheet, 2, 1118));
        // With "Microphone" in field 32 the page shows two channels, and 1005 and 1004 take fields
        // 31 and 100. With "Probe" further down it shows one input, and 1005 takes field 98
        // instead.
        EXPECT_EQ(Text(sheet, 2, 1117), "Input Ch1/Ch2:");
        EXPECT_EQ(Text(sheet, 2, 1006), "Microphone Ch1:");
        EXPECT_EQ(Text(sheet, 2, 1003), "Transducer Ch2:");
        EXPECT_EQ(Text(sheet, 2, 1448), "Microphone");
        EXPECT_EQ(Text(sheet, 2, 1449), "Accelerometer");
        EXPECT_EQ(Text(sheet, 2, 1005), "2222");
        EXPECT_EQ(Text(sheet, 2, 1004), "3333");
    });
    // ECMA-160 has no grade row, and without field 93 the sound reduction controls go as well.
    // Field 97 is kept the same as in the first header, so it is not what makes the difference.
    Header ecma(3, 1, {{90, "x"}, {94, "ECMA-160"}, {97, "10 dB"}, {32, "Probe"}, {98, "P1"}});
    RunSheet(ecma.info, [](platform::PropertySheet& sheet) {
        for (int id : {1155, 1170, 1450, 1455, 1457, 1458})
            EXPECT_TRUE(Hidden(sheet, 1, id)) << id;
        EXPECT_FALSE(Hidden(sheet, 2, 1118));
        EXPECT_TRUE(Hidden(sheet, 2, 1448));
        EXPECT_EQ(Text(sheet, 2, 1117), "Input:");
        EXPECT_EQ(Text(sheet, 2, 1005), "P1");
    });
}

TEST_F(MeasurementInfoSheet, CicPageWithAndWithoutReference)
{
    std::vector<NamedHeader> headers = EveryPageKind();
    CMeasurementInfo& info = headers[0].header->info;
    // The same header is used twice with only the reference flag changed. Its ratio and time stay
    // filled in, so hiding them must follow from the flag and not from empty texts.
    for (int reference : {1, 0}) {
        info.CicReferencePresent = reference;
        RunSheet(info, [&](platform::PropertySheet& sheet) {
            EXPECT_EQ(Text(sheet, 4, 1281), reference ? "CIC Reference Time:" : "No CIC Reference");
            for (int id : {1282, 1283, 1284})
                EXPECT_EQ(Hidden(sheet, 4, id), !reference) << id;
            auto* list = qobject_cast<QTreeWidget*>(Ctrl(sheet, 4, 1285));
            ASSERT_NE(list, nullptr);
            EXPECT_FALSE(list->isHidden());
            EXPECT_EQ(list->headerItem()->text(2), reference ? "CIC Deviation" : "CIC Ratio");
            EXPECT_EQ(list->headerItem()->text(0), "CIC Time");
            // The middle column holds nothing but the one-character mark, so it has a fixed narrow
            // width.
            EXPECT_EQ(list->columnWidth(1), 20);
            ASSERT_EQ(list->topLevelItemCount(), 5);
            EXPECT_EQ(list->topLevelItem(3)->text(1), "*");
            EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(),
                      CZRTime(2024, 3, 1, 7, 0, 0, 0).Format("%x %X", 0));
            // The first row is both current and selected as soon as the page opens, without a
            // click.
            EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
            EXPECT_TRUE(list->topLevelItem(0)->isSelected());
            // The page draws the rows of its list, and of no other control.
            auto* page = dynamic_cast<CMeasCollPropPage5*>(sheet.GetPage(4));
            ASSERT_NE(page, nullptr);
            for (int control : {1285, 1284}) {
                QImage cell(60, 16, QImage::Format_RGB32);
                // Magenta serves as a marker: a pixel that still has this colour was not painted.
                cell.fill(Qt::magenta);
                QStyleOptionViewItem option;
                option.initFrom(list);
                option.font = list->font();
                option.rect = cell.rect();
                // Asks for the selected look, so that a drawn row fills its background with the
                // highlight colour, which can be told from the marker.
                option.state |= QStyle::State_Selected;
                QPainter painter(&cell);
                page->OnDrawItem(control, painter, option, list->model()->index(0, 0));
                // The painter must be finished before the image is read.
                painter.end();
                // The pixel is close to the top right corner of the 60 by 16 cell, where
                // background and not text is expected. For 1285 it must be the highlight colour;
                // for 1284 it must still be magenta, because the page ignores controls other than
                // its list.
                EXPECT_EQ(cell.pixelColor(58, 1),
                          control == 1285 ? list->palette().color(QPalette::Active, QPalette::Highlight)
                                          : QColor(Qt::magenta))
                    << control;
            }
            if (reference) {
                EXPECT_EQ(Text(sheet, 4, 1283), "1.000");
                EXPECT_EQ(Text(sheet, 4, 1284), CZRTime(2024, 3, 1, 6, 0, 0, 0).Format("%x %X", 0));
            }
        });
    }
}

// Headers from files may hold anything: huge texts, many CIC checks, times at the ends of the range,
// codes no converter gives. Every page opens, texts are cut where the controls end, nothing crashes.
TEST_F(MeasurementInfoSheet, HostileHeadersOpenEveryPage)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    const std::string huge(200000, 'W');
    // Five pairs lead to known kinds of sheet; the last three hold codes that match no instrument,
    // among them both ends of the 32-bit range.
    for (auto [instrument, application] : std::vector<std::pair<int, int>>{
             {4, 1}, {6, 1}, {6, 10}, {7, 1}, {2, 15}, {-5, 99}, {99, -1}, {INT32_MIN, INT32_MAX}}) {
        Header h(instrument, application);
        // The field number at the end makes each text different, so a text that lands in the wrong
        // field would show: field 0 ends in "W0" and field 12 in "W12".
        for (int field = 0; field < 160; ++field)
            h.info.SetText(field, huge + std::to_string(field));
        h.info.SetTime(35, CZRTime(INT32_MAX, 999));
        // The flags take values other than 0 and 1 as well, here -1 and 7.
        h.info.CicPresent = -1;
        h.info.CicReferencePresent = 7;
        h.info.CicReferenceRatio = huge;
        h.info.CicReferenceTime = CZRTime(INT32_MIN, 0);
        // Times alternate between the two ends of the range. The mark is the low byte of i, which
        // wraps after 255, so 2000 rows go through every possible value several times.
        for (int i = 0; i < 2000; ++i)
            h.info.CicChecks.push_back(
                {CZRTime(i % 2 ? INT32_MAX : INT32_MIN, 999), std::string(5000, 'C'), std::uint8_t(i)});
        RunSheet(h.info, [&](platform::PropertySheet& sheet) {
            for (int page = 0; page < sheet.GetPageCount(); ++page) {
                if (!sheet.SetActivePage(page)) {
                    // Only the editable texts hold the user back: the notes of the general page
                    // (1,024 characters) and the 8310's serial numbers (25).
                    const int current = sheet.GetActiveIndex();
                    // A refused change leaves the old page current, so this is the page that holds
                    // the user back, not the one asked for.
                    const std::string kind = PageNumbers(sheet)[current];
                    ASSERT_TRUE(kind == "1" || kind == "4") << kind;
                    for (int id : kind == "1" ? std::vector<int>{1015, 1016, 1022, 106}
                                              : std::vector<int>{1116, 1004}) {
                        // The page is already current, so this lookup does not try another page
                        // change that would be refused again.
                        QWidget* control = Ctrl(sheet, current, id);
                        if (auto* notes = qobject_cast<QPlainTextEdit*>(control))
                            notes->setPlainText("Short");
                        else
                            qobject_cast<QLineEdit*>(control)->setText("Short");
                    }
                    // With each editable text shortened, the same move must now succeed; a second
                    // refusal would mean that a read-only text is being checked.
                    ASSERT_TRUE(sheet.SetActivePage(page));
                }
                // 32767 is the default maxLength of a QLineEdit, so the 200,000 characters must
                // have been cut to it or to less.
                for (QLineEdit* edit : sheet.GetPage(page)->findChildren<QLineEdit*>())
                    EXPECT_LE(edit->text().size(), 32767);
                if (auto* list = sheet.GetPage(page)->findChild<QTreeWidget*>()) {
                    EXPECT_EQ(list->topLevelItemCount(), 2000);
                    // Each deviation text has 5000 characters, and the cell must hold exactly the
                    // limit: cut, but not dropped.
                    EXPECT_EQ(list->topLevelItem(0)->text(2).size(), kCicCellCharacters);
                    list->grab(); // the rows draw, shortened
                }
            }
            sheet.PressOK();
        });
        // Field 2 comes from note 1015, which was shortened in order to leave the general page.
        // Field 0 below is shown read-only, perhaps cut, and must keep its full length in the
        // header.
        EXPECT_EQ(h.info.GetText(2), "Short");
        EXPECT_EQ(h.info.GetText(0), huge + "0") << "read-only texts are never written back";
    }
}

// Pictures of the pages for the record, written only when PHONARA_SHOTS_DIR names a folder (run under
// Xvfb).
TEST_F(MeasurementInfoSheet, Screenshots)
{
    const char* folder = std::getenv("PHONARA_SHOTS_DIR");
    if (!folder)
        GTEST_SKIP() << "PHONARA_SHOTS_DIR is not set";
    std::vector<NamedHeader> headers = EveryPageKind();
    for (NamedHeader& named : headers)
        RunSheet(named.header->info, [&](platform::PropertySheet& sheet) {
            // The files are named by page class and not by position, so the second page of the
            // 6118 header becomes "measurement-6118-page2.png" and its last one
            // "measurement-6118-page3.png".
            const std::vector<std::string> pages = PageNumbers(sheet);
            for (int page = 0; page < sheet.GetPageCount(); ++page) {
                ASSERT_TRUE(sheet.SetActivePage(page));
                // Lets pending layout and paint events of the new page run before the picture is
                // taken.
                QApplication::processEvents();
                sheet.grab().save(QString("%1/measurement-%2-page%3.png")
                                      .arg(folder, named.name, QString::fromStdString(pages[page])));
            }
        });
}

TEST_F(MeasurementInfoSheet, TheDoseMetersCalibrationTimeIsStoredOtherInstrumentsKeepTheirFields)
{
    // Works on the pages without a sheet: build, change a member, store. This reaches the storing
    // step with values that the controls and their checks are not involved in.
    Header dose(4, 1, {{30, "S1"}});
    CMeasurementInfoPages pages = BuildMeasurementInfoPages(dose.info);
    ASSERT_NE(pages.doseMeter, nullptr);
    // A zero time stands for no time. It is the starting value when field 35 is missing, and
    // storing it leaves the header alone, as the second store below shows.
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
    // Without CIC data the instrument page is the last one for this header, so back() finds page
    // 3.
    auto* p3 = dynamic_cast<CMeasCollPropPage3*>(micPages.pages.back().get());
    ASSERT_NE(p3, nullptr);
    // Changes the member that would hold the serial number, to show that storing has no way back
    // to field 30 when doseMeter is null.
    p3->m_str1 = "S9";
    StoreMeasurementInfoPages(micPages, mic.info);
    EXPECT_EQ(mic.info.GetText(30), "S1");
}

// The sheet of a dose meter's header (six pages) shows every tab's label whole, in the desktop fonts.
TEST_F(MeasurementInfoSheet, EveryTabShowsItsWholeLabel)
{
    Header dose(6, 1, {{70, "x"}, {39, "W"}});
    dose.info.CicPresent = 1;
    // The application font is shared by the whole test program, so it is put back at the end for
    // the tests that follow.
    const QFont saved = QApplication::font();
    for (const QFont& font : {QFont("Liberation Sans", 9), QFont("DejaVu Sans", 11)}) {
        // Set before RunSheet creates its sheet, so that the sheet is laid out in this font from
        // the start.
        QApplication::setFont(font);
        std::vector<std::string> clipped;
        // Stays 0 if the action below does not get as far as the tab bar. The check for six tabs
        // then fails, where an empty list of clipped labels alone would pass.
        int tabs = 0;
        RunSheet(dose.info, [&](platform::PropertySheet& sheet) {
            auto* widget = sheet.findChild<QTabWidget*>();
            ASSERT_NE(widget, nullptr);
            QTabBar* bar = widget->tabBar();
            tabs = bar->count();
            const QFontMetrics metrics(bar->font());
            // A label counts as clipped when its tab is narrower than the text in the bar's own
            // font, or when the tab ends beyond the right edge of the tab widget. The second case
            // catches a row of tabs that are wide enough one by one but too long together.
            for (int i = 0; i < bar->count(); ++i)
                if (bar->tabRect(i).width() < metrics.horizontalAdvance(bar->tabText(i)) ||
                    bar->tabRect(i).right() > widget->width())
                    clipped.push_back(bar->tabText(i).toStdString() + " (tab " +
                                      std::to_string(bar->tabRect(i).width()) + " for " +
                                      std::to_string(metrics.horizontalAdvance(bar->tabText(i))) +
                                      ", ends at " + std::to_string(bar->tabRect(i).right()) + " of " +
                                      std::to_string(widget->width()) + ")");
            // The title needs room too: a sheet sized by its tabs and pages must still be at least
            // as wide as its caption requires.
            EXPECT_GE(sheet.width(), platform::TitleWidth(sheet));
        });
        EXPECT_EQ(tabs, 6);
        EXPECT_TRUE(clipped.empty()) << font.family().toStdString() << ": "
                                     << (clipped.empty() ? "" : clipped.front());
    }
    QApplication::setFont(saved);
}
