/*
 * Keeps the report as an ordered list of text and picture blocks and turns that list into plain
 * text or rich text. The Append methods add at the end, and both readers walk the blocks in that
 * same order. A picture block can carry PNG bytes, a recorded picture or both: WriteRtf uses only
 * the PNG, PlainText neither.
 */
#include "app/report_document.h"

#include <cstdio>

#include "platform/encoding.h"
#include "platform/rich_text.h"

void ReportDocument::AppendText(std::string_view text)
{
    if (text.empty())
        return;
    // Text that follows text joins the last block, so two text blocks never stand side by side; a
    // picture in between starts a new one. Empty text has already returned and leaves no block.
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
    // The paragraph's twelve stops, in the order the paragraph gives them.
    static const std::vector<int> stops = {2400, 1600, 2400, 3200, 4000, 4800, 5600, 6400, 7200, 8000, 8800, 9600};
    return stops;
}

std::string WriteRtf(const ReportDocument& report)
{
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\n";
    out += "\\pard";
    for (int stop : ReportTabStops())
        out += "\\tx" + std::to_string(stop);
    // The font size counts half-points, so 20 gives 10 points.
    out += "\\plain\\f0\\fs20 ";
    static const char hex[] = "0123456789abcdef";
    for (const ReportBlock& b : report.Blocks()) {
        if (b.kind == ReportBlock::Kind::Text) {
            platform::AppendRtfText(out, b.text);
            continue;
        }
        if (b.png.empty())
            continue; // recorded for printing only
        out += "{\\pict\\pngblip\\picw" + std::to_string(b.pixelWidth) + "\\pich" +
               std::to_string(b.pixelHeight) + "\\picwgoal" + std::to_string(b.goalWidth) + "\\pichgoal" +
               std::to_string(b.goalHeight) + "\n";
        // Each byte becomes two hex digits, high half first: 0x89 is written as 89. A line break
        // after every 64 bytes keeps the lines at 128 digits; rich-text readers skip it.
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
