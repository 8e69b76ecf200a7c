// The tabular view of a measurement (the least the frames need).
#pragma once

#include <string>

#include "platform/qt/view.h"

class CProfileTextView : public platform::View {
public:
    explicit CProfileTextView(QWidget* parent = nullptr) : platform::View(parent) {}
    std::string GetViewId() const { return "103"; }
};
