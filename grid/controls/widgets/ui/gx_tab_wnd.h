// The tab window: several sheet windows of which one is shown, a tab strip at the bottom left with
// one tab per sheet, a horizontal scroll bar at the bottom right and a vertical one at the right,
// shared by the sheets, and a splitter between strip and horizontal bar. Sheets are asked before
// they are left (0x792 with 0) or entered (0x792 with 1) and before they are renamed (0x790: only a
// non-zero answer allows it), and told about a new label (0x791) and their tab index (0x78F); a
// sheet that handles no messages answers 0 to all.
#pragma once

#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "grid/controls/widgets/gx_tab_beam.h"
#include "grid/engine/gx_library_state.h"
#include "platform/qt/window.h"
#include "platform/window_classes.h"

inline constexpr unsigned GX_TABWND_ATTACHED = 0x78F, GX_TABWND_CANRENAME = 0x790, GX_TABWND_RENAMED = 0x791,
                          GX_TABWND_CANSWITCH = 0x792, GX_TABWND_ACCEPTRENAME = 0x799;
// To the active sheet: a resize of the tab window begins (wParam 1) and ends (wParam 0).
inline constexpr unsigned GX_TABWND_SIZING = 0x7CB;

class CGXTabWnd;
namespace platform {
class DataExchange;
}

// Dialog data exchange of a tab window in a dialog: on saving, the active sheet is asked whether it
// may be left (0x792 with 0); a refusal fails the exchange with the focus on the tab window.
// Loading asks nothing.
void ExchangeTabWndData(platform::DataExchange& dataExchange, CGXTabWnd* tabWnd);

// The strip's window: draws the strip and hands it the mouse.
class CGXTabBeamWnd : public QWidget {
public:
    CGXTabBeamWnd(CGXTabWnd* owner, CGXTabBeam* beam);
    // A strip window of its own (a window made by the class name "CGXTabBeam", as a dialog's
    // control): it owns its strip, which goes with the window, and its parent window hears the
    // strip's messages.
    CGXTabBeamWnd(QWidget* parent, std::unique_ptr<CGXTabBeam> beam);
    ~CGXTabBeamWnd() override;
    CGXTabBeam& Beam() { return *m_beam; }

    // The window class "CGXTabBeam" (CS_DBLCLKS | CS_GLOBALCLASS), whose windows are made by name
    // with a strip of their own; the grid library's start-up registers it.
    static const char* RegisterWndClass(std::uintptr_t instance = platform::kModuleInstance);
    static void UnregisterWndClass(std::uintptr_t instance = platform::kModuleInstance);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    void SetUp();
    class ParentLink;
    CGXTabWnd* m_owner;
    std::unique_ptr<CGXTabBeam> m_pOwnBeam;
    CGXTabBeam* m_beam;
    std::unique_ptr<CGXTabBeamOwner> m_pParentLink;
    QTimer m_repeat;
};

// The rename field: Enter accepts, Esc and losing the focus cancel.
class CGXEditLabelPopup : public QLineEdit {
public:
    CGXEditLabelPopup(CGXTabWnd* owner, const QString& text);

protected:
    // The field takes every key: Tab stays in it rather than moving the focus on.
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    CGXTabWnd* m_owner;
};

// The library state's tab-window link (one per process, made by the first tab window): exchanges
// a grid's sheet title with the label of its tab.
class CGXTabWndInterface : public CGXAbstractTabWndInterface {
public:
    void ExchangeSheetName(CGXGridCore* grid, std::string& name, bool set) override;
    std::string GetTabName(CGXGridCore* grid, std::uintptr_t index) override;
};

class CGXTabWnd : public platform::WindowOf<QWidget>, public CGXTabBeamOwner {
public:
    // The tab window that is the window's parent (a parent of a listed container class), or none.
    static CGXTabWnd* GetParentTabWnd(const QWidget* window);

    // The class of the tab strip: makes the strip (by default a CGXTabBeam as high as a horizontal
    // scroll bar).
    using StripClass = std::function<std::unique_ptr<CGXTabBeam>()>;

    explicit CGXTabWnd(const StripClass& stripClass = {}, QWidget* parent = nullptr);
    ~CGXTabWnd() override;

    // The window class "CGXTabWnd" (class style CS_GLOBALCLASS | CS_DBLCLKS) whose windows are made by
    // name, each filling its parent; registering again answers the name.
    static const char* RegisterWndClass(std::uintptr_t instance = platform::kModuleInstance);
    static void UnregisterWndClass(std::uintptr_t instance = platform::kModuleInstance);

    // A sheet class: makes a sheet window for a parent, or none when it cannot.
    using SheetClass = std::function<QWidget*(QWidget* parent)>;

