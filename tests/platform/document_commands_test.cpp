#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_target.h"
#include "platform/document.h"
#include "platform/prompts.h"

namespace {

struct RecordingView : platform::DocumentView {
    std::vector<std::intptr_t> hints;
    void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint, platform::ArchiveObject*) override
    {
        hints.push_back(hint);
    }
};

class SavingDoc : public platform::Document {
public:
    int saves = 0;
    bool OnSaveDocument(const std::string& path) override
    {
        ++saves;
        return platform::Document::OnSaveDocument(path);
    }
};

class Target : public platform::CommandTarget {
public:
    std::vector<unsigned> ran;
    Target()
    {
        HandleCommand(100, [this] { ran.push_back(100); });
        HandleCommandRange(200, 209, [this](unsigned id) { ran.push_back(id); });
        HandleCommandEx(300, [this](unsigned id) {
            ran.push_back(id);
            return false;
        });
        HandleUpdate(400, [](platform::CmdUI& ui) {
            ui.Enable(false);
            ui.SetCheck(1);
        });
    }
};

} // namespace

TEST(CommandTarget, HandlesIdsRangesAndUpdates)
{
    Target t;
    EXPECT_TRUE(t.OnCmdMsg(100, platform::CN_COMMAND, nullptr));
    EXPECT_TRUE(t.OnCmdMsg(205, platform::CN_COMMAND, nullptr));
    EXPECT_FALSE(t.OnCmdMsg(210, platform::CN_COMMAND, nullptr));
    EXPECT_FALSE(t.OnCmdMsg(300, platform::CN_COMMAND, nullptr)); // ran, but lets routing go on
    EXPECT_EQ(t.ran, (std::vector<unsigned>{100, 205, 300}));

    platform::CmdUI handled(100);
    handled.m_bEnabled = false;
    EXPECT_TRUE(t.OnCmdMsg(100, platform::CN_UPDATE_COMMAND_UI, &handled));
    EXPECT_TRUE(handled.m_bEnabled) << "a command with a handler counts as enabled";
    platform::CmdUI updated(400);
    EXPECT_TRUE(t.OnCmdMsg(400, platform::CN_UPDATE_COMMAND_UI, &updated));
    EXPECT_FALSE(updated.m_bEnabled);
    EXPECT_EQ(updated.m_nCheck, 1);
    platform::CmdUI unknown(999);
    EXPECT_FALSE(t.OnCmdMsg(999, platform::CN_UPDATE_COMMAND_UI, &unknown));
}

TEST(Document, UpdateAllViewsSkipsTheSender)
{
    platform::Document doc;
    RecordingView a, b;
    doc.AddView(&a);
    doc.AddView(&b);
    doc.AddView(&a); // once only
    doc.UpdateAllViews(&a, 1024);
    doc.UpdateAllViews(nullptr, 512);
    EXPECT_EQ(a.hints, (std::vector<std::intptr_t>{512}));
    EXPECT_EQ(b.hints, (std::vector<std::intptr_t>{1024, 512}));
    doc.RemoveView(&b);
    doc.UpdateAllViews(nullptr, 0);
    EXPECT_EQ(b.hints.size(), 2u);
    doc.RemoveView(&a);
}

TEST(Document, PathSetsTheTitle)
{
    platform::Document doc;
    doc.SetPathName("/data/projects/Site 4.phn");
    EXPECT_EQ(doc.GetTitle(), "Site 4.phn");
    EXPECT_EQ(doc.GetPathName(), "/data/projects/Site 4.phn");
}

TEST(Document, SaveModifiedFollowsTheAnswer)
{
    struct Case {
        bool modified;
        int answer;
        bool result;
        int saves;
    };
    const Case cases[] = {{false, platform::IDCANCEL, true, 0},
                          {true, platform::IDYES, true, 1},
                          {true, platform::IDNO, true, 0},
                          {true, platform::IDCANCEL, false, 0}};
    for (const Case& c : cases) {
        SavingDoc doc;
        doc.SetPathName("/tmp/x.phn");
        doc.SetModifiedFlag(c.modified);
        int asked = 0;
        platform::Document::s_askSaveChanges = [&](const std::string& title) {
            ++asked;
            EXPECT_EQ(title, "x.phn");
            return c.answer;
        };
        EXPECT_EQ(doc.SaveModified(), c.result) << c.answer;
        EXPECT_EQ(doc.saves, c.saves);
        EXPECT_EQ(asked, c.modified ? 1 : 0);
    }
    platform::Document::s_askSaveChanges = nullptr;
}
