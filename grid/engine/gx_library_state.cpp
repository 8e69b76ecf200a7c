#include "grid/engine/gx_library_state.h"

#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/features/gx_grid_doc_serialize_imp.h"
#include "grid/features/gx_style_serialize_imp.h"
#include "platform/sys_colors.h"

CGXLibraryState::CGXLibraryState() = default;

CGXLibraryState::~CGXLibraryState()
{
    Terminate();
}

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
    m_bmpDropDownArrow.clear();
    if (!GXLoadSysColorBitmap(m_bmpDropDownArrow, GXResourceName{20028, {}}))
        m_bmpDropDownArrow.clear();
}

std::uint32_t CGXLibraryState::GetSysColor(int index) const
{
    if (index >= 0 && index < m_nSysColorCount)
        return m_sysColors[static_cast<std::size_t>(index)];
    return platform::GetSysColor(index);
}

void CGXLibraryState::AddAutoDeleteObject(CGXNoObject* object)
{
    if (object)
        m_autoDeleteList.push_front(object);
}

void CGXLibraryState::InstallStyleSerialize()
{
    if (m_pStyleSerializeImp)
        return;
    auto* imp = new CGXStyleSerializeImp; // owned by the auto-delete list
    m_pStyleSerializeImp = imp;
    AddAutoDeleteObject(imp);
}

void CGXLibraryState::InstallGridDocSerialize()
{
    if (!m_pGridDocSerializeImp) {
        auto* imp = new CGXGridDocSerializeImp; // owned by the auto-delete list
        m_pGridDocSerializeImp = imp;
        AddAutoDeleteObject(imp);
    }
    InstallStyleSerialize();
}

void CGXLibraryState::Terminate()
{
    m_pStyleCompareSubsetImp = nullptr;
    m_pStyleSerializeImp = nullptr;
    m_pGridDocSerializeImp = nullptr;
    m_pParamCopyOperatorImp = nullptr;
    m_pSortMoveDataImp = nullptr;
    m_pDataCopyMoveCellsImp = nullptr;
    m_pNW5CompatibleImp = nullptr;
    m_pNumberFormattingImp = nullptr;
    m_pDrawingAndFormatting.reset();
    for (CGXNoObject* object : m_autoDeleteList)
        delete object;
    m_autoDeleteList.clear();
    m_bInitDone = false;
}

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
    const std::uint32_t top = color >> 24;
    if (top >= 0x41 && top <= 0xFE)
        return GXGetSysColor(static_cast<int>(254 - top)) & 0xFFFFFF;
    return color & 0xFFFFFF;
}
