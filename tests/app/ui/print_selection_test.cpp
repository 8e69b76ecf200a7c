/*
 * Works the print selection dialog in a real modal loop and checks what the ways of leaving it do
 * to the print items and the stored settings. In the dialog tests a zero-delay timer is queued
 * before DoModal, because that call blocks; the timer's step then runs inside the modal loop,
 * finds controls by their numeric ids and ends the dialog. The dialogs only point to the fixture's
 * item list, so a selection is read back from the items themselves. The last test needs no dialog:
 * it compares a drawn list row, pixel by pixel, with the same text on a bare image.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "app/main_app.h"
#include "app/ui/boxed_list.h"
#include "views/ui/html_help.h"
#include "app/ui/print_selection.h"
#include "platform/messages.h"
#include "platform/prompts.h"
#include "project/measurement_info.h"
#include "project/print_measurement_info_item.h"
#include "tests/support/test_env.h"

namespace {

class PrintSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The final 1 overwrites a value already in the environment, so settings go to this test's
        // own folder.
        setenv("PHONARA_USER_SETTINGS_DIR", (dir / "user").c_str(), 1);
        setenv("PHONARA_MACHINE_SETTINGS_DIR", (dir / "machine").c_str(), 1);
        for (const char* caption : {"Project Properties", "Header A"}) {
            auto* header = new CMeasurementInfo; // the item holds the only reference
            items.push_back(new CPrintMeasurementInfoItem(caption, nullptr, header));
        }
    }
    void TearDown() override
    {
        // The dialogs are locals of the test bodies, so none of them still points to the items
        // here.
        for (CPrintItem* item : items)
            delete item;
    }
    void Shot(QWidget* w, const char* name)
    {
        // Without PHONARA_SHOTS nothing is grabbed; the pictures are for people to look at and
        // decide no test.
        const char* folder = std::getenv("PHONARA_SHOTS");
        if (folder)
            w->grab().save(QString(folder) + "/" + name + ".png");
    }

    // Declared before the application and so removed after it.
    testenv::TempDir dir;
    CMainApp app;
    std::vector<CPrintItem*> items;
};

TEST_F(PrintSelectionTest, OkTakesTheChecksAndTheResolution)
{
    CPrintSelection dlg;
    dlg.m_pItems = &items;
    dlg.m_nOutput = 0;
    QTimer::singleShot(0, [&] {
        auto* list = dynamic_cast<CBoxedList*>(dlg.GetDlgItem(1646));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text(), "Project Properties");
        EXPECT_EQ(dynamic_cast<QPushButton*>(dlg.GetDlgItem(1))->text(), "Print");
        EXPECT_TRUE(dlg.GetDlgItem(1270)->isVisible());
        Shot(&dlg, "print-selection");
        // Row 1 stands for items[1], which must come out unselected while items[0] keeps its
        // check.
        list->SetCheck(1, 0);
        dlg.SetDlgItemText(1466, "900");
        dynamic_cast<QPushButton*>(dlg.GetDlgItem(1))->click();
    });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(items[0]->IsSelected());
    EXPECT_FALSE(items[1]->IsSelected());
    EXPECT_EQ(app.GetProfileInt("Print Settings", "ProfileResolution", 0, false, true), 900);
}

TEST_F(PrintSelectionTest, HelpWithoutABrowserSaysWhereThePagesAre)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts(prompts);
    std::vector<QUrl> asked;
    // Returning false plays a browser that will not start; the dialog must then answer with a
    // message.
    SetHelpUrlOpener([&](const QUrl& url) {
        asked.push_back(url);
        return false;
    });
    CPrintSelection dlg;
    dlg.m_pItems = &items;
    QTimer::singleShot(0, [&] {
        dynamic_cast<QPushButton*>(dlg.GetDlgItem(9))->click();
        dynamic_cast<QPushButton*>(dlg.GetDlgItem(2))->click();
    });
    dlg.DoModal();
    // The opener holds a reference to the local list of URLs, so it is taken out before that list
    // dies.
    SetHelpUrlOpener({});
    ASSERT_EQ(asked.size(), 1u);
    const auto messages = prompts.AskedSoFar();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("could not be shown"), std::string::npos) << messages[0].text;
    EXPECT_NE(messages[0].text.find(asked[0].adjusted(QUrl::RemoveFilename).toLocalFile().toStdString()),
              std::string::npos)
        << messages[0].text;
}

TEST_F(PrintSelectionTest, PreviewModeAndEveryWayOut)
{
    for (int way = 0; way < 3; ++way) {
        CPrintSelection dlg;
        dlg.m_pItems = &items;
        dlg.m_nOutput = 0;
        dlg.m_bPreview = 1;
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(dynamic_cast<QPushButton*>(dlg.GetDlgItem(1))->text(), "Print Preview");
            EXPECT_FALSE(dlg.GetDlgItem(1270)->isVisible());
            EXPECT_FALSE(dlg.GetDlgItem(1271)->isVisible());
            if (way == 0)
                Shot(&dlg, "print-selection-preview");
            // Makes a change for the cancel to discard; without it the check after DoModal would
            // prove nothing.
            dynamic_cast<CBoxedList*>(dlg.GetDlgItem(1646))->SetCheck(0, 0);
            if (way == 0) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&dlg, &esc);
            } else if (way == 1) {
                dynamic_cast<QPushButton*>(dlg.GetDlgItem(2))->click();
            } else {
                dlg.close();
            }
        });
        EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL) << way;
        EXPECT_TRUE(items[0]->IsSelected()) << "a cancelled dialog changes nothing";
    }
}

TEST_F(PrintSelectionTest, AResolutionOutOfRangeKeepsTheDialogOpen)
{
    CPrintSelection dlg;
    dlg.m_pItems = &items;
    dlg.m_nOutput = 0;
    QTimer::singleShot(0, [&] {
        // 200 is refused and leaves the dialog up; 3000, typed into the same dialog, is accepted
        // and gives the IDOK below.
        dlg.SetDlgItemText(1466, "200");
        dynamic_cast<QPushButton*>(dlg.GetDlgItem(1))->click();
        EXPECT_TRUE(dlg.isVisible());
        dlg.SetDlgItemText(1466, "3000");
        dynamic_cast<QPushButton*>(dlg.GetDlgItem(1))->click();
    });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
}

} // namespace

namespace {

// The rows of ink (pixels unlike the background) of an image part: top and bottom, and the leftmost
// column; an empty rectangle without ink.
QRect Ink(const QImage& image, const QRect& part, QRgb background)
{
    // Starts as a null rectangle, which a union ignores. Ink at (3,5) and (7,9) gives a box of 5
    // by 5 pixels.
    QRect ink;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            if (image.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

} // namespace

// The rows of the list are as high as its font needs: a name with a descender shows whole, as the
// same text drawn freely, and apart from its check box.
TEST_F(PrintSelectionTest, RowsShowTheirWholeTextBesideTheCheckBox)
{
    for (const QFont& font : {QFont("DejaVu Sans", 9), QFont("DejaVu Sans", 12)}) {
        SCOPED_TRACE(font.pointSize());
        CBoxedList list;
        list.setFont(font);
        list.resize(240, 120);
        list.AddString("logged.S3", 1);
        list.AddString("Project Properties", 0);
        // A focus frame would count as ink.
        list.setFocusPolicy(Qt::NoFocus);
        list.show();
        QApplication::processEvents();
        const QRect row = list.visualItemRect(list.item(0));
        EXPECT_GE(row.height(), QFontMetrics(font).height());
        const QRgb background = list.palette().color(QPalette::Base).rgb();
        // RGB32 pixels are opaque, as is the palette's rgb(), so the two compare exactly.
        const QImage shown = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect text = Ink(shown, QRect(13, row.top(), row.width() - 13, row.height()), background);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_GE(text.left(), 13 + 2) << "the text keeps apart from the check box";
        // The same text drawn without a row around it.
        QImage free(400, 100, QImage::Format_RGB32);
        free.fill(background);
        {
            // The painter must end before the image is read, hence the inner block.
            QPainter p(&free);
            p.setFont(font);
            p.setPen(list.palette().color(QPalette::Text));
            p.drawText(10, 60, "logged.S3");
        }
        const QRect whole = Ink(free, free.rect(), background);
        EXPECT_EQ(text.height(), whole.height()) << "no letter is cut";
        Shot(&list, font.pointSize() == 12 ? "boxed-list-12pt" : "boxed-list-9pt");
    }
}
