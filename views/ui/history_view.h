// The measurement views that the split frames create first (the least start-up needs).
#pragma once

#include <string>

#include "platform/qt/view.h"

class CHistoryView : public platform::View {
public:
    explicit CHistoryView(QWidget* parent = nullptr) : platform::View(parent) {}
    virtual std::string GetViewId() const { return "100"; }
};

class CProfileTextView : public platform::View {
public:
    explicit CProfileTextView(QWidget* parent = nullptr) : platform::View(parent) {}
    std::string GetViewId() const { return "103"; }
};
