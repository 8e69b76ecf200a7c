// The strip of sheet tabs of a tab window: one slanted tab per sheet, the current one in bold, with
// scroll buttons at its left end. It keeps the tabs, their geometry, selection, marks and the
// repeat of a held scroll button, draws itself into a drawing context, and tells its owner what
// happened by message numbers (0x785 the tab became current, 0x786 rename it, 0x787 may the
// current sheet be left (non-zero refuses), 0x79A cancel a rename). Window-free: the window side
// feeds it mouse events and clock ticks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/gdi.h"

namespace platform {
class DrawingContext;
}

inline constexpr unsigned GX_TAB_ACTIVATED = 0x785, GX_TAB_RENAME = 0x786, GX_TAB_CANSWITCH = 0x787,
                          GX_TAB_CANCELRENAME = 0x79A;

// The saved scroll state of a sheet in one direction.
struct GXTabScrollState {
    int min = 0, max = 0, page = 0, pos = 0, trackPos = 0;
};

// One tab of the strip. A tab that owns its sheet deletes the sheet's object with itself, through
// the deleter the strip was given (the strip knows no window type).
struct CGXTabInfo {
    CGXTabInfo() = default;
    CGXTabInfo(const CGXTabInfo&) = delete;
    CGXTabInfo& operator=(const CGXTabInfo&) = delete;
    ~CGXTabInfo();

    int width = 60;
    std::string label;
    bool marked = false;
    void* sheet = nullptr; // the sheet window
    bool ownsSheet = false;
    // The shared menu of the sheet's document template, kept for the owner (0: none).
    std::uintptr_t menu = 0;
    GXTabScrollState vertical, horizontal;
    std::uint32_t color = 0, currentColor = 0;
    platform::Brush brush, currentBrush;
    int colorFlags = 0; // bit 0: own colour, bit 1: own current colour
    void (*deleteSheet)(void* sheet) = nullptr;
};

// The tab window's layout rules. The strip width is kept as ratio = width x 100: after the window
// is resized from lastWidth to cx, the strip keeps its buttons' share and scales the rest.
int GXTabWidthRatioAfterResize(int ratio, int buttonsWidth, int cx, int lastWidth);
// The tab to make current after tab removed of count tabs goes while current is current: the
// current tab stays when another goes (its index moves down when the removed one lay before it);
// when the current one goes, its right neighbour, or the new last tab.
int GXTabAfterRemoval(int current, int removed, int count);

class CGXTabBeamOwner {
public:
    virtual ~CGXTabBeamOwner() = default;
    virtual void PostTabMessage(unsigned message, int index) = 0;
    virtual long SendTabMessage(unsigned message, int index) = 0;
    virtual void InvalidateBeam() {}
};

// Its run-time class record is "CGXTabBeam" (base "CWnd", no schema), which creates strips by name:
// a window made by the class name "CGXTabBeam" gets its strip from it.
class CGXTabBeam : public platform::ArchiveObject {
public:
    // stripHeight and buttonWidth: the height of a horizontal scroll bar.
    explicit CGXTabBeam(int stripHeight = 16);
    ~CGXTabBeam() override = default;
    static const platform::ArchiveClass kClass;
    static platform::ArchiveObject* CreateObject();
    const platform::ArchiveClass* GetRuntimeClass() const override { return &kClass; }

    void SetNotifyWindow(CGXTabBeamOwner* owner) { m_pOwner = owner; }
    // The width of a label in the given font (the window side measures; the default counts 7
    // pixels a character).
    void SetMeasure(std::function<int(const std::string&, const platform::Font&)> measure)
    {
        m_measure = std::move(measure);
    }
    // How the object of a sheet that a tab owns is deleted.
    void SetSheetDeleter(void (*deleteSheet)(void*)) { m_deleteSheet = deleteSheet; }
    void SetClientWidth(int width) { m_nClientRight = width; }
    int GetClientWidth() const { return m_nClientRight; }
    int GetStripHeight() const { return m_nStripHeight; }
    // The height of a horizontal scroll bar changed: the strip, its buttons and every tab's width
    // follow (the labels are measured again in the font of the new height).
    void SetStripHeight(int height);
    // Reads the system colours into the tab, current tab, strip and text colours, and makes the
    // brushes and the shadow pen.
    void SetColors();
    // Makes the two tab brushes again from the two tab colours.
    void SetBrushes();
    // The normal and bold label fonts: Arial (on a double-byte system the default GUI font) as high
    // as the strip less 2 pixels.
    void CreateFonts();
    void DeleteFonts();
    const platform::Font* GetNormalFont() const { return m_pNormalFont.get(); }
    const platform::Font* GetBoldFont() const { return m_pBoldFont.get(); }

    CGXTabInfo& GetTab(int index) { return *m_tabs[static_cast<std::size_t>(index)]; }
    const CGXTabInfo& GetTab(int index) const { return *m_tabs[static_cast<std::size_t>(index)]; }
    int GetCurrentTab() const { return m_nCurrent; }
    int GetTabCount() const { return static_cast<int>(m_tabs.size()); }
    int GetFirstVisible() const { return m_nFirstVisible; }
    void SetFirstVisible(int first) { m_nFirstVisible = first; }
    int GetButtonsWidth() const { return m_nButtonsWidth; }
    int GetSlant() const { return m_nSlant; }
    void SetButtons(bool show, int count);
    void SetTabColor(int index, std::uint32_t color);
    void SetTabCurrentColor(int index, std::uint32_t color);
    void SetCurrent(int index) { m_nCurrent = index; }

