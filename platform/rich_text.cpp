/*
 * Turns styled text into RTF and back, and holds the edits made to that text in between. RichText
 * keeps one text in three parallel forms: runs of equal format, the joined plain string and one
 * alignment per paragraph. Append and Rebuild bring these back into step, and byte offsets address
 * them all. RtfReader walks the input once with a stack of group states, gathers characters of one
 * format and appends them to a RichText. WriteRtf goes the other way, collecting fonts and colours
 * into tables before it writes runs that refer to them by index. Text is UTF-8 throughout, with
 * Windows-1252 tables for RTF bytes.
 */
#include "platform/rich_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>

#include "platform/encoding.h"

namespace platform {

namespace {

// The next code point of UTF-8 text; U+FFFD for a byte that starts no valid sequence.
char32_t NextCodePoint(std::string_view s, std::size_t& i)
{
    // The caller must ensure i < s.size(). Only this one byte is consumed when decoding fails, so
    // the next call starts at the following byte and a loop always moves forward.
    auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80)
        return c;
    // Counts the continuation bytes. 0xC0 and 0xC1 could only start overlong two-byte forms, so
    // they are rejected here along with stray continuation bytes.
    int more = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
    if (c >= 0xF5)
        more = -1;
    if (more < 0 || i + more > s.size())
        return 0xFFFD;
    // The shift leaves the payload bits of the lead byte. For C3 A9, more is 1 and cp starts as 3,
    // then 3 << 6 | 0x29 gives U+00E9.
    char32_t cp = c & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        auto n = static_cast<unsigned char>(s[i + k]);
        if ((n & 0xC0) != 0x80)
            return 0xFFFD;
        cp = cp << 6 | (n & 0x3F);
    }
    // Rejects overlong forms, UTF-16 surrogates and values above U+10FFFF, which have the right
    // bit pattern but are not valid UTF-8.
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) ||
        (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0xFFFD;
    i += more;
    return cp;
}

// Each branch writes the lead byte and any middle bytes; the last continuation byte is the same
// for all multi-byte lengths and is written once at the end. Surrogates are not checked, so
// callers combine pairs first.
void PutUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
        return;
    }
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

// Windows-1252 byte of a code point, or -1.
int AnsiByteOf(char32_t cp)
{
    // Built once by decoding each high byte, so it is the exact inverse of AnsiToUtf8. Bytes that
    // decode to U+FFFD are left out, otherwise a replacement character would be written as some
    // arbitrary byte; if two bytes decode alike, the lower one wins.
    static const std::map<char32_t, int> table = [] {
        std::map<char32_t, int> t;
        for (int b = 0x80; b < 0x100; ++b) {
            const std::string u = AnsiToUtf8(std::string(1, static_cast<char>(b)));
            std::size_t i = 0;
            const char32_t c = u.empty() ? 0xFFFD : NextCodePoint(u, i);
            if (c != 0xFFFD && !t.count(c))
                t[c] = b;
        }
        return t;
    }();
    auto it = table.find(cp);
    return it == table.end() ? -1 : it->second;
}

// UTF-8 text for each byte value, built on first use so that the reader needs no conversion call
// per character. ASCII maps to itself, and a byte that converts to nothing becomes U+FFFD, so no
// entry is empty.
const std::array<std::string, 256>& AnsiTable()
{
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (int b = 0; b < 256; ++b) {
            t[b] = b < 0x80 ? std::string(1, static_cast<char>(b)) : AnsiToUtf8(std::string(1, static_cast<char>(b)));
            if (t[b].empty())
                t[b] = "\xEF\xBF\xBD";
        }
        return t;
    }();
    return table;
}

// True inside a multi-byte character. The end of the text counts as a boundary, which stops the
// loops that move an offset forward.
bool IsContinuation(const std::string& s, std::size_t pos)
{
    return pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80;
}

} // namespace

// Copies just the attributes named in the mask, so a change to one attribute leaves the others of
// a mixed selection as they were.
void RichCharChange::ApplyTo(RichCharFormat& target) const
{
    if (mask & kBold)
        target.bold = format.bold;
    if (mask & kItalic)
        target.italic = format.italic;
    if (mask & kUnderline)
        target.underline = format.underline;
    if (mask & kStrike)
        target.strike = format.strike;
    if (mask & kFace)
        target.face = format.face;
    if (mask & kSize)
        target.twips = format.twips;
    if (mask & kColor)
        target.color = format.color;
}