    // Sets the window up in parent, sized to its whole client area, with the scroll bars the style
    // names (WS_HSCROLL, WS_VSCROLL) and a first sheet of the class (child id id); false, with
    // nothing left, when the sheet cannot be made. Throws platform::NotSupportedException while the
    // grid library is not initialised.
    bool Create(QWidget* parent, const std::string& label, const SheetClass& sheetClass, std::uint32_t style,
                int id);
    // Puts the window in parent, sized to its client area, with the shared scroll bars the style
    // names (WS_HSCROLL, WS_VSCROLL).
    bool SetUp(QWidget* parent, std::uint32_t style, int id);
    // Makes a sheet of the class with a tab of its own (id 0: the next sheet id); none when it cannot.
    QWidget* CreateWorksheet(const SheetClass& sheetClass, const std::string& label, int id = 0);
    virtual QWidget* AttachWorksheet(QWidget* sheet, const std::string& label);
    void RemoveWorksheet(QWidget* sheet);
    void RemoveTab(int index);
    void ActivateSheet(QWidget* sheet);
    void ActivateTab(int index);
    std::string GetTabLabel(int index) const;
    void SetTabLabel(int index, const std::string& label, bool notify);
    // The label of the sheet's tab; none when the window has no tab.
    const std::string* GetSheetLabel(const QWidget* sheet) const;
    void SetSheetLabel(QWidget* sheet, const std::string& label, bool notify);
    // The last sheet id + 1, kept as the last one.
    int NextSheetId() { return ++m_nLastSheetId; }
    // A sheet's child id (0 for a sheet attached without one).
    static int GetSheetId(const QWidget* sheet);
    QWidget* GetActiveSheet() const { return m_pActiveSheet; }
    QWidget* GetSheet(int index) const;
    CGXTabBeam& GetBeam() { return *m_pBeam; }
    CGXTabBeamWnd* GetBeamWnd() const { return m_pBeamWnd; }
    QScrollBar* HorizontalBar() const { return m_pHBar; }
    QScrollBar* VerticalBar() const { return m_pVBar; }
    // The size box in the corner of the two bars (child 0xEA20), made when the window is set up in a
    // frame window with a bar; none otherwise. While it is enabled it is a working size grip.
    QWidget* SizeBox() const { return m_pSizeBox; }
    CGXEditLabelPopup* GetRenameField() const { return m_pRename; }
    QRect GetSheetRect() const;
    int GetStripWidth() const { return m_nStripWidth; }
    int GetSplitterWidth() const { return m_nSplitterWidth; }
    int GetBottomHeight() const { return m_nBottomHeight; }
    virtual void RecalcLayout(bool sheetUnchanged);
    // Shows or hides the shared bars: which 0 horizontal, 1 vertical, 3 both.
    void ShowScrollBars(int which, bool show);

    // The strip's messages.
    // Posts the strip's message to this window; the renames posted are counted until they are
    // taken from the queue.
    void PostTabMessage(unsigned message, int index) override;
    long SendTabMessage(unsigned message, int index) override;
    void InvalidateBeam() override;

    platform::LRESULT OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM lp) override;

    // The window style bit that asks for the sunken frame drawn around the window.
    static constexpr std::uint32_t GX_WS_FRAME = 0x00000200;
    // The window style it was set up with.
    std::uint32_t GetStyle() const { return m_dwStyle; }
    // The control id it was set up with.
    int GetDlgCtrlID() const { return m_nID; }
    // Draws the sunken 3D frame around the window (with the 3D frame flag or the style bit 0x200) on
    // a context of the parent, in the parent's coordinates; the WM_NCPAINT message does it with
    // wParam the context, and the parent's painting draws it on the screen.
    void DrawFrame(platform::DrawingContext& parentDc);
    // Draw the sunken 3D frame around the window (off at construction).
    bool m_b3dFrame = false;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    long SendToSheet(QWidget* sheet, unsigned msg, int wp, platform::LPARAM lp = 0) const;
    // An action of the user on a shared bar (-1: its thumb released): the active sheet gets the
    // bar's scroll message.
    void OnBarAction(QScrollBar* bar, unsigned msg, int action);
    static void MakeActiveView(QWidget* sheet);
    long QuerySwitch(int index);
    // Whether a point lies on the splitter, in a bottom band of the given height.
    bool OverSplitter(const QPoint& pt, int height) const;
    void StartRename(int index);
    void CancelRename();
    void AcceptRename();
    void SaveScrollState(int index);
    void RestoreScrollState(int index);

    std::unique_ptr<CGXTabBeam> m_pBeam;
    CGXTabBeam& m_beam;
    CGXTabBeamWnd* m_pBeamWnd = nullptr;
    QScrollBar* m_pHBar = nullptr;
    QScrollBar* m_pVBar = nullptr;
    QWidget* m_pActiveSheet = nullptr;
    CGXEditLabelPopup* m_pRename = nullptr;
    int m_nFirstSheetId = 0xE900;
    int m_nLastSheetId = 0xE900;
    int m_nStripWidth = 0;
    int m_nLastWidth = 0;
    int m_nWidthRatio = 0;
    int m_nSplitterWidth = 6;
    int m_nBottomHeight = 0;
    int m_nBarHeight = 0;
    bool m_bTracking = false;
    // Rename requests (0x786) posted by the strip and not yet taken from the queue.
    int m_nRenamesWaiting = 0;
    bool m_bHBar = true, m_bVBar = true;
    std::uint32_t m_dwStyle = 0;
    int m_nID = 0;
    QWidget* m_pSizeBox = nullptr;
    QWidget* m_pFramedParent = nullptr; // the parent whose painting draws the frame
    friend class CGXEditLabelPopup;
    friend void ExchangeTabWndData(platform::DataExchange& dataExchange, CGXTabWnd* tabWnd);
};
