// Undo and redo of grid changes: the command classes and the factory that records, executes and
// groups them. The undo and redo lists live in the grid's parameter object (newest first).
#pragma once

#include <list>
#include <memory>
#include <string>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_grid_param.h"

// A command that executes its members in turn, newest first (a transaction or an undone block).
class CGXBlockCmd : public CGXCommand {
public:
    // The name is taken by value and moved into m_sName, so a temporary passed in is not copied.
    // "Block" stands in when the creator gives no text.
    explicit CGXBlockCmd(std::string name = "Block") : m_sName(std::move(name)) {}
    bool Execute(CGXGridCore* grid, int mode) override;
    std::string GetName() const override { return m_sName; }

    // Owned by the block and destroyed with it. Whoever fills the list must put the later command
    // in front: changes made as A, then B, stand here as B, A, so that B is reversed before the
    // state that A left is touched.
    std::list<std::unique_ptr<CGXCommand>> m_members; // newest first
    std::string m_sName;
};

// Holds no state of its own: every call that touches the history is given the grid. The Create
// methods only build a command and hand it to the caller; it enters the history when the caller
// passes it to AddCommand, as the covered cells code does. The unnamed int parameters receive the
// caller's command type.
class CGXCommandFactory : public CGXAbstractCommandFactory {
public:
    bool Undo(CGXGridCore* grid) override;
    bool Redo(CGXGridCore* grid) override;
    // Opens a group that stays open until CommitTrans or Rollback. A feature may open one and
    // return with it still open, as AdjustForRemoved does for covered cells, so an early exit in
    // the calling code must not forget it.
    void BeginTrans(CGXGridCore* grid, const std::string& text) override;
    void Rollback(CGXGridCore* grid) override;
    bool OnUpdateEditUndo(CGXGridCore* grid, platform::CmdUI* ui) override;
    bool OnUpdateEditRedo(CGXGridCore* grid, platform::CmdUI* ui) override;
    // Takes ownership of the command. Call it after the change has succeeded, with the same
    // cmdType that the change itself was made with; a command recorded for a refused change would
    // undo something that did not happen.
    void AddCommand(CGXGridCore* grid, std::unique_ptr<CGXCommand> command, int cmdType) override;
    void RemoveCommand(CGXGridCore* grid, int cmdType) override;
    // The former style is handed over with its ownership, so the caller must give a detached
    // object or a copy and not one that the grid still holds.
    void AddCellStyleCmd(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, int kind,
                         std::unique_ptr<CGXStyle> former, int cmdType) override;
    void RestoreCurrentCell(CGXGridCore* grid, std::uint32_t row, std::uint32_t col,
                            bool makeCurrent) override;
    std::unique_ptr<CGXCommand> CreateBlockCmd(const std::string& description) override;
    std::unique_ptr<CGXCommand> CreateRemoveRowsCmd(std::uint32_t first, std::uint32_t last, int) override;
    std::unique_ptr<CGXCommand> CreateRemoveColsCmd(std::uint32_t first, std::uint32_t last, int) override;
    // The style vectors hold unique pointers and so cannot be copied: the caller has to move them
    // in and must not use their contents afterwards. Their types match what GetRemoveRowsUndoInfo
    // fills, so its results can be passed straight on. The bare dataUndoInfo pointer says nothing
    // about ownership by itself.
    std::unique_ptr<CGXCommand> CreateInsertRowsCmd(std::uint32_t first, std::uint32_t count, std::vector<int> sizes,
                                                    std::vector<std::unique_ptr<CGXStyle>> cellStyles,
                                                    std::vector<std::unique_ptr<CGXStyle>> rowStyles,
                                                    std::uint32_t columns, int, void* dataUndoInfo) override;
    std::unique_ptr<CGXCommand> CreateInsertColsCmd(std::uint32_t first, std::uint32_t count, std::vector<int> sizes,
                                                    std::vector<std::unique_ptr<CGXStyle>> cellStyles,
                                                    std::vector<std::unique_ptr<CGXStyle>> colStyles,
                                                    std::uint32_t rows, int, void* dataUndoInfo) override;
    // The data store's own undo log (its hooks; the plain store keeps none).
    int EnableDataUndo(CGXGridCore* grid, int mode) override;
    std::unique_ptr<CGXCommand> CreateSetStyleRangeCmd(const CGXRange& range, int kind,
                                                       std::vector<std::unique_ptr<CGXStyle>> styles,
                                                       void* stylesUndoInfo, int) override;
    // Takes the old counts, so the caller has to read them before it changes the grid. The same
    // holds for the other Create methods with old values or sizes.
    std::unique_ptr<CGXCommand> CreateSetFrozenRowsCmd(std::uint32_t oldFrozen, std::uint32_t oldHeader,
                                                       int) override;
    std::unique_ptr<CGXCommand> CreateSetFrozenColsCmd(std::uint32_t oldFrozen, std::uint32_t oldHeader,
                                                       int) override;
    // The result is untyped and must not be deleted through the void pointer, which would be
    // undefined behaviour. It goes back to ExecuteDataUndoInfo or DiscardDataUndoInfo.
    void* GetDataUndoInfo(CGXGridCore* grid) override;
    bool ExecuteDataUndoInfo(CGXGridCore* grid, void* info, bool undo, bool refresh) override;
    std::unique_ptr<CGXCommand> CreateChangeStylesMapCmd(const CGXStylesMap& map, int) override;
    std::unique_ptr<CGXCommand> CreateChangePropertiesCmd(const CGXProperties& properties, int) override;
    std::unique_ptr<CGXCommand> CreateChangeBaseStyleCmd(unsigned id, const CGXStyle& style, const std::string& name,
                                                         int) override;
    std::unique_ptr<CGXCommand> CreateSetRowHeightCmd(std::uint32_t first, std::uint32_t last, std::vector<int> sizes,
                                                      int) override;
    std::unique_ptr<CGXCommand> CreateSetColWidthCmd(std::uint32_t first, std::uint32_t last, std::vector<int> sizes,
                                                     int) override;
    std::unique_ptr<CGXCommand> CreateSetDefaultRowHeightCmd(int oldHeight, int) override;
    std::unique_ptr<CGXCommand> CreateSetDefaultColWidthCmd(int oldWidth, int) override;
    // Defined with their command classes, in the files of the features that record them.
    std::unique_ptr<CGXCommand> CreateHideRowsCmd(std::uint32_t first, std::uint32_t last,
                                                  std::vector<GXLineRun> formerHidden, int) override;
    // The former state is passed as runs because first and last cannot express a mixture. If
    // columns 5 to 6 were already hidden when 3 to 8 are hidden, undo must show 3, 4, 7 and 8
    // only.
    std::unique_ptr<CGXCommand> CreateHideColsCmd(std::uint32_t first, std::uint32_t last,
                                                  std::vector<GXLineRun> formerHidden, int) override;
    std::unique_ptr<CGXCommand> CreateMoveRowsCmd(std::uint32_t first, std::uint32_t last, std::uint32_t dest,
                                                  int) override;
    std::unique_ptr<CGXCommand> CreateMoveColsCmd(std::uint32_t first, std::uint32_t last, std::uint32_t dest,
                                                  int) override;
    // The range is the extent to bring back, and a single cell means "remove the covering".
    // Enlarging (2,2)-(4,5) to (2,2)-(6,5) records (2,2)-(4,5) with replace set, since the way
    // back is a shrink.
    std::unique_ptr<CGXCommand> CreateSetCoveredCellsCmd(const CGXRange& range, bool replace, int) override;
    std::unique_ptr<CGXCommand> CreateMoveDataRowsCmd(const CGXRange& range, std::vector<std::uint32_t> order,
                                                      int) override;
    std::unique_ptr<CGXCommand> CreateMoveDataColsCmd(const CGXRange& range, std::vector<std::uint32_t> order,
                                                      int) override;
    std::unique_ptr<CGXCommand> CreateMoveCellsCmd(const CGXRange& source, std::uint32_t row,
                                                   std::uint32_t col,
                                                   std::unique_ptr<CGXDataUndoMoveCellsInfo> info,
                                                   int) override;
    std::unique_ptr<CGXCommand> CreateSetRangeNameCmd(const std::string& name, bool hadRange,
                                                      const CGXRange& range, int) override;
    std::unique_ptr<CGXCommand> CreateDeleteRangeNameCmd(const std::string& name, const CGXRange& range,
                                                         std::unique_ptr<CGXNoObject> undoInfo, int) override;
    // Must run while the rows still exist, because it collects their styles into the caller's two
    // vectors.
    bool GetRemoveRowsUndoInfo(CGXGridCore* grid, std::uint32_t first, std::uint32_t count, std::uint32_t columns,
                               std::vector<std::unique_ptr<CGXStyle>>& cellStyles,
                               std::vector<std::unique_ptr<CGXStyle>>& rowStyles) override;
    bool GetRemoveColsUndoInfo(CGXGridCore* grid, std::uint32_t first, std::uint32_t count, std::uint32_t rows,
                               std::vector<std::unique_ptr<CGXStyle>>& cellStyles,
                               std::vector<std::unique_ptr<CGXStyle>>& colStyles) override;
    void DiscardDataUndoInfo(CGXGridCore* grid, void* info) override;
    // Takes a bare pointer, so unlike AddCommand the signature transfers no ownership.
    bool ExecuteCommand(CGXGridCore* grid, CGXCommand* command, int mode) override;
    void CommitTrans(CGXGridCore* grid) override;
};
