/*
 * Holds a masked text as one entry per position and edits it so that the literals stay where the
 * mask puts them. SetMask parses the mask into characters and literal flags, then ResetData fills
 * the data, so the three lists have one length while a mask is set. An empty m_mask switches the
 * methods to plain text in m_free with a cached character count. PushString takes text without
 * literals and SetDisplayText takes text with them; GetData and GetDisplayText give these two
 * forms back. An unfilled position is simply one equal to m_prompt.
 */
#include "grid/controls/gx_mask_data.h"

const platform::ArchiveClass CGXMaskData::kClass{
    "CGXMaskData", platform::kNoSchema, &CGXMaskData::CreateObject, &platform::ArchiveObject::kClass};

// Nothing here keeps the new object, so the caller has to take it over.
platform::ArchiveObject* CGXMaskData::CreateObject()
{
    return new CGXMaskData;
}

#include <algorithm>

namespace {

std::vector<std::string> Characters(const std::string& text)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        // CharLength answers at least 1, so the loop moves on even over malformed bytes.
        const std::size_t n = CGXMaskData::CharLength(text, i);
        out.emplace_back(text, i, n);
        i += n;
    }
    return out;
}

int CountCharacters(const std::string& text)
{
    int n = 0;
    for (std::size_t i = 0; i < text.size(); i += CGXMaskData::CharLength(text, i))
        ++n;
    return n;
}

bool IsDigit(const std::string& c)
{
    return c.size() == 1 && c[0] >= '0' && c[0] <= '9';
}

// ASCII letters, Latin-1's letters, and every character from U+0100 on.
bool IsLetter(const std::string& c)
{
    if (c.size() == 1) {
        const unsigned char b = static_cast<unsigned char>(c[0]);
        return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    }
    if (c.size() == 2 && static_cast<unsigned char>(c[0]) == 0xC2) { // ª µ º
        const unsigned char b = static_cast<unsigned char>(c[1]);
        return b == 0xAA || b == 0xB5 || b == 0xBA;
    }
    if (c.size() == 2 && static_cast<unsigned char>(c[0]) == 0xC3) // À..ÿ without × and ÷
        return static_cast<unsigned char>(c[1]) != 0x97 && static_cast<unsigned char>(c[1]) != 0xB7;
    // The lead byte 0xC4 starts U+0100. A stray high byte has size 1 and so does not count as a
    // letter.
    return c.size() >= 2 && static_cast<unsigned char>(c[0]) >= 0xC4;
}

// Case of ASCII and of Latin-1's letters.
std::string ToCase(const std::string& c, bool upper)
{
    std::string out = c;
    if (c.size() == 1) {
        const char b = c[0];
        if (upper && b >= 'a' && b <= 'z')
            out[0] = static_cast<char>(b - 32);
        else if (!upper && b >= 'A' && b <= 'Z')
            out[0] = static_cast<char>(b + 32);
    } else if (c.size() == 2 && static_cast<unsigned char>(c[0]) == 0xC3) {
        const unsigned char b = static_cast<unsigned char>(c[1]);
        // The two cases lie 0x20 apart in the second byte: é (C3 A9) becomes É (C3 89). The range
        // stops before ÿ, whose capital lies outside Latin-1, and the lower-case branch stops
        // before ß. Letters from U+0100 on pass unchanged.
        if (upper && b >= 0xA0 && b <= 0xBE && b != 0xB7)
            out[1] = static_cast<char>(b - 0x20);
        else if (!upper && b >= 0x80 && b <= 0x9E && b != 0x97)
            out[1] = static_cast<char>(b + 0x20);
    }
    return out;
}

} // namespace

