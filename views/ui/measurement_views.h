// The spectrum and statistics panes of the measurement split frames (the least the frames need).
#pragma once

#include <string>

#include "platform/qt/view.h"

class CSpectrumView : public platform::View {
public:
    explicit CSpectrumView(QWidget* parent = nullptr) : platform::View(parent) {}
    virtual std::string GetViewId() const { return "101"; }
};

class CStatisticsView : public platform::View {
public:
    explicit CStatisticsView(QWidget* parent = nullptr) : platform::View(parent) {}
    virtual std::string GetViewId() const { return "102"; }
};

// The tone text pane: beside the spectrum when the measurement has tone data but no statistics.
class CToneTextView : public platform::View {
public:
    explicit CToneTextView(QWidget* parent = nullptr) : platform::View(parent) {}
    virtual std::string GetViewId() const { return "106"; }
};
