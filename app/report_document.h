// The report's content: text runs and pictures one after the other, as the print items append them,
// and the rich-text writer of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture.h"

struct ReportBlock {
    enum class Kind { Text, Picture };
    Kind kind = Kind::Text;
    std::string text;                    // UTF-8; "\r\n" (or a lone "\r" or "\n") ends a paragraph
    std::vector<std::uint8_t> png;       // the picture as a PNG file
    int pixelWidth = 0, pixelHeight = 0; // the PNG's size in pixels
    int goalWidth = 0, goalHeight = 0;   // its printed size in twips
    platform::Picture picture;           // what printing draws, when it was recorded (else nothing)
};

class ReportDocument {
public:
    void AppendText(std::string_view text);
    void AppendPicture(std::vector<std::uint8_t> png, int pixelWidth, int pixelHeight, int goalWidth,
                       int goalHeight);
    // A recorded picture for printing, goal size in twips; png (may be empty) is its rich-text form.
    void AppendPicture(platform::Picture picture, int goalWidth, int goalHeight,
                       std::vector<std::uint8_t> png = {}, int pixelWidth = 0, int pixelHeight = 0);
    void Clear() { m_blocks.clear(); }
    const std::vector<ReportBlock>& Blocks() const { return m_blocks; }
    // All text, pictures left out.
    std::string PlainText() const;

    std::string title; // the project's name, printed in the header line

private:
    std::vector<ReportBlock> m_blocks;
};

// The tab stops of every report paragraph, in twips, ascending.
const std::vector<int>& ReportTabStops();
// The report as a rich-text file: Windows-1252 with \uN? beyond it, Arial 10 pt, the report's tab
// stops, pictures as PNG.
std::string WriteRtf(const ReportDocument& report);
