/*
 * Duplicates a grid's parameter object together with the styles map, data, properties, print
 * device and pools it holds. CopyParam clears the target, copies the plain settings, then builds a
 * fresh copy of the parts the source has and hands them over. Styles map and properties go through
 * CopyStylesMap and CopyProperties, which also work alone on existing objects. Delayed-range and
 * span-cell pools are cloned by the implementations found in the library state and left out where
 * there is none. GXInstallParamCopyOperator offers the copier through that same state.
 */
#include "grid/features/gx_param_copy.h"

#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/features/gx_range_pools.h"

namespace {

// Copies the settings that plain assignment can carry over: flags, sizes, frozen line counts, the
// sheet name, sort keys and highlight ranges. Parts held through pointers, line sizes and hidden
// lines are left to CopyParam. The list is written out by hand, so a setting added to CGXGridParam
// is carried over only once it has a line here.
void CopySettings(CGXGridParam& t, const CGXGridParam& s)
{
    t.m_bNumberedRowHeaders = s.m_bNumberedRowHeaders;
    t.m_bNumberedColHeaders = s.m_bNumberedColHeaders;
    t.m_nDropDownHeight = s.m_nDropDownHeight;
    t.m_bActiveViewOnly = s.m_bActiveViewOnly;
    t.m_bOldDrawing = s.m_bOldDrawing;
    t.m_wRemoveRowsFlags = s.m_wRemoveRowsFlags;
    t.m_wRemoveColsFlags = s.m_wRemoveColsFlags;
    t.m_nMinTrackRowHeight = s.m_nMinTrackRowHeight;
    t.m_nMinTrackColWidth = s.m_nMinTrackColWidth;
    t.m_wActivateCell = s.m_wActivateCell;
    t.m_wAllowSelection = s.m_wAllowSelection;
    t.m_bAllowMoveCols = s.m_bAllowMoveCols;
    t.m_bAllowMoveRows = s.m_bAllowMoveRows;
    t.m_wAllowTrackRowHeight = s.m_wAllowTrackRowHeight;
    t.m_wAllowTrackColWidth = s.m_wAllowTrackColWidth;
    t.m_wSpecialMode = s.m_wSpecialMode;
    t.m_bThumbTrack = s.m_bThumbTrack;
    t.m_bLockReadOnly = s.m_bLockReadOnly;
    t.m_bUpdateOnResize = s.m_bUpdateOnResize;
    t.m_wFloatCellsMode = s.m_wFloatCellsMode;
    t.m_wMergeCellsMode = s.m_wMergeCellsMode;
    t.m_bPrinterMetrics = s.m_bPrinterMetrics;
    t.m_wCurrentCellFrameMode = s.m_wCurrentCellFrameMode;
    t.m_wStylePreloadMode = s.m_wStylePreloadMode;
    t.m_nHeaderRows = s.m_nHeaderRows;
    t.m_nHeaderCols = s.m_nHeaderCols;
    t.m_bMoveLimit = s.m_bMoveLimit;
    t.m_sSheetName = s.m_sSheetName;
    t.m_nFrozenRows = s.m_nFrozenRows;
    t.m_nFrozenCols = s.m_nFrozenCols;
    t.m_nFreezeRowsTo = s.m_nFreezeRowsTo;
    t.m_nFreezeRowsCount = s.m_nFreezeRowsCount;
    t.m_nFreezeRowsFrom = s.m_nFreezeRowsFrom;
    t.m_nFreezeColsTo = s.m_nFreezeColsTo;
    t.m_nFreezeColsCount = s.m_nFreezeColsCount;
    t.m_nFreezeColsFrom = s.m_nFreezeColsFrom;
    for (int i = 0; i < 3; ++i)
        t.m_nOptions[i] = s.m_nOptions[i];
    t.m_bRememberCurrentCell = s.m_bRememberCurrentCell;
    t.m_nRememberedRow = s.m_nRememberedRow;
    t.m_nRememberedCol = s.m_nRememberedCol;
    t.m_nOptionValue = s.m_nOptionValue;
    t.m_wEnterDirection = s.m_wEnterDirection;
    t.m_bReadOnly = s.m_bReadOnly;
    t.m_bQueryFlag = s.m_bQueryFlag;
    t.m_bUndoEnabled = s.m_bUndoEnabled;
    t.m_nDefaultRowHeight = s.m_nDefaultRowHeight;
    t.m_nDefaultColWidth = s.m_nDefaultColWidth;
    t.m_bLinesAtRightBottom = s.m_bLinesAtRightBottom;
    t.m_wGridLineStyle = s.m_wGridLineStyle;
    t.m_bHideCurrentCellFrame = s.m_bHideCurrentCellFrame;
    t.m_bSelectionFrame = s.m_bSelectionFrame;
    t.m_nFillHandleMode = s.m_nFillHandleMode;
    t.m_bKeepSelection = s.m_bKeepSelection;
    for (int i = 0; i < 2; ++i) {
        t.m_bFeatureSwitch[i] = s.m_bFeatureSwitch[i];
        t.m_nFeatureValue1[i] = s.m_nFeatureValue1[i];
        t.m_nFeatureValue2[i] = s.m_nFeatureValue2[i];
        t.m_nFeatureExtra[i] = s.m_nFeatureExtra[i];
    }
    t.m_nLastSortColKey = s.m_nLastSortColKey;
    t.m_nLastSortRowKey = s.m_nLastSortRowKey;
    t.m_bLastSortAscending = s.m_bLastSortAscending;
    for (int i = 0; i < 16; ++i)
        t.m_feature16[i] = s.m_feature16[i];
    for (int i = 0; i < 4; ++i)
        t.m_bHighlight[i] = s.m_bHighlight[i];
    t.m_highlightRanges = s.m_highlightRanges;
    t.m_wControlValue = s.m_wControlValue;
    t.m_bDirectCopy = s.m_bDirectCopy;
    t.m_bDirectCut = s.m_bDirectCut;
}

// Replaces the target's pool by a copy of the source's, or leaves it empty when the source has
// none. The old pool is freed before make runs, so an exception from make leaves the target
// without a pool. make must return a new object, because the unique_ptr takes it over.
template <class Pool, class Make>
void ClonePool(std::unique_ptr<Pool>& target, const std::unique_ptr<Pool>& source, Make&& make)
{
    target.reset();
    if (source)
        target.reset(make(*source));
}

} // namespace

