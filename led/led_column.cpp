/*
 * Keeps a bar of LEDs as two lists of value ranges, one for lighting and one for colour, and
 * paints it from small cell pictures. Adding a range trims the older ones it covers and applies
 * both lists to the LEDs; setting the LED count resets the LEDs and applies the lists again.
 * Drawing reads only the resulting states, so a caller can keep them after a paint and have the
 * next one draw just the differences. Bounds and LED count have to be set before a range is
 * accepted.
 */
#include "led/led_column.h"

#include "platform/gdi.h"

#include <array>
#include <cmath>
#include <utility>

using platform::RGB;

namespace {
using Cell = std::array<std::uint32_t, kLedCellWidth * kLedCellHeight>;

// The black frame runs all the way round because cells 7 rows high are placed 6 rows apart: the
// bottom line of one is the top line of the next.
Cell MakeCell(std::uint32_t body, bool lit)
{
    Cell c;
    for (int y = 0; y < kLedCellHeight; ++y)
        for (int x = 0; x < kLedCellWidth; ++x) {
            bool frame = x == 0 || y == 0 || x == kLedCellWidth - 1 || y == kLedCellHeight - 1;
            c[y * kLedCellWidth + x] = frame ? RGB(0, 0, 0) : body;
        }
    auto at = [&c](int x, int y) -> std::uint32_t& { return c[y * kLedCellWidth + x]; };
    // Highlight at the body's top left, shade at its bottom right.
    at(1, 1) = lit ? RGB(255, 255, 255) : RGB(0xC0, 0xC0, 0xC0);
    at(2, 1) = RGB(0xC0, 0xC0, 0xC0);
    if (lit) at(1, 2) = RGB(0x80, 0x80, 0x80);
    at(9, 5) = RGB(0x80, 0x80, 0x80);
    if (lit) at(8, 5) = RGB(0x80, 0x80, 0x80);
    return c;
}

const std::array<Cell, 6>& Cells()
{
    static const std::array<Cell, 6> cells{
        MakeCell(RGB(0xFF, 0, 0), true),    MakeCell(RGB(0xFF, 0xFF, 0), true),
        MakeCell(RGB(0, 0xFF, 0), true),    MakeCell(RGB(0x80, 0, 0), false),
        MakeCell(RGB(0x80, 0x80, 0), false), MakeCell(RGB(0, 0x80, 0), false)};
    return cells;
}
} // namespace

const std::uint32_t* LedCellPixels(int state)
{
    if (state < 0 || state > 5) return nullptr;
    return Cells()[state].data();
}

bool CLEDDiode::SetColor(int state)
{
    // The remainder by 3 takes a plain colour as well as a full state: 5 gives 2, green, which
    // becomes state 2 when lit and 5 when dark. Only a lit_ of exactly 1 counts as lit.
    if (state < 0 || state > 5) return false;
    int colour = state % 3; // 0 red, 1 yellow, 2 green
    state_ = lit_ == 1 ? colour : colour + 3;
    return true;
}

void CLEDDiode::SetLit(int flag)
{
    lit_ = flag;
    // Passing the old state through SetColor again keeps its colour and switches between lit and
    // dark, so lighting and colouring may come in either order.
    SetColor(state_);
}

bool CLEDDiode::Draw(platform::DrawingContext& dc)
{
    if (lastDc_ != &dc || !memDc_) {
        memDc_ = dc.CreateCompatible(kLedCellWidth, kLedCellHeight);
        // No state is -1, so a new picture is filled before it is first copied.
        memState_ = -1;
        lastDc_ = memDc_ ? &dc : nullptr;
        if (!memDc_) return false;
    }
    if (memState_ != state_) {
        const std::uint32_t* px = LedCellPixels(state_);
        for (int y = 0; y < kLedCellHeight; ++y)
            for (int x = 0; x < kLedCellWidth; ++x) memDc_->SetPixel(x, y, px[y * kLedCellWidth + x]);
        memState_ = state_;
    }
    return dc.BitBlt(x, y, kLedCellWidth, kLedCellHeight, *memDc_, 0, 0, platform::SRCCOPY);
}

bool CLEDDiode::Draw(platform::DrawingContext& dc, const platform::DrawingContext& cell)
{
    return dc.BitBlt(x, y, kLedCellWidth, kLedCellHeight, cell, 0, 0, platform::SRCCOPY);
}

void CLEDColumn::Draw(platform::DrawingContext& dc) { DrawChanged(dc, {}); }

std::vector<int> CLEDColumn::States() const
{
    std::vector<int> states;
    states.reserve(leds_.size());
    for (const auto& led : leds_) states.push_back(led.State());
    return states;
}

