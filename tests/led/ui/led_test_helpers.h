// Driving an LED control through its dispatch interface, and painting it into an image.
#pragma once

#include "led/led_ctrl.h"
#include "platform/qt/painter_context.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

inline platform::Variant Get(CLEDCtrl& c, platform::DISPID id)
{
    platform::Variant v;
    EXPECT_EQ(c.Invoke(id, platform::DISPATCH_PROPERTYGET, {}, &v), platform::S_OK) << id;
    return v;
}
inline double GetD(CLEDCtrl& c, platform::DISPID id) { return Get(c, id).d; }
inline long GetI(CLEDCtrl& c, platform::DISPID id) { return Get(c, id).i; }

inline void Put(CLEDCtrl& c, platform::DISPID id, const platform::Variant& value)
{
    platform::Variant v[1] = {value};
    EXPECT_EQ(c.Invoke(id, platform::DISPATCH_PROPERTYPUT, v, nullptr), platform::S_OK) << id;
}

inline bool Call(CLEDCtrl& c, platform::DISPID id, std::initializer_list<platform::Variant> args)
{
    std::vector<platform::Variant> a(args);
    platform::Variant r;
    EXPECT_EQ(c.Invoke(id, platform::DISPATCH_METHOD, a, &r), platform::S_OK) << id;
    return r.i != 0;
}

// Paints the control into a width x height image, as its window would; returns the image context.
inline std::unique_ptr<platform::PainterContext> Paint(CLEDCtrl& c, int width, int height)
{
    auto image = platform::PainterContext::CreateImageContext(width, height, 96, 96);
    platform::Rect bounds{0, 0, width, height};
    c.OnDraw(*image, bounds, bounds);
    return image;
}

// A bar from 0 to 100 (base 0) painted so that it has count LEDs.
inline void Bar0To100(CLEDCtrl& c, int count)
{
    Put(c, dispidMinimumValue, platform::Variant::Double(0));
    Put(c, dispidMaximumValue, platform::Variant::Double(100));
    Paint(c, 20, 6 * count + 1);
}

// '1' lit, '0' dark per LED, top first.
inline std::string LitPattern(const CLEDColumn& col)
{
    std::string s;
    for (const auto& led : col.Leds()) s += led.IsLit() ? '1' : '0';
    return s;
}

// 'r', 'y', 'G' per LED, top first.
inline std::string ColourPattern(const CLEDColumn& col)
{
    std::string s;
    for (const auto& led : col.Leds()) s += "ryG"[led.State() % 3];
    return s;
}

struct ManualSite : LedWindowSite {
    int period = 0;
    bool running = false;
    bool refuse = false;
    int invalidations = 0;
    void Invalidate() override { ++invalidations; }
    bool StartTimer(int ms) override
    {
        if (refuse) return false;
        period = ms;
        running = true;
        return true;
    }
    void StopTimer() override { running = false; }
};
