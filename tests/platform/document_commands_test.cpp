/*
 * Drives command routing and the document base class through small subclasses that record what
 * reaches them. Handlers are registered in constructors, ids go in through OnCmdMsg, and the tests
 * compare its result with what the handlers noted or what the scripted prompts were asked to say.
 * The document tests attach views that keep their hints, and answer the save question through a
 * static callback that every document shares.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/command_edge.h"
#include "platform/command_target.h"
#include "platform/document.h"
#include "platform/exceptions.h"
#include "platform/prompts.h"

namespace {

struct RecordingView : platform::DocumentView {
    // Kept in order of arrival, so a test sees both which updates came and in what sequence.
    std::vector<std::intptr_t> hints;
    void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint, platform::ArchiveObject*) override
    {
        hints.push_back(hint);
    }
};

class SavingDoc : public platform::Document {
public:
    int saves = 0;
    // Counts before passing on, so an attempt is counted even if the base class fails to save, and
    // SaveModified still gets the base class's own result.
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
        // One handler serves the whole range because it is given the id sent: 205 is noted as 205,
        // while 210 lies outside and notes nothing.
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
    // Starts disabled, so the enabled state checked below can only come from OnCmdMsg and not from
    // a default.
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

// A command's handler that throws ends the command: the user is told once (a cancel the user chose is
// not said), the command counts as handled and the next command runs. Handlers of an object and of its
// class's table alike.
TEST(CommandTarget, WhatAHandlerThrowsEndsTheCommandWithOneMessage)
{
    struct Thrower : platform::CommandTarget {
        // Read when the command runs, not when the handler is registered, so it must be set before
        // 100 or 500 is sent. An empty function would throw std::bad_function_call and the case
        // would test the wrong error.
        std::function<void()> fail;
        int after = 0;
        explicit Thrower(const platform::CommandTable* table)
        {
            HandleCommand(100, [this] { fail(); });
            HandleCommand(101, [this] { ++after; });
            UseCommandTable(table);
        }
    };
    platform::CommandTable table;
    // The cast holds only because this table is given to no target but a Thrower.
    table.AddCommand(500, 500, [](platform::CommandTarget& t, unsigned) { static_cast<Thrower&>(t).fail(); });
    const struct {
        const char* what;
        std::function<void()> fail;
        std::string said; // empty: nothing is said
    } cases[] = {
        {"a refusal with its sentence",
         [] {
             throw platform::FileRefusal(platform::FileException::accessDenied, EPERM, "/t/x",
                                         "No temporary folder can be made in \"/t\": it is open.");
         },
         "No temporary folder can be made in \"/t\": it is open."},
        {"a file error of the system",
         [] { throw platform::FileException(platform::FileException::diskFull, ENOSPC, "/t/render-1"); },
         "The command could not be finished: \"/t/render-1\" could not be used (No space left on device)."},
        {"a file error by its cause",
         [] { throw platform::FileException(platform::FileException::sharingViolation); },
         "The command could not be finished: a file could not be used (another program is using it)."},
        {"an archive error",
         [] { throw platform::ArchiveException(platform::ArchiveException::endOfFile, "/t/p.phn"); },
         "The command could not be finished: unexpected end of archive: /t/p.phn."},
        {"any other error", [] { throw std::runtime_error("the port went away"); },
         "The command could not be finished: the port went away."},
        {"no memory", [] { throw std::bad_alloc(); }, "There is not enough memory to finish the command."},
        {"no memory, as the program says it", [] { throw platform::MemoryException(); },
         "There is not enough memory to finish the command."},
        {"a cancel", [] { throw platform::UserException(); }, ""},
    };
    // Each failure runs twice: id 100 reaches the object's own handler, id 500 the one in the
    // table.
    for (const auto& c : cases)
        for (unsigned id : {100u, 500u}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(id));
            // New for each run, so the count covers one command. Declared before the scope object,
            // it is destroyed after it.
            platform::ScriptedPrompts prompts;
            platform::ScopedPrompts scoped(prompts);
            Thrower t(&table);
            t.fail = c.fail;
            EXPECT_TRUE(t.OnCmdMsg(id, platform::CN_COMMAND, nullptr));
            const auto asked = prompts.AskedSoFar();
            if (c.said.empty()) {
                EXPECT_TRUE(asked.empty());
            } else {
                // Must stop the test on failure, since the next line reads the first element.
                ASSERT_EQ(asked.size(), 1u);
                EXPECT_EQ(asked[0].text, c.said);
            }
            EXPECT_TRUE(t.OnCmdMsg(101, platform::CN_COMMAND, nullptr));
            EXPECT_EQ(t.after, 1) << "the program goes on";
        }
}

TEST(Document, UpdateAllViewsSkipsTheSender)
{
    platform::Document doc;
    RecordingView a, b;
    doc.AddView(&a);
    doc.AddView(&b);
    doc.AddView(&a); // once only
    // With a as sender only b gets 1024. The null sender skips nobody, so 512 reaches both, and a
    // holds it once despite being added twice.
    doc.UpdateAllViews(&a, 1024);
    doc.UpdateAllViews(nullptr, 512);
    EXPECT_EQ(a.hints, (std::vector<std::intptr_t>{512}));
    EXPECT_EQ(b.hints, (std::vector<std::intptr_t>{1024, 512}));
    doc.RemoveView(&b);
    doc.UpdateAllViews(nullptr, 0);
    EXPECT_EQ(b.hints.size(), 2u);
    // The views are destroyed before doc, being declared after it, so both are taken out while
    // they still exist.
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
    // The first row answers cancel yet expects true: an unmodified document is never asked. Once
    // modified, only cancel gives false, and only yes saves.
    const Case cases[] = {{false, platform::IDCANCEL, true, 0},
                          {true, platform::IDYES, true, 1},
                          {true, platform::IDNO, true, 0},
                          {true, platform::IDCANCEL, false, 0}};
    for (const Case& c : cases) {
        SavingDoc doc;
        doc.SetPathName("/tmp/x.phn");
        doc.SetModifiedFlag(c.modified);
        int asked = 0;
        // Holds references to asked and c, which last for one pass only, so each pass installs its
        // own callback before SaveModified is called.
        platform::Document::s_askSaveChanges = [&](const std::string& title) {
            ++asked;
            EXPECT_EQ(title, "x.phn");
            return c.answer;
        };
        EXPECT_EQ(doc.SaveModified(), c.result) << c.answer;
        EXPECT_EQ(doc.saves, c.saves);
        EXPECT_EQ(asked, c.modified ? 1 : 0);
    }
    // The static outlives this test; left set, a later SaveModified would call into locals that
    // are gone.
    platform::Document::s_askSaveChanges = nullptr;
}
