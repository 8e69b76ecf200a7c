#include "grid/controls/gx_rich_edit_box.h"

#include <algorithm>
#include <cctype>

#include "grid/engine/gx_control.h"

std::function<std::unique_ptr<CGXRichEditBox>(CGXGridWindow&, unsigned)>& GXRichEditBoxHook()
{
    static std::function<std::unique_ptr<CGXRichEditBox>(CGXGridWindow&, unsigned)> hook;
    return hook;
}

namespace {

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
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

} // namespace

void CGXRichTextBuffer::SetRich(const platform::RichText& text)
{
    m_text = text;
    m_start = m_end = 0;
}

void CGXRichTextBuffer::SetSel(int start, int end)
{
    const int len = GetTextLength();
    if (end < 0)
        end = len;
    m_start = std::clamp(std::min(start, end), 0, len);
    m_end = std::clamp(std::max(start, end), 0, len);
}

std::string CGXRichTextBuffer::GetSelText() const
{
    return m_text.Plain().substr(static_cast<std::size_t>(m_start), static_cast<std::size_t>(m_end - m_start));
}

void CGXRichTextBuffer::ReplaceSel(const std::string& text)
{
    if (m_readOnly)
        return;
    std::string in = text;
    if (m_limit > 0) {
        const std::size_t kept = m_text.Size() - static_cast<std::size_t>(m_end - m_start);
        in = CutTo(in, kept >= static_cast<std::size_t>(m_limit) ? 0 : static_cast<std::size_t>(m_limit) - kept);
    }
    const platform::RichCharFormat format =
        m_text.Empty() ? m_default : m_text.FormatAt(m_start > 0 ? static_cast<std::size_t>(m_start - 1) : 0);
    m_text.Replace(static_cast<std::size_t>(m_start), static_cast<std::size_t>(m_end), in, format);
    m_start = m_end = m_start + static_cast<int>(in.size());
    m_modified = true;
}

int CGXRichTextBuffer::Find(const std::string& what, int from, int to, bool matchCase, int& length) const
{
    length = static_cast<int>(what.size());
    if (what.empty())
        return -1;
    const std::string& plain = m_text.Plain();
    const std::size_t end = to < 0 ? plain.size() : std::min(plain.size(), static_cast<std::size_t>(to));
    const std::size_t start = static_cast<std::size_t>(std::max(0, from));
    if (start >= end)
        return -1;
    const std::string hay = matchCase ? plain.substr(0, end) : Upper(plain.substr(0, end));
    const std::size_t hit = hay.find(matchCase ? what : Upper(what), start);
    return hit == std::string::npos ? -1 : static_cast<int>(hit);
}

void CGXRichTextBuffer::ChangeSelFormat(const platform::RichCharChange& change)
{
    if (m_start == m_end) {
        change.ApplyTo(m_default);
        return;
    }
    m_text.ApplyChange(static_cast<std::size_t>(m_start), static_cast<std::size_t>(m_end), change);
}

platform::RichCharFormat CGXRichTextBuffer::GetSelFormat() const
{
    return m_text.Empty() ? m_default : m_text.FormatAt(static_cast<std::size_t>(m_start));
}

platform::RichAlign CGXRichTextBuffer::GetAlignment() const
{
    return m_text.Alignments()[m_text.ParagraphOf(static_cast<std::size_t>(m_start))];
}

void CGXRichTextBuffer::SetAlignment(platform::RichAlign align)
{
    m_text.AlignRange(static_cast<std::size_t>(m_start), static_cast<std::size_t>(m_end), align);
}

void CGXRichTextBuffer::Copy()
{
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
