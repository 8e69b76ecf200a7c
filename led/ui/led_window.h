// The LED control's window: paints the control, runs its decay timer and passes clicks on.
#pragma once

#include "led/led_ctrl.h"
#include "platform/component_verbs.h"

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
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The control's background: the container's ambient background, the window colour of the
    // widget that holds the control.
    void TakeAmbientBackground();

    CLEDCtrl* ctrl_;
    int timerId_ = 0;
};

// The control as the module hands it out: the control that can also show itself in a window, show
// its about box and run the Properties verb for its container.
class CLEDWindowedCtrl : public CLEDCtrl,
                         public platform::IComponentWindow,
                         public platform::IComponentVerbs {
public:
    platform::HRESULT QueryInterface(const platform::Guid& iid, void** out) override;
    std::uint32_t AddRef() override { return CLEDCtrl::AddRef(); }
    std::uint32_t Release() override { return CLEDCtrl::Release(); }
    void* CreateComponentWindow(void* parent, int x, int y, int width, int height) override;
    // Dialog 1 over the control's window (or the active window while it has none).
    void AboutBox() override;
    // The Properties verb (OLEIVERB_PROPERTIES) opens the property pages over parent (the control's
    // window when parent is null).
    platform::HRESULT DoVerb(std::int32_t verb, void* parent) override;
};

// The module's about box, dialog 1 over parent: the description and the version of the module's own
// version block. Answers how it ended (IDOK, IDCANCEL).
int ShowLedAboutBox(QWidget* parent);

// The property page of a dialog number (201 to 206) over the control; null for another number.
QWidget* CreateLedPropertyPage(int dialog, platform::IDispatch* control, QWidget* parent);

// Opens the control's property pages (the offered six) as a modal sheet over parent.
int ShowLedPropertyPages(platform::IDispatch* control, QWidget* parent);
