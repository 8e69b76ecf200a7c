/*
 * Starts, holds and shuts down the state that the parts of the grid library share within a
 * process. GXInitLibrary drives the start: Init takes the factory and lets it install features,
 * then texts are loaded, window classes registered and system colours cached for GXColorToRGB to
 * read. Feature fields are plain pointers whose objects belong to the auto-delete list, so
 * Terminate clears the fields and frees the objects through the list. In between, the state tracks
 * which grids share an object. The control factory's built-in sets of controls, attributes and
 * features are here too.
 */
#include "grid/engine/gx_library_state.h"

#include "grid/controls/gx_check_box.h"
#include "grid/controls/gx_edit_variants.h"
#include "grid/controls/gx_radio_button.h"
#include "grid/controls/gx_currency_control.h"
#include "grid/controls/gx_datetime_control.h"
#include "grid/controls/gx_mask_control.h"
#include "grid/controls/gx_tabbed_combo_box.h"
#include "grid/controls/gx_progress_ctrl.h"
#include "grid/controls/widgets/gx_datetime_ctrl.h"

#include <algorithm>
#include <cstdio>

#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/features/gx_auto_scroll.h"
#include "grid/features/gx_covered_cells.h"
#include "grid/features/gx_old_drawing.h"
#include "grid/features/gx_param_copy.h"
#include "grid/features/gx_cut_paste.h"
#include "grid/features/gx_drag_rows.h"
#include "grid/features/gx_resize_cells.h"
#include "grid/features/gx_sheet_frame.h"
#include "grid/features/gx_user_select.h"
#include "grid/features/gx_data_moves.h"
#include "grid/features/gx_date_time.h"
#include "grid/features/gx_grid_doc_serialize_imp.h"
#include "grid/features/gx_hide_cells.h"

#include "grid/features/gx_number_formatting.h"
#include "grid/features/gx_range_pools.h"
#include "grid/features/gx_grid_profile.h"
#include "grid/features/gx_print_device_imp.h"
#include "grid/features/gx_rotated_text.h"
#include "grid/features/gx_style_compare.h"
#include "grid/features/gx_style_serialize_imp.h"
#include "platform/string_table.h"
#include "platform/sys_colors.h"
#include "platform/window_classes.h"

namespace {
// This system answers the version query as a full system of version 4.0.
constexpr std::uint32_t kSystemVersion = 0x00000004u;
// The name under which start-up registers the drop-down windows' class (class style 0x800).
constexpr const char* kPopupWndClass = "GXPopupWnd:00400000:800";
} // namespace

// Defaulted here and not in the header, because the header only forward-declares types held by
// unique_ptr, and destroying such members needs the complete types.
CGXLibraryState::CGXLibraryState() = default;

CGXLibraryState::~CGXLibraryState()
{
    // The auto-delete list holds plain pointers, so destroying the list alone would leak the
    // features. After an earlier Terminate this finds empty fields and an empty list.
    Terminate();
}

void CGXLibraryState::Init(std::unique_ptr<CGXControlFactory> factory)
{
    char name[64];
    // With the handle 0x00400000 the name becomes "Grid Styles 00400000".
    std::snprintf(name, sizeof name, "Grid Styles %08x", kGXModuleHandle);
    m_sStyleClipboardFormatName = name;
    // The hook is read only here, so it has to be set before Init; calling an empty std::function
    // would throw, hence the test.
    m_nStyleClipboardFormat = GXClipboardFormatHook() ? GXClipboardFormatHook()(name) : 0;
    m_pControlFactory = std::move(factory);
    m_pTabWndLink.reset();
    m_pActivationListener1.reset();
    m_pActivationListener2.reset();
    // The flags must be set before UpdateSysColors runs, which picks the border width from
    // m_bWin4.
    SetVersion(kSystemVersion);
    // The factory is already stored in the state at this point, so feature installers can reach it
    // through GXGetControlFactory.
    if (m_pControlFactory)
        m_pControlFactory->InitializeLibraryFeatures();
}