RichText::RichText(std::string_view plain, const RichCharFormat& format)
{
    Append(plain, format);
}

// Extends the last run when the format matches, so appending never leaves two neighbouring runs of
// equal format. Each '\n' opens a paragraph that inherits the alignment of the one before it,
// which keeps m_align one longer than the number of breaks; back() relies on it never being empty.
void RichText::Append(std::string_view text, const RichCharFormat& format)
{
    if (text.empty())
        return;
    if (!m_runs.empty() && m_runs.back().format == format)
        m_runs.back().text += text;
    else
        m_runs.push_back({std::string(text), format});
    m_plain += text;
    const RichAlign last = m_align.back();
    for (char c : text)
        if (c == '\n')
            m_align.push_back(last);
}

// Run by run comparison is enough because Append and Rebuild merge neighbours of equal format, so
// equal styled text has equal runs. Alignments are not compared.
bool RichText::SameRuns(const RichText& other) const
{
    if (m_runs.size() != other.m_runs.size())
        return false;
    for (std::size_t i = 0; i < m_runs.size(); ++i)
        if (m_runs[i].text != other.m_runs[i].text || !(m_runs[i].format == other.m_runs[i].format))
            return false;
    return true;
}

// Makes pos a run boundary and returns the index of the run that starts there, or the run count at
// the end of the text. With runs "abc" and "de", Split(4) cuts the second into "d" and "e" and
// returns 2. The two halves share a format until Rebuild merges them, so callers must finish with
// Rebuild.
std::size_t RichText::Split(std::size_t pos)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        const std::size_t len = m_runs[i].text.size();
        if (pos == at)
            return i;
        if (pos < at + len) {
            RichRun tail{m_runs[i].text.substr(pos - at), m_runs[i].format};
            m_runs[i].text.resize(pos - at);
            m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return i + 1;
        }
        at += len;
    }
    return m_runs.size();
}

// Restores the invariants after runs were edited directly: no empty runs, no equal neighbours, and
// m_plain equal to the joined runs.
void RichText::Rebuild()
{
    std::vector<RichRun> merged;
    for (RichRun& r : m_runs) {
        if (r.text.empty())
            continue;
        if (!merged.empty() && merged.back().format == r.format)
            merged.back().text += r.text;
        else
            merged.push_back(std::move(r));
    }
    m_runs = std::move(merged);
    m_plain.clear();
    for (const RichRun& r : m_runs)
        m_plain += r.text;
    const std::size_t paragraphs = static_cast<std::size_t>(std::count(m_plain.begin(), m_plain.end(), '\n')) + 1;
    // Only the number of entries is corrected here, by cutting or padding at the end. It cannot
    // tell which paragraph went away, so an edit that removes breaks has to adjust m_align itself.
    m_align.resize(paragraphs, m_align.empty() ? RichAlign::Left : m_align.back());
}

// Replaces a byte range, clamped to the text, in one format. Alignments are worked out while
// m_plain still holds the old text, then the runs are cut and Rebuild derives m_plain anew.
void RichText::Replace(std::size_t from, std::size_t to, std::string_view text, const RichCharFormat& format)
{
    from = std::min(from, m_plain.size());
    to = std::clamp(to, from, m_plain.size());
    const bool insertOnly = from == to;
    // Offsets inside a multi-byte character are widened to cover it whole. A pure insertion moves
    // in front of the character instead; without resetting to, inserting at offset 1 of a two-byte
    // character would delete that character.
    while (from > 0 && IsContinuation(m_plain, from))
        --from;
    if (insertOnly)
        to = from;
    while (IsContinuation(m_plain, to))
        ++to;
    // Paragraph alignments: the removed breaks go, the inserted ones take the first paragraph's.
    const std::size_t firstPara = ParagraphOf(from);
    const auto removed = static_cast<std::size_t>(
        std::count(m_plain.begin() + static_cast<std::ptrdiff_t>(from), m_plain.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
    const auto added = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const RichAlign keep = m_align[firstPara];
    // The paragraph holding from survives and the entries after it go, one per removed break. For
    // "a\nb\nc" aligned left, centre, right, replacing offsets 1 to 4 with nothing removes two
    // breaks, leaving "ac" with the left alignment alone.
    m_align.erase(m_align.begin() + static_cast<std::ptrdiff_t>(firstPara) + 1,
                  m_align.begin() + static_cast<std::ptrdiff_t>(firstPara + 1 + removed));
    m_align.insert(m_align.begin() + static_cast<std::ptrdiff_t>(firstPara) + 1, added, keep);
    // The order matters: splitting at from first is harmless to the second call, which can only
    // insert runs after index a. In the other order, index b could be out of date.
    const std::size_t a = Split(from);
    const std::size_t b = Split(to);
    m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(a), m_runs.begin() + static_cast<std::ptrdiff_t>(b));
    if (!text.empty())
        m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(a), RichRun{std::string(text), format});
    const std::vector<RichAlign> align = m_align;
    Rebuild();
    m_align = align;
}

