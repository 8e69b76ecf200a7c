#include "grid/engine/gx_grid_param.h"

#include "grid/engine/gx_data.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_styles_map.h"

IMPLEMENT_ARCHIVE_SERIAL(CGXGridParam, platform::ArchiveObject, 1)
IMPLEMENT_ARCHIVE_DYNAMIC(CGXCoveredCellPool, platform::ArchiveObject)

CGXGridParam::CGXGridParam()
{
    const CGXLibraryState* state = GXGetLibraryState();
    m_bLinesAtRightBottom = state->m_nLook[0] != 0;
    m_wGridLineStyle = static_cast<std::uint16_t>(state->m_nLook[1] & 7);
    m_RowHeights.InitHashTable(1021);
    m_ColWidths.InitHashTable(257);
    m_RowHeights[0] = 1400;
    m_ColWidths[0] = 6000;
    if (CGXAbstractCoveredCellPoolImp* imp = state->m_pCoveredCellPoolImp)
        m_pCoveredCellPool.reset(imp->CreatePool(*this));
}

CGXCommand::~CGXCommand()
{
    FreeDataUndoInfo(m_pDataUndoInfo);
}

void CGXCommand::SetDataUndoOwner(CGXGridParam* param)
{
    m_pUndoOwner = param;
    m_nUndoOwnerStore = param ? param->GetDataStoreSerial() : 0;
}

void CGXCommand::FreeDataUndoInfo(void* info)
{
    if (info && m_pUndoOwner && m_pUndoOwner->GetDataStoreSerial() == m_nUndoOwnerStore)
        if (CGXData* data = m_pUndoOwner->GetData())
            data->FreeDataUndoInfo(info);
}

CGXGridParam::~CGXGridParam()
{
    m_undoList.clear();
    m_redoList.clear();
    DeleteOwnedObjects();
}

CGXGridParam& CGXGridParam::operator=(const CGXGridParam& other)
{
    if (&other != this)
        if (auto* imp = GXGetLibraryState()->m_pParamCopyOperatorImp)
            imp->CopyParam(*this, other);
    return *this;
}

void CGXGridParam::Serialize(platform::Archive& ar)
{
    if (auto* imp = GXGetLibraryState()->m_pGridDocSerializeImp)
        imp->SerializeParam(*this, ar);
}

void CGXGridParam::DeleteOwnedObjects()
{
    if (m_bOwnStylesMap)
        delete m_pStylesMap;
    if (m_bOwnData)
        delete m_pData;
    if (m_bOwnProperties)
        delete m_pProperties;
    if (m_bOwnPD)
        delete m_pPD;
    m_pStylesMap = nullptr;
    m_pData = nullptr;
    ++m_nDataStoreSerial;
    m_pProperties = nullptr;
    m_pPD = nullptr;
}

void CGXGridParam::SetProperties(CGXProperties* properties, bool owned)
{
    if (!properties)
        return;
    if (m_bOwnProperties && m_pProperties != properties)
        delete m_pProperties;
    m_pProperties = properties;
    m_bOwnProperties = owned;
}

void CGXGridParam::SetStylesMap(CGXStylesMap* map, bool owned)
{
    if (!map)
        return;
    if (m_bOwnStylesMap && m_pStylesMap != map)
        delete m_pStylesMap;
    m_pStylesMap = map;
    m_bOwnStylesMap = owned;
}

void CGXGridParam::SetData(CGXData* data, bool owned)
{
    if (!data)
        return;
    if (m_bOwnData && m_pData != data)
        delete m_pData;
    if (m_pData != data)
        ++m_nDataStoreSerial;
    m_pData = data;
    m_bOwnData = owned;
}

void CGXGridParam::SetPrintDevice(CGXPrintDevice* device, bool owned)
{
    if (!device)
        return;
    if (m_bOwnPD && m_pPD != device)
        delete m_pPD;
    m_pPD = device;
    m_bOwnPD = owned;
}

