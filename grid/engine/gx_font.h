// The small value types of a cell style: colour values, brush and pen records, the packed font
// description with its process-wide shared LOGFONT records and the face-name table.
#pragma once

#include <cstdint>
#include <string>

#include "platform/archive.h"

// Colour value helpers. The stored form is a 24-bit value and a 2-bit kind (3: system colour).
struct GXStoredColor {
    std::uint32_t value = 0;
    std::uint32_t kind = 0;
};
GXStoredColor GXStoreColor(std::uint32_t color);
// Plain RGB (system colours through the cache); tagged: system colours carry 254 - index on top.
std::uint32_t GXStoredColorPlain(std::uint32_t value, std::uint32_t kind);
std::uint32_t GXStoredColorTagged(std::uint32_t value, std::uint32_t kind);

struct GXLOGBRUSH {
    std::uint32_t lbStyle = 0;
    std::uint32_t lbColor = 0;
    std::uint32_t lbHatch = 0; // the pattern index for pattern brushes
};

struct GXLOGPEN {
    std::uint32_t lopnStyle = 0;
    std::int32_t lopnWidth = 0;
    std::uint32_t lopnColor = 0;
};

struct GXLOGFONT {
    std::int32_t lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 0;
    std::uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0, lfOutPrecision = 0,
                 lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
    std::string lfFaceName;
    friend bool operator==(const GXLOGFONT&, const GXLOGFONT&) = default;
};

// Pattern numbers of a brush below this have a bitmap in the drawing helpers' table.
constexpr unsigned kGXPatternCount = 41;

class CGXBrush {
public:
    CGXBrush() = default;
    CGXBrush(std::uint32_t style, std::uint32_t color, std::uint32_t hatch);
    explicit CGXBrush(const GXLOGBRUSH& lb);

    CGXBrush& SetStyle(std::uint32_t style);
    CGXBrush& SetHatch(std::uint32_t hatch);
    CGXBrush& SetColor(std::uint32_t color);
    CGXBrush& SetBkColor(std::uint32_t color);
    CGXBrush& SetPattern(unsigned index);
    std::uint32_t GetStyle() const { return m_w1 >> 30; }
    std::uint32_t GetHatch() const { return m_w0 & 7; }
    unsigned GetPattern() const { return (m_w1 >> 24) & 63; }
    std::uint32_t GetColor() const;   // plain RGB
    std::uint32_t GetBkColor() const; // plain RGB
    std::uint32_t GetColorTagged() const;
    std::uint32_t GetBkColorTagged() const;
    GXStoredColor GetStoredColor() const { return {m_w0 >> 8, (m_w0 >> 4) & 3}; }
    GXStoredColor GetStoredBkColor() const { return {m_w1 & 0xFFFFFF, (m_w0 >> 6) & 3}; }
    GXLOGBRUSH GetLogBrush() const;

    // "%lu %ld %d %d %d %d %d %d %d": style, hatch or pattern, foreground and background bytes, tag.
    std::string GetDescription() const;
    CGXBrush& SetDescription(const std::string& text);

    friend bool operator==(const CGXBrush&, const CGXBrush&) = default;

    std::uint32_t m_w0 = 0;
    std::uint32_t m_w1 = 0x3FFFFFFF;
};

class CGXPen {
public:
    CGXPen() = default;
    CGXPen(std::uint32_t style, std::int32_t width, std::uint32_t color);
    explicit CGXPen(const std::string& description) { SetDescription(description); }

    CGXPen& SetStyle(std::uint32_t style);
    CGXPen& SetWidth(std::uint32_t width);
    CGXPen& SetColor(std::uint32_t color);
    CGXPen& SetInclude(bool include);
    bool GetInclude() const { return GetStyle() != 7; }
    std::uint32_t GetStyle() const { return m_w0 & 7; }
    std::uint32_t GetWidth() const { return (m_w0 >> 3) & 0xFFFF; }
    std::uint32_t GetColor() const; // plain RGB
    std::uint32_t GetColorTagged() const;
    GXLOGPEN GetLogPen() const;
    // Fills brush for dashed and dotted styles (patterns 33-36 horizontal, 37-40 vertical); copies
    // the interior for the null style; false for others.
    bool GetLineBrush(CGXBrush& brush, const CGXBrush& interior, bool horizontal, bool blackWhite) const;

    // "%lu %ld %d %d %d %d": style, width, red, green, blue, tag.
    std::string GetDescription() const;
    CGXPen& SetDescription(const std::string& text);

    friend bool operator==(const CGXPen&, const CGXPen&) = default;

    std::uint32_t m_w0 = 0x0000000F;
    std::uint32_t m_w1 = 0;
};

// Brush and pen archives, through the installed style serialiser (nothing without it).
platform::Archive& operator<<(platform::Archive& ar, const CGXBrush& brush);
platform::Archive& operator>>(platform::Archive& ar, CGXBrush& brush);
platform::Archive& operator<<(platform::Archive& ar, const CGXPen& pen);
platform::Archive& operator>>(platform::Archive& ar, CGXPen& pen);