// At a boundary between runs the run that starts there decides. At or past the end it is the last
// run's format, and an empty text gives the default format.
RichCharFormat RichText::FormatAt(std::size_t pos) const
{
    std::size_t at = 0;
    for (const RichRun& r : m_runs) {
        if (pos < at + r.text.size())
            return r.format;
        at += r.text.size();
    }
    return m_runs.empty() ? RichCharFormat{} : m_runs.back().format;
}

// Widens the range to whole characters as Replace does, then isolates it with two splits so that
// the change touches complete runs. Runs that become equal to their neighbours are merged again by
// Rebuild.
void RichText::ApplyChange(std::size_t from, std::size_t to, const RichCharChange& change)
{
    from = std::min(from, m_plain.size());
    to = std::clamp(to, from, m_plain.size());
    while (from > 0 && IsContinuation(m_plain, from))
        --from;
    while (IsContinuation(m_plain, to))
        ++to;
    if (from == to)
        return;
    const std::size_t a = Split(from);
    const std::size_t b = Split(to);
    for (std::size_t i = a; i < b; ++i)
        change.ApplyTo(m_runs[i].format);
    const std::vector<RichAlign> align = m_align;
    Rebuild();
    m_align = align;
}

void RichText::SetAlignment(std::size_t paragraph, RichAlign align)
{
    if (paragraph < m_align.size())
        m_align[paragraph] = align;
}

// Whole paragraphs are aligned, including the one that holds to. An offset just after a break
// already belongs to the next paragraph, and a reversed range is treated as the single position
// from.
void RichText::AlignRange(std::size_t from, std::size_t to, RichAlign align)
{
    for (std::size_t p = ParagraphOf(from), last = ParagraphOf(std::max(from, to)); p <= last; ++p)
        SetAlignment(p, align);
}