void CGXGridParam::EmptyUndoList()
{
    m_undoList.clear();
    m_nUndoCounter = 0;
}

void CGXGridParam::EmptyRedoList()
{
    m_redoList.clear();
}

void CGXGridParam::EnableUserActions(bool flag)
{
    if (flag)
        m_wAllowSelection = 255;
    m_bAllowMoveCols = flag;
    m_bAllowMoveRows = flag;
    m_wAllowTrackRowHeight = m_wAllowTrackColWidth = flag ? 178 : 0;
}

void CGXGridParam::SetSelectionFrameMode(std::int32_t mode)
{
    m_nFillHandleMode = mode;
    if (mode != 0) {
        m_bSelectionFrame = true;
        m_bHideCurrentCellFrame = true;
    }
}

// Covered-cell pool.

const CGXRange* CGXCoveredCellPool::Lookup(ROWCOL row, ROWCOL col) const
{
    const auto r = m_rows.find(row);
    if (r == m_rows.end())
        return nullptr;
    auto it = r->second.upper_bound(col);
    if (it == r->second.begin())
        return nullptr;
    --it;
    return col <= it->second.right ? &it->second.covering : nullptr;
}

bool CGXCoveredCellPool::SetRange(const CGXRange& covering, bool store)
{
    const ROWCOL top = covering.top, left = covering.left, bottom = covering.bottom, right = covering.right;
    if (top > bottom || left > right)
        return false;
    if (!store) {
        bool cleared = false;
        for (auto r = m_rows.lower_bound(top); r != m_rows.end() && r->first <= bottom;) {
            if (r->second.erase(left) > 0) {
                cleared = true;
                --m_nRuns;
            }
            r = r->second.empty() ? m_rows.erase(r) : std::next(r);
        }
        return cleared;
    }
    if (top == bottom && left == right)
        return false;
    std::size_t rewritten = 0;
    // Refused before anything is written when another covering's run meets the range.
    for (auto r = m_rows.lower_bound(top); r != m_rows.end() && r->first <= bottom; ++r) {
        auto it = r->second.upper_bound(right);
        if (it == r->second.begin())
            continue;
        --it;
        if (it->second.right >= left && !(it->first == left && it->second.covering.top == top))
            return false;
        if (it->first == left)
            ++rewritten;
    }
    const std::size_t fresh = static_cast<std::size_t>(bottom - top) + 1 - rewritten;
    if (m_nRuns + fresh > GX_MAXCOVEREDRUNS)
        return false;
    m_nRuns += fresh;
    for (ROWCOL row = top;; ++row) {
        m_rows[row][left] = Run{right, covering};
        if (row == bottom)
            break;
    }
    return true;
}

void CGXGridParam::CreateCoveredCellPool()
{
    CGXAbstractCoveredCellPoolImp* imp = GXGetLibraryState()->m_pCoveredCellPoolImp;
    if (!imp)
        return;
    if (!m_pCoveredCellPool)
        m_pCoveredCellPool.reset(imp->CreatePool(*this));
    imp->RebuildPool(*this);
}

CGXGridCore* CGXGridParam::GetFirstGrid() const
{
    return GXGetLibraryState()->GetFirstGrid(this);
}

void CGXGridParam::RebuildCoveredCellPool()
{
    if (!m_pCoveredCellPool)
        return;
    m_pCoveredCellPool->RemoveAll();
    for (auto it = m_coveredCells.begin(); it != m_coveredCells.end();) {
        const CGXRange& r = *it;
        const bool holdable = r.IsValid() && r.top <= r.bottom && r.left <= r.right &&
                              r.bottom < GX_COVERLIMIT && r.right < GX_COVERLIMIT &&
                              r.bottom - r.top < GX_MAXCOVEREDROWS;
        if (holdable && m_pCoveredCellPool->SetRange(r, true))
            ++it;
        else {
            auto gone = it++;
            m_coveredCells.DeleteAt(gone);
        }
    }
}
