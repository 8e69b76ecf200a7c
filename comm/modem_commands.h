// The texts of a dial-up: the modem's init pieces, the S7 register answer, the dial command, the
// site list and entries, and the modem's rate table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace modem {

// The pieces of an init string separated by "<cr>" (one is appended when its last four characters
// do not hold it), in order; empty pieces between two "<cr>" are kept, as the modem is sent them.
std::vector<std::string> InitPieces(std::string_view init);

// The S7 register from the answer to "ATS7?": a leading "ATS7?" dropped, then a first line feed,
// carriage return, ..., blank dropped one check after the other; the decimal value of the next three
// characters (0 when they hold no number).
int RegisterS7(std::string_view answer);

// The carrier wait in ms: (S7 + 2) seconds, at least 30 s.
std::uint32_t CarrierWait(int s7);

// A "SiteList" entry: the dial prefix (before the first backslash) and the phone number (after it).
// An entry without a backslash has no prefix and is dialled whole.
std::pair<std::string, std::string> SplitSiteEntry(std::string_view entry);

// The dial command: dial string, prefix, a blank and the number.
std::string DialCommand(std::string_view dialString, std::string_view siteEntry);

// The site names of "Modem"/"SiteList": each name followed by a backslash, in order.
std::vector<std::string> SiteNames(std::string_view list);
// The list text of names: each followed by a backslash.
std::string SiteListText(const std::vector<std::string>& names);

// The modem's rates in button order, with the ninth entry that has no button.
inline constexpr std::array<std::int32_t, 9> kModemRates = {115200, 76800, 38400, 28800, 19200,
                                                            9600,   4800,  2400,  1200};
// The button of a rate: the first entry not above it; below 1200 the first button.
int ModemRateButton(std::int32_t rate);
// The rate a dial-up opens the port at: a stored rate of 0 or below dials at 115200.
std::int32_t DialRate(std::int32_t rate);
// The test dialog's rate index for a modem button (28800 tests at 19200).
int ModemTestIndex(int button);
// The modem button for a test dialog index (2400 ... 115200).
int ModemButtonOfTestIndex(int index);

} // namespace modem
