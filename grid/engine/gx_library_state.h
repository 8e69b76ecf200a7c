// The grid library's process-wide state: the style clipboard format, the library's texts, the system
// version flags, the control factory, the installed feature implementations, the system-colour
// cache, the grids that share each parameter object, data store, properties or styles map, the
// drawing object, the look settings and the objects deleted at termination.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grid/engine/gx_abstract_imp.h"

namespace platform {
class DrawingContext;
struct Rect;
} // namespace platform
class CGXDrawingAndFormatting;
class CGXControlFactory;
class CGXGridCore;

class CGXAbstractPrintDeviceImp; // grid/engine/gx_print_device.h
class CGXAbstractGridProfileImp; // grid/features/gx_grid_profile.h
class CGXLongOperation;
// Long operations: status line, message pump and cancelling (the front ends are CGXLongOperation's).
class CGXAbstractLongOperationImp : public CGXNoObject {
public:
    virtual void Start(CGXLongOperation& op) = 0;
    virtual void End(CGXLongOperation& op) = 0;
    // Frees the status text copied for the operation's level.
    virtual void FreeStatusText(CGXLongOperation& op) = 0;
    // copy false: the text outlives the operation and is shown as it is, not copied.
    virtual void SetStatusText(CGXLongOperation& op, const std::string& text, bool copy) = 0;
    virtual bool DoMessages(CGXLongOperation& op, bool& cancelled) = 0;
    virtual bool NeedMessages(CGXLongOperation& op) = 0;
    virtual void ProcessMessages(CGXLongOperation& op) = 0;
};
class CGXCoveredCellPool;
class CGXGridParam;
// Creates the covered-cell pool of a parameter object and refills it from the covered-cells list.
class CGXAbstractCoveredCellPoolImp : public CGXNoObject {
public:
    virtual CGXCoveredCellPool* CreatePool(CGXGridParam& param) = 0;
    virtual void RebuildPool(CGXGridParam& param) = 0;
};
class CGXSpanCellPool;
class CGXDelayedRangePool;
// Creates, copies and edits the spans of floated and merged cells.
class CGXAbstractSpanCellPoolImp : public CGXNoObject {
public:
    virtual CGXSpanCellPool* CreateSpanCellPool(const CGXSpanCellPool& source) = 0;
    virtual CGXSpanCellPool* CreateSpanCellPool() = 0;
    virtual void CopySpanCellPool(CGXSpanCellPool& target, const CGXSpanCellPool& source) = 0;
    // Each does nothing for no pool.
    virtual void InsertRows(CGXSpanCellPool* pool, std::uint32_t row, std::uint32_t count) = 0;
    virtual void RemoveRows(CGXSpanCellPool* pool, std::uint32_t first, std::uint32_t last) = 0;
    virtual void MoveRows(CGXSpanCellPool* pool, std::uint32_t first, std::uint32_t last, std::uint32_t dest) = 0;
    virtual void InsertCols(CGXSpanCellPool* pool, std::uint32_t col, std::uint32_t count) = 0;
    virtual void RemoveCols(CGXSpanCellPool* pool, std::uint32_t first, std::uint32_t last) = 0;
    virtual void MoveCols(CGXSpanCellPool* pool, std::uint32_t first, std::uint32_t last, std::uint32_t dest) = 0;
    // Forgets every span entry from a row (column) on; a span that began before it keeps its part
    // before it when that is more than one cell.
    virtual void DropRowsFrom(CGXSpanCellPool*, std::uint32_t) {}
    virtual void DropColsFrom(CGXSpanCellPool*, std::uint32_t) {}
};
// Creates and copies the ranges whose evaluation waits until their cells are drawn.
class CGXAbstractDelayedRangePoolImp : public CGXNoObject {
public:
    virtual CGXDelayedRangePool* CreateDelayedRangePool(const CGXDelayedRangePool& source) = 0;
    virtual CGXDelayedRangePool* CreateDelayedRangePool() = 0;
    virtual void CopyDelayedRangePool(CGXDelayedRangePool& target, const CGXDelayedRangePool& source) = 0;
};
// Text drawn at an angle.
class CGXAbstractDrawRotatedTextImp : public CGXNoObject {
public:
    // Draws the text rotated by orientation tenths of degrees; the answer is the caller's.
    virtual bool DrawRotatedText(platform::DrawingContext& dc, std::string_view text,
                                 const platform::Rect& textRect, unsigned format, int orientation,
                                 const platform::Rect* clip) = 0;
};
// Dates and times: the locale's date order and separators, and date texts read and written.
struct GXTimestamp;
class CGXAbstractDateTimeImp : public CGXNoObject {
public:
    // Reads the locale's date order and date and time separators again.
    virtual void UpdateSettings() = 0;
    // The date order (0 day-month-year, 1 month-day-year, 2 year-month-day, 3 none) with the
    // four-digit-year flag and the date separator; nothing written for 3.
    virtual int GetDateOrder(bool /*reread*/, bool& /*fourDigitYear*/, char& /*separator*/) { return 3; }
    // The time separator; the character 0 for none.
    virtual char GetTimeSeparator(bool /*reread*/) { return 0; }
    // Both parsers clear their output first.
    virtual bool ParseTimestamp(GXTimestamp& /*stamp*/, const std::string& /*text*/, int /*order*/) { return false; }
    virtual bool ParseTm(std::tm& /*tm*/, const std::string& /*text*/, int /*order*/) { return false; }
    virtual void FormatTimestamp(std::string& /*text*/, const GXTimestamp& /*stamp*/) {}
    // A local time (seconds since 1970).
    virtual void FormatTime(std::string& /*text*/, std::int64_t /*time*/) {}
};

