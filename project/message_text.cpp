/*
 * Expands the placeholders in one pass from left to right, so a "%1" inside p1 or p2 is copied as
 * it stands.
 */
#include "project/message_text.h"

std::string FormatMessageText(const std::string& text, const std::string& p1, const std::string& p2)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            out += text[i + 1] == '1' ? p1 : p2;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
