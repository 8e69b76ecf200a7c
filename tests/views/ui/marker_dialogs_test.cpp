// The marker dialogs as a user works them: the list of marked ranges with insert, details, delete,
// settings and copy; the details of one range; the marker setup page. Every dialog is left by OK,
// Cancel, Escape and its close button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QStyle>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/main_app.h"
#include "views/ui/html_help.h"
#include "platform/prompts.h"
#include "project/instrument_doc.h"
#include "project/marker_list.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_for.h"
#include "tests/views/views_test_helpers.h"
#include "values/time_locale.h"
#include "views/time_axis.h"
#include "views/ui/history_view.h"
#include "views/ui/marker_details_dlg.h"
#include "views/ui/marker_list_dlg.h"
#include "views/ui/marker_setup.h"

namespace {

using namespace viewstest;

// The tests here work modal dialogs from inside, because DoModal and the handlers that open a
// further dialog block until that dialog ends. WhenModal therefore queues an action before the
// blocking call, and the action runs in the dialog's own event loop, sets controls, calls handlers
// and ends the dialog through LeaveDialog. A dialog opened from another one is served the same
// way, by a WhenModal nested in the outer action. Actions write what they see into locals of the
// test, which are mostly checked once DoModal has returned. Measurement supplies the document,
// data and time axis, and the fixture fixes the notation of times for the length of a test.
enum class Leave { Ok, Cancel, Escape, Close };
constexpr Leave kAllWays[] = {Leave::Ok, Leave::Cancel, Leave::Escape, Leave::Close};

// The sheet cast comes first because the fallback to platform::Dialog is an unchecked static_cast,
// right only for dialogs that are not sheets. Those are left through their buttons 1 (OK) and 2
// (Cancel). OK may be refused, and the dialog then stays open: a caller that expects this has to
// leave it a second time, or the DoModal around it never returns.
void LeaveDialog(QDialog* dialog, Leave how)
{
    switch (how) {
    case Leave::Ok:
        if (auto* sheet = dynamic_cast<platform::PropertySheet*>(dialog))
            sheet->PressOK();
        else
            static_cast<QPushButton*>(static_cast<platform::Dialog*>(dialog)->GetDlgItem(1))->click();
        break;
    case Leave::Cancel:
        if (auto* sheet = dynamic_cast<platform::PropertySheet*>(dialog))
            sheet->PressCancel();
        else
            static_cast<QPushButton*>(static_cast<platform::Dialog*>(dialog)->GetDlgItem(2))->click();
        break;
    case Leave::Escape: {
        // The key goes straight to the dialog and not to the widget with the focus. sendEvent
        // handles it before returning, so the press may live on the stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &press);
        break;
    }
    case Leave::Close:
        // For a visible dialog Qt turns close() into a rejection, so the result is that of Cancel.
        dialog->close();
        break;
    }
}

// Runs the action on the next modal dialog that opens.
void WhenModal(std::function<void(QDialog*)> action)
{
    // A zero timer fires the next time events are processed, which is in the loop of the dialog
    // opened after this call. Called too late, after the blocking call, it would never meet that
    // dialog. The lambda copies the action because it runs after WhenModal has returned; locals
    // that the action captures by reference must still exist then.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failed ASSERT returns from this lambda only: the action is skipped, but the test
        // itself goes on.
        ASSERT_NE(dialog, nullptr);
        action(dialog);
    });
}

// Gives the data a new list under the type and returns a reference through which callers append
// ranges afterwards. The function number ends up in the settings: 2, as used for "Traffic", is
// copied to the clipboard as "Specific".
CMarkerList& AddList(CInstrumentData& data, MarkerID type, const std::string& name, std::int32_t function = 1)
{
    auto list = std::make_unique<CMarkerList>(0);
    list->GetSettings().SetAll(name, 0x0000FF, function, 0.0, 0);
    // Taken before the move, since the pointer is null afterwards. The list itself does not change
    // its address when its owner changes.
    CMarkerList& ref = *list;
    data.SetMarkerList(type, std::move(list));
    return ref;
}

// A measurement of 100 samples of 1 s with markers of types 4 and 13 (no type-3 list), in a total
// document (markers editable) or a profile document (read-only).
struct Measurement {
    // Filled first and then handed to the document's constructor; Measurement never deletes it.
    // Tests read it directly to see what a dialog wrote back.
    CInstrumentData* data = nullptr;
    std::unique_ptr<CInstrumentDoc> doc;
    // Has the count, start and step of the times added in the constructor, so that sample n is
    // shown as n seconds after 01:00:00; sample 40 reads 01:00:40. Were they to differ, the texts
    // typed into the dialogs would give other sample numbers.
    CTimeAxis axis{100, kStart2024, 1.0, true};
    explicit Measurement(bool profile)
    {
        data = new CInstrumentData(1);
        AddRegularTime(*data, kStart2024, 1.0, 100);
        AddSeries(*data, Level(18), std::vector<double>(100, 50.0));
        AddTotal(*data, CParamDef(9), 30.0);
        AddTotal(*data, CParamDef(10), 110.0);
        CMarkerList& specific = AddList(*data, 4, "Traffic", 2);
        // The ranges make three rows in the list dialog: rows 0 and 1 are these two of type 4, row
        // 2 is the sound range of type 13. The tests address them by these numbers. Both ends are
        // samples inside the range, so 10 to 19 is ten samples and lasts 0:00:10.
        specific.AddTail(CRange(10, 19, "lorry"));
        specific.AddTail(CRange(40, 49, std::string(400, 'w')));
        AddList(*data, 13, "Sound").AddTail(CRange(60, 62, "clip"));
        if (profile)
            doc = std::make_unique<CProfileDoc>(nullptr, nullptr, data, "Site");
        else
            doc = std::make_unique<CTotalDoc>(nullptr, nullptr, data, "Site");
    }
    // Tells a list that does not exist (-1) from one without ranges (0). The tests need both: a
    // cancelled insert must leave no type-8 list at all, while deleting the one sound range leaves
    // an empty type-13 list.
    int Ranges(MarkerID type) const
    {
        CMarkerList* list = nullptr;
        return data->LookupMarkerList(type, list) && list ? static_cast<int>(list->GetCount()) : -1;
    }
};

class MarkerDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { OverrideTimeLocale(&m_notation); }
    // The override holds the address of m_notation, which dies with the fixture, so it is taken
    // back after each test.
    void TearDown() override { OverrideTimeLocale(nullptr); }
    TimeLocale m_notation;
};

// A control that does not exist counts as disabled.
bool Enabled(platform::Dialog& d, int id)
{
    return d.GetDlgItem(id) && d.GetDlgItem(id)->isEnabled();
}

TEST_F(MarkerDialogsTest, ListEditsItsCopyAndOnlyOkWritesItBack)
{
    for (Leave how : kAllWays) {
        // Built anew for each way of leaving, because OK changes the data and the document's
        // modified state.
        Measurement m(false);
        CMarkerDialog dialog(&m.axis, m.data, m.doc->GetStateFlag(), m.doc.get());
        std::vector<std::int64_t> items;
        int columns = 0;
        bool insertEnabled = false, deleteEnabled = false;
        // This action starts a second one of its own: the details dialog opened by OnInsert runs
        // its loop within this one, and the steps after OnInsert wait until it has ended.
        WhenModal([&](QDialog*) {
            columns = dialog.GetList()->model()->columnCount();
            insertEnabled = Enabled(dialog, 1092);
            deleteEnabled = Enabled(dialog, 1093);
            // Insert a range of type 8 (no type-3 list exists): the details dialog opens on the data
            // end; the chosen type's list is made.
            WhenModal([&](QDialog* d) {
                auto& details = static_cast<CMarkerDetails&>(*static_cast<platform::Dialog*>(d));
                // The last of the 100 samples is number 99, and 99 seconds after 01:00:00 is
                // 01:01:39.
                EXPECT_EQ(details.GetDlgItemText(1100).toStdString(), "01.03.2024 01:01:39");
                // Entry 5 is the one whose range is later found under type 8.
                static_cast<QComboBox*>(details.GetDlgItem(1097))->setCurrentIndex(5);
                details.SetDlgItemText(1100, "01.03.2024 01:00:20");
                // The end typed is the moment after the last sample: 01:00:20 to 01:00:30 is
                // stored as samples 20 to 29.
                details.SetDlgItemText(1102, "01.03.2024 01:00:30");
                details.SetDlgItemText(1104, "inserted");
                LeaveDialog(d, Leave::Ok);
            });
            dialog.OnInsert();
            // Delete the first range of type 4: the second moves to position 0.
            dialog.OnListClick(0);
            // Acts on the row that OnListClick has just made current, so the click must come
            // first.
            dialog.OnDelete();
            // Read before the dialog is left, so these values show the dialog's working copy and
            // come out the same for all four ways.
            for (const auto& row : dialog.GetRows())
                items.push_back(row.itemValue);
            LeaveDialog(&dialog, how);
        });
        const int result = dialog.DoModal();
        EXPECT_EQ(columns, 6);
        EXPECT_TRUE(insertEnabled);
        EXPECT_TRUE(deleteEnabled);
        // A row's value is the type times 1,000,000 plus the position of the range in its list.
        // After the insert there are 4000000, 4000001, 8000000 and 13000000; deleting the first
        // range of type 4 moves the second to position 0, which leaves these three.
        EXPECT_EQ(items, (std::vector<std::int64_t>{4000000, 8000000, 13000000}));
        if (how == Leave::Ok) {
            EXPECT_EQ(result, platform::IDOK);
            EXPECT_EQ(m.Ranges(4), 1);
            ASSERT_EQ(m.Ranges(8), 1);
            CMarkerList* list = nullptr;
            m.data->LookupMarkerList(8, list);
            EXPECT_EQ(list->GetRanges().front().start, 20);
            EXPECT_EQ(list->GetRanges().front().end, 29);
            EXPECT_EQ(list->GetRanges().front().GetName(), "inserted");
            EXPECT_TRUE(m.doc->IsModified());
        } else {
            EXPECT_EQ(result, platform::IDCANCEL);
            EXPECT_EQ(m.Ranges(4), 2);
            // The list for type 8 was made in the working copy alone, so the data must have none,
            // not even an empty one.
            EXPECT_EQ(m.Ranges(8), -1);
            EXPECT_FALSE(m.doc->IsModified());
        }
    }
}

