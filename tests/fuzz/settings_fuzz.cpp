// Reads untrusted bytes as the text of a settings file, in memory, and as the text of a user's overlay
// (which also takes deletion marks). The text is either taken or refused as damaged; a text taken gives,
// written again, a text that reads back to the same values.
// (Reading and writing the files themselves is tested over the same inputs by the settings store's
// tests, which run every input of this target's corpus through a store on disk.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/settings_store.h"

namespace {

// The text as a plain settings file (overlay false) or as a user's overlay; whether it was taken.
bool Check(std::string_view text, bool overlay)
{
    std::string why, canonical;
    if (!platform::SettingsStore::CheckText(text, &why, &canonical, overlay)) {
        if (why.empty())
            std::abort(); // a refusal always says why
        return false;
    }
    std::string again;
    if (!platform::SettingsStore::CheckText(canonical, &why, &again, overlay))
        std::abort(); // what the store writes, it reads
    if (again != canonical)
        std::abort(); // and writing it again changes nothing
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool plain = Check(text, false);
    const bool overlay = Check(text, true);
    if (plain && !overlay)
        std::abort(); // an overlay takes every text a plain file takes
    return 0;
}