// Counts the breaks before pos, so in "ab\ncd" offset 2 is in paragraph 0 and offset 3 in
// paragraph 1. Offsets past the end give the last paragraph.
std::size_t RichText::ParagraphOf(std::size_t pos) const
{
    pos = std::min(pos, m_plain.size());
    return static_cast<std::size_t>(std::count(m_plain.begin(), m_plain.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

// Copies the overlap of each run with the range. Append only builds placeholder alignments in the
// new text, so they are then overwritten from the source, starting at the paragraph that holds
// from.
RichText RichText::Slice(std::size_t from, std::size_t to) const
{
    RichText out;
    from = std::min(from, m_plain.size());
    to = std::clamp(to, from, m_plain.size());
    std::size_t at = 0;
    for (const RichRun& r : m_runs) {
        const std::size_t s = std::max(from, at), e = std::min(to, at + r.text.size());
        if (s < e)
            out.Append(std::string_view(r.text).substr(s - at, e - s), r.format);
        at += r.text.size();
    }
    const std::size_t first = ParagraphOf(from);
    for (std::size_t p = 0; p < out.m_align.size(); ++p)
        out.m_align[p] = m_align[std::min(first + p, m_align.size() - 1)];
    return out;
}

// ---- Reading ----

namespace {

// Says what the characters of a group mean: document text, font names, colour separators, or
// nothing at all.
enum class Dest : std::uint8_t { Text, FontTable, ColorTable, Skip };

// Everything that '}' must restore. OpenGroup copies it, so nested groups inherit formatting and
// also the destination, which keeps groups inside a skipped one skipped.
struct GroupState {
    Dest dest = Dest::Text;
    bool bold = false, italic = false, underline = false, strike = false;
    int font = -1;   // -1: the default font
    // Zero means that no size was given and ends up as zero twips.
    int halfPoints = 0;
    int color = 0;   // colour table index, 0 automatic
    RichAlign align = RichAlign::Left;
    int uc = 1;
    bool starred = false; // \* seen: an unknown destination is skipped
};

// Destinations whose content is not document text. "field" and "result" are listed but never
// match, so the visible text inside a field is kept while its instruction part, fldinst, is
// dropped.
bool IsSkippedDestination(std::string_view word)
{
    static const std::string_view words[] = {
        "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf", "footer",
        "footerl", "footerr", "footerf", "footnote", "listtable", "listoverridetable", "revtbl", "rsidtbl",
        "xmlnstbl", "generator", "themedata", "colorschememapping", "latentstyles", "datastore", "fldinst",
        "filetbl", "pnseclvl", "pntext", "pntxta", "pntxtb", "nonshppict", "shp", "shpinst", "shptxt",
        "bkmkstart", "bkmkend", "template", "docvar", "userprops", "mmathPr", "author", "operator", "title",
        "subject", "keywords", "comment", "doccomm", "ftnsep", "ftnsepc", "aftnsep", "aftnsepc", "company",
        "manager", "category", "hlinkbase", "objdata", "result", "txe", "xe", "tc", "atnid", "atnauthor",
        "annotation", "field" /* handled below: only fldinst is dropped */};
    for (std::string_view w : words)
        if (w == word && w != "field" && w != "result")
            return true;
    return false;
}

// A single-use reader: Read moves the result out, and the input is held as a view, so the buffer
// must outlive the reader.
class RtfReader {
public:
    explicit RtfReader(std::string_view in) : m_in(in) { m_stack.emplace_back(); }

    RichText Read()
    {
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '{') {
                ++m_pos;
                OpenGroup();
            } else if (c == '}') {
                ++m_pos;
                CloseGroup();
            } else if (c == '\\') {
                ++m_pos;
                ControlSymbol();
            } else if (c == '\r' || c == '\n') {
                // Raw line ends only lay out the RTF source; breaks in the text come from control
                // words such as \par.
                ++m_pos;
            } else {
                ++m_pos;
                if (Top().dest == Dest::FontTable) {
                    FontTableChar(c);
                } else if (Top().dest == Dest::ColorTable) {
                    if (c == ';')
                        EndColor();
                } else if (Top().dest == Dest::Text) {
                    if (m_skip > 0) {
                        --m_skip;
                        continue;
                    }
                    const auto& s = AnsiTable()[static_cast<unsigned char>(c)];
                    if (c == '\t')
                        Text("\t");
                    else if (static_cast<unsigned char>(c) >= 0x20)
                        Text(s);
                }
            }
        }
        Flush();
        m_out.SetAlignment(m_out.ParagraphCount() - 1, m_lastAlign);
        return std::move(m_out);
    }

private:
    GroupState& Top() { return m_stack.back(); }

    void OpenGroup()
    {
        m_skip = 0;
        // Groups beyond the depth limit get no state of their own but are counted, so that their
        // closing braces do not pop the states of outer groups.
        if (m_stack.size() >= static_cast<std::size_t>(kRichMaxDepth)) {
            ++m_overflow;
            return;
        }
        GroupState s = Top();
        s.starred = false;
        m_stack.push_back(s);
        m_groupStart = true;
    }

    void CloseGroup()
    {
        m_skip = 0;
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        // The outermost state is never popped, so Top() stays valid even when the input has more
        // closing than opening braces.
        if (m_stack.size() <= 1)
            return; // text after the document group stays in the outermost state
        // Stores a font entry whose group ends without the usual ';'.
        if (Top().dest == Dest::FontTable && m_fontNumber >= 0)
            EndFont();
        Flush();
        m_stack.pop_back();
    }

    void Flush()
    {
        if (m_pending.empty())
            return;
        m_out.Append(m_pending, m_pendingFormat);
        m_pending.clear();
    }

    // Turns the table indices of the current group into a concrete format. The default font gives
    // an empty face, and colour 0 or an index outside the table leaves the colour unset.
    RichCharFormat Resolve()
    {
        const GroupState& s = Top();
        RichCharFormat f;
        f.bold = s.bold;
        f.italic = s.italic;
        f.underline = s.underline;
        f.strike = s.strike;
        // A half-point is ten twips, so \fs24, which is 12 points, becomes 240.
        f.twips = s.halfPoints * 10;
        if (s.font >= 0 && s.font != m_defaultFont) {
            auto it = m_fonts.find(s.font);
            if (it != m_fonts.end())
                f.face = it->second;
        }
        if (s.color > 0 && static_cast<std::size_t>(s.color) < m_colors.size())
            f.color = m_colors[static_cast<std::size_t>(s.color)];
        return f;
    }

    // Gathers text while the format stays the same, so a long stretch becomes one Append rather
    // than one per character. The pending text never contains a break, so the last paragraph of
    // m_out is the one being filled and takes the group's current alignment.
    void Text(std::string_view text)
    {
        RichCharFormat f = Resolve();
        if (!m_pending.empty() && !(f == m_pendingFormat))
            Flush();
        if (m_pending.empty())
            m_pendingFormat = std::move(f);
        m_pending += text;
        m_lastAlign = Top().align;
        m_out.SetAlignment(m_out.ParagraphCount() - 1, m_lastAlign);
    }

    // Pending text must reach m_out before the break, and the alignment must be set before it too,
    // because appending '\n' moves the last paragraph on and copies the alignment to the new one.
    void Paragraph()
    {
        Text("");
        Flush();
        m_out.SetAlignment(m_out.ParagraphCount() - 1, Top().align);
        m_out.Append("\n", Resolve());
        m_lastAlign = Top().align;
    }

    void Unicode(long value)
    {
        char32_t unit = static_cast<char32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
        std::string s;
        if (unit >= 0xD800 && unit < 0xDC00) {
            m_high = unit;
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            if (m_high)
                PutUtf8(s, 0x10000 + ((m_high - 0xD800) << 10) + (unit - 0xDC00));
            m_high = 0;
        } else {
            m_high = 0;
            PutUtf8(s, unit == 0 ? 0xFFFD : unit);
        }
        if (!s.empty() && (unit >= 0x20 || unit == '\t'))
            Text(s);
        m_skip = Top().uc;
    }

    void FontTableChar(char c)
    {
        if (c == ';') {
            EndFont();
        } else if (m_fontNumber >= 0 && m_fontName.size() < 64 && static_cast<unsigned char>(c) >= 0x20) {
            m_fontName += c;
        }
    }

    void EndFont()
    {
        if (m_fontNumber >= 0 && m_fonts.size() < 4096) {
            std::string name = m_fontName;
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            while (!name.empty() && name.front() == ' ')
                name.erase(0, 1);
            // Names were collected as raw bytes and are converted here in one go. A repeated font
            // number replaces the earlier name.
            m_fonts[m_fontNumber] = AnsiToUtf8(name);
        }
        m_fontNumber = -1;
        m_fontName.clear();
    }

    // Runs at each ';'. For "{\colortbl;\red255\green0\blue0;}" the first, empty entry becomes
    // colour 0 and the second 0x0000FF, with red in the low byte, so \cf1 finds red at index 1.
    void EndColor()
    {
        if (m_colors.size() < 4096)
            m_colors.push_back(m_colorSeen ? static_cast<std::uint32_t>(m_red | m_green << 8 | m_blue << 16) : 0u);
        if (m_colors.size() == 1)
            m_colors[0] = 0; // the automatic colour
        m_red = m_green = m_blue = 0;
        m_colorSeen = false;
    }

    void ControlSymbol()
    {
        if (m_pos >= m_in.size())
            return;
        const char c = m_in[m_pos];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            // A control symbol is one character with no parameter, and a space after it is text,
            // unlike the space after a control word.
            ++m_pos;
            Symbol(c);
            return;
        }
        const std::size_t start = m_pos;
        while (m_pos < m_in.size() && m_pos - start < 32 && std::isalpha(static_cast<unsigned char>(m_in[m_pos])))
            ++m_pos;
        // The rest of an overlong word is still consumed below; otherwise its tail would show up
        // as document text.
        const std::string_view word = m_in.substr(start, m_pos - start);
        while (m_pos < m_in.size() && std::isalpha(static_cast<unsigned char>(m_in[m_pos])))
            ++m_pos; // an overlong word is cut
        bool hasParam = false, negative = false;
        long param = 0;
        // A hyphen is a sign only when a digit follows; otherwise it stays in the input as
        // ordinary text.
        if (m_pos < m_in.size() && m_in[m_pos] == '-' && m_pos + 1 < m_in.size() &&
            std::isdigit(static_cast<unsigned char>(m_in[m_pos + 1]))) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_in.size() && std::isdigit(static_cast<unsigned char>(m_in[m_pos]))) {
            if (digits++ < 10)
                param = std::min(param * 10 + (m_in[m_pos] - '0'), 0x7FFFFFFFL);
            hasParam = true;
            ++m_pos;
        }
        if (negative)
            param = -param;
        // One space belongs to the control word as its delimiter. A second one is text.
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos;
        Word(word, hasParam, param);
    }

    void Symbol(char c)
    {
        GroupState& s = Top();
        switch (c) {
        case '\\':
        case '{':
        case '}':
            if (s.dest == Dest::FontTable)
                FontTableChar(c);
            else if (s.dest == Dest::Text && !SkipFallback())
                Text(std::string(1, c));
            break;
        case '\'': {
            int value = 0, n = 0;
            while (n < 2 && m_pos < m_in.size() && std::isxdigit(static_cast<unsigned char>(m_in[m_pos]))) {
                const char h = m_in[m_pos++];
                // Setting bit 0x20 lowers the letter, so both cases work: \'e9 gives 14 * 16 + 9 =
                // 233, which then indexes the Windows-1252 table.
                value = value * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (h | 0x20) - 'a' + 10);
                ++n;
            }
            if (n == 0)
                break;
            if (s.dest == Dest::FontTable)
                FontTableChar(static_cast<char>(value));
            else if (s.dest == Dest::Text && !SkipFallback() && (value >= 0x20 || value == '\t'))
                Text(AnsiTable()[static_cast<unsigned>(value)]);
            break;
        }
        case '*':
            // Only marks the group; Word decides what to do once it sees the name that follows.
            s.starred = true;
            break;
        case '~':
            if (s.dest == Dest::Text && !SkipFallback())
                Text("\xC2\xA0");
            break;
        case '_':
            if (s.dest == Dest::Text && !SkipFallback())
                Text("\xE2\x80\x91");
            break;
        case '\n':
        case '\r':
            // A backslash before a line end means the same as \par.
            if (s.dest == Dest::Text)
                Paragraph();
            break;
        case '\t':
            if (s.dest == Dest::Text)
                Text("\t");
            break;
        default:
            break;
        }
    }

    // A fallback character after \uN is dropped.
    bool SkipFallback()
    {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        return false;
    }

    void Word(std::string_view w, bool hasParam, long p)
    {
        GroupState& s = Top();
        const bool groupStart = m_groupStart;
        // Cleared by the first control word, so the table words below count only at the head of
        // their group. The \* symbol does not pass through here, so it may stand before them.
        m_groupStart = false;
        if (s.dest == Dest::Skip)
            return;
        if (w == "bin") {
            // Binary data: skipped within what is left of the input.
            const std::size_t n = hasParam && p > 0 ? static_cast<std::size_t>(p) : 0;
            m_pos += std::min(n, m_in.size() - m_pos);
            return;
        }
        if (groupStart && (w == "fonttbl")) {
            Flush();
            s.dest = Dest::FontTable;
            return;
        }
        if (groupStart && w == "colortbl") {
            Flush();
            s.dest = Dest::ColorTable;
            m_colors.clear();
            return;
        }
        // The change of destination lasts until the group closes, when popping the state brings
        // the outer destination back.
        if (IsSkippedDestination(w) || (s.starred && s.dest == Dest::Text)) {
            Flush();
            s.dest = Dest::Skip;
            return;
        }
        if (s.dest == Dest::FontTable) {
            if (w == "f" && hasParam) {
                if (m_fontNumber >= 0)
                    EndFont();
                m_fontNumber = static_cast<int>(p);
                m_fontName.clear();
            }
            return;
        }
        if (s.dest == Dest::ColorTable) {
            const int v = static_cast<int>(std::clamp(p, 0L, 255L));
            if (w == "red")
                m_red = v, m_colorSeen = true;
            else if (w == "green")
                m_green = v, m_colorSeen = true;
            else if (w == "blue")
                m_blue = v, m_colorSeen = true;
            return;
        }
        // A toggle without a parameter switches on and a zero switches off, so \b is bold and \b0
        // is not.
        const bool on = !hasParam || p != 0;
        if (w == "u" && hasParam) {
            if (m_skip > 0)
                --m_skip;
            Unicode(p);
            return;
        }
        if (SkipFallback())
            return;
        if (w == "par" || w == "line" || w == "sect" || w == "page")
            Paragraph();
        else if (w == "tab")
            Text("\t");
        else if (w == "b")
            s.bold = on;
        else if (w == "i")
            s.italic = on;
        else if (w == "ul")
            s.underline = on;
        else if (w == "ulnone")
            s.underline = false;
        else if (w == "strike")
            s.strike = on;
        else if (w == "fs")
            s.halfPoints = hasParam ? static_cast<int>(std::clamp(p, 0L, 3276L)) : 24;
        else if (w == "f" && hasParam)
            s.font = static_cast<int>(p);
        else if (w == "cf")
            s.color = static_cast<int>(std::clamp(p, 0L, 0xFFFFL));
        else if (w == "plain") {
            s.bold = s.italic = s.underline = s.strike = false;
            s.font = -1;
            s.halfPoints = 0;
            s.color = 0;
        } else if (w == "pard")
            s.align = RichAlign::Left;
        else if (w == "ql")
            s.align = RichAlign::Left;
        else if (w == "qc")
            s.align = RichAlign::Center;
        else if (w == "qr")
            s.align = RichAlign::Right;
        else if (w == "qj")
            s.align = RichAlign::Justify;
        else if (w == "uc")
            s.uc = static_cast<int>(std::clamp(p, 0L, 8L));
        else if (w == "deff" && hasParam)
            m_defaultFont = static_cast<int>(p);
        else if (w == "emdash")
            Text("\xE2\x80\x94");
        else if (w == "endash")
            Text("\xE2\x80\x93");
        else if (w == "lquote")
            Text("\xE2\x80\x98");
        else if (w == "rquote")
            Text("\xE2\x80\x99");
        else if (w == "ldblquote")
            Text("\xE2\x80\x9C");
        else if (w == "rdblquote")
            Text("\xE2\x80\x9D");
        else if (w == "bullet")
            Text("\xE2\x80\xA2");
    }

    std::string_view m_in;
    std::size_t m_pos = 0;
    std::vector<GroupState> m_stack;
    // Open groups beyond the depth limit that have no entry in m_stack.
    std::size_t m_overflow = 0;
    bool m_groupStart = false;
    // Fallback characters still to drop; a group boundary resets it to zero.
    int m_skip = 0;
    // High surrogate waiting for its low half, or 0.
    char32_t m_high = 0;
    RichText m_out;
    // Text not yet in m_out, all of it in m_pendingFormat.
    std::string m_pending;
    RichCharFormat m_pendingFormat;
    RichAlign m_lastAlign = RichAlign::Left;
    std::map<int, std::string> m_fonts;
    int m_defaultFont = 0;
    // Font entry being read, or -1 between entries, when name characters are ignored.
    int m_fontNumber = -1;
    std::string m_fontName;
    std::vector<std::uint32_t> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSeen = false;
};

} // namespace

