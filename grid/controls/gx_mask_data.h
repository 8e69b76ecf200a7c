// The mask of a masked edit cell and what the user entered: one entry per position, each the
// entered character, the prompt or a literal. Without a mask the data is free text of at most the
// maximum length. A character is one UTF-8 sequence (a stray byte counts as one character).
//
// Mask characters: # a digit, & any character, ? a letter, A a letter or a digit, L a letter kept
// in lower case, U a letter kept in upper case; \ makes the next character a literal; any other
// character is a literal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive.h"

// Created from its run-time class record (never archived): a masked cell makes its mask data from
// the class it is given.
class CGXMaskData : public platform::ArchiveObject {
public:
    CGXMaskData() = default;
    ~CGXMaskData() override = default;
    static const platform::ArchiveClass kClass;
    const platform::ArchiveClass* GetRuntimeClass() const override { return &kClass; }
    static platform::ArchiveObject* CreateObject();

    // Empties the mask and the literal flags (the data is left).
    virtual void ClearMask();
    // A mask resets the data to literals and prompts; an empty mask leaves the free text as it is.
    virtual void SetMask(const std::string& mask);
    // The entered characters of positions first..last (-1: to the end), prompts as blanks, literals
    // left out; trim removes trailing blanks. Free text: the display text.
    virtual std::string GetData(int first = 0, int last = -1, bool trim = false) const;
    // Entered characters from a position (-1: reset first, start at 0); answers the position after
    // the last character placed, -1 when the start lies outside.
    virtual int PushString(const std::string& text, int position, bool insert);
    // How many characters of its text the last PushString or SetDisplayText placed.
    int GetLastPlaced() const { return m_nLastPlaced; }
    // The entries of positions first..last (-1: to the end) as the window shows them.
    virtual std::string GetDisplayText(int first = 0, int last = -1) const;
    // A text as the window shows it, from a position (-1: reset first); answers the position reached,
    // -1 when a character does not fit.
    virtual int SetDisplayText(const std::string& text, int position, bool insert);
    // Whether the position takes the character; may change it (a blank to the prompt, L and U case).
    virtual bool IsValidChar(int position, std::string& character) const;
    virtual int GetNextEditPos(int position) const;
    virtual int GetPrevEditPos(int position) const;
    // Where the caret may go after a click or End.
    virtual int GetEndOfInput(int position) const;
    virtual bool InsertAt(int position, const std::string& character, int& newPosition);
    // Removes the editable positions start..end-1, pulling the later characters left.
    virtual void DeleteRange(int end, int start);
    virtual bool IsValid() const;
    virtual bool IsEmptyMask() const { return m_mask.empty(); }
    virtual int GetPositionCount() const;
    virtual int PositionToByte(int position) const;
    virtual int ByteToPosition(int offset) const;
    virtual void ResetData();
    virtual int GetMaxLength() const { return m_nMaxLength; }
    virtual void SetMaxLength(int length) { m_nMaxLength = length < 0 ? 0 : length; }
    virtual bool IsMaskChar(const std::string& character) const;
    virtual bool IsLiteral(int position) const;

    // An empty text means "_"; more than one character is refused. With replace, editable
    // positions holding the old prompt take the new one.
    bool SetPromptChar(const std::string& text, bool replace);
    const std::string& GetPromptChar() const { return m_prompt; }

    // The bytes of the character starting at byte i (1 for a stray byte).
    static std::size_t CharLength(const std::string& text, std::size_t i);
    static int CharacterCount(const std::string& text);

private:
    bool Editable(int p) const { return p >= 0 && p < Count() && !m_literal[static_cast<std::size_t>(p)]; }
    bool Entered(int p) const { return Editable(p) && m_data[static_cast<std::size_t>(p)] != m_prompt; }
    int Count() const { return static_cast<int>(m_data.size()); }
    // Free text: the byte offset of a character position (clamped to the text).
    std::size_t FreeByte(int position) const;
    int FreeCount() const { return m_nFreeCount; }
    void SetFree(std::string text);
    // Masked insertion of characters at consecutive editable positions from p in one shift; answers
    // how many were placed and the position after the last; stops at a refused character or when
    // no room is left (failed set for those).
    int InsertRun(const std::vector<std::string>& chars, std::size_t from, int p, int& after, bool& failed);

    std::vector<std::string> m_mask;     // per position: the mask character or the literal
    std::vector<std::uint8_t> m_literal; // per position
    std::vector<std::string> m_data;     // per position (with a mask)
    std::string m_free;                  // the data without a mask
    int m_nFreeCount = 0;                // characters of m_free
    std::string m_prompt = "_";
    int m_nMaxLength = 0x7FFFFFFF;
    int m_nLastPlaced = 0;
};
