// The splash screen: a borderless window over the main frame showing the splash bitmap with the
// product's name, type, version and the maker's notice, for 7.5 seconds or until a key or mouse press.
#pragma once

#include <QImage>
#include <string>

#include "platform/qt/window.h"

class CSplashWnd : public platform::Window {
public:
    ~CSplashWnd() override;

    static void EnableSplashScreen(bool enable);
    static bool IsSplashEnabled();
    // Creates the splash over the parent when it is enabled and none exists.
    static void ShowSplashScreen(QWidget* parent);
    // A key or mouse-button press (WM_KEYDOWN, WM_SYSKEYDOWN, WM_xBUTTONDOWN, WM_NCxBUTTONDOWN) hides it.
    static bool PreTranslateAppMessage(unsigned message);
    // The one splash, or null.
    static CSplashWnd* Current();
    // The bitmap file the splash looks for: the program's name with ".BMP", beside the program.
    static std::string BitmapPath();

    void HideSplashScreen();

    std::string m_strProductName, m_strTypeText, m_strVersionText;
    std::string m_strNotice[4];

protected:
    explicit CSplashWnd(QWidget* parent);
    bool Create(QWidget* parent);
    int OnCreate() override;
    void OnTimer(unsigned id) override;
    void paintEvent(QPaintEvent* e) override;
    // The owner's first showing, moves and resizes (a window manager places a new window only when
    // it is shown) keep the splash centred over it.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void CentreOverOwner();
    QImage m_image;
    static inline CSplashWnd* s_pSplashWnd = nullptr;
    static inline bool s_bShowSplashWnd = false;
};