std::size_t CGXMaskData::CharLength(const std::string& text, std::size_t i)
{
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length. Continuation bytes, 0xC0, 0xC1 and bytes from 0xF5 on cannot
    // start a sequence and count as one character, as does a sequence that is cut short or has a
    // wrong continuation byte.
    std::size_t n = b < 0xC2 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 1;
    if (i + n > text.size())
        return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

int CGXMaskData::CharacterCount(const std::string& text)
{
    return CountCharacters(text);
}

// With m_mask empty the object works as free text from here on. Unlike SetMask with an empty text,
// this keeps the maximum length.
void CGXMaskData::ClearMask()
{
    m_mask.clear();
    m_literal.clear();
}

// Splits the mask into positions, a backslash taking none itself: \#-# gives a literal #, a
// literal - and one digit position. The flags are needed because m_mask alone cannot tell the
// literal # from the mask character.
void CGXMaskData::SetMask(const std::string& mask)
{
    m_mask.clear();
    m_literal.clear();
    if (mask.empty()) {
        // The limit is lifted here, so a maximum length for free text must be set after this call.
        m_nMaxLength = 0x7FFFFFFF;
        return;
    }
    bool escaped = false;
    for (const std::string& c : Characters(mask)) {
        if (escaped) {
            m_mask.push_back(c);
            m_literal.push_back(1);
            escaped = false;
        } else if (c == "\\") {
            escaped = true;
        } else {
            m_mask.push_back(c);
            m_literal.push_back(IsMaskChar(c) ? 0 : 1);
        }
    }
    ResetData();
}

// A character added to this set also needs a case in IsValidChar, which otherwise refuses it.
bool CGXMaskData::IsMaskChar(const std::string& c) const
{
    return c.size() == 1 && std::string_view("#&?ALU").find(c[0]) != std::string_view::npos;
}

bool CGXMaskData::IsLiteral(int position) const
{
    return !m_mask.empty() && position >= 0 && position < static_cast<int>(m_literal.size()) &&
           m_literal[static_cast<std::size_t>(position)];
}

// Also drops the free text, so setting a mask that has positions discards what was entered without
// one.
void CGXMaskData::ResetData()
{
    m_free.clear();
    m_nFreeCount = 0;
    m_data.clear();
    if (m_mask.empty())
        return;
    m_data.reserve(m_mask.size());
    for (std::size_t i = 0; i < m_mask.size(); ++i)
        m_data.push_back(m_literal[i] ? m_mask[i] : m_prompt);
}

bool CGXMaskData::SetPromptChar(const std::string& text, bool replace)
{
    const std::string prompt = text.empty() ? std::string("_") : text;
    // The first character must fill the whole text: "ab" has a first length of 1 but a size of 2
    // and is refused, leaving the old prompt in place.
    if (CharLength(prompt, 0) != prompt.size())
        return false;
    // This must run before m_prompt changes, as the old prompt is what marks a position as
    // unfilled. Without replace, positions still holding the old prompt count as entered
    // afterwards. Both sizes are tested because ClearMask empties m_literal but leaves m_data.
    if (replace)
        for (std::size_t i = 0; i < m_data.size() && i < m_literal.size(); ++i)
            if (!m_literal[i] && m_data[i] == m_prompt)
                m_data[i] = prompt;
    m_prompt = prompt;
    return true;
}

int CGXMaskData::GetPositionCount() const
{
    return m_mask.empty() ? FreeCount() : Count();
}

std::size_t CGXMaskData::FreeByte(int position) const
{
    if (position <= 0)
        return 0;
    // Equal character and byte counts mean that offsets and positions agree, which saves the walk.
    // This relies on m_nFreeCount matching m_free, so each change of the text must update both.
    if (m_nFreeCount == static_cast<int>(m_free.size())) // one byte a character
        return std::min(static_cast<std::size_t>(position), m_free.size());
    std::size_t i = 0;
    for (int p = 0; p < position && i < m_free.size(); ++p)
        i += CharLength(m_free, i);
    return i;
}

// Cuts at a character boundary, so a multibyte character is never split by the maximum length.
void CGXMaskData::SetFree(std::string text)
{
    m_free = std::move(text);
    m_nFreeCount = CountCharacters(m_free);
    if (m_nFreeCount > m_nMaxLength) {
        m_free.resize(FreeByte(m_nMaxLength));
        m_nFreeCount = m_nMaxLength;
    }
}

std::string CGXMaskData::GetDisplayText(int first, int last) const
{
    if (m_mask.empty()) {
        const int count = FreeCount();
        // last is inclusive and end is exclusive; a negative or too large last means up to the
        // end.
        const int end = last < 0 || last >= count ? count : last + 1;
        if (first < 0)
            first = 0;
        if (first >= end)
            return {};
        const std::size_t a = FreeByte(first), b = FreeByte(end);
        return m_free.substr(a, b - a);
    }
    std::string out;
    const int end = last < 0 || last >= Count() ? Count() : last + 1;
    for (int p = std::max(first, 0); p < end; ++p)
        out += m_data[static_cast<std::size_t>(p)];
    return out;
}

std::string CGXMaskData::GetData(int first, int last, bool trim) const
{
    std::string out;
    if (m_mask.empty()) {
        out = GetDisplayText(first, last);
    } else {
        const int end = last < 0 || last >= Count() ? Count() : last + 1;
        for (int p = std::max(first, 0); p < end; ++p) {
            if (m_literal[static_cast<std::size_t>(p)])
                continue;
            const std::string& d = m_data[static_cast<std::size_t>(p)];
            // The blank keeps later characters in their column: with mask ##-##, the display 1_-3_
            // gives "1 3 ", or "1 3" when trimmed. Leaving the prompt out would give "13", which
            // reads back as a different entry.
            out += d == m_prompt ? std::string(" ") : d;
        }
    }
    if (trim)
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
    return out;
}

// Free text accepts any character here; its length limit is kept where the text is inserted or
// set.
bool CGXMaskData::IsValidChar(int position, std::string& c) const
{
    if (m_mask.empty())
        return true;
    if (position < 0 || position >= Count() || m_literal[static_cast<std::size_t>(position)])
        return false;
    // Blank and prompt are taken before the mask is looked at, so any editable position can be
    // left unfilled, even a digit one. A typed prompt character is therefore the same as no entry.
    if (c == " ") {
        c = m_prompt;
        return true;
    }
    if (c == m_prompt)
        return true;
    switch (m_mask[static_cast<std::size_t>(position)][0]) {
    case '#':
        return IsDigit(c);
    case '&':
        return !c.empty();
    case '?':
        return IsLetter(c);
    case 'A':
        return IsLetter(c) || IsDigit(c);
    case 'L':
    case 'U':
        if (!IsLetter(c))
            return false;
        // The character is changed in place, so a caller must store the string it gets back and
        // not the one it read.
        c = ToCase(c, m_mask[static_cast<std::size_t>(position)][0] == 'U');
        return true;
    default:
        return false;
    }
}

// Passing -1 finds the first editable position. In free text the range is the maximum length, not
// the text entered so far.
int CGXMaskData::GetNextEditPos(int position) const
{
    if (m_mask.empty()) {
        const int end = m_nMaxLength;
        if (position >= end)
            return position;
        return position + 1 < end ? position + 1 : -1;
    }
    if (position >= Count())
        return position;
    for (int p = std::max(position + 1, 0); p < Count(); ++p)
        if (!m_literal[static_cast<std::size_t>(p)])
            return p;
    return -1;
}

// Passing Count() finds the last editable position; -1 means there is none before the given one.
int CGXMaskData::GetPrevEditPos(int position) const
{
    if (m_mask.empty())
        return position - 1;
    for (int p = std::min(position, Count()) - 1; p >= 0; --p)
        if (!m_literal[static_cast<std::size_t>(p)])
            return p;
    return -1;
}

// Keeps a position that stands on or just before entered text, and otherwise goes back to just
// after the nearest entry. With mask ##-## showing 12-__, position 4 gives 2, and position 1 stays
// 1. With nothing entered before it, the answer is the first editable position.
int CGXMaskData::GetEndOfInput(int position) const
{
    if (m_mask.empty())
        return std::max(0, std::min(position, FreeCount()));
    if (position >= Count()) {
        if (Entered(Count() - 1))
            return position;
    } else if (position >= 0) {
        const int q = IsLiteral(position) ? GetNextEditPos(position) : position;
        if (q >= 0 && Entered(q))
            return position;
    }
    for (int p = std::min(position, Count()) - 1; p >= 0; --p)
        if (Entered(p))
            return p + 1;
    const int first = GetNextEditPos(-1);
    return first < 0 ? 0 : first;
}

// With mask ##-## showing 12-__, inserting 9 at 0 has editable positions 0, 1, 3, 4 and room 2;
// the result is 91-2_ and after is 1. Inserting 987 places 98, giving 98-12, and sets failed
// because the 7 has no room.
int CGXMaskData::InsertRun(const std::vector<std::string>& chars, std::size_t from, int p, int& after,
                           bool& failed)
{
    failed = false;
    std::vector<int> editable;
    for (int q = p; q < Count(); ++q)
        if (!m_literal[static_cast<std::size_t>(q)])
            editable.push_back(q);
    // Room: the trailing editable positions still holding the prompt.
    std::size_t room = 0;
    // Counting prompts from the end ensures that the shift pushes out unfilled positions only.
    // Gaps between entered characters do not count as room.
    while (room < editable.size() &&
           m_data[static_cast<std::size_t>(editable[editable.size() - 1 - room])] == m_prompt)
        ++room;
    std::vector<std::string> placed;
    for (std::size_t i = from; i < chars.size(); ++i) {
        const std::size_t k = placed.size();
        // Running out of positions altogether ends the run without setting failed; the characters
        // left over are the caller's matter.
        if (k >= editable.size())
            break;
        std::string c = chars[i];
        if (!IsValidChar(editable[k], c) || k >= room) {
            failed = true;
            break;
        }
        placed.push_back(std::move(c));
    }
    const std::size_t k = placed.size();
    if (k == 0) {
        after = p;
        return 0;
    }
    // One shift: the characters from p on move k editable positions right.
    for (std::size_t i = editable.size(); i-- > k;)
        m_data[static_cast<std::size_t>(editable[i])] =
            std::move(m_data[static_cast<std::size_t>(editable[i - k])]);
    for (std::size_t i = 0; i < k; ++i)
        m_data[static_cast<std::size_t>(editable[i])] = std::move(placed[i]);
    after = k < editable.size() ? editable[k] : editable[k - 1] + 1;
    return static_cast<int>(k);
}

bool CGXMaskData::InsertAt(int position, const std::string& character, int& newPosition)
{
    if (m_mask.empty()) {
        if (FreeCount() >= m_nMaxLength)
            return false;
        const int p = std::max(0, std::min(position, FreeCount()));
        m_free.insert(FreeByte(p), character);
        m_nFreeCount += CountCharacters(character);
        newPosition = p + 1;
        return true;
    }
    if (position < 0 || position >= Count() || m_literal[static_cast<std::size_t>(position)])
        return false;
    // Only the last editable position has to be free, since a single step to the right drops just
    // that entry.
    const int last = GetPrevEditPos(Count());
    if (last < 0 || m_data[static_cast<std::size_t>(last)] != m_prompt)
        return false;
    // The character is placed unchecked, as the callers check it first.
    std::vector<int> editable;
    for (int q = position; q < Count(); ++q)
        if (!m_literal[static_cast<std::size_t>(q)])
            editable.push_back(q);
    for (std::size_t i = editable.size(); i-- > 1;)
        m_data[static_cast<std::size_t>(editable[i])] =
            std::move(m_data[static_cast<std::size_t>(editable[i - 1])]);
    m_data[static_cast<std::size_t>(position)] = character;
    // The caret skips literals: with ##-## showing 12-__, inserting 9 at 1 gives 19-2_ and
    // position 3. After the last editable position it goes one further.
    const int next = GetNextEditPos(position);
    newPosition = next < 0 ? position + 1 : next;
    return true;
}

// The end comes first in the parameter list. With a mask, a range outside the data does nothing,
// while free text clamps it.
void CGXMaskData::DeleteRange(int end, int start)
{
    if (m_mask.empty()) {
        start = std::max(start, 0);
        end = std::min(end, FreeCount());
        if (start >= end)
            return;
        // Both offsets are taken before the erase, while text and count still agree.
        const std::size_t a = FreeByte(start), b = FreeByte(end);
        m_free.erase(a, b - a);
        m_nFreeCount -= end - start;
        return;
    }
    if (end < 0 || end > Count() || start < 0)
        return;
    if (IsLiteral(start)) {
        start = GetNextEditPos(start);
        if (start < 0 || start >= end)
            return;
    }
    if (start >= end)
        return;
    std::vector<int> editable;
    std::size_t removed = 0;
    for (int q = start; q < Count(); ++q)
        if (!m_literal[static_cast<std::size_t>(q)]) {
            editable.push_back(q);
            if (q < end)
                ++removed;
        }
    // Each position copies the entry that lies removed places further on in the list, and the tail
    // gets prompts. Deleting 0 to 1 from 12-34 has removed 1 and gives 23-4_. Going from the left
    // reads each source before it changes.
    for (std::size_t i = 0; i < editable.size(); ++i) {
        std::string& target = m_data[static_cast<std::size_t>(editable[i])];
        target = i + removed < editable.size() ? m_data[static_cast<std::size_t>(editable[i + removed])]
                                               : m_prompt;
    }
}

int CGXMaskData::PushString(const std::string& text, int position, bool insert)
{
    m_nLastPlaced = 0;
    if (m_mask.empty()) {
        return SetDisplayText(text, position, insert);
    }
    if (position == -1) {
        ResetData();
        position = 0;
    }
    if (position < 0 || position >= Count())
        return -1;
    int p = position;
    if (IsLiteral(p)) {
        p = GetNextEditPos(p);
        if (p < 0)
            return -1;
    }
    // The text is taken as entered characters, so a literal in it is tested against an editable
    // position and not matched with the mask.
    const std::vector<std::string> chars = Characters(text);
    if (insert) {
        int after = p;
        bool failed = false;
        m_nLastPlaced = InsertRun(chars, 0, p, after, failed);
        return after;
    }
    for (const std::string& original : chars) {
        // Literals are skipped just before a character is placed, not after. With mask ##-##,
        // pushing 12 returns 2, the position of the literal, while 12a returns 3, where the a was
        // refused.
        while (p < Count() && m_literal[static_cast<std::size_t>(p)])
            ++p;
        if (p >= Count())
            break;
        std::string c = original;
        if (!IsValidChar(p, c))
            break;
        m_data[static_cast<std::size_t>(p)] = c;
        ++p;
        ++m_nLastPlaced;
    }
    return p;
}

int CGXMaskData::SetDisplayText(const std::string& text, int position, bool insert)
{
    m_nLastPlaced = 0;
    if (position == -1) {
        ResetData();
        position = 0;
    }
    if (position < 0)
        return -1;
    if (m_mask.empty()) {
        const int p = std::min(position, FreeCount());
        const std::size_t at = FreeByte(p);
        const int length = CountCharacters(text);
        if (!insert) {
            // Without insertion, everything from the position on is replaced: X at 2 in abcdef
            // leaves abX.
            SetFree(m_free.substr(0, at) + text);
            m_nLastPlaced = std::max(0, FreeCount() - p);
            return position + length;
        }
        const int room = m_nMaxLength - FreeCount();
        if (length <= room) {
            m_free.insert(at, text);
            m_nFreeCount += length;
            m_nLastPlaced = length;
            return p + length;
        }
        // What fits goes in; the first character without room fails.
        std::size_t cut = 0;
        for (int k = 0; k < room; ++k)
            cut += CharLength(text, cut);
        m_free.insert(at, text, 0, cut);
        // Room is negative when the maximum was lowered below the present length, as SetMaxLength
        // does not cut the text; then nothing is inserted and the count stays.
        m_nFreeCount += std::max(room, 0);
        m_nLastPlaced = std::max(room, 0);
        return -1;
    }
    const std::vector<std::string> chars = Characters(text);
    int p = position;
    std::size_t i = 0;
    while (i < chars.size() && p < Count()) {
        if (m_literal[static_cast<std::size_t>(p)]) {
            // A literal in the text must equal the one in the mask and uses up one character, so
            // matched literals count in m_nLastPlaced here, unlike in PushString.
            if (chars[i] != m_mask[static_cast<std::size_t>(p)])
                return -1;
            ++p;
            ++i;
            continue;
        }
        if (!insert) {
            std::string c = chars[i];
            if (!IsValidChar(p, c))
                return -1;
            m_data[static_cast<std::size_t>(p)] = c;
            ++p;
            ++i;
            continue;
        }
        // Inserting: the following characters go to consecutive editable positions in one shift.
        int after = p;
        bool failed = false;
        const int placed = InsertRun(chars, i, p, after, failed);
        if (failed || placed == 0)
            return -1;
        i += static_cast<std::size_t>(placed);
        p = after;
    }
    m_nLastPlaced = static_cast<int>(i);
    return p;
}

// Entries are tested again because InsertRun, InsertAt and DeleteRange shift characters without
// checking them at their new positions: with mask #?, deleting the 1 of 1a moves the a onto the
// digit position, which fails here.
bool CGXMaskData::IsValid() const
{
    if (m_mask.empty())
        return true;
    for (int p = 0; p < Count(); ++p) {
        const std::string& d = m_data[static_cast<std::size_t>(p)];
        if (m_literal[static_cast<std::size_t>(p)]) {
            if (d != m_mask[static_cast<std::size_t>(p)])
                return false;
        } else if (d != m_prompt) {
            // IsValidChar may change its argument, so it gets a copy and the data stays as it is.
            std::string c = d;
            if (!IsValidChar(p, c))
                return false;
        }
    }
    return true;
}

// Offsets are into the text of GetDisplayText, so literals and prompts count with their own byte
// lengths.
int CGXMaskData::PositionToByte(int position) const
{
    if (m_mask.empty())
        return static_cast<int>(FreeByte(position));
    int bytes = 0;
    for (int p = 0; p < std::min(position, Count()); ++p)
        bytes += static_cast<int>(m_data[static_cast<std::size_t>(p)].size());
    return bytes;
}

// An offset inside a multibyte character goes to the position after it: when é comes first, offset
// 1 gives position 1. Offsets past the end give the position count.
int CGXMaskData::ByteToPosition(int offset) const
{
    if (m_mask.empty()) {
        int p = 0;
        for (std::size_t i = 0; i < m_free.size() && static_cast<int>(i) < offset; i += CharLength(m_free, i))
            ++p;
        return p;
    }
    int bytes = 0;
    for (int p = 0; p < Count(); ++p) {
        if (bytes >= offset)
            return p;
        bytes += static_cast<int>(m_data[static_cast<std::size_t>(p)].size());
    }
    return Count();
}
