// Formatted text as a value, and its rich-text (RTF) form: a reader that takes any bytes without
// harm and a writer whose output every common RTF reader takes. Shared by the grid's rich-text
// cell and the report editor.
//
// Text is UTF-8. Positions are byte offsets into Plain(): the paragraphs joined by "\n".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Character formatting. Size in twips (20 per point), 0 for the reader's default; colour
// 0x00BBGGRR, none for the automatic colour; face empty for the document's default font.
struct RichCharFormat {
    bool bold = false, italic = false, underline = false, strike = false;
    std::string face;
    int twips = 0;
    std::optional<std::uint32_t> color;
    friend bool operator==(const RichCharFormat&, const RichCharFormat&) = default;
};

// A change of character formatting: the mask says which members count (the bit numbers of the
// rich-edit character format records).
struct RichCharChange {
    static constexpr std::uint32_t kBold = 0x1, kItalic = 0x2, kUnderline = 0x4, kStrike = 0x8,
                                   kFace = 0x20000000, kColor = 0x40000000, kSize = 0x80000000;
    std::uint32_t mask = 0;
    RichCharFormat format;
    void ApplyTo(RichCharFormat& target) const;
};

enum class RichAlign : std::uint8_t { Left, Center, Right, Justify };

struct RichRun {
    std::string text; // "\n" ends a paragraph
    RichCharFormat format;
};

class RichText {
public:
    RichText() = default;
    explicit RichText(std::string_view plain, const RichCharFormat& format = {});

    // The runs, adjacent runs of equal format merged, none empty.
    const std::vector<RichRun>& Runs() const { return m_runs; }
    // One alignment per paragraph.
    const std::vector<RichAlign>& Alignments() const { return m_align; }
    std::size_t ParagraphCount() const { return m_align.size(); }
    const std::string& Plain() const { return m_plain; }
    std::size_t Size() const { return m_plain.size(); }
    bool Empty() const { return m_plain.empty(); }

    // Appends text in a format (its "\n" start new paragraphs with the last one's alignment).
    void Append(std::string_view text, const RichCharFormat& format);
    // Replaces [from, to) by text in format; positions are clamped and moved off the middle of a
    // character.
    void Replace(std::size_t from, std::size_t to, std::string_view text, const RichCharFormat& format);
    // The format of the character at pos (of the last character when pos is the end; the default
    // for an empty text).
    RichCharFormat FormatAt(std::size_t pos) const;
    void ApplyChange(std::size_t from, std::size_t to, const RichCharChange& change);
    void SetAlignment(std::size_t paragraph, RichAlign align);
    // Aligns every paragraph that [from, to] touches.
    void AlignRange(std::size_t from, std::size_t to, RichAlign align);
    std::size_t ParagraphOf(std::size_t pos) const;
    // The text of [from, to) with its formatting.
    RichText Slice(std::size_t from, std::size_t to) const;

    friend bool operator==(const RichText& a, const RichText& b)
    {
        return a.m_align == b.m_align && a.m_plain == b.m_plain && a.SameRuns(b);
    }

private:
    bool SameRuns(const RichText& other) const;
    std::size_t Split(std::size_t pos); // index of the run starting at pos
    void Rebuild();                      // merges runs, recomputes the plain text and paragraphs
    std::vector<RichRun> m_runs;
    std::vector<RichAlign> m_align{RichAlign::Left};
    std::string m_plain;
};

// Reads rich text. Any bytes are taken: unknown control words and destinations are skipped,
// nesting deeper than kRichMaxDepth groups is read as text of the enclosing group, \bin data is
// skipped within the input. Text outside the document group is kept too. Work and memory grow
// linearly with the input.
inline constexpr int kRichMaxDepth = 200;
RichText ReadRtf(std::string_view rtf);
// Whether the bytes begin like a rich-text document ("{\rtf").
bool LooksLikeRtf(std::string_view bytes);

// A complete document: Windows-1252 with \uN? beyond it, a font and a colour table as the text
// needs, one group per run.
std::string WriteRtf(const RichText& text);
// A plain text as a complete document ("\r\n", "\r" and "\n" end paragraphs).
std::string RtfFromPlainText(std::string_view text);
// Appends text to a rich-text body: \, { and } escaped, line ends as \par, tabs as \tab, other
// control characters and characters outside Windows-1252 as \uN?, the rest of Windows-1252 as \'xx.
void AppendRtfText(std::string& out, std::string_view text);

} // namespace platform