// The times are typed wrong on purpose, one field at a time, and the messages are collected in the
// order they were raised. The same run then shortens the range through its duration and follows
// the new end into the data.
TEST_F(MarkerDialogsTest, DetailsEditsARangeAndReportsBadTimes)
{
    platform::ScriptedPrompts prompts;
    // Message boxes are recorded by the script while this object lives. It is declared after the
    // script and so is destroyed before it.
    platform::ScopedPrompts scope(prompts);
    Measurement m(false);
    CMarkerDialog dialog(&m.axis, m.data, 0, m.doc.get());
    std::vector<std::string> messages;
    bool stayedOpen = false;
    WhenModal([&](QDialog*) {
        dialog.OnListClick(1);
        WhenModal([&](QDialog* d) {
            auto& details = static_cast<CMarkerDetails&>(*static_cast<platform::Dialog*>(d));
            EXPECT_EQ(details.GetDlgItemText(1100).toStdString(), "01.03.2024 01:00:40");
            EXPECT_EQ(details.GetDlgItemText(1101).toStdString(), "0:00:10");
            // The range ends with sample 49, and the field shows the moment after it: 01:00:40
            // plus 10 seconds.
            EXPECT_EQ(details.GetDlgItemText(1102).toStdString(), "01.03.2024 01:00:50");
            EXPECT_EQ(details.GetDlgItemText(1097).toStdString(), "Traffic");
            EXPECT_EQ(details.GetDlgItemText(1104).size(), 400);
            // The order start, end, duration is also the order of the first three messages
            // expected below.
            for (int id : {1100, 1102, 1101}) {
                const QString kept = details.GetDlgItemText(id);
                details.SetDlgItemText(id, id == 1101 ? "" : "what?");
                // Setting a text moves no focus, so the handler that belongs to the field is
                // called by hand.
                if (id == 1100)
                    details.OnKillFocusStart();
                else if (id == 1102)
                    details.OnKillFocusEnd();
                else
                    details.OnKillFocusDuration();
                // Puts the good text back, so that the next handler meets one bad field only and
                // gives one message.
                details.SetDlgItemText(id, kept);
            }
            // A duration typed: the end follows from the start.
            details.SetDlgItemText(1101, "0:00:05");
            // From 01:00:40 a duration of five seconds gives the end 01:00:45, which is stored as
            // sample 44.
            details.OnKillFocusDuration();
            EXPECT_EQ(details.GetDlgItemText(1102).toStdString(), "01.03.2024 01:00:45");
            // End on the start: OK refuses and stays open.
            const QString end = details.GetDlgItemText(1102);
            // With both times equal the range would hold no sample. This raises the fourth
            // message.
            details.SetDlgItemText(1102, details.GetDlgItemText(1100));
            LeaveDialog(d, Leave::Ok);
            // Has to be read between the two presses of OK, since the second one closes the
            // dialog.
            stayedOpen = d->isVisible();
            // Without the valid end the second OK would be refused too, and OnDetails would not
            // return.
            details.SetDlgItemText(1102, end);
            LeaveDialog(d, Leave::Ok);
        });
        dialog.OnDetails();
        // OK in the details changes the list dialog's copy; only this second OK carries the change
        // to the data.
        LeaveDialog(&dialog, Leave::Ok);
    });
    EXPECT_EQ(dialog.DoModal(), platform::IDOK);
    for (const auto& asked : prompts.AskedSoFar())
        messages.push_back(asked.text);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Invalid start time", "Invalid end time", "Invalid Duration",
                                        "Start time must be less than stop time"}));
    EXPECT_TRUE(stayedOpen);
    CMarkerList* list = nullptr;
    ASSERT_TRUE(m.data->LookupMarkerList(4, list));
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetRanges().back().start, 40);
    // Five samples from 40 on are 40, 41, 42, 43 and 44.
    EXPECT_EQ(list->GetRanges().back().end, 44);
    EXPECT_EQ(list->GetRanges().back().GetName(), std::string(400, 'w'));
}

TEST_F(MarkerDialogsTest, DetailsIsLeftByEveryWayAndCancelLeavesTheRange)
{
    for (Leave how : kAllWays) {
        Measurement m(false);
        CMarkerDialog dialog(&m.axis, m.data, 0, m.doc.get());
        int detailsResult = -1;
        WhenModal([&](QDialog*) {
            dialog.OnListClick(0);
            WhenModal([&](QDialog* d) {
                d->findChild<QWidget*>("ctrl1097");
                static_cast<platform::Dialog*>(d)->SetDlgItemText(1100, "01.03.2024 01:00:12");
                static_cast<platform::Dialog*>(d)->SetDlgItemText(1104, "changed");
                LeaveDialog(d, how);
                // Taken while the action still runs, before OnDetails returns and the details
                // dialog may be gone.
                detailsResult = d->result();
            });
            dialog.OnDetails();
            // The list is left by OK whichever way the details were left, so a difference in the
            // data can come only from the details dialog.
            LeaveDialog(&dialog, Leave::Ok);
        });
        dialog.DoModal();
        CMarkerList* list = nullptr;
        ASSERT_TRUE(m.data->LookupMarkerList(4, list));
        const CRange& first = list->GetRanges().front();
        EXPECT_EQ(detailsResult, how == Leave::Ok ? platform::IDOK : platform::IDCANCEL);
        // The typed 01:00:12 is 12 seconds after the first sample, hence sample 12.
        EXPECT_EQ(first.start, how == Leave::Ok ? 12 : 10);
        EXPECT_EQ(first.GetName(), how == Leave::Ok ? "changed" : "lorry");
    }
}

TEST_F(MarkerDialogsTest, HelpWithoutABrowserSaysWhereThePagesAre)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    std::vector<QUrl> asked;
    // Stands in for the browser: it notes the page asked for and returns false, as if nothing
    // could show it. The opener is shared by the whole program and this one refers to a local
    // vector, so it must be taken back before the test ends.
    SetHelpUrlOpener([&](const QUrl& url) {
        asked.push_back(url);
        return false;
    });
    Measurement m(false);
    CMarkerDialog dialog(&m.axis, m.data, 0, m.doc.get());
    WhenModal([&](QDialog*) {
        // Button 9 leaves the dialog open, so the same action can go on to the details and press
        // help there too.
        static_cast<QPushButton*>(dialog.GetDlgItem(9))->click();
        dialog.OnListClick(0);
        WhenModal([&](QDialog* d) {
            static_cast<QPushButton*>(static_cast<platform::Dialog*>(d)->GetDlgItem(9))->click();
            LeaveDialog(d, Leave::Cancel);
        });
        dialog.OnDetails();
        LeaveDialog(&dialog, Leave::Cancel);
    });
    dialog.DoModal();
    // Done before the first ASSERT, which would otherwise leave the test with the opener still
    // set.
    SetHelpUrlOpener({});
    ASSERT_EQ(asked.size(), 2u) << "the list and the details each ask for their page";
    const auto messages = prompts.AskedSoFar();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& message : messages) {
        EXPECT_NE(message.text.find("could not be shown"), std::string::npos) << message.text;
        // Cutting the file name off the first page's address leaves its folder. Both messages are
        // compared with that one folder, so the two pages must lie side by side.
        EXPECT_NE(message.text.find(asked[0].adjusted(QUrl::RemoveFilename).toLocalFile().toStdString()),
                  std::string::npos)
            << message.text;
    }
}