void CLEDColumn::DrawChanged(platform::DrawingContext& dc, const std::vector<int>& previous)
{
    if (min_ == max_) return;
    // Draw passes an empty list on purpose: states that cannot be matched to the LEDs make every
    // LED count as changed.
    const bool all = previous.size() != leds_.size();
    // The cell pictures are made once per target, so a repaint is one small copy per LED.
    if (cellsDc_ != &dc) {
        cellsDc_ = &dc;
        for (int s = 0; s < 6; ++s) {
            cells_[s] = dc.CreateCompatible(kLedCellWidth, kLedCellHeight);
            if (!cells_[s]) continue;
            const std::uint32_t* px = LedCellPixels(s);
            for (int y = 0; y < kLedCellHeight; ++y)
                for (int x = 0; x < kLedCellWidth; ++x) cells_[s]->SetPixel(x, y, px[y * kLedCellWidth + x]);
        }
    }
    for (int i = 0; i < count_; ++i) {
        CLEDDiode& led = leds_[static_cast<std::size_t>(i)];
        led.x = x_;
        led.y = y_ + kLedRowPitch * i;
        if (!all && previous[static_cast<std::size_t>(i)] == led.State()) continue;
        // A cell without its picture is not drawn; the others are.
        if (const auto& cell = cells_[led.State()]) led.Draw(dc, *cell);
    }
}

// A count of 0 changes the bounds only; position, LEDs and their states stay as they are.
bool CLEDColumn::SetRange(double min, double max, int x, int y, int count)
{
    min_ = min;
    max_ = max;
    if (count != 0) {
        x_ = x;
        y_ = y;
        SetLedCount(count);
    }
    return true;
}

bool CLEDColumn::SetLedCount(int count)
{
    if (count < 0) count = 0;
    if (count != count_) {
        leds_.clear();
        leds_.resize(static_cast<std::size_t>(count));
    }
    for (auto& led : leds_) {
        led.SetLit(0);
        led.SetColor(kLedGreenDark);
    }
    count_ = count;
    ApplyRanges();
    return true;
}

// Older ranges give way to the new one. With 0 to 10 in the list, adding 3 to 5 leaves 0 to 3 and
// 5 to 10 with the old value and puts 3 to 5 last. A longer range that shares a bound with the new
// one stays whole, so order counts: the later entry wins in ApplyRanges.
bool CLEDColumn::AddRange(std::vector<LedRange>& list, double low, double high, int value)
{
    if (low > high) std::swap(low, high);
    // NaN bounds compare false everywhere: refuse them with the out-of-range ones.
    if (!(low >= min_) || !(high <= max_) || count_ == 0 || min_ > max_) return false;
    for (std::size_t k = 0; k < list.size();) {
        LedRange& r = list[k];
        if (low < r.low && r.low <= high && high < r.high) r.low = high;
        if (r.low <= low && low <= r.high && r.high < high) r.high = low;
        if (low <= r.low && high >= r.high) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        if (r.low < low && high < r.high) {
            LedRange upper{high, r.high, r.value};
            r.high = low;
            // This may move the list's storage, so r must not be used after it.
            list.push_back(upper);
        }
        ++k;
    }
    list.push_back({low, high, value});
    ApplyRanges();
    return true;
}

bool CLEDColumn::AddActivationRange(double low, double high, int on) { return AddRange(activation_, low, high, on); }
bool CLEDColumn::AddColorRange(double low, double high, int color) { return AddRange(colors_, low, high, color); }

void CLEDColumn::ApplyRanges()
{
    const int n = count_;
    const double span = std::fabs(max_ - min_);
    if (n <= 0) return;
    // A bar without a span (or with an unbounded one) has no value edges: no range reaches an LED,
    // and none is lit.
    if (!(span > 0.0) || !std::isfinite(span)) {
        for (auto& led : leds_) led.SetLit(0);
        return;
    }
    // Turns a value into an LED edge counted from the bottom, held within 0 and n: with 10 LEDs
    // over 0 to 100, 35 gives 3. NaN gives 0.
    auto index = [&](double v) {
        double t = std::trunc(n * (v - min_) / span);
        if (!(t >= 0.0)) return 0;
        return t > n ? n : static_cast<int>(t);
    };
    auto apply = [&](const std::vector<LedRange>& list, bool lit) {
        for (const LedRange& r : list) {
            double low = r.low, high = r.high;
            if (low > high) std::swap(low, high);
            if (high > max_) high = max_;
            if (low < min_) low = min_;
            const int first = index(low), end = index(high);
            // The end is excluded, so a range that falls between two edges reaches no LED. LED 0
            // is at the top: edges 0 to 3 of 10 LEDs mean LEDs 9, 8 and 7.
            for (int j = first; j < end; ++j) {
                CLEDDiode& led = leds_[static_cast<std::size_t>(n - 1 - j)];
                if (lit) led.SetLit(r.value);
                else led.SetColor(r.value);
            }
        }
    };
    apply(activation_, true);
    apply(colors_, false);
}

void CLEDColumn::GetPosition(int* x, int* y, int* count) const
{
    if (x) *x = x_;
    if (y) *y = y_;
    if (count) *count = count_;
}