void CGXLibraryState::LoadResourceStrings()
{
    for (std::size_t i = 0; i < kGXLibraryTextIds.size(); ++i) {
        // Slot i takes the text of id i in the table, so the order of the id table fixes what each
        // slot means: 20139 fills slot 0 and 20162 slot 8. An id that is not found empties its
        // slot, so no text from an earlier load remains.
        const std::string* text = platform::FindResourceString(kGXLibraryTextIds[i]);
        m_sLibraryTexts[i] = text ? *text : std::string();
    }
    for (std::size_t i = 0; i < kGXLongOperationTextIds.size(); ++i) {
        const std::string* text = platform::FindResourceString(kGXLongOperationTextIds[i]);
        m_sLongOperationTexts[i] = text ? *text : std::string();
    }
}

// Swaps the two low bytes, so that versions compare as plain numbers. 0x00000004 gives the word
// 0x0400 with only m_bWin4 set; 0x80000A03 gives 0x030A with m_bNotNT, m_bWin31 and m_bWin32s set.
void CGXLibraryState::SetVersion(std::uint32_t version)
{
    const unsigned major = version & 0xFF, minor = (version >> 8) & 0xFF;
    m_wVersion = static_cast<std::uint16_t>((major << 8) | minor);
    m_bNotNT = (version & 0x80000000u) != 0;
    m_bWin4 = major >= 4;
    m_bWin31 = major < 4;
    m_bWin32s = m_bNotNT && m_bWin31;
}

// Reads every colour from the platform and not through the member GetSysColor, which would answer
// with the old cached values. Call it again after the system colours or the version flags change.
void CGXLibraryState::UpdateSysColors()
{
    m_nSysColorCount = 24;
    for (int i = 0; i < 24; ++i)
        m_sysColors[static_cast<std::size_t>(i)] = platform::GetSysColor(i);
    m_named.clrBtnFace = platform::GetSysColor(15);
    m_named.clrBtnShadow = platform::GetSysColor(16);
    m_named.clrBtnHilite = platform::GetSysColor(20);
    m_named.clrWindowFrame = platform::GetSysColor(6);
    m_named.clrBtnLight = platform::GetSysColor(22);
    m_named.clrBtnDkShadow = platform::GetSysColor(21);
    m_named.clrText = platform::GetSysColor(8);
    m_named.clrWindow = platform::GetSysColor(5);
    m_named.clrHighlight = platform::GetSysColor(13);
    m_named.clrHighlightText = platform::GetSysColor(14);
    m_bSysColorWin4 = m_bWin4;
    m_nBorderX = m_nBorderY = m_bWin4 ? 2 : 1;
    m_bmpDropDownArrow.clear();
    // Comes last because the bitmap is drawn in the cached colours, which must be current by now.
    // Whatever a failed load left behind is dropped, so an empty vector means there is no arrow.
    if (!GXLoadSysColorBitmap(m_bmpDropDownArrow, GXResourceName{20028, {}}))
        m_bmpDropDownArrow.clear();
}

std::uint32_t CGXLibraryState::GetSysColor(int index) const
{
    // The count is 0 until UpdateSysColors has run, so earlier calls go straight to the platform,
    // as do negative indexes and those from 24 on.
    if (index >= 0 && index < m_nSysColorCount)
        return m_sysColors[static_cast<std::size_t>(index)];
    return platform::GetSysColor(index);
}

// The list takes ownership: the object must come from new and be added once, since duplicates are
// not filtered and Terminate deletes each entry. Null is ignored.
void CGXLibraryState::AddAutoDeleteObject(CGXNoObject* object)
{
    if (object)
        m_autoDeleteList.push_front(object);
}

void CGXLibraryState::AddFrameClass(const std::string& windowClass)
{
    if (!IsFrameClass(windowClass))
        m_frameClasses.push_back(windowClass);
}

bool CGXLibraryState::IsFrameClass(const std::string& windowClass) const
{
    return std::find(m_frameClasses.begin(), m_frameClasses.end(), windowClass) != m_frameClasses.end();
}

// Keeps each grid at most once per object. From the list A, B, attaching B with first gives B, A;
// attaching C without it gives B, A, C; attaching A again without it changes nothing. Lists of
// other objects are left alone, so a grid that moves to a new object stays in the old one's list
// until DetachGrid.
void CGXLibraryState::AttachGrid(const void* object, CGXGridCore* grid, bool first)
{
    if (!object || !grid)
        return;
    std::list<CGXGridCore*>& grids = m_gridsOfObject[object];
    const auto it = std::find(grids.begin(), grids.end(), grid);
    if (first) {
        if (it != grids.end())
            grids.erase(it);
        grids.push_front(grid);
    } else if (it == grids.end()) {
        grids.push_back(grid);
    }
}