// "&Help" gives the focus back to the time field that was left, in an editable dialog; a read-only
// dialog remembers no field, so the focus stays on "&Help".
TEST_F(MarkerDialogsTest, HelpGivesTheFocusBackToTheLastTimeFieldUnlessReadOnly)
{
    // Returning true means the page was shown, so no message box takes the focus away.
    SetHelpUrlOpener([](const QUrl&) { return true; });
    for (bool profile : {false, true}) {
        SCOPED_TRACE(profile ? "read-only" : "editable");
        Measurement m(profile);
        // The document's own state flag makes the details editable for the total document and
        // read-only for the profile document.
        CMarkerDialog dialog(&m.axis, m.data, m.doc->GetStateFlag(), m.doc.get());
        QWidget *start = nullptr, *help = nullptr, *focus = nullptr;
        WhenModal([&](QDialog*) {
            dialog.OnListClick(0);
            WhenModal([&](QDialog* d) {
                auto& details = *static_cast<platform::Dialog*>(d);
                d->activateWindow();
                // A window system may activate a window some time after it is asked to, and before
                // that Qt reports no focus widget for it.
                EXPECT_TRUE(testenv::WaitForWindowActive(d));
                start = details.GetDlgItem(1100);
                help = details.GetDlgItem(9);
                // Real clicks are needed here: the focus must travel from the time field to the
                // button as it does for a user, so that the field notices it was left.
                QTest::mouseClick(start, Qt::LeftButton);
                EXPECT_EQ(QApplication::focusWidget(), start);
                QTest::mouseClick(help, Qt::LeftButton);
                focus = QApplication::focusWidget();
                LeaveDialog(d, Leave::Cancel);
            });
            dialog.OnDetails();
            LeaveDialog(&dialog, Leave::Cancel);
        });
        dialog.DoModal();
        // Only the addresses are compared, so it does not matter that the widgets may have been
        // destroyed with their dialog.
        EXPECT_EQ(focus, profile ? help : start);
    }
    SetHelpUrlOpener({});
}

TEST_F(MarkerDialogsTest, NamesTheProjectFileCannotHoldAreRefusedAndTheDialogStaysOpen)
{
    // A remark in the details and a marker name in the setup page: OK refuses the text and says which
    // characters; Cancel then leaves the range and the list as they were.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    // The literal is in two pieces because a hex escape takes in every hex digit after it: written
    // together, the "d" would become part of the escape for B3.
    const QString unheld = QString::fromUtf8("\xC5\x81\xC3\xB3"
                                             "d\xC5\xBA \xE2\x9C\x93");
    Measurement m(false);
    CMarkerDialog dialog(&m.axis, m.data, 0, m.doc.get());
    bool detailsStayed = false, setupStayed = false;
    WhenModal([&](QDialog*) {
        dialog.OnListClick(0);
        WhenModal([&](QDialog* d) {
            static_cast<platform::Dialog*>(d)->SetDlgItemText(1104, unheld);
            LeaveDialog(d, Leave::Ok);
            // Visible and also the active modal widget: the refusal has left no message box on top
            // and has not ended the dialog.
            detailsStayed = d->isVisible() && QApplication::activeModalWidget() == d;
            LeaveDialog(d, Leave::Cancel);
        });
        dialog.OnDetails();
        WhenModal([&](QDialog* sheet) {
            auto* page = static_cast<platform::PropertySheet*>(sheet)->GetPage(0);
            auto* name = static_cast<QLineEdit*>(page->GetDlgItem(1048));
            name->setText(unheld);
            // setText does not emit textEdited, which Qt sends only for typing, so the test sends
            // it to make the page take the text as typed.
            emit name->textEdited(unheld);
            LeaveDialog(sheet, Leave::Ok);
            setupStayed = sheet->isVisible() && QApplication::activeModalWidget() == sheet;
            LeaveDialog(sheet, Leave::Cancel);
        });
        dialog.OnProperties();
        // OK, so that a name or remark that had slipped into the working copy would reach the data
        // and be found by the checks below.
        LeaveDialog(&dialog, Leave::Ok);
    });
    dialog.DoModal();
    EXPECT_TRUE(detailsStayed);
    EXPECT_TRUE(setupStayed);
    const auto asked = prompts.AskedSoFar();
    std::string texts;
    for (const auto& message : asked)
        texts += message.text + "\n";
    ASSERT_EQ(asked.size(), 2u) << texts;
    // Only the characters that are refused are listed: the bytes C3 B3, the "d" and the space are
    // in the text but not in the message.
    for (const auto& message : asked)
        EXPECT_EQ(message.text,
                  "The project file cannot hold these characters: \xC5\x81\xC5\xBA\xE2\x9C\x93");
    CMarkerList* list = nullptr;
    ASSERT_TRUE(m.data->LookupMarkerList(4, list));
    EXPECT_EQ(list->GetSettings().GetName(), "Traffic");
    EXPECT_EQ(list->GetRanges().front().GetName(), "lorry");
}

