// The surface split frame and view (the least start-up needs: the classes of template 4).
#pragma once

#include <string>

#include "views/ui/base_split_frame.h"
#include "platform/qt/view.h"

class CSurfaceSplitFrame : public CBaseSplitFrame {};

class CSurfaceView : public platform::View {
public:
    explicit CSurfaceView(QWidget* parent = nullptr) : platform::View(parent) {}
    std::string GetViewId() const { return "105"; }
};