// Has to run before a grid is deleted, or GetFirstGrid could still hand out its pointer. The lists
// do not own the grids.
void CGXLibraryState::DetachGrid(CGXGridCore* grid)
{
    for (auto it = m_gridsOfObject.begin(); it != m_gridsOfObject.end();) {
        it->second.remove(grid);
        // erase answers the next entry, so the loop advances either by it or by the increment, not
        // by both.
        if (it->second.empty())
            it = m_gridsOfObject.erase(it);
        else
            ++it;
    }
}

CGXGridCore* CGXLibraryState::GetFirstGrid(const void* object) const
{
    // Uses find because operator[] would add an empty list for an unknown object, and cannot be
    // called on a const map.
    auto it = m_gridsOfObject.find(object);
    return it != m_gridsOfObject.end() && !it->second.empty() ? it->second.front() : nullptr;
}

void CGXLibraryState::InstallStyleSerialize()
{
    InstallFeature(m_pStyleSerializeImp, [] { return new CGXStyleSerializeImp; });
}

// The three further installers run even when the document serialisation is already in place, so
// any of their slots still empty is filled.
void CGXLibraryState::InstallGridDocSerialize()
{
    InstallFeature(m_pGridDocSerializeImp, [] { return new CGXGridDocSerializeImp; });
    InstallStyleSerialize();
    InstallSpanCellPool();
    InstallDelayedRangePool();
}

void CGXLibraryState::InstallDelayedRangePool()
{
    InstallFeature(m_pDelayedRangePoolImp, [] { return new CGXDelayedRangePoolImp; });
}

void CGXLibraryState::InstallSpanCellPool()
{
    InstallFeature(m_pSpanCellPoolImp, [] { return new CGXSpanCellPoolImp; });
}

void CGXLibraryState::InstallDataCopyMoveCells()
{
    InstallFeature(m_pDataCopyMoveCellsImp, [] { return new CGXDataCopyMoveCellsImp; });
}

void CGXLibraryState::InstallSortMoveData()
{
    InstallFeature(m_pSortMoveDataImp, [] { return new CGXGridSortMoveDataImp; });
}

// Undoes Init and the feature installation, and can be run again without further effect. The
// texts, cached colours, frame classes and grid lists are kept.
void CGXLibraryState::Terminate()
{
    if (m_pControlFactory) {
        // The factory knows its own window classes, so it must unregister them before it is
        // deleted.
        m_pControlFactory->UnregisterWndClasses();
        m_pControlFactory.reset();
    }
    m_pTabWndLink.reset();
    m_pActivationListener1.reset();
    m_pActivationListener2.reset();
    // These pointers do not own their objects. They are cleared before the list is deleted, so a
    // destructor that looks up a feature finds null and not a freed object, and a later start can
    // install into empty slots.
    m_pCoveredCellPoolImp = nullptr;
    m_pSpanCellPoolImp = nullptr;
    m_pDelayedRangePoolImp = nullptr;
    m_pPrintDeviceImp = nullptr;
    m_pStyleCompareSubsetImp = nullptr;
    m_pStyleSerializeImp = nullptr;
    m_pGridDocSerializeImp = nullptr;
    m_pGridProfileImp = nullptr;
    m_pParamCopyOperatorImp = nullptr;
    m_pSortMoveDataImp = nullptr;
    m_pDrawRotatedTextImp = nullptr;
    m_pDateTimeImp = nullptr;
    m_pDataCopyMoveCellsImp = nullptr;
    m_pLongOperationImp = nullptr;
    m_pNW5CompatibleImp = nullptr;
    m_pNumberFormattingImp = nullptr;
    m_pDrawingAndFormatting.reset();
    for (auto& object : m_processObjects)
        object.reset();
    // Objects were added at the head, so the one installed last is deleted first.
    for (CGXNoObject* object : m_autoDeleteList)
        delete object;
    m_autoDeleteList.clear();
    m_bInitDone = false;
}

// Because this object is not destroyed, its destructor does no clean-up at exit; GXTerminate has
// to be called for that.
CGXLibraryState* GXGetLibraryState()
{
    // Lives to process exit and beyond every static that may reach it (never destroyed).
    static CGXLibraryState* state = new CGXLibraryState;
    return state;
}

