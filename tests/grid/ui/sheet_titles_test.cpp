// Grid sheets in a tab window exchange their titles with their tabs: a starting sheet shows its
// title on its tab (or takes the tab's label when it has none), and a tab renamed by the user with
// a double click, typing and Enter becomes the sheet's title, which the printed "$R" and the
// saved parameter object carry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <memory>
#include <string>

#include "grid/controls/widgets/ui/gx_tab_wnd.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "platform/archive.h"
#include "platform/byte_stream.h"
#include "platform/print_info.h"
#include "platform/qt/painter_context.h"

namespace {

class SheetTitles : public ::testing::Test {
protected:
    void SetUp() override
    {
        GXInit(1536, 0, 0);
        wnd = std::make_unique<CGXTabWnd>();
        wnd->resize(600, 300);
        titled = new CGXGridWnd;
        untitled = new CGXGridWnd;
        // A sheet with a title and one without, both set up inside the tab window.
        titled->SetParam(nullptr, true);
        titled->GetParam()->m_sSheetName = "Harbour";
        wnd->AttachWorksheet(titled, "Sheet1");
        wnd->AttachWorksheet(untitled, "Sheet2");
        titled->Initialize();
        untitled->Initialize();
        wnd->show();
        QApplication::processEvents();
    }
    QPoint TabPoint(int index) const
    {
        const CGXTabBeam& beam = wnd->GetBeam();
        return QPoint(beam.GetTabPos(index) + beam.GetSlant() + beam.GetTab(index).width / 2, 6);
    }
    // Double-clicks the tab as the window system delivers it, types the name and presses a key.
    void Rename(int index, const QString& name, Qt::Key key)
    {
        QTest::mouseClick(wnd->GetBeamWnd(), Qt::LeftButton, {}, TabPoint(index));
        QTest::mouseDClick(wnd->GetBeamWnd(), Qt::LeftButton, {}, TabPoint(index));
        QApplication::processEvents();
        CGXEditLabelPopup* field = wnd->GetRenameField();
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClicks(field, name);
        QTest::keyClick(field, key);
        QApplication::processEvents();
    }

    std::unique_ptr<CGXTabWnd> wnd;
    CGXGridWnd* titled = nullptr;
    CGXGridWnd* untitled = nullptr;
};

} // namespace

TEST_F(SheetTitles, TheTabShowsTheTitleAndASheetWithoutOneTakesTheTabsLabel)
{
    EXPECT_EQ(wnd->GetTabLabel(0), "Harbour");
    EXPECT_EQ(titled->GetParam()->m_sSheetName, "Harbour");
    EXPECT_EQ(wnd->GetTabLabel(1), "Sheet2");
    EXPECT_EQ(untitled->GetParam()->m_sSheetName, "Sheet2");
    EXPECT_TRUE(GXGetLibraryState()->IsFrameClass("CGXTabWnd"));
}

TEST_F(SheetTitles, ARenamedTabBecomesTheTitleThatIsPrintedAndSaved)
{
    struct Case {
        const char* name;
        int tab;
        const char* typed;
        Qt::Key key;
        const char* title;
    } cases[] = {
        {"Enter on the titled sheet", 0, "North gate", Qt::Key_Return, "North gate"},
        {"Enter on the other sheet", 1, "Quay", Qt::Key_Return, "Quay"},
        {"Esc keeps the title", 0, "Dropped", Qt::Key_Escape, "North gate"},
    };
    CGXGridWnd* sheets[] = {titled, untitled};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rename(c.tab, c.typed, c.key);
        CGXGridParam& param = *sheets[c.tab]->GetParam();
        EXPECT_EQ(wnd->GetTabLabel(c.tab), c.title);
        EXPECT_EQ(param.m_sSheetName, c.title);

        // A printed page header replaces "$R" by the title.
        ASSERT_NE(sheets[c.tab]->m_pPrintImp, nullptr);
        QImage page(400, 300, QImage::Format_RGB32);
        {
            platform::PainterContext dc(page, platform::DeviceKind::Printer);
            platform::PrintInfo info;
            info.drawRect = {0, 60, 400, 240};
            sheets[c.tab]->m_pPrintImp->PrintHeaderFooter(*param.GetProperties(), dc, info, "doc", &param);
        }
        EXPECT_EQ(param.GetProperties()->m_tokenTexts.at(5), c.title);
        EXPECT_EQ(sheets[c.tab]->m_pPrintImp->SubstituteTokens(*param.GetProperties(), "[$R]"),
                  std::string("[") + c.title + "]");

        // The saved parameter object carries the title.
        platform::MemoryStream stream;
        {
            platform::Archive ar(stream, platform::Archive::store);
            param.Serialize(ar);
            ar.Flush();
        }
        CGXGridParam back;
        platform::MemoryStream in(stream.ToString());
        platform::Archive ar(in, platform::Archive::load);
        back.Serialize(ar);
        EXPECT_EQ(back.m_sSheetName, c.title);
    }
}