void CGXGridParamCopyOperatorImp::CopyParam(CGXGridParam& target, const CGXGridParam& source)
{
    // On itself the copy would delete the very parts it is about to read.
    if (&target == &source)
        return;
    // The blocks below set a part only when the source has one, so clearing the target's old parts
    // is left to this call. It must come before the first new part is handed over.
    target.DeleteOwnedObjects();
    CopySettings(target, source);
    if (const CGXStylesMap* map = source.GetStylesMap()) {
        // The map is filled completely before the target receives it. It starts out with the
        // source's style class, which CopyStylesMap assigns again after its RemoveAll.
        auto* copy = new CGXStylesMap(map->m_pStyleClass);
        CopyStylesMap(*copy, *map);
        // Passing true makes the target the owner of the copy; the same goes for the data, the
        // properties and the print device below.
        target.SetStylesMap(copy, true);
    }
    if (const CGXData* data = source.GetData()) {
        auto* copy = new CGXData;
        copy->Assign(*data);
        target.SetData(copy, true);
    }
    if (const CGXProperties* properties = source.GetProperties()) {
        auto* copy = new CGXProperties;
        CopyProperties(*copy, *properties);
        target.SetProperties(copy, true);
    }
    if (const CGXPrintDevice* device = source.GetPrintDevice())
        target.SetPrintDevice(new CGXPrintDevice(*device), true);

    target.m_selRects = source.m_selRects;
    target.m_coveredCells = source.m_coveredCells;
    // The pool is created anew instead of being cloned, and after the covered-cell list has been
    // copied. A pool on the target alone is reason enough, since it was made for the list that has
    // just been replaced.
    if (source.m_pCoveredCellPool || target.m_pCoveredCellPool)
        target.CreateCoveredCellPool();
    target.m_RowHeights.Copy(source.m_RowHeights);
    target.m_ColWidths.Copy(source.m_ColWidths);
    target.m_abHiddenRows = source.m_abHiddenRows;
    target.m_abHiddenCols = source.m_abHiddenCols;

    const CGXLibraryState* state = GXGetLibraryState();
    // The pool implementations are optional features, so the slot may be null. The lambda gives
    // ClonePool a maker that returns a new pool for the target to own.
    if (CGXAbstractDelayedRangePoolImp* imp = state->m_pDelayedRangePoolImp) {
        auto make = [imp](const CGXDelayedRangePool& p) { return imp->CreateDelayedRangePool(p); };
        ClonePool(target.m_pFloatDelayedScreen, source.m_pFloatDelayedScreen, make);
        ClonePool(target.m_pFloatDelayedPrinter, source.m_pFloatDelayedPrinter, make);
        ClonePool(target.m_pMergeDelayed, source.m_pMergeDelayed, make);
    } else {
        // Without an implementation nothing can be cloned. The target's pools are dropped even so,
        // because they describe the cells it held before the copy.
        target.m_pFloatDelayedScreen.reset();
        target.m_pFloatDelayedPrinter.reset();
        target.m_pMergeDelayed.reset();
    }
    // Span pools depend on a slot of their own: with this one empty and the delayed one filled,
    // the target gets its delayed pools and no span pools.
    if (CGXAbstractSpanCellPoolImp* imp = state->m_pSpanCellPoolImp) {
        auto make = [imp](const CGXSpanCellPool& p) { return imp->CreateSpanCellPool(p); };
        ClonePool(target.m_pFloatedScreen, source.m_pFloatedScreen, make);
        ClonePool(target.m_pFloatedPrinter, source.m_pFloatedPrinter, make);
        ClonePool(target.m_pMergedPool1, source.m_pMergedPool1, make);
        ClonePool(target.m_pMergedPool2, source.m_pMergedPool2, make);
    } else {
        target.m_pFloatedScreen.reset();
        target.m_pFloatedPrinter.reset();
        target.m_pMergedPool1.reset();
        target.m_pMergedPool2.reset();
    }
}

