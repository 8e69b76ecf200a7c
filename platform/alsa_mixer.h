// How ALSA's simple mixer elements become the program's mixer lines: the rules, kept apart so that
// tests check them without a sound card.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::alsa_rules {

// The source kind an element's name stands for ("Line", "Mic", "CD", "PCM", "Aux", ...).
std::uint32_t SourceTypeOfName(std::string_view name);
// Whether the element's name makes it the playback master ("Master", else the first of "Speaker",
// "Headphone", "Front", "PCM" found: lower ranks win) and its rank (0 best; -1 none).
int MasterRank(std::string_view name);
// A raw value of the card's range [minimum, maximum] as 0..0xFFFF and back (rounded, clamped).
std::uint32_t ToMixerVolume(long raw, long minimum, long maximum);
long FromMixerVolume(std::uint32_t volume, long minimum, long maximum);

} // namespace platform::alsa_rules
