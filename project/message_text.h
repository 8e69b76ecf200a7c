// Message texts with placeholders, as the string table holds them.
#pragma once

#include <string>

// The text with every "%1" replaced by p1 and every "%2" by p2.
std::string FormatMessageText(const std::string& text, const std::string& p1, const std::string& p2 = {});
