// A vertical column of LED cells, lit and coloured from two ordered lists of value ranges.
#pragma once

#include "platform/drawing_context.h"

#include <cstdint>
#include <memory>
#include <vector>

// LED colour states: lit red, yellow, green, then the dark variants.
enum LedState { kLedRedLit = 0, kLedYellowLit = 1, kLedGreenLit = 2, kLedRedDark = 3, kLedYellowDark = 4, kLedGreenDark = 5 };
// Colour codes of the colour ranges.
enum LedColor { kLedRed = 0, kLedYellow = 1, kLedGreen = 2 };

inline constexpr int kLedCellWidth = 11;
inline constexpr int kLedCellHeight = 7;
inline constexpr int kLedRowPitch = 6;

// The 11 x 7 picture of an LED in a state (0x00BBGGRR pixels, row by row).
const std::uint32_t* LedCellPixels(int state);

class CLEDDiode {
public:
    CLEDDiode() = default;
    bool SetColor(int state);
    void SetLit(int flag);
    bool Draw(platform::DrawingContext& dc);
    // Draws from the column's cell pictures (one per state, made once for the target).
    bool Draw(platform::DrawingContext& dc, const platform::DrawingContext& cell);

    int State() const { return state_; }
    bool IsLit() const { return lit_ == 1; }
    int x = 0;
    int y = 0;

private:
    int state_ = kLedGreenDark;
    int lit_ = 0;
    const platform::DrawingContext* lastDc_ = nullptr;
    std::unique_ptr<platform::DrawingContext> memDc_;
    int memState_ = -1; // the state whose picture memDc_ holds
};

struct LedRange {
    double low;
    double high;
    int value;
    bool operator==(const LedRange&) const = default;
};

class CLEDColumn {
public:
    virtual ~CLEDColumn() = default;
    virtual void Draw(platform::DrawingContext& dc);
    // Draws only the LEDs whose state differs from previous (the states as last drawn, States()).
    void DrawChanged(platform::DrawingContext& dc, const std::vector<int>& previous);
    std::vector<int> States() const;

    bool SetRange(double min, double max, int x, int y, int count);
    bool SetLedCount(int count);
    bool AddActivationRange(double low, double high, int on);
    bool AddColorRange(double low, double high, int color);
    void ApplyRanges();
    void GetPosition(int* x, int* y, int* count) const;

    const std::vector<LedRange>& ActivationRanges() const { return activation_; }
    const std::vector<LedRange>& ColorRanges() const { return colors_; }
    const std::vector<CLEDDiode>& Leds() const { return leds_; }
    double Minimum() const { return min_; }
    double Maximum() const { return max_; }

private:
    bool AddRange(std::vector<LedRange>& list, double low, double high, int value);

    double min_ = 0.0;
    double max_ = 0.0;
    int x_ = 0;
    int y_ = 0;
    int count_ = 0;
    std::vector<CLEDDiode> leds_;
    std::vector<LedRange> activation_;
    std::vector<LedRange> colors_;
    // The six cell pictures compatible with the context drawn into last.
    const platform::DrawingContext* cellsDc_ = nullptr;
    std::unique_ptr<platform::DrawingContext> cells_[6];
};