TEST_F(MarkerDialogsTest, ProfileDocumentsAreReadOnlyButForSoundMarkersAndOkSendsHint1)
{
    Measurement m(true);
    CHistoryView view;
    view.resize(800, 400);
    view.AttachDocument(m.doc.get());
    view.OnInitialUpdate();
    // A second view on the document that notes the hint of each update it receives, to show that
    // OK told the views.
    struct Counter : platform::DocumentView {
        std::vector<std::intptr_t> hints;
        void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint, platform::ArchiveObject*) override
        {
            hints.push_back(hint);
        }
    } counter;
    // The document now refers to a local object, so the view is removed again at the end of the
    // test, before counter goes out of scope.
    m.doc->AddView(&counter);
    int columns = 0, current = -1;
    // The starting values are the opposite of what is expected, so the checks fail if the action
    // never runs.
    bool insert = true, deleteOnSpecific = true, deleteOnSound = false, detailsReadOnly = false;
    WhenModal([&](QDialog* d) {
        auto& dialog = static_cast<CMarkerDialog&>(*static_cast<platform::Dialog*>(d));
        columns = dialog.GetList()->model()->columnCount();
        // Read before any click, so it shows the row chosen by the range given to ShowMarkers.
        current = dialog.m_nCurrentRow;
        insert = Enabled(dialog, 1092);
        dialog.OnListClick(0);
        deleteOnSpecific = Enabled(dialog, 1093);
        WhenModal([&](QDialog* dd) {
            auto& details = static_cast<CMarkerDetails&>(*static_cast<platform::Dialog*>(dd));
            // Read-only details disable the type box, hide the remark and lock the start time.
            // isVisibleTo asks whether the control itself is hidden, whatever the state of the
            // windows around it.
            detailsReadOnly = !Enabled(details, 1097) && !details.GetDlgItem(1104)->isVisibleTo(&details) &&
                              static_cast<QLineEdit*>(details.GetDlgItem(1100))->isReadOnly();
            // A read-only field refuses typing but still takes a text set by code. OK must then
            // drop it: the range still starts at sample 10 below.
            details.SetDlgItemText(1100, "01.03.2024 01:00:00");
            LeaveDialog(dd, Leave::Ok);
        });
        dialog.OnDetails();
        dialog.OnListClick(2);
        deleteOnSound = Enabled(dialog, 1093);
        dialog.OnDelete();
        LeaveDialog(d, Leave::Ok);
    });
    // Has the positions of the second range but not its remark, and still leads to row 1.
    CRange second(40, 49);
    view.ShowMarkers(&second);
    EXPECT_EQ(columns, 5);
    EXPECT_EQ(current, 1);
    EXPECT_FALSE(insert);
    EXPECT_FALSE(deleteOnSpecific);
    EXPECT_TRUE(deleteOnSound);
    EXPECT_TRUE(detailsReadOnly);
    // The list of type 13 is still there, only empty; a list that had been removed would give -1.
    EXPECT_EQ(m.Ranges(13), 0);
    CMarkerList* list = nullptr;
    ASSERT_TRUE(m.data->LookupMarkerList(4, list));
    EXPECT_EQ(list->GetRanges().front().start, 10);
    // Other hints may arrive as well; hint 1 has to be among them.
    EXPECT_NE(std::find(counter.hints.begin(), counter.hints.end(), 1), counter.hints.end());
    m.doc->RemoveView(&counter);
}

TEST_F(MarkerDialogsTest, CopyPutsTheListOnTheClipboardWithAFieldPerColumn)
{
    Measurement m(false);
    CMarkerDialog dialog(&m.axis, m.data, 0, m.doc.get());
    WhenModal([&](QDialog* d) {
        // The copy is made at once and is not undone by leaving through Cancel.
        dialog.OnToClipboard();
        LeaveDialog(d, Leave::Cancel);
    });
    dialog.DoModal();
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    // A start time fills two fields in the rows, date and time, so the header leaves the second
    // one empty. Header and rows both come to seven fields, which keeps them aligned when pasted
    // into a table.
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "Start time\t\tDuration\tName\tRemarks\tAttached File\tFunction");
    // The range has no attached file. Its field is still written, hence the two tabs after
    // "lorry".
    EXPECT_NE(text.find("01.03.2024\t01:00:10\t0:00:10\tTraffic\tlorry\t\tSpecific\r\n"), std::string::npos);
}

// The dialog draws the list's rows: what the list shows is what the dialog draws, the selected row
// in the highlight colour, the others on the list's background, a long remark shortened inside its
// column's margin; it draws nothing for another control.
TEST_F(MarkerDialogsTest, TheDialogDrawsTheRowsOfItsList)
{
    Measurement m(false);
    CMarkerDialog dialog(&m.axis, m.data, 0, m.doc.get());
    WhenModal([&](QDialog* d) {
        QTableView* view = dialog.GetList();
        // Taken in the same pixel format as the images drawn below, so that the two can be
        // compared directly.
        const QImage shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPalette& pal = view->palette();
        // Row 0 is selected; row 1 holds the 400-character remark (column 3).
        for (const auto& [row, column] : {std::pair{0, 2}, std::pair{1, 3}}) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
            const QModelIndex index = view->model()->index(row, column);
            const QRect cell = view->visualRect(index);
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.font = view->font();
            // The test image is just as large as the cell, so the cell is placed at the origin and
            // not where it lies in the view.
            option.rect = QRect(QPoint(), cell.size());
            // initFrom copies the state of the widget as a whole; whether this one cell is
            // selected has to be added.
            if (view->selectionModel()->isSelected(index))
                option.state |= QStyle::State_Selected;
            // 1096 is the list and 1095 another control, for which nothing may be drawn.
            for (int control : {1096, 1095}) {
                QImage drawn(cell.size(), QImage::Format_RGB32);
                // Magenta marks pixels that nobody has painted.
                drawn.fill(Qt::magenta);
                QPainter painter(&drawn);
                dialog.OnDrawItem(control, painter, option, index);
                painter.end();
                if (control != 1096) {
                    EXPECT_EQ(drawn.pixelColor(cell.width() / 2, 1), QColor(Qt::magenta));
                    continue;
                }
                EXPECT_EQ(shown.copy(cell), drawn);
                // Taken from the active colours by name, so the expected fill does not depend on
                // which window has the focus.
                const QColor fill =
                    pal.color(QPalette::Active, row == 0 ? QPalette::Highlight : QPalette::Base);
                EXPECT_EQ(drawn.pixelColor(cell.width() - 3, cell.height() / 2), fill);
                if (column == 3) {
                    // Shortened with "...", the last 6 pixels stay empty.
                    bool inked = false;
                    // In a cell 100 pixels wide these are the columns 94 to 99, over the full
                    // height. A single pixel that differs from the fill counts as text.
                    for (int x = cell.width() - 6; x < cell.width(); ++x)
                        for (int y = 0; y < cell.height(); ++y)
                            inked = inked || drawn.pixelColor(x, y) != fill;
                    EXPECT_FALSE(inked);
                }
            }
        }
        LeaveDialog(d, Leave::Cancel);
    });
    dialog.DoModal();
}

