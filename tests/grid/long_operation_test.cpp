// Long operations with their implementation installed, on a manual clock: when the status line
// appears and what it reads (percentage, spinner, ESC hint, "Done."), and the questions a cancel
// key brings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/engine/gx_library_state.h"
#include "grid/features/gx_long_operation.h"
#include "platform/clock.h"
#include "platform/prompts.h"

namespace {

// Replaces what a long operation shows the user with recorders, so that tests can compare exact
// texts and their order. Status texts and wait cursor switches are appended to vectors, and the
// pump hook passes the simulated escape key on to the operation. A test advances the manual clock
// by hand and then calls NeedMessages or DoMessages, which report whether a status was due at that
// moment. Hooks, the installed implementation, the spinner and the cancel key are shared beyond
// one test, so setup and teardown have to put them in place and take them away again.
class LongOperationShown : public ::testing::Test {
protected:
    void SetUp() override
    {
        GXGetLibraryState()->LoadResourceStrings();
        GXGetLibraryState()->InstallLongOperation();
        // The spinner position is static and carries over between operations; without this reset
        // the expected "-", "\", "|", "/" sequence would depend on the tests run before.
        CGXLongOperation::s_nSpinner = 0;
        GXLongOperationHooks& hooks = GXGetLongOperationHooks();
        hooks.status = [this](const std::string& text) { return statuses.push_back(text), true; };
        // Each pump overwrites the cancel key with escapePressed, so a test sets the flag before
        // the call that pumps and clears it to release the key.
        hooks.pump = [this] { CGXLongOperation::s_bCancelKey = escapePressed; };
        hooks.waitCursor = [this](bool on) { cursor.push_back(on); };
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they must be gone before it is destroyed.
        GXGetLongOperationHooks() = {};
        GXGetLibraryState()->m_pLongOperationImp = nullptr; // the other tests run without it
    }

    platform::ManualClock clock{5000};
    // Declared after the clock it refers to, so it is destroyed first.
    platform::ScopedClock useClock{clock};
    std::vector<std::string> statuses;
    std::vector<bool> cursor;
    bool escapePressed = false;
};

TEST_F(LongOperationShown, AShortOperationShowsNothing)
{
    {
        // The inner block ends the operation before the checks, since "Done." would be written
        // only at its end.
        CGXLongOperation op;
        clock.Advance(500);
        EXPECT_FALSE(op.NeedMessages());
    }
    EXPECT_TRUE(statuses.empty()) << "no status and no \"Done.\"";
    EXPECT_TRUE(cursor.empty());
}

TEST_F(LongOperationShown, TheStatusComesAfter750MsThenEvery1500MsAndEndsWithDone)
{
    {
        CGXLongOperation op;
        op.SetStatusText("Work");
        clock.Advance(749);
        EXPECT_FALSE(op.NeedMessages());
        clock.Advance(1);
        EXPECT_TRUE(op.NeedMessages());
        // Each round checks both sides of the limit: 1499 ms after the last status nothing is due,
        // one more millisecond makes it due.
        for (int i = 0; i < 4; ++i) {
            clock.Advance(1499);
            EXPECT_FALSE(op.NeedMessages());
            clock.Advance(1);
            EXPECT_TRUE(op.NeedMessages());
        }
    }
    // One status at 750 ms and four repeats make five; the spinner has four positions, so the
    // fifth shows "-" again.
    const std::vector<std::string> expected = {"Work  -", "Work  \\", "Work  |", "Work  /", "Work  -", "Done."};
    EXPECT_EQ(statuses, expected);
    EXPECT_EQ(cursor, (std::vector<bool>{true, false})) << "the wait cursor from the first status to the end";
}

TEST_F(LongOperationShown, APercentageAndTheEscHint)
{
    CGXLongOperation op;
    op.SetStatusText("Work");
    op.SetPercentDone(42);
    clock.Advance(750);
    // Starts as true to prove that DoMessages itself writes false when no key was pressed.
    bool cancelled = true;
    EXPECT_TRUE(op.DoMessages(cancelled));
    EXPECT_FALSE(cancelled);
    clock.Advance(1500);
    EXPECT_TRUE(op.NeedMessages());
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], "Work  42%.    Press ESC to cancel");
    // With a percentage set, no spinner is drawn. The ESC hint is missing here because this status
    // came from NeedMessages, not DoMessages.
    EXPECT_EQ(statuses[1], "Work  42%. ");
    op.SetPercentDone(150);
    EXPECT_EQ(CGXLongOperation::s_nPercentDone, 100);
}