    void EnsureVisible(int index);
    virtual int GetTabPos(int index) const;
    virtual int TabFromPoint(int x) const;
    virtual int LastVisibleTab() const;
    virtual void SelectTabAt(int x, int y);
    // The logical button under a point (0 first, 1 previous, 2 next, 3 last), scrolling the tabs
    // when it is enabled; -1 for none (or not the expected one).
    virtual int ButtonHit(int x, int y, int expected);
    virtual void ScrollTabs(int button);
    // Appends a tab, or inserts it before the current tab (which index then names the new tab); a
    // negative width is measured from the label.
    virtual void AddTab(bool insert, const std::string& label, void* sheet, bool ownsSheet, int width,
                        std::uintptr_t menu);
    virtual void RemoveTab(int index);
    virtual void RecalcTabWidth(int index);
    virtual int FindTab(const void* sheet) const;
    virtual void DrawTab(platform::DrawingContext& dc, int index) const;
    virtual void DrawButton(platform::DrawingContext& dc, int button, bool pressed) const;
    // A scroll button's frame and face at (x, y), w by h, raised or pressed, with the black line
    // along its bottom row.
    static void DrawButtonFrame(platform::DrawingContext& dc, int x, int y, int w, int h, bool pressed);
    // Follows a pressed scroll button until endMessage (the button-up) arrives: the press starts the
    // repeat, which OnTick runs on the clock while the window side feeds the queue's messages.
    virtual void TrackButton(unsigned endMessage);
    bool IsButtonEnabled(int button) const;

    // Mouse: a press (Ctrl and Shift mark tabs), moves while a button is held, the release, a
    // double click. now is the clock's tick at the event.
    void OnLButtonDown(int x, int y, bool ctrl, bool shift, std::uint32_t now);
    void OnMouseMove(int x, int y);
    // The pointer's place while a button is held: the window drops the move itself, and the next
    // repeat takes this place.
    void SetTrackedCursor(int x, int y)
    {
        m_nMouseX = x;
        m_nMouseY = y;
    }
    void OnLButtonUp();
    void OnLButtonDblClk(int x, int y, std::uint32_t now);
    // A tick while a button is held: repeats 200 ms after the press, then each time the delay has
    // passed since the last repeat, the delay shrinking by 20 ms to 100 ms.
    void OnTick(std::uint32_t now);
    bool IsTracking() const { return m_bTracking; }
    int GetPressedButton() const { return m_nPressed; }
    bool IsOverButton() const { return m_bOver; }

    // Draws the whole strip (client area: width x strip height) in its own fonts.
    void Draw(platform::DrawingContext& dc) const;
    // Draws what lies in the clip box (client coordinates): the buttons when it reaches into them
    // or at the final repaint of a splitter drag, the tabs it touches over the strip colour. While
    // the drag marker is at least 0 the box starts at the marker less 1.
    void Draw(platform::DrawingContext& dc, const platform::Rect& clipBox) const;
    // The erase-background step: nothing while the drag marker is negative (false); otherwise the
    // strip from the marker less 1 to the right edge, below the top row, in the strip colour.
    bool OnEraseBkgnd(platform::DrawingContext& dc) const;

private:
    int TabStart() const { return m_bShowButtons ? m_nButtonsWidth + 1 : 0; }
    int Slot(int button) const { return m_nButtonCount == 2 ? button - 1 : button; }
    void Invalidate()
    {
        if (m_pOwner)
            m_pOwner->InvalidateBeam();
    }

    CGXTabBeamOwner* m_pOwner = nullptr;
    std::function<int(const std::string&, const platform::Font&)> m_measure;
    void (*m_deleteSheet)(void*) = nullptr;
    std::unique_ptr<platform::Font> m_pBoldFont, m_pNormalFont;
    std::vector<std::unique_ptr<CGXTabInfo>> m_tabs;
    int m_nCurrent = -1;
    int m_nFirstVisible = 0;
    int m_nSlant = 7;
    int m_nStripHeight;
    int m_nButtonWidth;
    int m_nButtonCount = 2;
    int m_nButtonsWidth;
    bool m_bShowButtons = true;
    int m_nClientRight = 0;
    // Button tracking.
    int m_nPressed = -1;
    bool m_bOver = false;
    bool m_bTracking = false;
    int m_nMouseX = 0, m_nMouseY = 0;
    std::uint32_t m_lastRepeat = 0;
    std::uint32_t m_delay = 200;
    unsigned m_nEndMessage = 0;

public:
    // Set by the owner while the splitter between strip and scroll bar is dragged: -1 none, -2 the
    // final repaint, else the left edge of the area to repaint.
    int m_nDragMarker = -1;
    std::uint32_t m_tabColor, m_currentTabColor, m_stripColor, m_textColor, m_currentTextColor;
    platform::Brush m_tabBrush, m_currentTabBrush, m_frameBrush;
    platform::Pen m_shadowPen;
};
