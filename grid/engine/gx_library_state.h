// The grid library's process-wide state: the system-colour cache, the installed feature
// implementations, the drawing object, the look settings and the objects deleted at termination.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_abstract_imp.h"

class CGXDrawingAndFormatting;

// The named system colours of the cache.
struct GXSysColors {
    std::uint32_t clrBtnFace = 0, clrBtnShadow = 0, clrBtnHilite = 0, clrWindowFrame = 0, clrBtnLight = 0,
                  clrBtnDkShadow = 0, clrText = 0, clrWindow = 0, clrHighlight = 0, clrHighlightText = 0;
};

class CGXLibraryState {
public:
    CGXLibraryState();
    ~CGXLibraryState();
    CGXLibraryState(const CGXLibraryState&) = delete;
    CGXLibraryState& operator=(const CGXLibraryState&) = delete;

    // Caches the system colours 0 to 23 and the named ones.
    void UpdateSysColors();
    // The cached colour below the cached count, else the system's own.
    std::uint32_t GetSysColor(int index) const;

    // Adds an object at the head of the list of objects deleted at termination.
    void AddAutoDeleteObject(CGXNoObject* object);
    // Deletes the features, the drawing object and everything on the auto-delete list.
    void Terminate();

    // Install the serialisers (each only when its field is empty; added to the auto-delete list).
    void InstallStyleSerialize();
    void InstallGridDocSerialize();

    bool m_bInitDone = false;
    // Three look settings: lines at right and bottom, grid-line style, header borders.
    std::int32_t m_nLook[3] = {0, 0, 0};
    // The kind that a grid's value setters and getters pass to the data store.
    int m_nDefaultValueKind = 1;

    std::array<std::uint32_t, 24> m_sysColors{};
    int m_nSysColorCount = 0;
    GXSysColors m_named;
    // The drop-down arrow (bitmap 20028) in the cached system colours, reloaded with them; empty
    // when it cannot be loaded.
    std::vector<std::uint8_t> m_bmpDropDownArrow;

    std::unique_ptr<CGXDrawingAndFormatting> m_pDrawingAndFormatting;

    // Installed library features (owned through the auto-delete list).
    CGXAbstractStyleCompareSubsetImp* m_pStyleCompareSubsetImp = nullptr;
    CGXAbstractStyleSerializeImp* m_pStyleSerializeImp = nullptr;
    CGXAbstractGridDocSerializeImp* m_pGridDocSerializeImp = nullptr;
    CGXAbstractGridParamCopyOperatorImp* m_pParamCopyOperatorImp = nullptr;
    CGXAbstractGridSortMoveDataImp* m_pSortMoveDataImp = nullptr;
    CGXAbstractDataCopyMoveCellsImp* m_pDataCopyMoveCellsImp = nullptr;
    CGXAbstractSerializeNW5CompatibleImp* m_pNW5CompatibleImp = nullptr;
    CGXAbstractNumberFormattingImp* m_pNumberFormattingImp = nullptr;

    std::list<CGXNoObject*> m_autoDeleteList;
};

// The process's library state.
CGXLibraryState* GXGetLibraryState();

// A colour value of the grid (Part of the style model): a top byte in 0x41..0xFE names system
// colour 254 minus that byte; other values are 0x00BBGGRR (their top byte's low bits a kind).
std::uint32_t GXGetSysColor(int index);
// The colour to draw with: system colours through the cache, others as they are.
std::uint32_t GXColorToRGB(std::uint32_t color);