// Rebuilds the target as an independent copy: its old contents go first, then plain members are
// assigned and styles cloned. Pointers to styles the target held before must not be used
// afterwards.
void CGXGridParamCopyOperatorImp::CopyStylesMap(CGXStylesMap& target, const CGXStylesMap& source)
{
    // RemoveAll on the same object would wipe the source before it is read.
    if (&target == &source)
        return;
    // Member by member, each style duplicated; the object table is not carried over.
    target.RemoveAll();
    target.m_wStyleStandard = source.m_wStyleStandard;
    target.m_wStyleColHeader = source.m_wStyleColHeader;
    target.m_wStyleRowHeader = source.m_wStyleRowHeader;
    target.m_pStyleClass = source.m_pStyleClass;
    // Entries go in under the source's keys, so the three standard ids assigned above refer to the
    // same styles in the copy.
    for (const auto& [id, entry] : source.m_styles) {
        CGXStylesMap::StyleEntry& e = target.m_styles[id];
        e.id = entry.id;
        e.resourceId = entry.resourceId;
        e.name = entry.name;
        // An entry may have no style; it is then kept with a null pointer. Otherwise the clone
        // belongs to the target's entry, so changing or deleting a style in one map leaves the
        // other map alone.
        e.style.reset(entry.style ? entry.style->Clone() : nullptr);
        e.system = entry.system;
    }
    target.m_resourceIds = source.m_resourceIds;
    target.m_names = source.m_names;
    // The id counter has to travel with the entries, or the copy could give a new style an id that
    // is already taken.
    target.m_nNextId = source.m_nNextId;
    target.m_controlNames = source.m_controlNames;
    for (const auto& [id, entry] : source.m_userAttributes) {
        CGXStylesMap::UserAttributeEntry& e = target.m_userAttributes[id];
        e.id = entry.id;
        e.name = entry.name;
        e.style.reset(entry.style ? entry.style->Clone() : nullptr);
    }
    target.m_sSection = source.m_sSection;
    // Runs last, when the copied entries and names are in place for the lookup.
    target.LookupStandardIds();
}

