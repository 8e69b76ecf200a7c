// Pastes untrusted bytes as clipboard text into a grid of 100 rows by 20 columns (see
// grid_paste_fuzz.h): any bytes paste within bounds and undo as one step.
#include "tests/fuzz/grid_paste_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    paste_fuzz::PasteInto("CF_TEXT", data, size);
    return 0;
}