std::uint32_t GXGetSysColor(int index)
{
    return GXGetLibraryState()->GetSysColor(index);
}

std::uint32_t GXColorToRGB(std::uint32_t color)
{
    // Top byte 0xEF is 239, so 0xEF000000 names system colour 254 - 239 = 15, the button face. The
    // range maps to indexes 0 to 189, and those from 24 on bypass the cache. A top byte of 0xFF
    // falls outside it, and only the low 24 bits are used.
    const std::uint32_t top = color >> 24;
    if (top >= 0x41 && top <= 0xFE)
        return GXGetSysColor(static_cast<int>(254 - top)) & 0xFFFFFF;
    return color & 0xFFFFFF;
}

// Returns a reference so that callers can assign the hook; the local static is built on first use,
// whatever the order of static initialisation.
std::function<unsigned(const std::string&)>& GXClipboardFormatHook()
{
    static std::function<unsigned(const std::string&)> hook;
    return hook;
}

CGXControlFactory* GXGetControlFactory()
{
    return GXGetLibraryState()->m_pControlFactory.get();
}

// Deletes the previous factory, so pointers got from GXGetControlFactory become invalid. Features
// and window classes are not touched; GXInitLibrary handles those.
void GXSetControlFactory(std::unique_ptr<CGXControlFactory> factory)
{
    GXGetLibraryState()->m_pControlFactory = std::move(factory);
}

void GXInitLibrary(std::unique_ptr<CGXControlFactory> factory)
{
    CGXLibraryState* state = GXGetLibraryState();
    // Must come first: the class registration below needs the factory, the colour cache the
    // version flags, and the date settings the implementation that the factory installs.
    state->Init(std::move(factory));
    state->LoadResourceStrings();
    platform::RegisterWindowClass(kPopupWndClass);
    // The recorded name tells GXTerminate which class to unregister.
    state->m_sPopupWndClass = kPopupWndClass;
    GXRegisterWindowClasses();
    state->UpdateSysColors();
    GXUpdateDateTimeSettings();
    GXInitNameLocale();
    state->m_bInitDone = true;
}

void GXTerminate(CGXLibraryState* state)
{
    if (!state)
        state = GXGetLibraryState();
    // The factory marks a started library, so a second call ends here.
    if (!state->m_pControlFactory)
        return;
    if (!state->m_sPopupWndClass.empty()) {
        platform::UnregisterWindowClass(state->m_sPopupWndClass);
        state->m_sPopupWndClass.clear();
    }
    state->Terminate();
    // The bitmap pool and the font face table belong to the process and are emptied whichever
    // state was passed.
    GXGetDIBPool()->RemoveAll();
    GXResetFontFaceTable();
}

void GXRegisterWindowClasses()
{
    // Without a factory the control classes below are still registered.
    if (CGXControlFactory* factory = GXGetControlFactory())
        factory->RegisterWndClasses();
    for (const char* name : {"GXEDIT", "GXLISTBOX", "GXCOMBOBOX", "GXWND", "GXNDBLCLKSWND", "GxMdiFrame"})
        platform::RegisterWindowClass(name); // a name registered before stays as it is
}

void GXUpdateDateTimeSettings()
{
    if (CGXAbstractDateTimeImp* imp = GXGetLibraryState()->m_pDateTimeImp)
        imp->UpdateSettings();
}

// The library's own factory behaviour: the control names and user attributes, the library's
// features and window classes.
void CGXControlFactory::RegisterAllControls(CGXStylesMap& map)
{
    // A new control's id has to be added here. 52519 and 52529 are also used in
    // RegisterAllUserAttributes as the controls of default styles.
    static const unsigned kIds[] = {52512, 52520, 52527, 52517, 52526, 52525, 52531, 52532, 52528, 52529,
                                    52522, 52513, 52514, 52515, 52524, 52516, 52523, 20130, 20131, 20137,
                                    20136, 52535, 52536, 52537, 52539, 52540, 52541, 52534, 52542, 52519,
                                    52518, 52521, 52543, 52544, 52545, 20128, 20132};
    for (unsigned id : kIds)
        map.AddControlName(id);
}

