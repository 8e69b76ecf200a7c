#include "app/report_document.h"

#include <cstdio>

#include "platform/encoding.h"

void ReportDocument::AppendText(std::string_view text)
{
    if (text.empty())
        return;
    if (!m_blocks.empty() && m_blocks.back().kind == ReportBlock::Kind::Text)
        m_blocks.back().text += text;
    else
        m_blocks.push_back({ReportBlock::Kind::Text, std::string(text), {}, 0, 0, 0, 0, {}});
}

void ReportDocument::AppendPicture(std::vector<std::uint8_t> png, int pixelWidth, int pixelHeight,
                                   int goalWidth, int goalHeight)
{
    m_blocks.push_back(
        {ReportBlock::Kind::Picture, {}, std::move(png), pixelWidth, pixelHeight, goalWidth, goalHeight, {}});
}

void ReportDocument::AppendPicture(platform::Picture picture, int goalWidth, int goalHeight,
                                   std::vector<std::uint8_t> png, int pixelWidth, int pixelHeight)
{
    m_blocks.push_back({ReportBlock::Kind::Picture,
                        {},
                        std::move(png),
                        pixelWidth,
                        pixelHeight,
                        goalWidth,
                        goalHeight,
                        std::move(picture)});
}

std::string ReportDocument::PlainText() const
{
    std::string out;
    for (const ReportBlock& b : m_blocks)
        if (b.kind == ReportBlock::Kind::Text)
            out += b.text;
    return out;
}

const std::vector<int>& ReportTabStops()
{
    // The paragraph's stops are 2400, 1600, 2400, 3200 ... 9600: the same stops, once each, ascending.
    static const std::vector<int> stops = {1600, 2400, 3200, 4000, 4800, 5600, 6400, 7200, 8000, 8800, 9600};
    return stops;
}

namespace {

// The next code point of UTF-8 text; U+FFFD for a byte that starts no valid sequence.
char32_t NextCodePoint(std::string_view s, std::size_t& i)
{
    auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80)
        return c;
    int more = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
    if (c >= 0xF5)
        more = -1;
    if (more < 0 || i + more > s.size())
        return 0xFFFD;
    char32_t cp = c & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        auto n = static_cast<unsigned char>(s[i + k]);
        if ((n & 0xC0) != 0x80)
            return 0xFFFD;
        cp = cp << 6 | (n & 0x3F);
    }
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) ||
        (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0xFFFD;
    i += more;
    return cp;
}

std::string Utf8Of(char32_t cp)
{
    std::string out;
    if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    }
    out += static_cast<char>(0x80 | (cp & 0x3F));
    return out;
}

void AppendUnicode(std::string& out, char32_t cp)
{
    char buf[16];
    auto one = [&](unsigned unit) {
        std::snprintf(buf, sizeof buf, "\\u%d?", static_cast<int>(static_cast<std::int16_t>(unit)));
        out += buf;
    };
    if (cp >= 0x10000) {
        cp -= 0x10000;
        one(0xD800 + (cp >> 10));
        one(0xDC00 + (cp & 0x3FF));
    } else {
        one(cp);
    }
}

void AppendText(std::string& out, std::string_view text)
{
    char buf[8];
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = NextCodePoint(text, i);
        if (cp == '\r') {
            if (i < text.size() && text[i] == '\n')
                ++i;
            out += "\\par\n";
        } else if (cp == '\n') {
            out += "\\par\n";
        } else if (cp == '\t') {
            out += "\\tab ";
        } else if (cp == '\\' || cp == '{' || cp == '}') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x20) {
            AppendUnicode(out, cp);
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else {
            std::string utf8 = Utf8Of(cp);
            std::string ansi = platform::Utf8ToAnsi(utf8);
            if (ansi.size() == 1 && platform::AnsiToUtf8(ansi) == utf8) {
                std::snprintf(buf, sizeof buf, "\\'%02x", static_cast<unsigned char>(ansi[0]));
                out += buf;
            } else {
                AppendUnicode(out, cp);
            }
        }
    }
}

} // namespace

std::string WriteRtf(const ReportDocument& report)
{
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\n";
    out += "\\pard";
    for (int stop : ReportTabStops())
        out += "\\tx" + std::to_string(stop);
    out += "\\plain\\f0\\fs20 ";
    static const char hex[] = "0123456789abcdef";
    for (const ReportBlock& b : report.Blocks()) {
        if (b.kind == ReportBlock::Kind::Text) {
            AppendText(out, b.text);
            continue;
        }
        if (b.png.empty())
            continue; // recorded for printing only
        out += "{\\pict\\pngblip\\picw" + std::to_string(b.pixelWidth) + "\\pich" +
               std::to_string(b.pixelHeight) + "\\picwgoal" + std::to_string(b.goalWidth) + "\\pichgoal" +
               std::to_string(b.goalHeight) + "\n";
        for (std::size_t i = 0; i < b.png.size(); ++i) {
            out += hex[b.png[i] >> 4];
            out += hex[b.png[i] & 15];
            if (i % 64 == 63)
                out += '\n';
        }
        out += "}";
    }
    out += "\n}\n";
    return out;
}