RichText ReadRtf(std::string_view rtf)
{
    return RtfReader(rtf).Read();
}

// Needs just the opening signature after optional white space, so it says nothing about whether
// the rest is well formed.
bool LooksLikeRtf(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\t'))
        ++i;
    return bytes.substr(i, 5) == "{\\rtf";
}

// ---- Writing ----

void AppendRtfText(std::string& out, std::string_view text)
{
    char buf[8];
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = NextCodePoint(text, i);
        // CR LF, a lone CR and a lone LF each give one \par. The line feed after it ends the
        // control word and is ignored on reading.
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
        } else if (const int b = AnsiByteOf(cp); b >= 0) {
            std::snprintf(buf, sizeof buf, "\\'%02x", static_cast<unsigned>(b & 0xFF));
            out += buf;
        } else {
            AppendUnicode(out, cp);
        }
    }
}

namespace {

// A font name for the font table: no characters that end or open an entry.
std::string TableName(const std::string& face)
{
    // Dropped rather than escaped, because a ';' ends a font entry even in the middle of a name.
    std::string clean;
    for (char c : face)
        if (c != ';' && c != '{' && c != '}' && c != '\\' && static_cast<unsigned char>(c) >= 0x20)
            clean += c;
    std::string out;
    AppendRtfText(out, clean);
    return out;
}

const char* AlignWord(RichAlign a)
{
    switch (a) {
    case RichAlign::Center:
        return "\\qc";
    case RichAlign::Right:
        return "\\qr";
    case RichAlign::Justify:
        return "\\qj";
    default:
        return "\\ql";
    }
}

} // namespace

