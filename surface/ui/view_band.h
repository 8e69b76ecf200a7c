// The band below a surface pane's graph: a sunken read-out line and one legend check box per data
// set (its name in its colour), which shows or hides the set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QWidget;

class SurfaceViewBand {
public:
    static constexpr int kHeight = 38;
    // The boxes and the read-out become children of the view; a click calls clicked with the box's
    // index and its new state.
    SurfaceViewBand(QWidget* view, std::function<void(int, bool)> clicked);
    // Takes over the boxes and the read-out a view already has: their clicks go to clicked alone.
    SurfaceViewBand(const std::array<QCheckBox*, 4>& boxes, QLabel* readout,
                    std::function<void(int, bool)> clicked);
    // Places the band from the top pixel down, over the view's width.
    void Layout(int top, int width);
    // Box i names a data set (enabled, ticked when shown) or is empty and disabled.
    void SetBox(int i, bool used, const std::string& name, std::uint32_t color, bool shown);
    void SetReadout(const std::string& text);
    QCheckBox* Box(int i) const { return m_boxes[static_cast<std::size_t>(i & 3)]; }
    QLabel* Readout() const { return m_pReadout; }

private:
    std::array<QCheckBox*, 4> m_boxes{};
    QLabel* m_pReadout = nullptr;
};
