// The RS-232 import's wizard as the shell installs it: a transfer ended with Finish hands its files on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>

#include "app/main_app.h"
#include "app/ui/main_frame.h"
#include "comm/analyser6150.h"
#include "comm/ui/get6150data.h"
#include "import/data_capture.h"
#include "platform/messages.h"
#include "platform/prompts.h"

namespace {
// The 8310 as far as the import needs it: a greeting, then a dump of 19,985 bytes of zeros.
class DumpChannel : public CAnalyserChannel {
public:
    // Each byte is sent as two hex digits, 32 bytes to a line: 624 full lines hold 19968 bytes,
    // and a last line of 34 digits brings the remaining 17.
    DumpChannel()
    {
        lines.push_back("8310");
        for (int i = 0; i < 19985 / 32; ++i)
            lines.push_back(std::string(64, '0'));
        lines.push_back(std::string(2 * (19985 % 32), '0'));
    }
    // What is still to be read, in order. Each read takes one line from the front, so the greeting
    // has to come first.
    std::deque<std::string> lines;
    // Gives back the text it was sent, so a caller that compares the two sees them agree.
    std::string Send(std::string_view text) override { return std::string(text); }
    int Read(char*, int, int) override { return -98; }
    int ReadUntil(char*, int, int, const char*) override { return -98; }
    void FlushInput() override {}
    void FlushOutput() override {}
    int CheckOverrun() override { return 0; }
    void Reattach() override {}
    int GetErrorCount() override { return 0; }
    void SetBlockSize(int) override {}
    void SetBlockMode(int) override {}
    bool IsBlockMode() override { return false; }
    void SetDTR(int) override {}
    int RawWrite(std::string_view) override { return 0; }
    // The only read that delivers data. It hands out a whole line whatever limits the caller
    // passes, and returns -98, as the other reads do, once the lines are used up.
    int RawReadUntil(std::string& text, int, int, const char*) override
    {
        if (lines.empty())
            return -98;
        text = lines.front();
        lines.pop_front();
        return 0;
    }
    int RawRead(std::string&, int, int) override { return -98; }
    void RawFlushInput() override {}
    bool GetDCD() override { return false; }
};
} // namespace

TEST(Rs232Import, FinishedTransferHandsItsFilesToTheImport)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
    GetMainApp().WriteProfileInt("DataCapture", "LastSLM", 8310, true, false);
    const auto previous =
        comm6150::SetChannelOpener([](int, std::int32_t) { return std::make_unique<DumpChannel>(); });
    // Nothing in this test sets the hook, so it has to be in place once InitInstance has run.
    ASSERT_TRUE(CDataCapture::s_runTransferWizard);
    CDataCapture::Download download;
    // Queued before the wizard starts, because the call below does not return until the wizard
    // ends; the clicks happen in its event loop. Finish is pressed right after Next with no
    // waiting between, so the transfer must be done by the time the first click returns.
    QTimer::singleShot(0, [] {
        auto* sheet = dynamic_cast<CGet6150data*>(QApplication::activeModalWidget());
        ASSERT_TRUE(sheet);
        QTest::mouseClick(sheet->Button(platform::ID_WIZNEXT), Qt::LeftButton);
        QTest::mouseClick(sheet->Button(platform::ID_WIZFINISH), Qt::LeftButton);
    });
    EXPECT_TRUE(CDataCapture::s_runTransferWizard(download));
    comm6150::SetChannelOpener(previous);
    // The name is followed by a space, which is part of the expected list.
    EXPECT_EQ(download.list, "8310.DSE ");
    EXPECT_FALSE(download.folder.empty());
    app.GetMainFrame()->close();
    app.ExitInstance();
}
