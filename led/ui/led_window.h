// The LED control's window: paints the control, runs its decay timer and passes clicks on.
#pragma once

#include "led/led_ctrl.h"

#include <QWidget>

class CLEDWindow : public QWidget, public LedWindowSite {
public:
    // Holds a reference to the control while the window lives.
    CLEDWindow(CLEDCtrl* control, QWidget* parent);
    ~CLEDWindow() override;

    CLEDCtrl* Control() const { return ctrl_; }

    void Invalidate() override { update(); }
    bool StartTimer(int periodMs) override;
    void StopTimer() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    CLEDCtrl* ctrl_;
    int timerId_ = 0;
};

// The control as the module hands it out: the control that can also show itself in a window.
class CLEDWindowedCtrl : public CLEDCtrl, public platform::IComponentWindow {
public:
    platform::HRESULT QueryInterface(const platform::Guid& iid, void** out) override;
    std::uint32_t AddRef() override { return CLEDCtrl::AddRef(); }
    std::uint32_t Release() override { return CLEDCtrl::Release(); }
    void* CreateComponentWindow(void* parent, int x, int y, int width, int height) override;
};

// The property page of a dialog number (201 to 206) over the control; null for another number.
QWidget* CreateLedPropertyPage(int dialog, platform::IDispatch* control, QWidget* parent);

// Opens the control's property pages (the offered six) as a modal sheet over parent.
int ShowLedPropertyPages(platform::IDispatch* control, QWidget* parent);