TEST_F(LongOperationShown, EscapeAsksAndTheAnswerDecides)
{
    // With rollback on offer, Retry cancels and rolls back, Abort cancels and keeps what was done,
    // and Ignore carries on. Without it, Yes cancels and No carries on.
    const struct Case {
        bool canRollback;
        int answer;
        bool cancelled, rollback;
    } cases[] = {
        {true, platform::IDRETRY, true, true},     {true, platform::IDABORT, true, false},
        {true, platform::IDIGNORE, false, false},  {false, platform::IDYES, true, false},
        {false, platform::IDNO, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts usePrompts(prompts);
        prompts.AnswerMessage(c.answer);
        CGXLongOperation op;
        op.SetCanRollback(c.canRollback);
        escapePressed = true;
        clock.Advance(750);
        bool cancelled = false;
        EXPECT_TRUE(op.DoMessages(cancelled));
        escapePressed = false;
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(op.GetRollbackConfirmedState(), c.rollback);
        const auto asked = prompts.AskedSoFar();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, "Do you want to abort the operation?");
        EXPECT_EQ(asked[0].style, c.canRollback ? platform::MB_ABORTRETRYIGNORE : platform::MB_YESNO)
            << "the buttons and no icon";
    }
}

TEST_F(LongOperationShown, AnInnerOperationsRollbackOfferEndsWithIt)
{
    for (const bool outerCanRollback : {false, true}) {
        SCOPED_TRACE(outerCanRollback);
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts usePrompts(prompts);
        prompts.AnswerMessage(outerCanRollback ? platform::IDABORT : platform::IDYES);
        CGXLongOperation outer;
        outer.SetCanRollback(outerCanRollback);
        {
            CGXLongOperation inner;
            // The inner operation gets the opposite setting, so an offer left behind would change
            // the outer question's buttons in either direction.
            inner.SetCanRollback(!outerCanRollback);
        }
        escapePressed = true;
        clock.Advance(750);
        bool cancelled = false;
        EXPECT_TRUE(outer.DoMessages(cancelled));
        escapePressed = false;
        EXPECT_TRUE(cancelled);
        const auto asked = prompts.AskedSoFar();
        ASSERT_EQ(asked.size(), 1u);
        // The mask compares the button bits alone.
        EXPECT_EQ(asked[0].style & platform::MB_TYPEMASK,
                  outerCanRollback ? platform::MB_ABORTRETRYIGNORE : platform::MB_YESNO);
    }
}

TEST_F(LongOperationShown, AnInnerOperationAfterTheChainsFirstStatusWaitsTheRepeatDelay)
{
    CGXLongOperation outer;
    clock.Advance(750);
    EXPECT_TRUE(outer.NeedMessages());
    clock.Advance(250);
    CGXLongOperation inner;
    // The inner operation is now 750 ms old, enough for a first status but not for a repeat. It
    // becomes due at 750 + 749 + 1 = 1500 ms after its own start, although the outer status is
    // 1750 ms old by then.
    clock.Advance(750);
    EXPECT_FALSE(inner.StatusDue());
    EXPECT_FALSE(inner.NeedMessages()) << "the first delay counts once a chain";
    clock.Advance(749);
    EXPECT_FALSE(inner.NeedMessages());
    clock.Advance(1);
    EXPECT_TRUE(inner.NeedMessages());
    EXPECT_EQ(statuses.size(), 2u);
}

TEST_F(LongOperationShown, AnAbortConfirmedInAnInnerOperationAlsoStopsTheOuterOne)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts(prompts);
    prompts.AnswerMessage(platform::IDYES);
    CGXLongOperation outer;
    {
        CGXLongOperation inner;
        escapePressed = true;
        clock.Advance(750);
        bool cancelled = false;
        EXPECT_TRUE(inner.DoMessages(cancelled));
        EXPECT_TRUE(cancelled);
        escapePressed = false;
    }
    // The key is already released, so the outer operation can only learn of the cancel from the
    // answer given to the inner one.
    clock.Advance(1500);
    bool cancelled = false;
    EXPECT_TRUE(outer.DoMessages(cancelled));
    EXPECT_TRUE(cancelled) << "the user's confirmed abort holds for the operation the inner one ran in";
    EXPECT_EQ(prompts.AskedSoFar().size(), 1u) << "asked once";
}

TEST_F(LongOperationShown, AFreedTextLeavesTheStatusEmptyAndATextNotCopiedIsNotFreed)
{
    {
        CGXLongOperation op;
        op.SetStatusText("Copied");
        op.FreeStatusText();
        clock.Advance(750);
        EXPECT_TRUE(op.NeedMessages());
        const std::string kept = "Kept";
        // Passing false leaves the text uncopied, so the string must stay alive while statuses are
        // drawn from it.
        op.SetStatusText(kept, false);
        op.FreeStatusText();
        clock.Advance(1500);
        EXPECT_TRUE(op.NeedMessages());
    }
    // An empty text still leaves the two separating spaces before the spinner, and changing the
    // text does not restart the spinner.
    const std::vector<std::string> expected = {"  -", "Kept  \\", "Done."};
    EXPECT_EQ(statuses, expected);
}

} // namespace
