/*
 * Converts a small logging file with the status-bar progress in place and checks what the user
 * would have seen at each step. A maker installed for the status progress wraps the real one in a
 * recorder, which passes the calls on and then reads the caption and bar from the status bar's
 * children. The frame must exist first, since the progress puts its widgets there, and the project
 * must be registered before the import starts. The maker and the registrations refer to locals and
 * are taken back before the results are checked.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStatusBar>

#include "app/main_app.h"
#include "app/ui/status_bar_progress.h"
#include "app/ui/zr_progress_ctrl.h"
#include "import/data_capture.h"
#include "platform/prompts.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/status_progress.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/attached_file.h"
#include "tests/support/test_env.h"
#include "tests/tools/meter_6118_file.h"

namespace {

// What the status bar showed at each step of the progress.
struct Seen {
    std::string caption;
    // The start value -1 is outside the expected range, so a bar that was never found cannot pass
    // for one starting at 0.
    int minimum = -1, maximum = -1;
    std::vector<int> values;
    bool modalBox = false;
};

// The status-bar progress, looked at on the screen each time the converter steps it.
class LookingProgress : public platform::Progress {
public:
    // The recorder owns the wrapped progress but only borrows the status bar and the record, so
    // both must outlive the conversion.
    LookingProgress(std::unique_ptr<platform::Progress> inner, QStatusBar* bar, Seen& seen)
        : m_inner(std::move(inner)), m_status(bar), m_seen(seen)
    {
    }
    void SetText(const std::string& text) override { m_inner->SetText(text); }
    void SetRange(std::int32_t lower, std::int32_t upper) override { m_inner->SetRange(lower, upper); }
    void SetPosition(std::int32_t position) override
    {
        // The step is passed on first, so the widgets are read as they stand after it.
        m_inner->SetPosition(position);
        if (auto* caption = m_status->findChild<QLabel*>("ctrl100"))
            m_seen.caption = caption->text().toStdString();
        if (auto* bar = m_status->findChild<QProgressBar*>("ctrl101")) {
            m_seen.minimum = bar->minimum();
            m_seen.maximum = bar->maximum();
            m_seen.values.push_back(bar->value());
        }
        // The flag is only ever raised, so a box visible during a single step is still known at
        // the end.
        for (QWidget* top : QApplication::topLevelWidgets())
            m_seen.modalBox = m_seen.modalBox || (qobject_cast<QProgressDialog*>(top) && top->isVisible());
    }
    bool IsCancelled() override { return m_inner->IsCancelled(); }

private:
    std::unique_ptr<platform::Progress> m_inner;
    QStatusBar* m_status;
    Seen& m_seen;
};

} // namespace

TEST(StatusBarProgress, AConvertedLoggingFileStepsTheBarOfTheStatusBarOncePerRecord)
{
    platform::MdiFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(128));
    frame.CreateStatusBar({0, platform::ID_INDICATOR_CAPS});
    frame.resize(800, 400);
    frame.show();
    QApplication::processEvents();

    meter6118::Logging file;
    file.quantities = {{17, 2}, {2, 2}};
    // Five records are written, with k from 0 to 4 as their first value.
    for (int k = 0; k < 5; ++k)
        file.Add(0, {static_cast<std::uint32_t>(k), 1});
    testenv::TempDir dir;
    testenv::WriteFileBytes(dir / "P.M33", file.Bytes());
    CMainDoc project;
    // The document is a local variable, so it must not delete itself.
    project.m_bAutoDelete = false;
    GetMainApp().m_pOpenProject = &project;
    SetOpenAttachedFileList(&project);
    ASSERT_TRUE(project.OnNewDocument());
    Seen seen;
    platform::SetStatusProgressMaker([&](const std::string& caption) -> std::unique_ptr<platform::Progress> {
        return std::make_unique<LookingProgress>(MakeStatusProgress(caption), frame.statusBar(), seen);
    });
    // Questions are kept here instead of opening boxes that would block the test. If the import
    // fails, the text of the first one is printed as the reason.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped(prompts);

    CDataCapture capture;
    // The name carries a trailing space that the file on disk does not have, and the caption must
    // show it without one.
    EXPECT_TRUE(capture.ImportDownloaded(project.GetProjectRoot()->GetMeasurementBucket(), false,
                                         dir.path().string(), "P.M33 "))
        << (prompts.AskedSoFar().empty() ? std::string() : prompts.AskedSoFar().front().text);
    platform::SetStatusProgressMaker({});
    GetMainApp().m_pOpenProject = nullptr;
    SetOpenAttachedFileList(nullptr);

    EXPECT_EQ(seen.caption, "Opening P.M33:");
    EXPECT_EQ(seen.minimum, 0);
    EXPECT_EQ(seen.maximum, 4);
    // Five records give five steps, but the range ends at 4, so the bar reads 4 for the fourth
    // step and again for the fifth.
    EXPECT_EQ(seen.values, (std::vector<int>{1, 2, 3, 4, 4}));
    EXPECT_FALSE(seen.modalBox);
    EXPECT_TRUE(prompts.Progresses().empty()) << "no progress box of the prompts";
    EXPECT_TRUE(frame.statusBar()->findChildren<QProgressBar*>().isEmpty()) << "the bar goes with the conversion";
}