// The workbook tab window's link: it exchanges a grid's sheet title with the label of the tab that
// shows the grid's window. Both do nothing (answer an empty text) when the grid's window lies in no
// tab window.
class CGXAbstractTabWndInterface : public CGXNoObject {
public:
    // With set, the grid's tab gets name as its label (the sheet is not told); otherwise name
    // becomes the grid's tab label (empty when the grid's window has no tab).
    virtual void ExchangeSheetName(CGXGridCore* grid, std::string& name, bool set) = 0;
    // The label of tab index of the tab window the grid's window lies in.
    virtual std::string GetTabName(CGXGridCore* grid, std::uintptr_t index) = 0;
};

// A listener of the library state told when a grid is activated: first when a grid's current cell
// is set up (OnGridActivated), second after a grid was activated (OnActivateGrid).
class CGXAbstractGridActivationListener : public CGXNoObject {
public:
    virtual void OnGridActivated(CGXGridCore* grid) = 0;
    virtual void OnActivateGrid(CGXGridCore* grid) = 0;
};

// The named system colours of the cache.
struct GXSysColors {
    std::uint32_t clrBtnFace = 0, clrBtnShadow = 0, clrBtnHilite = 0, clrWindowFrame = 0, clrBtnLight = 0,
                  clrBtnDkShadow = 0, clrText = 0, clrWindow = 0, clrHighlight = 0, clrHighlightText = 0;
};

// The library texts in field order (1 to 30) and the long operation's four texts.
inline constexpr std::array<unsigned, 30> kGXLibraryTextIds = {
    20139, 20140, 20141, 20142, 20143, 20144, 20145, 20146, 20162, 20163, 20164, 20165, 20147, 20148, 20150,
    20180, 20151, 20152, 20154, 20155, 20156, 20157, 20172, 20173, 20169, 20168, 20174, 20175, 20178, 20179};
inline constexpr std::array<unsigned, 4> kGXLongOperationTextIds = {20081, 20075, 20076, 20077};

// The module handle that formats the style clipboard format's name (the program's own image).
inline constexpr std::uint32_t kGXModuleHandle = 0x00400000u;

