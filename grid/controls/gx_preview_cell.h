// The object preview cell (control id 20132) of record-browser grids: a text cell with a small
// button at its right edge. The button hands the cell's object record (user attribute 52794) to
// the viewer named by attribute 52801 (-1 without it); saves there come back into the cell. The
// cell also copies, cuts, pastes and clears records.
#pragma once

#include <memory>

#include "grid/controls/gx_object_viewer.h"
#include "grid/engine/gx_control.h"

class CGXStylesMap;
class CGXHotSpotButton;

// What a record-browser grid offers the preview cell; the control factory makes the cell only for
// grids that offer it.
class CGXRecordBrowserHooks {
public:
    virtual ~CGXRecordBrowserHooks() = default;
    // May replace the viewer the cell took for (row, col).
    virtual void OnGetOleViewer(ROWCOL, ROWCOL, std::uint32_t, CGXOleViewer*&) {}
};

extern const CGXControlClass GXControlClassCGXOlePreview;

class CGXOlePreview : public CGXStatic {
public:
    explicit CGXOlePreview(CGXGridCore* grid, std::shared_ptr<void> creator = nullptr);
    ~CGXOlePreview() override;
    static void RegisterUserAttributes(CGXStylesMap& map);

    const char* GetControlClass() const override { return "CGXOlePreview"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXOlePreview; }
    void SetActive(bool active) override { m_bActive = active; }
    bool IsActive() const override { return m_bActive; }
    void SetModify(bool modified) override { m_bModified = modified; }
    // Looks for a save in the open viewer first.
    bool GetModify() const override;
    void Init(ROWCOL row, ROWCOL col) override;
    bool Store() override;
    bool OnCancelEditing() override;
    bool OnLeftCell(ROWCOL newRow, ROWCOL newCol) override;
    GXRect GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect = nullptr, const CGXStyle* style = nullptr) override;
    platform::Size AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style) override;
    bool CanFloatCell(ROWCOL, ROWCOL, const CGXStyle&, bool) override { return false; }
    void SetCurrentText(const std::string&) override {}
    bool SetControlText(ROWCOL, ROWCOL, const std::string&, int, const CGXStyle* = nullptr) override { return false; }
    bool OnGridKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool Copy() override;
    bool Paste() override;
    bool Cut() override;
    bool CanCopy() override;
    bool CanCut() override;
    bool CanPaste() override;
    void OnClickedButton(CGXChild* child) override;
    void OnInitChildren(ROWCOL row, ROWCOL col, const GXRect& rect) override;

    virtual bool HasValidData();
    virtual void UnlockViewer();
    virtual void LockViewer();
    // Around the viewer's opening (it may ask first): the grid prepared as for its warning box, and
    // the focus given back to the window answered by the first.
    virtual GXWindowHandle BeginViewerModal();
    virtual void EndViewerModal(GXWindowHandle focus);
    virtual void OnViewerSpawned();
    virtual CGXOleViewer* GetViewer();
    // The viewer opened for the current cell (none while closed).
    CGXOleViewer* GetOpenViewer() const { return m_pViewer; }
    CGXViewerManager& GetViewerManager() { return *m_pViewerManager; }
    CGXChild* GetButton() const { return m_pButton; }

private:
    // A viewer is open and still holds an object.
    bool ViewerOpen() const;

    CGXOleViewer* m_pViewer = nullptr;
    std::unique_ptr<CGXViewerManager> m_pViewerManager;
    bool m_bModified = false;
    bool m_bActive = false;
    bool m_bSavedPopupTransition = false;
    CGXChild* m_pButton = nullptr;
};
