/*
 * Edits formatted text without a window and answers questions about the format and alignment a
 * range shares. Selection offsets are byte positions in the plain text, kept ordered and within
 * its length, and the editing, copying and query methods turn them directly into ranges of the
 * rich text. SetSel clamps what a caller passes, while replacing content, typing and pasting put
 * the offsets back where the new text makes them valid. Typed text and cutting both go through
 * ReplaceSel, whereas Paste builds the text anew so that each pasted run keeps its own format.
 */
#include "grid/controls/gx_rich_edit_box.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "grid/engine/gx_control.h"

std::function<std::unique_ptr<CGXRichEditBox>(CGXGridWindow&, unsigned)>& GXRichEditBoxHook()
{
    // Built on first call, so it can be assigned even during static initialisation elsewhere; it
    // stays empty until someone assigns it through the returned reference.
    static std::function<std::unique_ptr<CGXRichEditBox>(CGXGridWindow&, unsigned)> hook;
    return hook;
}

namespace {

// Works byte by byte and keeps the length, so an offset found in the result also fits the original
// string.
std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The text cut so that the plain text stays within limit bytes (never inside a character).
std::string CutTo(const std::string& text, std::size_t room)
{
    if (text.size() <= room)
        return text;
    std::size_t n = room;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to a lead byte:
    // "aé" is three bytes, and room 2 gives just "a".
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

constexpr std::uint32_t kAllMembers = platform::RichCharChange::kBold | platform::RichCharChange::kItalic |
                                      platform::RichCharChange::kUnderline |
                                      platform::RichCharChange::kStrike | platform::RichCharChange::kFace |
                                      platform::RichCharChange::kColor | platform::RichCharChange::kSize;

bool IsWordByte(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    // Every byte of a multi-byte character counts as part of a word, so a word edge never falls
    // inside one.
    return u >= 0x80 || std::isalnum(u) || c == '_';
}

// The word a caret at pos lies in or touches: [from, to), empty when there is none.
std::pair<std::size_t, std::size_t> WordAround(const std::string& plain, std::size_t pos)
{
    // In "ab cd" position 2 gives [0, 2) and position 3 gives [3, 5); between two spaces both ends
    // stay at the position.
    pos = std::min(pos, plain.size());
    std::size_t from = pos, to = pos;
    while (from > 0 && IsWordByte(plain[from - 1]))
        --from;
    while (to < plain.size() && IsWordByte(plain[to]))
        ++to;
    return {from, to};
}

} // namespace

platform::RichCharChange GXFormatOver(const platform::RichText& text, std::size_t from, std::size_t to)
{
    // Paragraph ends carry no visible character: they count only in a range of nothing else.
    platform::RichCharChange common{kAllMembers, text.FormatAt(from)};
    bool first = true;
    std::size_t at = 0;
    for (const platform::RichRun& run : text.Runs()) {
        const std::size_t end = at + run.text.size();
        const std::size_t a = std::max(at, from), b = std::min(end, to);
        // Skips runs outside the range and runs whose share of it is only newlines; a failed
        // search gives npos, which is never below b - at.
        if (a < b && run.text.find_first_not_of('\n', a - at) < b - at) {
            const platform::RichCharFormat& f = run.format;
            // The first visible run replaces the starting format and then matches itself, so only
            // later runs can clear bits. A bold run followed by a plain one loses kBold, and the
            // format's bold value then means nothing.
            if (first) {
                common.format = f;
                first = false;
            }
            const platform::RichCharFormat& c = common.format;
            if (f.bold != c.bold)
                common.mask &= ~platform::RichCharChange::kBold;
            if (f.italic != c.italic)
                common.mask &= ~platform::RichCharChange::kItalic;
            if (f.underline != c.underline)
                common.mask &= ~platform::RichCharChange::kUnderline;
            if (f.strike != c.strike)
                common.mask &= ~platform::RichCharChange::kStrike;
            if (f.face != c.face)
                common.mask &= ~platform::RichCharChange::kFace;
            if (f.twips != c.twips)
                common.mask &= ~platform::RichCharChange::kSize;
            if (f.color != c.color)
                common.mask &= ~platform::RichCharChange::kColor;
        }
        at = end;
    }
    return common;
}

std::optional<platform::RichAlign> GXAlignmentOver(const platform::RichText& text, std::size_t from,
                                                   std::size_t to)
{
    // The larger offset is used for the last paragraph, so a reversed range is judged by the
    // paragraph at from alone.
    const std::size_t first = text.ParagraphOf(from), last = text.ParagraphOf(std::max(from, to));
    const platform::RichAlign align = text.Alignments()[first];
    for (std::size_t p = first + 1; p <= last && p < text.Alignments().size(); ++p)
        if (text.Alignments()[p] != align)
            return std::nullopt;
    return align;
}

void CGXRichTextBuffer::SetRich(const platform::RichText& text)
{
    m_text = text;
    // The old offsets could lie past the end of the new text.
    m_start = m_end = 0;
}

void CGXRichTextBuffer::SetSel(int start, int end)
{
    const int len = GetTextLength();
    if (end < 0)
        end = len;
    // Accepts the ends in either order: with 5 bytes, (4, 2) selects [2, 4) and (0, -1) selects
    // everything.
    m_start = std::clamp(std::min(start, end), 0, len);
    m_end = std::clamp(std::max(start, end), 0, len);
}

std::string CGXRichTextBuffer::GetSelText() const
{
    return m_text.Plain().substr(static_cast<std::size_t>(m_start),
                                 static_cast<std::size_t>(m_end - m_start));
}

void CGXRichTextBuffer::ReplaceSel(const std::string& text)
{
    if (m_readOnly)
        return;
    std::string in = text;
    if (m_limit > 0) {
        // The selected bytes make room for the new ones: 10 bytes with 3 selected and a limit of 8
        // keep 7, so 1 byte fits. Comparing before subtracting keeps the unsigned difference from
        // wrapping.
        const std::size_t kept = m_text.Size() - static_cast<std::size_t>(m_end - m_start);
        in = CutTo(in,
                   kept >= static_cast<std::size_t>(m_limit) ? 0 : static_cast<std::size_t>(m_limit) - kept);
    }
    // New text continues the format of the byte before the selection, or of the first byte at the
    // start. It is read before Replace changes the text.
    const platform::RichCharFormat format =
        m_text.Empty() ? m_default : m_text.FormatAt(m_start > 0 ? static_cast<std::size_t>(m_start - 1) : 0);
    m_text.Replace(static_cast<std::size_t>(m_start), static_cast<std::size_t>(m_end), in, format);
    m_start = m_end = m_start + static_cast<int>(in.size());
    m_modified = true;
}

int CGXRichTextBuffer::Find(const std::string& what, int from, int to, bool matchCase, int& length) const
{
    // Set even when nothing is found.
    length = static_cast<int>(what.size());
    if (what.empty())
        return -1;
    const std::string& plain = m_text.Plain();
    const std::size_t end = to < 0 ? plain.size() : std::min(plain.size(), static_cast<std::size_t>(to));
    const std::size_t start = static_cast<std::size_t>(std::max(0, from));
    if (start >= end)
        return -1;
    // Cutting only the tail keeps offsets valid and makes a match end before the limit: "ab" in
    // "abcabc" from 2 is found at 3 with to 5, but not with to 4.
    const std::string hay = matchCase ? plain.substr(0, end) : Upper(plain.substr(0, end));
    const std::size_t hit = hay.find(matchCase ? what : Upper(what), start);
    return hit == std::string::npos ? -1 : static_cast<int>(hit);
}

void CGXRichTextBuffer::ChangeSelFormat(const platform::RichCharChange& change, unsigned flags)
{
    if (m_start != m_end) {
        m_text.ApplyChange(static_cast<std::size_t>(m_start), static_cast<std::size_t>(m_end), change);
        return;
    }
    // At a caret the word change is optional, but the default format takes the change either way;
    // with a selection the default stays as it was.
    if (flags & GX_SCF_WORD) {
        const auto [from, to] = WordAround(m_text.Plain(), static_cast<std::size_t>(m_start));
        if (from < to)
            m_text.ApplyChange(from, to, change);
    }
    change.ApplyTo(m_default);
}

platform::RichCharChange CGXRichTextBuffer::GetSelFormat() const
{
    if (m_text.Empty())
        return {kAllMembers, m_default};
    // At a caret the range is empty, so no run is compared and the full mask comes back.
    return GXFormatOver(m_text, static_cast<std::size_t>(m_start), static_cast<std::size_t>(m_end));
}

std::optional<platform::RichAlign> CGXRichTextBuffer::GetAlignment() const
{
    return GXAlignmentOver(m_text, static_cast<std::size_t>(m_start), static_cast<std::size_t>(m_end));
}

void CGXRichTextBuffer::SetAlignment(platform::RichAlign align)
{
    m_text.AlignRange(static_cast<std::size_t>(m_start), static_cast<std::size_t>(m_end), align);
}

void CGXRichTextBuffer::Copy()
{
    // Returning before Empty() leaves the earlier clipboard content in place when nothing is
    // selected.
    CGXControlClipboard* clip = GXGetControlClipboard();
    if (!clip || m_start == m_end)
        return;
    const platform::RichText part =
        m_text.Slice(static_cast<std::size_t>(m_start), static_cast<std::size_t>(m_end));
    clip->Empty();
    clip->SetData("Rich Text Format", platform::WriteRtf(part));
    clip->SetData("CF_TEXT", part.Plain());
}

void CGXRichTextBuffer::Cut()
{
    if (m_readOnly)
        return;
    // Must come first, because ReplaceSel removes the selected text and collapses the selection.
    Copy();
    ReplaceSel("");
}

void CGXRichTextBuffer::Paste(const std::string& rtf)
{
    if (m_readOnly)
        return;
    const platform::RichText in = platform::ReadRtf(rtf);
    platform::RichText text = m_text;
    const std::size_t at = static_cast<std::size_t>(m_start);
    // The result is head, pasted runs and tail: 10 bytes with [2, 5) selected and 4 pasted give 2
    // + 4 + 5 = 11, with the caret at 6.
    platform::RichText out = text.Slice(0, at);
    for (const platform::RichRun& r : in.Runs())
        out.Append(r.text, r.format);
    const platform::RichText tail = text.Slice(static_cast<std::size_t>(m_end), text.Size());
    for (const platform::RichRun& r : tail.Runs())
        out.Append(r.text, r.format);
    m_text = out;
    m_start = m_end = static_cast<int>(at + in.Size());
    m_modified = true;
}
