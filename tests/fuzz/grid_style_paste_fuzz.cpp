// Pastes untrusted bytes as the grid's style format into a grid of 100 rows by 20 columns (see
// grid_paste_fuzz.h): data that cannot be read is refused with a message, anything else pastes
// within bounds and undoes as one step.
#include "tests/fuzz/grid_paste_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    paste_fuzz::Setup();
    paste_fuzz::PasteInto(GXGetLibraryState()->m_sStyleClipboardFormatName, data, size);
    return 0;
}