void CGXControlFactory::RegisterAllUserAttributes(CGXStylesMap& map)
{
    CGXStyle warn;
    warn.SetWrapText(true).SetAutoSize(true);
    CGXStyle minMax;
    minMax.SetControl(52519).SetWrapText(false);
    // The cell controls' validation attributes (added twice: the second finds them registered).
    for (int pass = 0; pass < 2; ++pass) {
        map.AddUserAttribute(51013, &warn);
        map.AddUserAttribute(51012, &minMax);
        map.AddUserAttribute(51011, &minMax);
    }
    map.AddUserAttribute(51022, &warn);
    CGXSpinEdit::RegisterUserAttributes(map);
    CGXProgressCtrl::RegisterUserAttributes(map);
    CGXMaskControl::RegisterUserAttributes(map);
    CGXCurrencyEdit::RegisterUserAttributes(map);
    CGXDateTimeCtrl::AddUserAttributes(map);
    CGXCheckBox::AddUserAttributes(map);
    CGXRadioButtonEx::AddUserAttributes(map);

    CGXTabbedComboBox::RegisterUserAttributes(map);
    CGXStyle ellipse;
    ellipse.SetControl(52529);
    // When the string is not found, the attribute is still added, only without a choice list set
    // here.
    if (const std::string* choices = platform::FindResourceString(20126))
        ellipse.SetChoiceList(*choices);
    map.AddUserAttribute(52792, &ellipse);
}

// Equips one grid, whereas InitializeLibraryFeatures fills the slots shared by the whole process.
void CGXControlFactory::InitializeGridFeatures(CGXGridCore& grid)
{
    // Each installer (and each further installer it runs) fills only an empty slot.
    grid.InstallFindReplace();
    grid.InstallHideCells();
    grid.InstallAutoScroll();
    grid.InstallResizeToFit();
    grid.InstallUpdateHint();
    grid.InstallCommandFactory();
    grid.InstallSort();
    grid.InstallOldDrawing();
    grid.InstallCoveredCells();
    grid.InstallMergeCells();
    grid.InstallFloatCells();
    grid.InstallPrint();
    grid.InstallUserSelectRange();
    grid.InstallExcelLikeFrame();
    grid.InstallUserDragSelectRange();
    grid.InstallUserResizeCells();
    grid.InstallOptimizedUpdate();
    grid.InstallMarkEditHeader();
    grid.InstallFreezeMenuHelper();
    grid.InstallDirectCopyMoveCells();
    grid.InstallTextDataExchange();
    grid.InstallStyleDataExchange();
    grid.InstallCutPaste();
    grid.InstallClearCells();
    grid.InstallExcelLikeFill();
}

// Takes no state and works on the process's own. Several calls overlap: the document serialisation
// finds the style serialisation already set, and the last two calls find the pools it installed.
void CGXControlFactory::InitializeLibraryFeatures()
{
    // Each installer fills only an empty field; the document serialisation also installs the
    // style serialisation and the two range pools.
    CGXLibraryState* state = GXGetLibraryState();
    GXInstallPrintDevice();
    GXInstallStyleCompareSubset();
    state->InstallStyleSerialize();
    GXInstallSerializeNW5Compatible();
    GXInstallGridProfile();
    state->InstallGridDocSerialize();
    GXInstallParamCopyOperator();
    GXInstallDrawRotatedText();
    GXInstallNumberFormatting();
    GXInstallDateTime();
    state->InstallSortMoveData();
    state->InstallDataCopyMoveCells();
    state->InstallLongOperation();
    state->InstallCoveredCellPool();
    state->InstallSpanCellPool();
    state->InstallDelayedRangePool();
}

void CGXControlFactory::RegisterWndClasses()
{
    for (const char* name : {"CGXGridWnd", "CGXTabWnd"})
        platform::RegisterWindowClass(name);
    platform::RegisterWindowClass("CGXTabBeam", 0x4008); // CS_GLOBALCLASS | CS_DBLCLKS
}

// Must name the same classes as RegisterWndClasses, so a class added there belongs here too.
void CGXControlFactory::UnregisterWndClasses()
{
    for (const char* name : {"CGXGridWnd", "CGXTabBeam", "CGXTabWnd"})
        platform::UnregisterWindowClass(name);
}

// A plain flag and not a counter: with nested transitions, the first one to end clears it for the
// outer one as well.
void GXSetPopupTransition(bool transition)
{
    GXGetLibraryState()->m_bPopupTransition = transition;
}

bool GXIsPopupTransition()
{
    return GXGetLibraryState()->m_bPopupTransition;
}
