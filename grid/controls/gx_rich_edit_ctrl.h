// The rich-text cell (control id 52534): its value is a rich-text (RTF) document. The current cell
// is edited in a rich-text editing window over the cell; every other cell is drawn from its parsed
// value, each distinct value parsed once. The style's alignment, font and colour are the defaults
// of what the value does not say, and formatting applied to a cell goes into its value.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "grid/controls/gx_rich_edit_box.h"
#include "grid/engine/gx_control.h"

class CGXStylesMap;

// Paragraph and character format records as the cell exchanges them with styles.
inline constexpr std::uint32_t GX_PFM_ALIGNMENT = 0x8;
inline constexpr int GX_PFA_LEFT = 1, GX_PFA_RIGHT = 2, GX_PFA_CENTER = 3;
inline constexpr std::uint32_t GX_CFM_BOLD = 0x1, GX_CFM_ITALIC = 0x2, GX_CFM_UNDERLINE = 0x4,
                               GX_CFM_STRIKEOUT = 0x8, GX_CFM_FACE = 0x20000000, GX_CFM_COLOR = 0x40000000,
                               GX_CFM_SIZE = 0x80000000;
inline constexpr std::uint32_t GX_CFE_BOLD = 0x1, GX_CFE_ITALIC = 0x2, GX_CFE_UNDERLINE = 0x4,
                               GX_CFE_STRIKEOUT = 0x8;

struct GXParaFormat {
    std::uint32_t dwMask = 0;
    int wAlignment = 0;
};

struct GXCharFormat {
    std::uint32_t dwMask = 0;
    std::uint32_t dwEffects = 0;
    int yHeight = 0; // twips
    std::uint32_t crTextColor = 0;
    std::string szFaceName;
    std::uint8_t bCharSet = 0;
    std::uint8_t bPitchAndFamily = 0;
};

// Converts between the format records and the rich-text model's change records.
platform::RichCharChange GXCharChangeOf(const GXCharFormat& cf);
GXCharFormat GXCharFormatOf(const platform::RichCharFormat& format, std::uint32_t mask);

// Draws formatted text into a rectangle, lines broken at spaces to its width, each paragraph
// aligned; base gives the font and colour the text does not set. Returns the height used.
int GXDrawRichText(platform::DrawingContext& dc, const GXRect& rect, const platform::RichText& text,
                   const platform::Font& base, std::uint32_t baseColor, int dpiY, bool draw = true);

extern const CGXControlClass GXControlClassCGXRichEditCtrl;

// Set while a rich-text cell works its own editor (drawing the active cell, a resize, a paste) and
// after a press in the editing window until a key is handled: size requests of the editors are
// ignored meanwhile. Shared by every rich-text cell.
extern bool GX_RTF_NOTIFY_LOCK;

class CGXRichEditCtrl : public CGXControl, private CGXRichEditBoxOwner {
public:
    explicit CGXRichEditCtrl(CGXGridCore* grid, unsigned id = 52534);
    ~CGXRichEditCtrl() override;

    // Makes the editing window (a window-less buffer when the grid window offers none).
    bool CreateControl(unsigned style, unsigned id);
    CGXRichEditBox* GetBox() const { return m_pBox.get(); }

    virtual void StyleToFormat(GXParaFormat& pf, GXCharFormat& cf, const CGXStyle* style);
    virtual void FormatToStyle(const GXParaFormat& pf, const GXCharFormat& cf, CGXStyle* style);

