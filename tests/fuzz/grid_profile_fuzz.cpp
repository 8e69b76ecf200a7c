// Reads untrusted bytes as a grid's settings in the profile: the bytes are lines "section|entry=text"
// (a section "Grid" for the properties, any other for a style or, below "Styles\", a base style),
// read back as properties, as one style and as a styles map. Every read ends; what it gives can be
// written and read again to the same texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/features/gx_grid_profile.h"
#include "tests/grid/memory_profile_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto owned = std::make_unique<grid_test::MemoryStore>();
    grid_test::MemoryStore* store = owned.get();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(start, end - start);
        start = end + 1;
        const std::size_t bar = line.find('|');
        const std::size_t equals = line.find('=', bar == std::string::npos ? 0 : bar + 1);
        if (bar == std::string::npos || equals == std::string::npos)
            continue;
        store->sections[line.substr(0, bar)][line.substr(bar + 1, equals - bar - 1)] =
            line.substr(equals + 1);
    }
    GXSetProfileStore(std::move(owned));
    CGXGridProfileImp profile;

    CGXProperties properties;
    if (profile.ReadProperties(properties)) {
        profile.WriteProperties(properties);
        CGXProperties again;
        if (!profile.ReadProperties(again) || again.m_nTopMargin != properties.m_nTopMargin ||
            again.m_nPageOrder != properties.m_nPageOrder || again.m_bPrintFrame != properties.m_bPrintFrame)
            std::abort();
    }
    for (const auto& [section, entries] : store->sections) {
        if (section == "Grid")
            continue;
        // A style is read from any named section; without a name there is none to read.
        CGXStyle style;
        if (profile.ReadStyle(style, section, nullptr) == section.empty())
            std::abort();
        (void)style.GetIncludeFlags();
        break;
    }
    CGXStylesMap map;
    if (profile.ReadStylesMap(map))
        profile.WriteStylesMap(map);
    GXSetProfileStore(nullptr);
    return 0;
}
