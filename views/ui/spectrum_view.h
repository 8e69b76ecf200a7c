// The spectrum pane of the measurement split frames (the least the frames need).
#pragma once

#include <string>

#include "platform/qt/view.h"

class CSpectrumView : public platform::View {
public:
    explicit CSpectrumView(QWidget* parent = nullptr) : platform::View(parent) {}
    virtual std::string GetViewId() const { return "101"; }
};