class CGXLibraryState {
public:
    CGXLibraryState();
    ~CGXLibraryState();
    CGXLibraryState(const CGXLibraryState&) = delete;
    CGXLibraryState& operator=(const CGXLibraryState&) = delete;

    // Start-up's first steps: the style clipboard format, the factory (a previous one deleted),
    // the linked objects cleared, the version flags and the factory's library features.
    void Init(std::unique_ptr<CGXControlFactory> factory);
    // Loads the 30 library texts and the 4 texts of the long operation from the string table.
    void LoadResourceStrings();
    // Sets the version word and flags from a value in the layout of the system's version query
    // (major version in the low byte, minor in the next, the top bit for a system that is not a
    // full one).
    void SetVersion(std::uint32_t version);

    // Caches the system colours 0 to 23, the named ones, the border metrics and the drop-down
    // arrow bitmap.
    void UpdateSysColors();
    // The cached colour below the cached count, else the system's own.
    std::uint32_t GetSysColor(int index) const;

    // Adds an object at the head of the list of objects deleted at termination.
    void AddAutoDeleteObject(CGXNoObject* object);
    // Deletes the factory, the linked and process-wide objects, the features and everything on
    // the auto-delete list.
    void Terminate();

    // The tab-window link, when a tab window installed one.
    CGXAbstractTabWndInterface* GetTabWndInterface() const
    {
        return dynamic_cast<CGXAbstractTabWndInterface*>(m_pTabWndLink.get());
    }

    // Parent window classes whose scroll bars the grids inside them use.
    void AddFrameClass(const std::string& windowClass);
    bool IsFrameClass(const std::string& windowClass) const;

    // The grids that use a parameter object, data store, properties or styles map; first puts the
    // grid at the head of the object's list (the one the object tells).
    void AttachGrid(const void* object, CGXGridCore* grid, bool first = false);
    // Removes the grid from every list; emptied lists go.
    void DetachGrid(CGXGridCore* grid);
    CGXGridCore* GetFirstGrid(const void* object) const;

    // Library feature installers: each does nothing when its field is set, else creates the
    // implementation, stores it and adds it at the head of the auto-delete list.
    void InstallStyleSerialize();
    void InstallLongOperation();
    // Also installs style serialisation and the span-cell and delayed-range pools.
    void InstallGridDocSerialize();
    void InstallDelayedRangePool();
    void InstallSpanCellPool();
    void InstallCoveredCellPool();
    void InstallDataCopyMoveCells();
    void InstallSortMoveData();
    // The installer of a feature whose implementation make() creates.
    template <class Abstract, class Make> bool InstallFeature(Abstract*& field, Make&& make)
    {
        if (field)
            return false;
        Abstract* object = make();
        if (!object)
            return false;
        field = object;
        AddAutoDeleteObject(object);
        return true;
    }

    bool m_bInitDone = false;
    unsigned m_nStyleClipboardFormat = 0;
    std::string m_sStyleClipboardFormatName;
    std::array<std::string, 30> m_sLibraryTexts;
    std::array<std::string, 4> m_sLongOperationTexts;
    // The framework window class of the combo boxes' drop-down windows (class style 0x800).
    std::string m_sPopupWndClass;
    std::uint16_t m_wVersion = 0; // major in the high byte, minor in the low byte
    bool m_bNotNT = false, m_bWin4 = false, m_bWin31 = false, m_bWin32s = false;
    // Set while a cell control's popup window is open.
    bool m_bPopupActive = false;
    // Set while a control creates, shows or destroys its popup window.
    bool m_bPopupTransition = false;
    // Three look settings: lines at right and bottom, grid-line style, header borders.
    std::int32_t m_nLook[3] = {0, 0, 0};
    // The kind that a grid's value setters and getters pass to the data store.
    int m_nDefaultValueKind = 1;

    std::unique_ptr<CGXControlFactory> m_pControlFactory;
    // The tab-window link and the two activation listeners.
    std::unique_ptr<CGXNoObject> m_pTabWndLink, m_pActivationListener1, m_pActivationListener2;
    std::vector<std::string> m_frameClasses;
    std::map<const void*, std::list<CGXGridCore*>> m_gridsOfObject;

