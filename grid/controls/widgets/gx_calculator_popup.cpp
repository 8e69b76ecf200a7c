/*
 * Keeps one maker function for the whole program and forwards each creation request to it; until a
 * maker is set, the caller gets a null pointer.
 */
#include "grid/controls/widgets/gx_calculator_popup.h"

namespace {
GXCalculatorPopupMaker g_maker = nullptr;
}

void GXSetCalculatorPopupMaker(GXCalculatorPopupMaker maker)
{
    g_maker = maker;
}

std::unique_ptr<CGXCalculatorPopup> GXCreateCalculatorPopup(const void* parent, const GXCalculatorAnchor& anchor,
                                                            double value, std::function<void(const std::string&)> result)
{
    return g_maker ? g_maker(parent, anchor, value, std::move(result)) : nullptr;
}