// Two passes: the first lists distinct faces and colours in order of appearance, the second writes
// runs whose numbers are positions in those lists plus one. Font 0 is the default, used for an
// empty face, and colour 0 is the automatic entry made by the lone ';' that opens the colour
// table.
std::string WriteRtf(const RichText& text)
{
    std::vector<std::string> faces;
    std::vector<std::uint32_t> colors;
    for (const RichRun& r : text.Runs()) {
        if (!r.format.face.empty() && std::find(faces.begin(), faces.end(), r.format.face) == faces.end())
            faces.push_back(r.format.face);
        if (r.format.color && std::find(colors.begin(), colors.end(), *r.format.color) == colors.end())
            colors.push_back(*r.format.color);
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}";
    for (std::size_t i = 0; i < faces.size(); ++i)
        out += "{\\f" + std::to_string(i + 1) + "\\fnil\\fcharset0 " + TableName(faces[i]) + ";}";
    out += "}";
    if (!colors.empty()) {
        out += "{\\colortbl;";
        for (std::uint32_t c : colors)
            out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string(c >> 8 & 0xFF) + "\\blue" +
                   std::to_string(c >> 16 & 0xFF) + ";";
        out += "}";
    }
    out += "\n";
    std::size_t paragraph = 0;
    out += "\\pard";
    // Relies on the text having an alignment even when it is empty.
    out += AlignWord(text.Alignments()[0]);
    out += "\\plain ";
    for (const RichRun& r : text.Runs()) {
        // Each piece gets its own group, so its formatting ends at the closing brace and no
        // attribute has to be switched off.
        std::string head = "{";
        if (r.format.bold)
            head += "\\b";
        if (r.format.italic)
            head += "\\i";
        if (r.format.underline)
            head += "\\ul";
        if (r.format.strike)
            head += "\\strike";
        if (!r.format.face.empty())
            head += "\\f" + std::to_string(std::find(faces.begin(), faces.end(), r.format.face) - faces.begin() + 1);
        if (r.format.twips > 0)
            head += "\\fs" + std::to_string(std::max(1, (r.format.twips + 5) / 10));
        if (r.format.color)
            head += "\\cf" + std::to_string(std::find(colors.begin(), colors.end(), *r.format.color) - colors.begin() + 1);
        // The space ends the last control word. Without any control word it would be read as part
        // of the text.
        if (head.size() > 1)
            head += ' ';
        std::string_view rest = r.text;
        // A run may span paragraphs, so it is cut at each break and its group reopened: bold
        // "ab\ncd" gives {\b ab}, then \par\n\pard\ql\plain, then {\b cd}. The paragraph words
        // stand outside the groups because a closing brace would undo the alignment.
        for (;;) {
            const std::size_t nl = rest.find('\n');
            const std::string_view piece = rest.substr(0, nl);
            if (!piece.empty()) {
                out += head;
                AppendRtfText(out, piece);
                out += '}';
            }
            if (nl == std::string_view::npos)
                break;
            ++paragraph;
            out += "\\par\n\\pard";
            out += AlignWord(text.Alignments()[std::min(paragraph, text.Alignments().size() - 1)]);
            out += "\\plain ";
            rest = rest.substr(nl + 1);
        }
    }
    // No \par follows the last paragraph, since it would read back as an extra empty one.
    out += "\n}\n";
    return out;
}

// Line ends are reduced to '\n' first because RichText counts paragraphs by '\n' alone. A
// remaining '\r' would become a \par inside a run without the next alignment being written.
std::string RtfFromPlainText(std::string_view text)
{
    std::string normal;
    normal.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            normal += '\n';
        } else {
            normal += text[i];
        }
    }
    return WriteRtf(RichText(normal));
}

} // namespace platform
