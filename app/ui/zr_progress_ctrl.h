// A caption and a progress bar in the first pane of the main window's status bar, for the life of
// an import, conversion or export.
#pragma once

#include <QPointer>
#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;

class CZRProgressCtrl {
public:
    // divisor: the share of the pane's width the two take (0 counts as 1). disabled: no windows.
    CZRProgressCtrl(const std::string& caption, int divisor = 1, bool disabled = false);
    ~CZRProgressCtrl();
    CZRProgressCtrl(const CZRProgressCtrl&) = delete;
    CZRProgressCtrl& operator=(const CZRProgressCtrl&) = delete;

    void SetRange(int low, int high); // each as an unsigned 16-bit number, 0 to 65535
    void SetPos(int position);
    void SetStep(int step);
    void StepIt();

    QLabel* Caption() const { return m_caption; }
    QProgressBar* Bar() const { return m_bar; }
    std::int32_t m_bDisabled;

private:
    QPointer<QLabel> m_caption;
    QPointer<QProgressBar> m_bar;
    int m_step = 10;
};