// Works like CopyStylesMap: empties the target, assigns the display and print settings, and clones
// what is held by pointer. As with CopySettings, a new member of CGXProperties needs its own line
// here.
void CGXGridParamCopyOperatorImp::CopyProperties(CGXProperties& target, const CGXProperties& source)
{
    if (&target == &source)
        return;
    // Member by member, each user property's style duplicated.
    target.RemoveAll();
    target.m_b3dButtons = source.m_b3dButtons;
    target.m_bDisplayVertLines = source.m_bDisplayVertLines;
    target.m_bDisplayHorzLines = source.m_bDisplayHorzLines;
    target.m_bMarkRowHeader = source.m_bMarkRowHeader;
    target.m_bMarkColHeader = source.m_bMarkColHeader;
    target.m_bPrinting = source.m_bPrinting;
    target.m_sSection = source.m_sSection;
    target.m_nZoom = source.m_nZoom;
    target.m_nTopMargin = source.m_nTopMargin;
    target.m_nLeftMargin = source.m_nLeftMargin;
    target.m_nBottomMargin = source.m_nBottomMargin;
    target.m_nRightMargin = source.m_nRightMargin;
    target.m_bCenterHorizontal = source.m_bCenterHorizontal;
    target.m_bCenterVertical = source.m_bCenterVertical;
    target.m_bPrintColHeaders = source.m_bPrintColHeaders;
    target.m_bPrintHorzLines = source.m_bPrintHorzLines;
    target.m_bPrintRowHeaders = source.m_bPrintRowHeaders;
    target.m_bPrintVertLines = source.m_bPrintVertLines;
    target.m_nPageOrder = source.m_nPageOrder;
    target.m_bBlackWhite = source.m_bBlackWhite;
    target.m_bPrintFrame = source.m_bPrintFrame;
    target.m_nDistTop = source.m_nDistTop;
    target.m_nDistBottom = source.m_nDistBottom;
    target.m_nFirstPage = source.m_nFirstPage;
    target.m_wReserved1 = source.m_wReserved1;
    target.m_wReserved2 = source.m_wReserved2;
    target.m_colorNames = source.m_colorNames;
    target.m_colorValues = source.m_colorValues;
    target.m_markingNames = source.m_markingNames;
    for (const auto& [id, property] : source.m_userProperties) {
        CGXProperties::UserProperty& p = target.m_userProperties[id];
        p.id = property.id;
        p.name = property.name;
        // The style sits in an owning pointer and cannot be shared, so it is cloned; a property
        // without a style stays without one.
        p.style.reset(property.style ? property.style->Clone() : nullptr);
    }
    target.m_tokenNames = source.m_tokenNames;
    target.m_tokenTexts = source.m_tokenTexts;
    // Header and footer are data objects, copied through Assign as CopyParam does with the grid's
    // own data.
    target.m_dataHeader.Assign(source.m_dataHeader);
    target.m_dataFooter.Assign(source.m_dataFooter);
    target.m_pageBreaks1 = source.m_pageBreaks1;
    target.m_pageBreaks2 = source.m_pageBreaks2;
}

// Passes InstallFeature the slot and a factory instead of a finished object, so that no copier is
// allocated here unless the factory is called.
void GXInstallParamCopyOperator()
{
    CGXLibraryState* state = GXGetLibraryState();
    state->InstallFeature(state->m_pParamCopyOperatorImp, [] { return new CGXGridParamCopyOperatorImp; });
}
