/*
 * Supplies the dial-up's status window: the one built by the installed maker, or a progress box
 * when there is no maker or it returns null.
 */
#include "comm/dial_status.h"

#include <mutex>

#include "platform/prompts.h"

namespace comm6150 {

namespace {

std::mutex g_makerMutex;
DialStatusMaker g_maker;

// The prompt service's progress box under the window's caption.
class ProgressDialStatus : public DialStatus {
public:
    ProgressDialStatus() : m_progress(platform::CurrentPrompts().BeginProgress("Connect via Modem", true)) {}
    void SetText(const std::string& text) override
    {
        if (m_progress)
            m_progress->SetText(text);
    }
    // Without a progress box there is nothing to cancel, so this reports false.
    bool PumpMessages() override { return m_progress && m_progress->IsCancelled(); }
    void Animate() override {}

private:
    std::unique_ptr<platform::Progress> m_progress;
};

} // namespace

DialStatusMaker SetDialStatusMaker(DialStatusMaker maker)
{
    std::lock_guard lock(g_makerMutex);
    std::swap(g_maker, maker);
    return maker;
}

std::unique_ptr<DialStatus> OpenDialStatus()
{
    DialStatusMaker maker;
    {
        // Only the copy is made under the lock. The maker runs after its release, so it may call
        // SetDialStatusMaker without a deadlock.
        std::lock_guard lock(g_makerMutex);
        maker = g_maker;
    }
    if (maker)
        if (std::unique_ptr<DialStatus> status = maker())
            return status;
    return std::make_unique<ProgressDialStatus>();
}

} // namespace comm6150