    std::array<std::uint32_t, 24> m_sysColors{};
    int m_nSysColorCount = 0;
    GXSysColors m_named;
    int m_nBorderX = 1, m_nBorderY = 1;
    bool m_bSysColorWin4 = false;
    // The drop-down arrow (bitmap 20028) in the cached system colours, reloaded with them; empty
    // when it cannot be loaded.
    std::vector<std::uint8_t> m_bmpDropDownArrow;

    std::unique_ptr<CGXDrawingAndFormatting> m_pDrawingAndFormatting;
    // Process-wide objects that features create.
    std::array<std::unique_ptr<CGXNoObject>, 5> m_processObjects;

    // Installed library features (owned through the auto-delete list), in declared order.
    CGXAbstractCoveredCellPoolImp* m_pCoveredCellPoolImp = nullptr;
    CGXAbstractSpanCellPoolImp* m_pSpanCellPoolImp = nullptr;
    CGXAbstractDelayedRangePoolImp* m_pDelayedRangePoolImp = nullptr;
    CGXAbstractPrintDeviceImp* m_pPrintDeviceImp = nullptr;
    CGXAbstractStyleCompareSubsetImp* m_pStyleCompareSubsetImp = nullptr;
    CGXAbstractStyleSerializeImp* m_pStyleSerializeImp = nullptr;
    CGXAbstractGridDocSerializeImp* m_pGridDocSerializeImp = nullptr;
    CGXAbstractGridProfileImp* m_pGridProfileImp = nullptr;
    CGXAbstractGridParamCopyOperatorImp* m_pParamCopyOperatorImp = nullptr;
    CGXAbstractGridSortMoveDataImp* m_pSortMoveDataImp = nullptr;
    CGXAbstractDrawRotatedTextImp* m_pDrawRotatedTextImp = nullptr;
    CGXAbstractDateTimeImp* m_pDateTimeImp = nullptr;
    CGXAbstractDataCopyMoveCellsImp* m_pDataCopyMoveCellsImp = nullptr;
    CGXAbstractLongOperationImp* m_pLongOperationImp = nullptr;
    CGXAbstractSerializeNW5CompatibleImp* m_pNW5CompatibleImp = nullptr;
    CGXAbstractNumberFormattingImp* m_pNumberFormattingImp = nullptr;

    std::list<CGXNoObject*> m_autoDeleteList;
};

// The process's library state.
CGXLibraryState* GXGetLibraryState();

// Registers a named clipboard format and answers its number; the window side sets it (headless
// start-up leaves the number 0).
std::function<unsigned(const std::string&)>& GXClipboardFormatHook();

// The library's start-up with a factory: the state's Init, the texts, the popup window class,
// the window classes, the system colours, the date and time settings; then initialised.
void GXInitLibrary(std::unique_ptr<CGXControlFactory> factory);
// Ends the library (the state given, or the process's own): nothing without a factory.
void GXTerminate(CGXLibraryState* state = nullptr);
// The factory's window classes, then "GXEDIT", "GXLISTBOX", "GXCOMBOBOX", "GXWND",
// "GXNDBLCLKSWND" and "GxMdiFrame", each only when not yet registered.
void GXRegisterWindowClasses();
// Tells the installed date-and-time implementation to read the locale again; nothing without one.
void GXUpdateDateTimeSettings();

// A grid colour value: a top byte in 0x41..0xFE names system
// colour 254 minus that byte; other values are 0x00BBGGRR (their top byte's low bits a kind).
std::uint32_t GXGetSysColor(int index);
// The colour to draw with: system colours through the cache, others as they are.
std::uint32_t GXColorToRGB(std::uint32_t color);

// The popup-transition flag of the library state.
void GXSetPopupTransition(bool transition);
bool GXIsPopupTransition();
