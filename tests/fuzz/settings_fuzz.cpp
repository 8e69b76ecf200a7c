// Reads untrusted bytes as the text of a settings file, in memory. The text is either taken or
// refused as damaged; a text taken gives, written again, a text that reads back to the same values.
// (Reading and writing the files themselves is tested over the same inputs by the settings store's
// tests, which run every input of this target's corpus through a store on disk.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why, canonical;
    if (!platform::SettingsStore::CheckText(text, &why, &canonical)) {
        if (why.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    std::string again;
    if (!platform::SettingsStore::CheckText(canonical, &why, &again))
        std::abort(); // what the store writes, it reads
    if (again != canonical)
        std::abort(); // and writing it again changes nothing
    return 0;
}
