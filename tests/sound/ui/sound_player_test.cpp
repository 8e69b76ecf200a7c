// The small player dialog on a player that plays nothing: where it starts, how it ends.
#include "platform/audio_player.h"
#include "platform/prompts.h"
#include "sound/ui/sound_player.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

// 16-bit mono at 8,000 samples a second.
std::string Wave(int seconds)
{
    // Two bytes for each of 8,000 samples make 16,000 bytes a second, so Wave(10) holds 160,000
    // data bytes and Wave(0) is a bare 44-byte header.
    const std::uint32_t bytes = 16000u * static_cast<std::uint32_t>(seconds);
    std::string h = "RIFF";
    // Wave files store numbers low byte first whatever the machine's own order: 8000 (0x1F40) is
    // written as 40 1F 00 00.
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) h += static_cast<char>(v >> (8 * i)); };
    auto u16 = [&](std::uint16_t v) { h += static_cast<char>(v); h += static_cast<char>(v >> 8); };
    // The RIFF size leaves out its own first 8 bytes: 36 more header bytes plus the data, 160036
    // for ten seconds.
    u32(36 + bytes);
    h += "WAVEfmt ";
    // The format chunk: its length 16, PCM, one channel, the sample rate, bytes a second, bytes
    // per sample frame and bits per sample. Bytes a second must stay rate times frame size, 8000 *
    // 2.
    u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    h += "data";
    u32(bytes);
    return h + std::string(bytes, '\0');
}

// Gives each test a fresh folder with a ten-second rec.wav, recorded prompts and a fake audio
// output. Counts and lists start empty for a test but run on between the passes of a loop inside
// it.
class SoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCurrentPrompts(&m_prompts);
        testenv::WriteFileBytes(m_dir / "rec.wav", Wave(10));
    }
    // Takes the pointer back before m_prompts is destroyed with the fixture.
    void TearDown() override { SetCurrentPrompts(nullptr); }

    // Runs the dialog on the file from the second; act runs while it is open.
    int Run(const std::string& file, int second, const std::function<void(CSoundPlayer&)>& act)
    {
        CSoundPlayer dialog;
        dialog.SetFileName((m_dir / file).string());
        dialog.SetStartSecond(second);
        // Set up before DoModal, which does not return until the dialog has ended.
        QTimer::singleShot(0, [&] { act(dialog); });
        return dialog.DoModal();
    }

    testenv::TempDir m_dir;
    ScriptedPrompts m_prompts;
    // Shared with the fake players, so a test can still read it and send ends after the dialog is
    // gone. It must stay declared before m_installed, which is built from it.
    std::shared_ptr<FakeAudioState> m_audio = std::make_shared<FakeAudioState>();
    ScopedFakeAudio m_installed{m_audio};
};

} // namespace

TEST_F(SoundPlayerTest, PlaysFromTheSecondAndClosesAtTheEnd)
{
    struct Case {
        int second;
        std::int64_t from;
    } cases[] = {{0, 0}, {3, 3000}, {10, 10000}, {25, 10000}}; // beyond the end: from the file's length
    for (const Case& c : cases) {
        // Cleared for each pass, so that index 0 below means the sound this pass started.
        m_audio->plays.clear();
        m_audio->pendingEnds.clear();
        bool visible = false;
        const int result = Run("rec.wav", c.second, [&](CSoundPlayer& dialog) {
            visible = dialog.isVisible();
            EXPECT_EQ(dialog.GetControl().GetLength(), 10000);
            // Nothing really plays, so the end has to be sent by hand; it is what lets DoModal
            // return, with 0 instead of IDCANCEL.
            m_audio->End(0);
        });
        EXPECT_TRUE(visible);
        EXPECT_EQ(result, 0) << "the end of the sound ends the dialog";
        ASSERT_EQ(m_audio->plays.size(), 1u) << c.second;
        EXPECT_EQ(m_audio->plays[0].from, c.from) << c.second;
        EXPECT_EQ(m_audio->plays[0].to, 10000);
    }
    EXPECT_TRUE(m_prompts.AskedSoFar().empty());
}

TEST_F(SoundPlayerTest, EscapeAndTheCloseButtonStopTheSound)
{
    for (int way = 0; way < 2; ++way) {
        // The count runs on through both passes, so each compares with its own starting value.
        const int closes = m_audio->closes;
        const int result = Run("rec.wav", 1, [&](CSoundPlayer& dialog) {
            if (way == 0)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
        });
        EXPECT_EQ(result, IDCANCEL) << way;
        EXPECT_EQ(m_audio->closes, closes + 1) << "the sound is let go with the dialog";
        // The list is not cleared here, so the last entry is the sound this pass started.
        m_audio->End(m_audio->plays.size() - 1); // a late end after the dialog is gone does nothing
    }
}

