/*
 * Checks the questions put to the user: which buttons a message style offers, which answer is the
 * default and which one declines. Scripted prompts answer from prepared replies and record what
 * was asked, while ScopedPrompts puts them in force until its scope ends. With none installed,
 * questions are declined, which the last test relies on.
 */
#include <gtest/gtest.h>

#include "platform/prompts.h"

using namespace platform;

TEST(Prompts, ButtonsDefaultsAndDecliningAnswers)
{
    // The declining answer is Cancel where there is such a button, else No or Abort, and OK when
    // it stands alone. The default follows MB_DEFBUTTON, but a third button asked of the two in
    // MB_RETRYCANCEL falls back to the first, IDRETRY.
    struct Case {
        unsigned style;
        std::vector<int> buttons;
        int def;
        int declining;
    } cases[] = {
        {MB_OK | MB_ICONEXCLAMATION, {IDOK}, IDOK, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY, IDABORT},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, IDNO},
        {MB_RETRYCANCEL | MB_DEFBUTTON3, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ButtonsOfStyle(c.style), c.buttons) << c.style;
        EXPECT_EQ(DefaultAnswer(c.style), c.def) << c.style;
        EXPECT_EQ(DecliningAnswer(c.style), c.declining) << c.style;
    }
    // The numbers callers compare with.
    EXPECT_EQ(IDOK, 1);
    EXPECT_EQ(IDCANCEL, 2);
    EXPECT_EQ(IDYES, 6);
    EXPECT_EQ(IDNO, 7);
    // 0x04 for the buttons and 0x20 for the icon share one number without overlapping.
    EXPECT_EQ(MB_YESNO | MB_ICONQUESTION, 0x24u);
}

TEST(Prompts, ScriptedAnswersAreGivenInOrderAndEveryQuestionIsRecorded)
{
    // Replies are kept by kind: the third message below is declined although a text reply is still
    // waiting.
    ScriptedPrompts script;
    script.AnswerMessage(IDYES);
    script.AnswerMessage(IDNO);
    script.AnswerText("Site 1");
    script.AnswerFiles(std::vector<std::string>{"/data/a.phn"});
    script.AnswerFolder(std::nullopt);
    {
        ScopedPrompts installed(script);
        Prompts& p = CurrentPrompts();
        EXPECT_EQ(p.MessageBox("Save changes?", "Phonara", MB_YESNOCANCEL), IDYES);
        EXPECT_EQ(p.MessageBox("Really?", "Phonara", MB_YESNO), IDNO);
        // Beyond the script: declined, and counted.
        EXPECT_EQ(p.MessageBox("Again?", "Phonara", MB_YESNOCANCEL), IDCANCEL);
        EXPECT_EQ(p.AskText("Name of the site:", "Modem", ""), "Site 1");
        FileRequest request;
        request.title = "Open";
        request.filter = "Phonara Files (*.phn)|*.phn||";
        EXPECT_EQ(p.ChooseFiles(request), std::vector<std::string>{"/data/a.phn"});
        EXPECT_EQ(p.ChooseFolder("Download to", "/tmp"), std::nullopt);
        EXPECT_EQ(p.ChooseFiles(request), std::nullopt);
    }
    EXPECT_NE(&CurrentPrompts(), &script) << "the scoped installation ends with its scope";

    auto asked = script.AskedSoFar();
    ASSERT_EQ(asked.size(), 7u);
    EXPECT_EQ(asked[0].kind, ScriptedPrompts::Kind::Message);
    EXPECT_EQ(asked[0].text, "Save changes?");
    EXPECT_EQ(asked[0].caption, "Phonara");
    EXPECT_EQ(asked[0].style, MB_YESNOCANCEL);
    EXPECT_EQ(asked[3].kind, ScriptedPrompts::Kind::Text);
    EXPECT_EQ(asked[4].request.filter, "Phonara Files (*.phn)|*.phn||");
    EXPECT_EQ(asked[5].kind, ScriptedPrompts::Kind::Folder);
    // The third message and the second choice of files. The folder's std::nullopt was scripted and
    // does not count as unanswered.
    EXPECT_EQ(script.Unanswered(), 2);
}

TEST(Prompts, ScriptedProgressRecordsAndCancels)
{
    ScriptedPrompts script;
    script.CancelProgressAt(3);
    {
        auto progress = script.BeginProgress("Transfer", true);
        progress->SetRange(0, 10);
        progress->SetText("Reading directory");
        int steps = 0;
        // Positions 0, 1, 2 and 3 are set; the last one cancels, which the loop sees before it
        // would set 4. That makes four steps and a final position of 3.
        for (int i = 0; i <= 10 && !progress->IsCancelled(); ++i, ++steps)
            progress->SetPosition(i);
        EXPECT_EQ(steps, 4);
        ASSERT_EQ(script.Progresses().size(), 1u);
        EXPECT_FALSE(script.Progresses()[0].closed);
    }
    // Read after the scope, since the progress is closed when its object is destroyed.
    auto log = script.Progresses()[0];
    EXPECT_TRUE(log.closed);
    EXPECT_EQ(log.upper, 10);
    EXPECT_EQ(log.position, 3);
    EXPECT_EQ(log.texts, std::vector<std::string>{"Reading directory"});
}

TEST(Prompts, WithoutAWindowSideEveryQuestionIsDeclined)
{
    Prompts& headless = CurrentPrompts();
    // The declined message is written to stderr, so its text is not lost without a window.
    testing::internal::CaptureStderr();
    EXPECT_EQ(headless.MessageBox("Overwrite the file?", "Phonara", MB_YESNO), IDNO);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Overwrite the file?"), std::string::npos);
    EXPECT_EQ(headless.AskText("?", "", ""), std::nullopt);
    EXPECT_EQ(headless.ChooseFiles({}), std::nullopt);
    // Progress is no question: it must not report a cancel, or work without a window would stop at
    // once.
    EXPECT_FALSE(headless.BeginProgress("x", true)->IsCancelled());
}
