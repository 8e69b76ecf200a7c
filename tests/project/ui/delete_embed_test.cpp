// The "Delete embedded file from project" dialog: its text, its check box and its two buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <functional>

#include "project/ui/delete_embed.h"

namespace {

// Acts on the dialog once it runs modally.
void WhenShown(std::function<void(CDeleteEmbed&)> act)
{
    // A zero timer fires once an event loop runs, which here is the modal loop inside Ask, so this
    // must be called before Ask. The action is copied into the timer's lambda because this
    // function returns long before it runs.
    QTimer::singleShot(0, [act] {
        auto* dialog = dynamic_cast<CDeleteEmbed*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

TEST(DeleteEmbed, DeleteOrLeaveWithApplyToAllItems)
{
    struct Case {
        const char* name;
        bool check;
        int button; // 0: Escape
        CDeleteEmbedChoice expected;
    };
    // In the Escape case the box is ticked and still applyToAll comes back false: leaving without
    // a button discards the tick.
    const Case cases[] = {
        {"delete this one", false, CDeleteEmbed::ID_DELETE, {true, false}},
        {"delete all", true, CDeleteEmbed::ID_DELETE, {true, true}},
        {"leave all", true, CDeleteEmbed::ID_LEAVE, {false, true}},
        {"leave this one", false, CDeleteEmbed::ID_LEAVE, {false, false}},
        {"escape leaves and asks again", true, 0, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing c by reference holds because Ask returns within the same pass of the loop.
        WhenShown([&c](CDeleteEmbed& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Delete embedded file from project");
            auto* text = qobject_cast<QLabel*>(dialog.GetDlgItem(CDeleteEmbed::IDC_FILE));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), "File :rec <1>.wav");
            auto* check = qobject_cast<QCheckBox*>(dialog.GetDlgItem(CDeleteEmbed::IDC_APPLY_TO_ALL));
            ASSERT_NE(check, nullptr);
            EXPECT_EQ(check->text(), "Apply to all items");
            // A new dialog starts unticked even after a pass that ticked the box.
            EXPECT_FALSE(check->isChecked());
            check->setChecked(c.check);
            auto* leave = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(CDeleteEmbed::ID_LEAVE));
            auto* remove = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(CDeleteEmbed::ID_DELETE));
            ASSERT_TRUE(leave && remove);
            EXPECT_EQ(leave->text(), "Leave");
            EXPECT_EQ(remove->text(), "Delete");
            if (c.button == 0) {
                // sendEvent delivers at once and does not take ownership, so the event can live on
                // the stack.
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&dialog, &escape);
            } else {
                (c.button == CDeleteEmbed::ID_DELETE ? remove : leave)->click();
            }
        });
        // Blocks until the queued action has closed the dialog.
        const CDeleteEmbedChoice choice = CDeleteEmbed::Ask("rec <1>.wav", nullptr);
        EXPECT_EQ(choice.remove, c.expected.remove);
        EXPECT_EQ(choice.applyToAll, c.expected.applyToAll);
    }
}

} // namespace