TEST_F(SoundPlayerTest, AFileThatCannotBePlayedEndsTheDialogWithAMessage)
{
    // Three ways to fail: no wave header at all, a correct header with zero data bytes, and a file
    // that is never written.
    testenv::WriteFileBytes(m_dir / "text.wav", "no sound here");
    testenv::WriteFileBytes(m_dir / "empty.wav", Wave(0));
    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {{"text.wav", "not a wave file"}, {"empty.wav", "no sound data"}, {"missing.wav", "cannot be opened"}};
    for (const Case& c : cases) {
        // The callback does nothing, so the dialog has to end by itself.
        const int result = Run(c.file, 0, [](CSoundPlayer&) {});
        EXPECT_EQ(result, IDCANCEL) << c.file;
        // The prompts pile up over the rows, so the last one belongs to this file.
        const auto asked = m_prompts.AskedSoFar();
        ASSERT_FALSE(asked.empty());
        EXPECT_NE(asked.back().text.find(c.file), std::string::npos) << asked.back().text;
        EXPECT_NE(asked.back().text.find(c.reason), std::string::npos) << asked.back().text;
    }
    EXPECT_TRUE(m_audio->plays.empty());
    // A player that will not start says there is no sound output.
    m_audio->refusePlay = true;
    // The same file plays in the tests above, so the refusing player is the only reason left to
    // fail.
    EXPECT_EQ(Run("rec.wav", 0, [](CSoundPlayer&) {}), IDCANCEL);
    EXPECT_EQ(m_prompts.AskedSoFar().back().text, "No sound output");
}

TEST(MultimediaControl, PropertiesTakeOnlyValuesOfTheirType)
{
    Cmci mci;
    struct Case {
        // Type and range are told apart: a string for 29 is a type mismatch, while 70000 for 45 is
        // an overflow.
        DISPID id;
        Variant value;
        HRESULT result;
    } cases[] = {
        {22, Variant::String("a.wav"), S_OK}, {22, Variant::Long(3), DISP_E_TYPEMISMATCH},
        {14, Variant::Boolean(true), S_OK},   {29, Variant::Long(1500), S_OK},
        {29, Variant::String("x"), DISP_E_TYPEMISMATCH}, {45, Variant::Long(70000), DISP_E_OVERFLOW},
        {50, Variant::Short(2), S_OK},        {-515, Variant::Long(0), S_OK},
        {999, Variant::Long(0), DISP_E_MEMBERNOTFOUND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mci.PutProperty(c.id, c.value), c.result) << c.id;
    // Rejected values leave the earlier ones in place: 22 was given 3 after "a.wav", and 29 was
    // given "x" after 1500.
    EXPECT_EQ(mci.GetProperty(22).s, "a.wav");
    EXPECT_EQ(mci.GetProperty(29).i, 1500);
    EXPECT_EQ(mci.GetProperty(14).i, 1);
    EXPECT_EQ(mci.GetProperty(2).type, VarType::Bool);
    EXPECT_EQ(mci.GetLength(), 0) << "nothing open";
}

namespace {
// An object that only counts its references.
class CountedObject : public IDispatch {
public:
    HRESULT QueryInterface(const Guid&, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Counts only and never deletes, because the tests keep these objects on the stack.
    std::uint32_t AddRef() override { return ++refs; }
    std::uint32_t Release() override { return --refs; }
    HRESULT GetIDsOfNames(std::string_view, DISPID&) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, std::uint16_t, std::span<const Variant>, Variant*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    std::span<const DispatchMember> TypeInfo() override { return {}; }
    // Starts at 1 for the test's own reference, so 2 means the control holds one as well.
    std::uint32_t refs = 1;
};
} // namespace

TEST(MultimediaControl, TheObjectPropertyIsPutByReferenceAndHeldUntilReplaced)
{
    // Declared outside the inner block to outlive the control, which releases the second object
    // when it is destroyed.
    CountedObject first, second;
    {
        Cmci mci;
        EXPECT_EQ(mci.GetProperty(55).type, VarType::Dispatch);
        EXPECT_EQ(mci.PutProperty(55, Variant::Long(1)), DISP_E_TYPEMISMATCH);
        ASSERT_EQ(mci.PutProperty(55, Variant::Object(&first)), S_OK);
        EXPECT_EQ(mci.GetProperty(55).p, &first);
        // Reading the property leaves no extra reference behind: the count is 2, not 3.
        EXPECT_EQ(first.refs, 2u) << "held by the control";
        ASSERT_EQ(mci.PutProperty(55, Variant::Object(&second)), S_OK);
        EXPECT_EQ(first.refs, 1u) << "let go when replaced";
        EXPECT_EQ(mci.GetProperty(55).p, &second);
    }
    EXPECT_EQ(second.refs, 1u) << "let go with the control";
}