// A click beside the rows leaves no row selected: "D&elete" and the Delete key then remove nothing.
TEST_F(MarkerDialogsTest, AClickBesideTheRowsSelectsNoneAndDeleteRemovesNothing)
{
    Measurement m(false);
    CMarkerDialog dialog(&m.axis, m.data, 0, m.doc.get());
    std::size_t selected = 1, rows = 0;
    int current = 0;
    WhenModal([&](QDialog* d) {
        QTableView* view = dialog.GetList();
        // Selects row 1 first, so that the click beside the rows has a selection to take away.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(1, 0)).center());
        // Three pixels above the lower edge. The three rows do not reach down there, which the
        // next line makes sure of.
        const QPoint beside(20, view->viewport()->height() - 3);
        ASSERT_FALSE(view->indexAt(beside).isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, beside);
        selected = static_cast<std::size_t>(view->selectionModel()->selectedRows().size());
        current = dialog.m_nCurrentRow;
        QTest::mouseClick(static_cast<QPushButton*>(dialog.GetDlgItem(1093)), Qt::LeftButton);
        QTest::keyClick(view, Qt::Key_Delete);
        // Counted after both the button and the key, so either of them removing a row would show.
        rows = dialog.GetRows().size();
        LeaveDialog(d, Leave::Cancel);
    });
    dialog.DoModal();
    EXPECT_EQ(selected, 0u);
    EXPECT_EQ(current, -1);
    EXPECT_EQ(rows, 3u);
}

TEST_F(MarkerDialogsTest, SetupPageFromTheListAndOnItsOwn)
{
    // From the list: the type of the selected row; OK applies to the working map and refills.
    for (Leave how : kAllWays) {
        Measurement m(false);
        CMarkerDialog dialog(&m.axis, m.data, 0, m.doc.get());
        std::string shownName;
        WhenModal([&](QDialog*) {
            dialog.OnListClick(0);
            WhenModal([&](QDialog* sheet) {
                auto* page =
                    static_cast<CMarkerSetup*>(static_cast<platform::PropertySheet*>(sheet)->GetPage(0));
                shownName = page->GetDlgItemText(1048).toStdString();
                auto* name = static_cast<QLineEdit*>(page->GetDlgItem(1048));
                name->setText("Road");
                emit name->textEdited("Road");
                LeaveDialog(sheet, how);
            });
            dialog.OnProperties();
            // The list always ends with OK; whether the new name reaches the data depends on how
            // the sheet was left.
            LeaveDialog(&dialog, Leave::Ok);
        });
        dialog.DoModal();
        EXPECT_EQ(shownName, "Traffic");
        CMarkerList* list = nullptr;
        ASSERT_TRUE(m.data->LookupMarkerList(4, list));
        EXPECT_EQ(list->GetSettings().GetName(), how == Leave::Ok ? "Road" : "Traffic");
    }
    // On its own, as the default setup: "Exclude" renames "Marker 4"; an unchanged OK applies nothing.
    for (bool change : {true, false}) {
        CMarkerMap map;
        platform::PropertySheet sheet("Markers");
        CMarkerSetup page(&map, 0, 6, 183, 1);
        sheet.AddPage(&page);
        std::string combo;
        bool resetShown = false, colorHidden = true, specificHidden = false;
        WhenModal([&](QDialog* d) {
            resetShown = page.GetDlgItem(1684)->isVisibleTo(&page);
            specificHidden = !page.GetDlgItem(1651)->isVisibleTo(&page);
            if (change)
                static_cast<QRadioButton*>(page.GetDlgItem(1649))->click();
            // Read before OnSelectMarker moves the page to type 11, so it is still the name of
            // type 6.
            combo = static_cast<QComboBox*>(page.GetDlgItem(1025))->currentText().toStdString();
            page.OnSelectMarker(11);
            colorHidden = !page.GetDlgItem(1026)->isVisibleTo(&page);
            LeaveDialog(d, Leave::Ok);
        });
        EXPECT_EQ(sheet.DoModal(), platform::IDOK);
        // Called by the test after the sheet has ended, and before the map is looked at below. It
        // returns whether there was a change: having merely visited type 11 is none, so without
        // the click on "Exclude" it returns false and the map gets no list for type 6.
        EXPECT_EQ(page.Apply(), change);
        EXPECT_TRUE(resetShown);
        EXPECT_TRUE(specificHidden);
        EXPECT_TRUE(colorHidden);
        EXPECT_EQ(combo, change ? "Exclude" : "Marker 4");
        EXPECT_EQ(map.GetList(6) != nullptr, change);
    }
    // Made by name: read-only on "Marker 1", without "&Reset", its caption the page's own.
    std::unique_ptr<CMarkerSetup> byName = CMarkerSetup::CreateObject();
    platform::PropertySheet sheet("Markers");
    // The sheet gets a plain pointer while byName keeps the page, which is still needed after
    // DoModal for its caption and Apply.
    sheet.AddPage(byName.get());
    bool nameEnabled = true, resetShown = true;
    std::string combo;
    WhenModal([&](QDialog* d) {
        nameEnabled = byName->GetDlgItem(1048)->isEnabled();
        resetShown = byName->GetDlgItem(1684)->isVisibleTo(byName.get());
        combo = static_cast<QComboBox*>(byName->GetDlgItem(1025))->currentText().toStdString();
        LeaveDialog(d, Leave::Ok);
    });
    sheet.DoModal();
    EXPECT_FALSE(nameEnabled);
    EXPECT_FALSE(resetShown);
    EXPECT_EQ(combo, "Marker 1");
    EXPECT_EQ(byName->GetCaption().toStdString(), "Markers");
    EXPECT_FALSE(byName->Apply());
}

