/*
 * Manages the parameter object behind a grid and the pool that finds the covered range a cell
 * belongs to. The parameter object holds its styles map, data, properties and print device by raw
 * pointer, each with a flag that says whether it must delete the object. A serial number changes
 * with the data store, and undo commands compare it before they hand their information back to the
 * data. The pool keeps, for each row, sorted column runs that never overlap, and it is refilled
 * from the list of covered ranges. Copying, serializing and creating the pool go through features
 * in the library state and do nothing without them.
 */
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
    // The mask keeps the style within 0 to 7; a look value of 10, for example, becomes 2.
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

// Records the store's serial along with the owner. If the data is replaced later, the serials
// differ and FreeDataUndoInfo doesn't pass the old store's information to the new one.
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
    // The lists go first, while the data still exists and its serial still matches, so that
    // commands destroyed here can release their undo information through it.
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
    // Objects that aren't owned are only let go. With the pointers null, a second call deletes
    // nothing.
    m_pStylesMap = nullptr;
    m_pData = nullptr;
    ++m_nDataStoreSerial;
    m_pProperties = nullptr;
    m_pPD = nullptr;
}

void CGXGridParam::SetProperties(CGXProperties* properties, bool owned)
{
    // Null is ignored, so this setter can't detach the current object. Passing the current object
    // again only changes its ownership; the other three setters follow the same rules.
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
    // The candidate is the last run that begins at or before col. With runs 2 to 4 and 8 to 9,
    // column 3 finds the first run; column 6 reaches the same run but lies past its end, so the
    // result is null. The pointer leads into the pool and lasts only as long as that run.
    auto it = r->second.upper_bound(col);
    if (it == r->second.begin())
        return nullptr;
    --it;
    return col <= it->second.right ? &it->second.value : nullptr;
}

CGXCoveredCellPool::Row::iterator CGXCoveredCellPool::RunAt(Row& row, ROWCOL col)
{
    auto it = row.upper_bound(col);
    if (it == row.begin())
        return row.end();
    --it;
    return col <= it->second.right ? it : row.end();
}

void CGXCoveredCellPool::Clear(Row& row, ROWCOL from, ROWCOL to)
{
    // A run that begins before from keeps its part left of from, and its part right of to.
    if (auto at = RunAt(row, from); at != row.end() && at->first < from) {
        const Run run = at->second;
        at->second.right = from - 1;
        if (run.right > to) {
            // Clearing 4 to 6 out of a run 2 to 9 leaves 2 to 3 and 7 to 9, one run more than
            // before.
            row.emplace(to + 1, run);
            ++m_nRuns;
        }
    }
    for (auto it = row.lower_bound(from); it != row.end() && it->first <= to;) {
        const Run run = it->second;
        it = row.erase(it);
        if (run.right > to) {
            // The rest of the run is stored under a new first column, so the count stays the same.
            // Runs don't overlap, so nothing further can begin within the cleared columns.
            row.emplace_hint(it, to + 1, run);
            break;
        }
        --m_nRuns;
    }
}

bool CGXCoveredCellPool::SetRange(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, const CGXRange* value)
{
    constexpr ROWCOL kLast = 0xFFFFFFFF;
    if (top > bottom || left > right)
        return false;
    // Without a value, right doesn't limit the clearing: in each row it starts at left and goes to
    // the end of the value found there. The value is copied because Clear may erase the run that
    // holds it.
    if (!value) {
        bool cleared = false;
        for (auto r = m_rows.lower_bound(top); r != m_rows.end() && r->first <= bottom;) {
            Row& row = r->second;
            if (const auto at = RunAt(row, left); at != row.end()) {
                // The value reaches on through the runs right behind that hold it too.
                const CGXRange held = at->second.value;
                ROWCOL end = at->second.right;
                for (auto next = row.end();
                     end != kLast && (next = row.find(end + 1)) != row.end() && next->second.value == held;)
                    end = next->second.right;
                Clear(row, left, end);
                cleared = true;
            }
            r = r->second.empty() ? m_rows.erase(r) : std::next(r);
        }
        return cleared;
    }
    if (top == bottom && left == right)
        return false;
    // Each row written adds one run at most.
    if (m_nRuns + (std::uint64_t(bottom) - top + 1) > GX_MAXCOVEREDRUNS)
        return false;
    // The loop ends by the test at its bottom, because r <= bottom would always hold for a bottom
    // of 0xFFFFFFFF and r would wrap to 0.
    for (ROWCOL r = top;; ++r) {
        Row& row = m_rows[r];
        if (const auto at = RunAt(row, left); at != row.end() && !(at->second.value == *value))
            return false; // the rows before stay written
        Clear(row, left, right);
        // The columns behind that still hold the value (it was wider before) are cleared; after
        // the clear a run holding column right + 1 begins there.
        for (ROWCOL end = right; end != kLast;) {
            const auto next = row.find(end + 1);
            if (next == row.end() || !(next->second.value == *value))
                break;
            end = next->second.right;
            row.erase(next);
            --m_nRuns;
        }
        row.emplace(left, Run{right, *value});
        ++m_nRuns;
        if (r == bottom)
            break;
    }
    return true;
}

bool CGXCoveredCellPool::Meets(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right) const
{
    for (auto r = m_rows.lower_bound(top); r != m_rows.end() && r->first <= bottom; ++r) {
        auto it = r->second.upper_bound(right);
        // One run per row is enough to test: of the runs that begin at or before right, the last
        // one also reaches furthest right.
        if (it != r->second.begin() && std::prev(it)->second.right >= left)
            return true;
    }
    return false;
}

void CGXGridParam::CreateCoveredCellPool()
{
    CGXAbstractCoveredCellPoolImp* imp = GXGetLibraryState()->m_pCoveredCellPoolImp;
    if (!imp)
        return;
    if (!m_pCoveredCellPool)
        m_pCoveredCellPool.reset(imp->CreatePool(*this));
    // An existing pool is refilled too, not only a new one.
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
                              r.bottom < GX_COVERLIMIT && r.right < GX_COVERLIMIT;
        // On overlap the earlier entry in the list wins and the later one is deleted from it, as
        // are single cells and ranges beyond the run limit. Since Meets has ruled out overlap,
        // SetRange can fail only before its first write, so a rejected range leaves no rows
        // behind.
        if (holdable && !m_pCoveredCellPool->Meets(r.top, r.left, r.bottom, r.right) &&
            m_pCoveredCellPool->SetRange(r.top, r.left, r.bottom, r.right, &r))
            ++it;
        else {
            // The iterator moves on before the entry it pointed to is deleted.
            auto gone = it++;
            m_coveredCells.DeleteAt(gone);
        }
    }
}
