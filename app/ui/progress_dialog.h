// A modeless "Transfer Data" box: progress bar, a text line, the estimated time left, the count of
// re-transmissions and Cancel. The operation feeds it positions and polls it for cancel.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/qt/dialog.h"

class QProgressBar;

class CProgressDialog : public platform::Dialog {
public:
    // parent: the window to disable while the dialog lives (null: the active window).
    explicit CProgressDialog(QWidget* parent = nullptr);
    ~CProgressDialog() override;

    void SetRange(std::int32_t low, std::int32_t high);
    // The bar and, at most once a second, the estimate; answers the last position before the call.
    std::int32_t SetPos(std::int32_t position, std::int32_t retransmissions = 0);
    void SetText(const std::string& text);
    // Dispatches every pending event; answers the cancel flag.
    std::int32_t PumpMessages();
    void OnCancel() override;
    void DoDataExchange(platform::DataExchange& dx) override;

    QProgressBar* Bar() const;
    // The millisecond clock (tests pin it).
    static void SetTickSource(std::function<std::uint32_t()> ticks);

    std::string m_strText;
    std::int32_t m_bCancel = 0;
    std::uint32_t m_dwLastTick;
    double m_dRate = 0;
    std::int32_t m_nLastPos = 0;
    std::int32_t m_nLow = 0, m_nHigh = 100;

private:
    QPointer<QWidget> m_parent;
};

// Makes the prompt service show serial transfers in this box (with its Cancel disabled when the
// transfer cannot be cancelled).
void InstallTransferBox();
