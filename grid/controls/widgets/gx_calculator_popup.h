// The popup calculator as the money cells see it: a small pocket calculator opened beside a
// rectangle of the screen, starting with an amount. When the user completes a calculation (Enter,
// Alt+Down, the Enter key of the pad, "=") it hands the entry text to its owner and closes; Escape
// or a click elsewhere closes it without a result. The window side provides it (none headless).
#pragma once

#include <functional>
#include <memory>
#include <string>

class CGXBCalculatorModel;

// The message a calculator sends its owner with the entry text of the result.
inline constexpr unsigned GX_CALCULATOR_RESULT = 0x07E3;

class CGXCalculatorPopup {
public:
    virtual ~CGXCalculatorPopup() = default; // closes the window (no result) when it is still open
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    virtual CGXBCalculatorModel* Model() = 0; // null once closed
};

struct GXCalculatorAnchor {
    int left = 0, top = 0, right = 0, bottom = 0; // screen pixels
};

// parent: the window handle the calculator opens over (its font is the calculator's font).
// result: called with the entry text when a calculation is completed (never after the handle is gone).
using GXCalculatorPopupMaker = std::unique_ptr<CGXCalculatorPopup> (*)(const void* parent, const GXCalculatorAnchor& anchor,
                                                                       double value,
                                                                       std::function<void(const std::string&)> result);
void GXSetCalculatorPopupMaker(GXCalculatorPopupMaker maker);
std::unique_ptr<CGXCalculatorPopup> GXCreateCalculatorPopup(const void* parent, const GXCalculatorAnchor& anchor,
                                                            double value, std::function<void(const std::string&)> result);
