// The save chooser of the prompt service: filter extensions, the form built on the file chooser.
#include <gtest/gtest.h>

#include "platform/prompts.h"

using namespace platform;

TEST(SaveChooser, FilterExtensions)
{
    const std::string filter = "Tab separated ASCII File (*.txt) |*.txt| Worksheet File (*.xls) |*.xls||";
    // Counts pairs of description and pattern, so four fields between the bars make two filters;
    // the closing "||" adds none.
    EXPECT_EQ(FilterCount(filter), 2);
    EXPECT_EQ(FilterExtension(filter, 0), "txt");
    // Filter indexes start at 1, so 0 is out of range and falls back to the first filter, as 3
    // does below.
    EXPECT_EQ(FilterExtension(filter, 1), "txt");
    EXPECT_EQ(FilterExtension(filter, 2), "xls");
    EXPECT_EQ(FilterExtension(filter, 3), "txt"); // out of range: the first
    EXPECT_EQ(FilterExtension("All Files (*.*)|*.*||", 1), "");
    EXPECT_EQ(FilterExtension("Pictures|*.png;*.jpg||", 1), "png");
    EXPECT_EQ(FilterExtension("", 1), "");
    EXPECT_EQ(FilterCount("||"), 0);
}

TEST(SaveChooser, WithoutItsOwnFormAsksThroughTheFileChooser)
{
    struct FilesOnly : ScriptedPrompts {
        std::optional<SaveChoice> ChooseSaveFile(const FileRequest& request) override
        {
            // The qualified call bypasses the scripted chooser and runs the base version, whose
            // file question still takes the answers queued by AnswerFiles.
            return Prompts::ChooseSaveFile(request);
        }
    } prompts;
    FileRequest request;
    request.open = true; // a save chooser asks to save whatever the request says
    request.multiple = true;
    request.filter = "A (*.a)|*.a|B (*.b)|*.b||";
    request.filterIndex = 2;
    request.checkBox = "Open afterwards";
    // Two paths are queued for one question: the choice keeps only the first.
    prompts.AnswerFiles(std::vector<std::string>{"/d/x.b", "/d/y.b"});
    prompts.AnswerFiles(std::nullopt);
    EXPECT_EQ(prompts.ChooseSaveFile(request), (SaveChoice{"/d/x.b", 2, false}));
    EXPECT_EQ(prompts.ChooseSaveFile(request), std::nullopt);
    const auto asked = prompts.AskedSoFar();
    // Stops the test here on a mismatch, since the next lines index into asked.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[0].request.open);
    EXPECT_FALSE(asked[0].request.multiple);

    // The request has two filters, so 9 comes back as 1.
    request.filterIndex = 9;
    prompts.AnswerFiles(std::vector<std::string>{"/d/z"});
    EXPECT_EQ(prompts.ChooseSaveFile(request)->filterIndex, 1);
}
