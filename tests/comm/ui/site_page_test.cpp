// The "Dial-up Sites" page driven with clicks and keys: Edit... and Delete work on the chosen site
// and are disabled while there is none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/main_app.h"
#include "comm/ui/com_prop_pages.h"

namespace {

void ClearSites()
{
    for (const char* section : {"Modem", "SiteList"})
        GetMainApp().WriteProfileString(section, nullptr, nullptr, true, false);
}

QPushButton* Button(platform::Dialog& page, int id)
{
    return qobject_cast<QPushButton*>(page.GetDlgItem(id));
}

// Answers the site dialog that the next click opens: a name typed into it, then OK.
void AnswerSiteDialog(const QString& name)
{
    QTimer::singleShot(0, [name] {
        auto* dialog = dynamic_cast<platform::Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* edit = qobject_cast<QLineEdit*>(dialog->GetDlgItem(1614));
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, name);
        QTest::mouseClick(qobject_cast<QPushButton*>(dialog->GetDlgItem(1)), Qt::LeftButton);
    });
}

} // namespace

TEST(SitePage, EditAndDeleteNeedAChosenSite)
{
    ClearSites();
    CSitePropPage page;
    page.Create();
    page.show();
    QPushButton* edit = Button(page, 1365);
    QPushButton* remove = Button(page, 1364);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(edit->isEnabled()) << "no site: nothing to edit";
    EXPECT_FALSE(remove->isEnabled()) << "no site: nothing to delete";

    AnswerSiteDialog("Harbour");
    QTest::mouseClick(Button(page, 1363), Qt::LeftButton);
    ASSERT_EQ(page.Sites(), std::vector<std::string>{"Harbour"});
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(remove->isEnabled());

    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(page.Sites().empty());
    EXPECT_FALSE(edit->isEnabled()) << "the last site deleted";
    EXPECT_FALSE(remove->isEnabled());
    ClearSites();
}