    const char* GetControlClass() const override { return "CGXRichEditCtrl"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXRichEditCtrl; }
    const char* GetWndRuntimeClass() const override { return "CGXRichEditCtrl"; }
    bool HasWindow() const override { return true; }
    GXWindowHandle GetWndPtr() const override { return m_pBox ? m_pBox->GetHandle() : nullptr; }
    void SetActive(bool active) override;
    bool IsActive() const override { return m_bIsActive; }
    void SetModify(bool modified) override;
    bool GetModify() const override;
    void Init(ROWCOL row, ROWCOL col) override;
    bool Store() override;
    GXRect GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect = nullptr,
                       const CGXStyle* style = nullptr) override;
    platform::Size AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style) override;
    platform::Size CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const CGXStyle& style,
                            const CGXStyle* standard, bool flag) override;
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    bool GetCurrentText(std::string& text) override;
    void SetCurrentText(const std::string& text) override;
    bool GetValue(std::string& text) override;
    void SetValue(const std::string& text) override;
    bool GetControlText(std::string& text, ROWCOL row, ROWCOL col, const std::string* value,
                        const CGXStyle& style) override;
    bool SetControlText(ROWCOL row, ROWCOL col, const std::string& text, int flags,
                        const CGXStyle* style = nullptr) override;
    bool ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col, const CGXStyle* style) override;
    bool StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                    const CGXStyle* composed) override;
    bool TransferValueToStyle(ROWCOL row, ROWCOL col, CGXStyle& style) override;
    void Hide() override;
    bool OnLButtonUp(unsigned flags, int x, int y) override;
    bool OnLButtonDblClk(unsigned flags, int x, int y) override;
    bool OnGridKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool OnGridChar(const std::string& text, unsigned repeat, unsigned flags) override;
    bool OnGridCharString(const std::string& text, unsigned repeat, unsigned flags);
    bool Copy() override;
    bool Paste() override;
    bool Cut() override;
    bool CanCopy() override { return m_bInit; }
    bool CanPaste() override;
    bool FindText(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col, bool current,
                  bool select) override;
    bool ReplaceSel(const std::string& text) override;
    bool ReplaceAll(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col) override;
    bool GetSelectedText(std::string& text) override;
    bool ValidateString(const std::string&) override { return true; }

    // The parsed form of a value, kept for later paints (each distinct value is read once while it
    // stays among the recently used ones).
    std::shared_ptr<const platform::RichText> Parsed(const std::string& value);
    std::size_t ParsedCount() const { return m_parsed.size(); }
    std::size_t ParseRuns() const { return m_nParses; }

    static constexpr const char* kClipboardFormat = "Rich Text Format";

    // A value (rich text, or plain text taken as such) into an editor, and an editor's text out as
    // rich text.
    static void StreamInRtf(CGXRichEditBox& box, const std::string& text);
    static std::string StreamOutRtf(const CGXRichEditBox& box);

protected:
    // The editing window's keys and characters (Ctrl and Shift as the grid window reads them).
    bool OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
    void OnBoxCharHandled(unsigned ch, unsigned repeat, unsigned flags) override;
    void OnBoxChanged() override;
    void OnBoxRequestResize(const GXRect& requested) override { OnRequestResize(requested); }
    // The editing window asks for a new size while typing (its width and the height its content
    // needs): the row grows to it, within the grid, or shrinks back. True when handled; false while
    // the cell is not being edited as the current cell or does not grow.
    bool OnRequestResize(const GXRect& requested);
    // The measuring step of CalcSize reports the rectangle the value needs: taken (true) only while
    // a measurement runs and the lock is clear.
    bool OnMeasureResize(const GXRect& requested);
    void OnBoxLButtonDown() override { GX_RTF_NOTIFY_LOCK = true; }

private:
    // The value as formatted text (a value that is no rich text is its own plain text).
    static platform::RichText FromValue(const std::string& value);
    platform::RichCharFormat DefaultFormat(const CGXStyle& style) const;
    void Activate();
    void ForwardClick(unsigned flags, int x, int y);
    int MaxLength(const CGXStyle& style) const;

    unsigned m_nId;
    std::unique_ptr<CGXRichEditBox> m_pBox;
    bool m_bIsActive = false;
    bool m_bRestoreHeight = true;
    int m_nInitRowHeight = 0;
    bool m_bAutoGrow = false;
    bool m_bMeasuring = false;
    GXRect m_rectMeasured;
    // Recently parsed values, most recent first.
    std::list<std::pair<std::string, std::shared_ptr<const platform::RichText>>> m_lru;
    std::unordered_map<std::string_view, decltype(m_lru)::iterator> m_parsed;
    std::size_t m_nParsedBytes = 0;
    std::size_t m_nParses = 0;
};