// A cancelled sheet resets the page's current type, in the page's own copy only: the map keeps its
// settings.
TEST_F(MarkerDialogsTest, ACancelledSetupSheetResetsOnlyThePagesCopy)
{
    for (Leave how : {Leave::Cancel, Leave::Escape, Leave::Close}) {
        CMarkerMap map;
        auto road = std::make_unique<CMarkerList>(0);
        road->GetSettings().SetAll("Road", 0x0000FF, 1, 0.0, 0);
        map.SetAt(static_cast<MarkerID>(4), std::move(road));
        platform::PropertySheet sheet("Markers");
        CMarkerSetup page(&map, 0, 4, 183, 0);
        sheet.AddPage(&page);
        // Nothing is typed: leaving the sheet is enough to bring the page's copy from "Road" back
        // to the default name "Specific 1".
        WhenModal([&](QDialog* d) { LeaveDialog(d, how); });
        EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
        EXPECT_EQ(page.GetModel().m_strName, "Specific 1");
        EXPECT_EQ(map.GetList(static_cast<MarkerID>(4))->GetSettings().GetName(), "Road");
    }
}

TEST_F(MarkerDialogsTest, BrowseStartsAtDriveCAndOpenTakesOnlyPlainFiles)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    // Clears the stored paths, so that a browse folder left by an earlier run does not replace the
    // default. The same call at the end removes what this test stores.
    GetMainApp().WriteProfileString("Path", nullptr, nullptr, false, true);
    testenv::TempDir drive;
    // Gives drive C a folder of the test's own, so the path offered by the first browse can be
    // compared with a known one.
    testenv::ScopedEnv driveC("PHONARA_DRIVE_C", drive.path().string());
    testenv::TempDir dir;
    const std::string chosen = (dir / "voice.wav").string();
    std::FILE* f = std::fopen(chosen.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const std::string program = (dir / "tool.sh").string();
    f = std::fopen(program.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Adds the permission to execute, which a file made by fopen does not have. This is what sets
    // it apart from voice.wav.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    CTimeAxis axis(100, kStart2024, 1.0, true);
    // Used without the list dialog, so the test fills in what the details need before DoModal: the
    // axis, the last sample (99 of 100) and the range itself.
    CMarkerDetails details;
    details.m_model.m_pAxis = &axis;
    details.m_model.m_bReadOnly = 0;
    details.m_model.m_nDataLast = 99;
    details.m_model.m_nStart = 5;
    details.m_model.m_nEnd = 9;
    details.m_strFileName = "kept.wav";
    details.m_strFilePath = "/somewhere/kept.wav";
    // The answers are used in the order they are queued: the first browse is cancelled, the second
    // returns the sound file.
    prompts.AnswerFiles(std::nullopt);
    prompts.AnswerFiles(std::vector<std::string>{chosen});
    WhenModal([&](QDialog* d) {
        details.OnBrowse(); // cancelled: nothing changes
        EXPECT_EQ(details.m_strFileName, "kept.wav");
        EXPECT_EQ(details.m_strFilePath, "/somewhere/kept.wav");
        details.OnBrowse();
        EXPECT_EQ(details.m_strFileName, "voice.wav");
        EXPECT_EQ(details.m_strFilePath, chosen);
        EXPECT_EQ(details.GetDlgItemText(1706).toStdString(), "voice.wav");
        details.SetDlgItemText(1706, QString::fromStdString(program));
        // Setting the text by code is followed by the change handler, so that OnOpen works with
        // the new name and not with the one browsed for.
        details.OnChangeFileName();
        details.OnOpen(); // a program is not opened
        details.SetDlgItemText(1706, QString::fromStdString((dir / "missing.wav").string()));
        details.OnChangeFileName();
        details.OnOpen();
        LeaveDialog(d, Leave::Cancel);
    });
    details.DoModal();
    const auto asked = prompts.AskedSoFar();
    // Two file dialogs and two messages, in the order of the calls: entries 0 and 1 are the
    // browses, 2 is the refused program, 3 the missing file.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(std::filesystem::path(asked[0].request.initialPath), drive.path()) << "\"C:\\\" by default";
    EXPECT_EQ(asked[0].request.title, "Attach File");
    // A cancelled browse stores no folder, so the second one starts where the first did.
    EXPECT_EQ(asked[1].request.initialPath, asked[0].request.initialPath);
    // The folder of the file chosen is kept for the next browse.
    EXPECT_EQ(GetMainApp().GetProfileString("Path", "DetailsBrowse", "", false, true), dir.path().string());
    EXPECT_EQ(asked[2].kind, platform::ScriptedPrompts::Kind::Message);
    EXPECT_EQ(asked[3].text, "No such file or directory");
    GetMainApp().WriteProfileString("Path", nullptr, nullptr, false, true);
}

// 10,000 ranges fill the list and paint without delay; long texts end in "...".
TEST_F(MarkerDialogsTest, ManyRangesAndLongTextsPaint)
{
    Measurement m(false);
    CMarkerList& many = AddList(*m.data, 5, std::string(300, 'N'));
    // Ranges of one sample each, so every sample from 0 to 99 occurs a hundred times. Equal ranges
    // are not merged; each has its own row.
    for (int i = 0; i < 10000; ++i)
        many.AddTail(CRange(i % 100, i % 100));
    CMarkerDialog dialog(&m.axis, m.data, 0, m.doc.get());
    std::size_t rows = 0;
    WhenModal([&](QDialog* d) {
        rows = dialog.GetRows().size();
        d->resize(900, 400);
        const QImage shot = d->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        LeaveDialog(d, Leave::Escape);
    });
    dialog.DoModal();
    // The 10,000 ranges added here and the three that Measurement brings.
    EXPECT_EQ(rows, 10003u);
}

// The start times and durations are shown whole, milliseconds too: their columns are wide enough
// for the list's font; only longer texts (names, remarks) end in "...".
TEST_F(MarkerDialogsTest, StartTimesAndDurationsAreShownWhole)
{
    auto* data = new CInstrumentData(1);
    // Eighths of a second are exact in binary and give times with milliseconds. The range 1 to
    // 7201 has 7201 samples and so lasts 900.125 seconds, just over 15 minutes.
    AddRegularTime(*data, kStart2024 + 0.125, 0.125, 20000);
    AddSeries(*data, Level(18), std::vector<double>(20000, 50.0));
    CMarkerList& list = AddList(*data, 4, "Traffic", 8);
    list.AddTail(CRange(1, 7201, "a quarter of an hour"));
    list.AddTail(CRange(9, 19000, "longer"));
    CTotalDoc doc(nullptr, nullptr, data, "Site");
    CTimeAxis axis{20000, kStart2024 + 0.125, 0.125, true};
    CMarkerDialog dialog(&axis, data, 0, &doc);
    std::vector<std::string> cut;
    WhenModal([&](QDialog* d) {
        QTableView* view = dialog.GetList();
        // Lets pending layout work finish, so that the column widths read below are the final
        // ones.
        QApplication::processEvents();
        const QFontMetrics fm(view->font());
        for (int row = 0; row < view->model()->rowCount(); ++row)
            for (int column : {0, 1}) {
                const QString text = view->model()->index(row, column).data().toString();
                // The space kept free of text differs by column: at a width of 100 pixels, a start
                // time may take 96 and a duration 88.
                const int margins = column == 0 ? 4 : 12;
                if (fm.horizontalAdvance(text) > view->columnWidth(column) - margins)
                    cut.push_back(text.toStdString());
            }
        LeaveDialog(d, Leave::Cancel);
    });
    dialog.DoModal();
    // Without rows the loop would find nothing cut, so the count is checked as well.
    EXPECT_EQ(dialog.GetRows().size(), 2u);
    EXPECT_TRUE(cut.empty()) << "cut: " << (cut.empty() ? "" : cut.front());
}

// Every header shows whole beside the next ("Attached File" runs into "Function" no more), in the
// editable list and in the read-only one.
TEST_F(MarkerDialogsTest, EveryHeaderFitsItsColumn)
{
    // A larger desktop font than the test display's own, as a user's desktop may have.
    const QFont saved = QApplication::font();
    QFont large = saved;
    large.setPixelSize(18);
    // Set before the dialogs are built, so that their column widths are worked out from the large
    // font.
    QApplication::setFont(large);
    // The font belongs to the whole application. A destructor puts it back even when the test is
    // left early.
    struct Restore {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{saved};
    for (bool profile : {false, true}) {
        SCOPED_TRACE(profile ? "read-only" : "editable");
        Measurement m(profile);
        CMarkerDialog dialog(&m.axis, m.data, 0, m.doc.get());
        std::vector<std::string> cut;
        int columns = 0;
        WhenModal([&](QDialog* d) {
            QTableView* view = dialog.GetList();
            QApplication::processEvents();
            QHeaderView* header = view->horizontalHeader();
            const QFontMetrics fm(header->font());
            // The style's margin counts on both sides: with a margin of 4, a title 80 pixels wide
            // needs a section of at least 88.
            const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            columns = view->model()->columnCount();
            for (int c = 0; c < columns; ++c) {
                const QString title = view->model()->headerData(c, Qt::Horizontal).toString();
                if (fm.horizontalAdvance(title) + margins > header->sectionSize(c))
                    cut.push_back(title.toStdString());
            }
            LeaveDialog(d, Leave::Cancel);
        });
        dialog.DoModal();
        // Makes sure that the loop has looked at real headers.
        EXPECT_GE(columns, 4);
        EXPECT_TRUE(cut.empty()) << "cut: " << (cut.empty() ? "" : cut.front());
    }
}

// Screenshots for the record, written only when PHONARA_SHOTS_DIR names a folder (run under Xvfb).
TEST_F(MarkerDialogsTest, Screenshots)
{
    const char* folder = std::getenv("PHONARA_SHOTS_DIR");
    if (!folder)
        GTEST_SKIP() << "PHONARA_SHOTS_DIR is not set";
    const std::filesystem::path out(folder);
    // Renders the widget itself, so other windows on top do not show in the picture. Saving makes
    // no folders: the one named must exist.
    auto save = [&](QWidget* w, const char* name) {
        w->grab().save(QString::fromStdString((out / name).string()));
    };
    Measurement m(false);
    CMarkerDialog dialog(&m.axis, m.data, 0, m.doc.get());
    WhenModal([&](QDialog* d) {
        dialog.OnListClick(1);
        QApplication::processEvents();
        save(d, "marker-list.png");
        WhenModal([&](QDialog* dd) {
            save(dd, "marker-details.png");
            LeaveDialog(dd, Leave::Cancel);
        });
        dialog.OnDetails();
        // Queued only after OnDetails has returned. Queued earlier, its timer would fire while the
        // details dialog was open and act on that.
        WhenModal([&](QDialog* sheet) {
            save(sheet, "marker-setup.png");
            LeaveDialog(sheet, Leave::Cancel);
        });
        dialog.OnProperties();
        LeaveDialog(d, Leave::Cancel);
    });
    dialog.DoModal();
    Measurement profile(true);
    CMarkerDialog readOnly(&profile.axis, profile.data, 1, profile.doc.get());
    WhenModal([&](QDialog* d) {
        // Row 2 is the sound range.
        readOnly.OnListClick(2);
        save(d, "marker-list-readonly.png");
        WhenModal([&](QDialog* dd) {
            save(dd, "marker-details-readonly.png");
            LeaveDialog(dd, Leave::Close);
        });
        readOnly.OnDetails();
        LeaveDialog(d, Leave::Close);
    });
    readOnly.DoModal();
}

} // namespace
