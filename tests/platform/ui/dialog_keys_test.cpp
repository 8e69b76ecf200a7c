// The keys of the dialogs built from their descriptions: Enter where no push button is the default,
// and the labels' mnemonics ("&" marks the key of the control after the label, "&&" is one "&").
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/prompts.h"
#include "platform/qt/dialog.h"
#include "platform/qt/property_sheet.h"
#include "platform/qt/resources.h"
#include "tests/support/wait_for.h"

namespace {

std::vector<unsigned> AllDescriptions()
{
    std::vector<unsigned> ids;
    QDirIterator it(":/phonara/dialogs", QDir::Files);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.suffix() == "dlg")
            ids.push_back(file.completeBaseName().toUInt());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A dialog of a description that records how it ended.
struct Recorder : platform::Dialog {
    explicit Recorder(unsigned id) : platform::Dialog(id) {}
    std::vector<int> ends;
    void OnOK() override
    {
        ends.push_back(platform::IDOK);
        platform::Dialog::OnOK();
    }
    void OnCancel() override
    {
        ends.push_back(platform::IDCANCEL);
        platform::Dialog::OnCancel();
    }
};

void Show(QWidget& w)
{
    w.show();
    w.activateWindow();
    ASSERT_TRUE(testenv::WaitForWindowActive(&w));
}

void Shot(QWidget& w, const QString& name)
{
    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        w.grab().save(QString("%1/%2.png").arg(shots, name));
}

// The controls Enter may be pressed in: every one that takes the focus and is not a push button.
std::vector<QWidget*> Fields(platform::Dialog& dialog)
{
    std::vector<QWidget*> fields;
    for (QWidget* w : dialog.findChildren<QWidget*>())
        if (w->parentWidget() == &dialog && !qobject_cast<QPushButton*>(w) && (w->focusPolicy() & Qt::TabFocus) &&
            !w->isHidden())
            fields.push_back(w);
    return fields;
}

} // namespace

TEST(DialogKeys, EnterInTheSelectionDialogsEndTimeIsOk)
{
    Recorder dialog(337);
    ASSERT_TRUE(dialog.Create());
    Show(dialog);
    auto* end = qobject_cast<QLineEdit*>(dialog.GetDlgItem(1102));
    ASSERT_NE(end, nullptr);
    end->setFocus();
    QTest::keyClick(end, Qt::Key_Return);
    EXPECT_EQ(dialog.ends, std::vector<int>{platform::IDOK});
    EXPECT_EQ(dialog.result(), platform::IDOK);
    EXPECT_FALSE(dialog.isVisible());
}