class CGXFont : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXFont)
public:
    CGXFont() = default;
    CGXFont(const CGXFont& other);
    explicit CGXFont(const GXLOGFONT& lf) { SetLogFont(lf); }
    explicit CGXFont(const std::string& description) { SetDescription(description); }
    ~CGXFont() override;
    CGXFont& operator=(const CGXFont& other);

    CGXFont& SetFaceName(const std::string& name);
    CGXFont& SetFaceIndex(unsigned index);
    CGXFont& SetSize(double points);
    CGXFont& SetWeight(int weight);
    CGXFont& SetBold(bool bold) { return SetWeight(bold ? 700 : 400); }
    CGXFont& SetItalic(bool flag);
    CGXFont& SetUnderline(bool flag);
    CGXFont& SetStrikeOut(bool flag);
    CGXFont& SetOrientation(int tenths);
    CGXFont& SetIncludeWeight(bool flag);
    CGXFont& SetIncludeSize(bool flag);
    CGXFont& SetIncludeItalic(bool flag);
    CGXFont& SetIncludeUnderline(bool flag);
    CGXFont& SetIncludeStrikeOut(bool flag);
    CGXFont& SetIncludeOrientation(bool flag);
    CGXFont& SetIncludeFaceName(bool flag);

    bool GetIncludeWeight() const { return WeightCode() != 15; }
    bool GetIncludeSize() const { return SizeCode() != 0; }
    bool GetIncludeItalic() const { return m_a & (1u << 1); }
    bool GetIncludeUnderline() const { return m_a & (1u << 2); }
    bool GetIncludeStrikeOut() const { return m_a & (1u << 3); }
    bool GetIncludeOrientation() const { return OrientationCode() != 511; }
    bool GetIncludeFaceName() const { return FaceIndex() != 1023; }
    int GetWeight() const { return static_cast<int>(WeightCode()) * 100; }
    bool GetBold() const { return GetWeight() >= 700; }
    double GetSize() const { return SizeCode() * 0.25; }
    bool GetItalic() const { return m_a & (1u << 18); }
    bool GetUnderline() const { return m_a & (1u << 19); }
    bool GetStrikeOut() const { return m_a & (1u << 20); }
    int GetOrientation() const { return static_cast<int>(OrientationCode()) * 10; }
    unsigned GetFaceIndex() const { return FaceIndex(); }
    std::string GetFaceName() const;

    unsigned WeightCode() const { return (m_a >> 4) & 15; }
    unsigned SizeCode() const { return (m_a >> 8) & 1023; }
    unsigned OrientationCode() const { return (m_a >> 21) & 511; }
    unsigned FaceIndex() const { return m_b & 1023; }
    void SetSizeCode(unsigned code);
    void SetWeightCode(unsigned code);
    void SetOrientationCode(unsigned code);
    bool HoldsReference() const { return m_a & 1; }

    void SetLogFont(const GXLOGFONT& lf);
    const GXLOGFONT& GetSharedLogFont() const;
    GXLOGFONT GetLogFont(int zoom = 100) const;
    CGXFont& SetDefault();

    // Modify types: 0 override, 1 apply new, 2 copy, 3 exclude.
    CGXFont& ChangeFont(const CGXFont& other, int modifyType);
    bool IsSubSet(const CGXFont& other) const;

    // Seven comma-separated items: face, size, weight, italic, underline, strikeout, orientation.
    std::string GetDescription() const;
    CGXFont& SetDescription(const std::string& text);

    void Serialize(platform::Archive& ar) override;
    // The font's text form under key in section, through the installed profile feature (nothing,
    // false without it); reading answers whether a non-empty entry was there.
    void WriteProfile(const std::string& section, const std::string& key) const;
    bool ReadProfile(const std::string& section, const std::string& key);

    // Equal attributes (the reference bit aside).
    bool operator==(const CGXFont& other) const
    {
        return (m_a & ~1u) == (other.m_a & ~1u) && m_b == other.m_b;
    }

    void Release() const;

    mutable std::uint32_t m_a = 0x3FE000F0;
    std::uint32_t m_b = 0x3FF;
};

// The font's archive by value, through the installed style serialiser (nothing without it).
platform::Archive& operator<<(platform::Archive& ar, const CGXFont& font);
platform::Archive& operator>>(platform::Archive& ar, CGXFont& font);

// The face-name table.
unsigned GXGetFontFaceIndex(const std::string& name, std::uint8_t charSet = 0,
                            std::uint8_t pitchAndFamily = 0);
// Null for indexes not assigned.
const std::string* GXGetFontFaceName(unsigned index);
std::uint8_t GXGetFontCharSet(unsigned index);
std::uint8_t GXGetFontPitchAndFamily(unsigned index);
std::uint32_t GXGetFontType(unsigned index);
// Rebuilds the table from the face-list hook (start-up and tests); drops every shared font record.
void GXResetFontFaceTable();
// Number of shared LOGFONT records alive, and the font-data map's bucket count.
int GXGetSharedFontCount();
std::uint32_t GXGetFontDataHashSize();
bool GXFontDataHasBuckets();

inline double GXFontCodeToSize(unsigned code)
{
    return code * 0.25;
}
inline int GXFontCodeToWeight(unsigned code)
{
    return static_cast<int>(code) * 100;
}
inline int GXFontCodeToOrientation(unsigned code)
{
    return static_cast<int>(code) * 10;
}
unsigned GXFontSizeToCode(double points);
inline unsigned GXFontWeightToCode(int weight)
{
    return static_cast<unsigned>(weight / 100) & 15;
}
unsigned GXFontOrientationToCode(int tenths);
