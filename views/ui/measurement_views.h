// The spectrum, statistics and tone text panes of the measurement split frames.
#pragma once

#include <string>

#include "platform/qt/view.h"
#include "views/ui/spectrum_view.h"
#include "views/ui/statistics_view.h"

// The tone text pane: beside the spectrum when the measurement has tone data but no statistics.
class CToneTextView : public platform::View {
public:
    explicit CToneTextView(QWidget* parent = nullptr) : platform::View(parent) {}
    virtual std::string GetViewId() const { return "106"; }
};