// Every description with an OK button, with or without a default button: Enter in each of its fields
// is OK, Enter on a push button with the focus presses that button, and nothing happens while OK is
// disabled. Escape and the window's close are Cancel, a click on OK is OK.
TEST(DialogKeys, EnterIsOkInEveryDialogWithAnOkButton)
{
    int checked = 0, withoutDefault = 0;
    for (unsigned id : AllDescriptions()) {
        const auto description = platform::LoadDialogResource(id);
        ASSERT_TRUE(description);
        bool ok = false, defaultButton = false;
        for (const platform::ControlDescription& c : description->controls) {
            ok = ok || ((c.kind == "BUTTON" || c.kind == "DEFBUTTON") && c.id == platform::IDOK);
            defaultButton = defaultButton || c.kind == "DEFBUTTON";
        }
        if (!ok)
            continue;
        withoutDefault += defaultButton ? 0 : 1;
        SCOPED_TRACE("dialog " + std::to_string(id));
        ++checked;
        std::vector<QString> names;
        {
            Recorder probe(id);
            ASSERT_TRUE(probe.Create());
            for (QWidget* field : Fields(probe))
                names.push_back(field->objectName());
        }
        for (const QString& name : names) {
            Recorder dialog(id);
            ASSERT_TRUE(dialog.Create());
            Show(dialog);
            auto* field = dialog.findChild<QWidget*>(name);
            ASSERT_NE(field, nullptr) << name.toStdString();
            SCOPED_TRACE(name.toStdString() + " " + field->metaObject()->className());
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
            EXPECT_EQ(dialog.ends, std::vector<int>{platform::IDOK});
            EXPECT_FALSE(dialog.isVisible());
        }
        // The keypad's Enter too, and a disabled OK takes no Enter.
        if (!names.empty()) {
            Recorder dialog(id);
            ASSERT_TRUE(dialog.Create());
            Show(dialog);
            QWidget* field = dialog.findChild<QWidget*>(names.front());
            field->setFocus();
            dialog.GetDlgItem(platform::IDOK)->setEnabled(false);
            QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
            EXPECT_TRUE(dialog.ends.empty());
            EXPECT_TRUE(dialog.isVisible());
            dialog.GetDlgItem(platform::IDOK)->setEnabled(true);
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
            EXPECT_EQ(dialog.ends, std::vector<int>{platform::IDOK});
        }
        // Enter on Cancel with the focus is Cancel; Escape and the close button are Cancel; a click on
        // OK is OK.
        for (int how = 0; how < 4; ++how) {
            Recorder dialog(id);
            ASSERT_TRUE(dialog.Create());
            Show(dialog);
            QWidget* cancel = dialog.GetDlgItem(platform::IDCANCEL);
            if (how == 0 && !cancel)
                continue;
            if (how == 0) {
                cancel->setFocus();
                QTest::keyClick(cancel, Qt::Key_Return);
            } else if (how == 1) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else if (how == 2) {
                dialog.close();
            } else {
                QTest::mouseClick(dialog.GetDlgItem(platform::IDOK), Qt::LeftButton);
            }
            EXPECT_EQ(dialog.ends, std::vector<int>{how == 3 ? platform::IDOK : platform::IDCANCEL}) << "way " << how;
            EXPECT_FALSE(dialog.isVisible());
        }
    }
    EXPECT_GT(checked, 10);
    EXPECT_GE(withoutDefault, 1) << "the selection dialog has none";
}

TEST(DialogKeys, AMultiLineEditKeepsItsEnter)
{
    platform::PropertySheet sheet(QStringLiteral("Properties"));
    platform::PropertyPage page(104);
    sheet.AddPage(&page);
    bool stayed = false;
    QString typed;
    QTimer::singleShot(0, &sheet, [&] {
        auto* edit = qobject_cast<QPlainTextEdit*>(page.GetDlgItem(107));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClicks(edit, "one");
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "two");
        typed = edit->toPlainText();
        stayed = sheet.isVisible();
        QTest::keyClick(&sheet, Qt::Key_Escape);
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(typed, "one\ntwo");
}

// No label of any description shows a "&": a label that marks a mnemonic has the next control that
// takes the focus as its buddy, and one without such a control shows the text without the marks.
TEST(DialogKeys, NoLabelShowsItsMnemonicMark)
{
    for (unsigned id : AllDescriptions()) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        platform::Dialog dialog(id);
        ASSERT_TRUE(dialog.BuildControls());
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->buddy())
                EXPECT_TRUE(label->buddy()->focusPolicy() & Qt::TabFocus) << label->text().toStdString();
            else
                EXPECT_FALSE(label->text().contains(u'&')) << label->text().toStdString();
        }
    }
}

// A label's mnemonic with Alt moves the focus to the control after it: the logo file of the page
// layout and the four margins of the page setup.
TEST(DialogKeys, AltWithALabelsKeyFocusesTheControlAfterIt)
{
    struct Case {
        unsigned dialog;
        Qt::Key key;
        int control;
    };
    const Case cases[] = {{1556, Qt::Key_F, 1378}, {328, Qt::Key_L, 1006}, {328, Qt::Key_T, 1016},
                          {328, Qt::Key_R, 1007}, {328, Qt::Key_B, 1005}};
    for (const Case& c : cases) {
        SCOPED_TRACE("dialog " + std::to_string(c.dialog) + " control " + std::to_string(c.control));
        Recorder dialog(c.dialog);
        ASSERT_TRUE(dialog.Create());
        Show(dialog);
        dialog.GetDlgItem(platform::IDOK)->setFocus();
        QTest::keyClick(dialog.focusWidget(), c.key, Qt::AltModifier);
        EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(c.control));
        EXPECT_TRUE(dialog.ends.empty());
        if (c.control == 1378 || c.control == 1006)
            Shot(dialog, QString("dialog-%1-mnemonics").arg(c.dialog));
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(dialog.ends, std::vector<int>{platform::IDCANCEL});
    }
}
