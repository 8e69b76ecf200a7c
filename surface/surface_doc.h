// The sound-intensity surface document: a measurement node whose measurement data hold the tree of
// surfaces (the total of parameter 41, kind 2), with one sub-surface node per surface below it. The
// views and print items show the top surface's current surface.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "project/instrument_doc.h"
#include "project/print_items.h"

class CSurface;
class CSurfaceDoc;
class CTopSurface;

// While a surface print item prints, its surface is the current one of its document (the views are
// told with the current-surface hint); afterwards the surface to restore is current again and the
// views are told once more. Without a surface to restore, the one the document's views showed before
// (the map's displayed surface, else the current one) comes back.
class CSurfacePrintState {
public:
    void Begin(platform::Document* document, CSurface* surface, CSurface* restore = nullptr);
    void End();

private:
    CSurfaceDoc* m_pDoc = nullptr;
    CSurface* m_pRestore = nullptr;
};

// Print items of a surface: the segment map (kind 1, the view "105"), the text of a segment (kind 3)
// and its spectrum (kind 2, the view "101"). The graphs are drawn by the surface views of the
// document with the item's surface made current.
class CPrintSurfaceItem : public CPrintHistoryItem {
public:
    // The surface printed and the surface made current again afterwards (null: the one shown before).
    CPrintSurfaceItem(std::string title, platform::Document* document, CSurface* surface, CSurface* restore)
        : CPrintHistoryItem(std::move(title), document), m_pSurface(surface), m_pRestore(restore)
    {
        m_bRefresh = true;
        m_strViewId = "105";
    }
    static constexpr int kKind = 1;
    CSurface* m_pSurface;
    CSurface* m_pRestore;
    void BeginPrinting() override { m_state.Begin(GetDocument(), m_pSurface, m_pRestore); }
    void EndPrinting() override { m_state.End(); }

private:
    CSurfacePrintState m_state;
};

class CPrintSurfaceSpectrumItem : public CPrintSurfaceItem {
public:
    CPrintSurfaceSpectrumItem(std::string title, platform::Document* document, CSurface* surface,
                              CSurface* restore)
        : CPrintSurfaceItem(std::move(title), document, surface, restore)
    {
        m_strViewId = "101";
    }
    static constexpr int kKind = 2;
};

class CPrintSurfaceTextItem : public CPrintTextItem {
public:
    CPrintSurfaceTextItem(std::string title, platform::Document* document, CSurface* surface)
        : CPrintTextItem(std::move(title), document), m_pSurface(surface)
    {
        m_strViewId = "103";
    }
    static constexpr int kKind = 3;
    CSurface* m_pSurface;
    void BeginPrinting() override { m_state.Begin(GetDocument(), m_pSurface); }
    void EndPrinting() override { m_state.End(); }

private:
    CSurfacePrintState m_state;
};

class CSurfaceDoc : public CInstrumentDoc {
    DECLARE_ARCHIVE_SERIAL(CSurfaceDoc)

public:
    static constexpr std::uint32_t kSchema = 1;
    static constexpr std::int32_t kDocKind = 22;
    static constexpr unsigned kImage = 783;
    static constexpr unsigned IDR_SURFACE = 375;
    static constexpr unsigned ID_EXCLUDE_SURFACE = 33116;
    static constexpr unsigned ID_INCLUDE_SURFACE = 33117;
    static constexpr unsigned ID_EDIT_PASTE = 57637;
    // Update hint of a change of the current surface.
    static constexpr std::intptr_t kHintCurrentSurface = 512;

    // A new surface measurement under parent, of the document kind and with the images given (the
    // building-acoustics import passes kDocKind and kImage for both).
    CSurfaceDoc(std::int32_t kind, CTreeItem* parent, const std::string& name, unsigned imageId,
                unsigned selImageId);
    // For the archive and the document template.
    CSurfaceDoc();

    // The root of the surface tree, or null when the measurement data hold none.
    CTopSurface* GetTopSurface() const;
    // Makes the surface the top surface's current one (null: the top surface itself). Nothing
    // without a top surface.
    void SetCurrentSurface(CSurface* surface);
    // While a print item of the document holds its surface current (the map waits with its rebuild,
    // which would make the selected segment current again).
    bool IsPrintingItem() const { return m_nPrintingItems > 0; }
    int m_nPrintingItems = 0;
    // The surface the map shows the user (set by the map when it is built outside a print; null
    // while the document has no map): what a focused print and the end of a print item go by.
    CSurface* GetShownSurface() const { return m_pShownSurface; }
    void SetShownSurface(CSurface* surface) { m_pShownSurface = surface; }

    int RefuseLabelEdit() override { return 1; }
    // Shows the top surface: the title, the top current, the views told, then the frame.
    bool Open() override;
    int GetContextMenu(unsigned* menuId) override;
    int CanDrag() override { return 0; }
    int MayDelete() override { return 1; }
    // Opens the document when it has no view (the open's result); else activates its frame (0).
    virtual int OpenOrActivate();
    // The items that print the surface; with one of its surface views focused, the surface and the
    // segment the views show.
    virtual void AddPrintItems(std::vector<CPrintItem*>& items, CSurface* surface);
    void AddPrintItems(std::vector<CPrintItem*>& items) override;

    // The window side answers whether the focused window is one of this document's surface,
    // spectrum or grid views.
    static std::function<bool(const CSurfaceDoc&)> s_surfaceViewFocused;

private:
    void InstallSurfaceCommands();
    CSurface* m_pShownSurface = nullptr;
};

// A node of the project tree that stands for one surface of its owner's tree.
class CSubSurfaceDoc : public CTreeItem {
    DECLARE_ARCHIVE_SERIAL(CSubSurfaceDoc)

public:
    static constexpr std::uint32_t kSchema = 1;

    CSubSurfaceDoc(CSurfaceDoc* owner, CSurface* surface, CTreeItem* parent, const std::string& name,
                   unsigned imageId = CSurfaceDoc::kImage, unsigned selImageId = CSurfaceDoc::kImage);
    CSubSurfaceDoc();
    ~CSubSurfaceDoc() override;

    CSurfaceDoc* GetOwner() const { return m_pOwner; }
    // The node of the owner's tree that this node stands for. The project archive holds the node's
    // record and the owner's measurement data together, so after loading this is the very node of
    // the loaded tree.
    CSurface* GetSurface() const { return m_pSurface; }

    void Serialize(platform::Archive& ar) override;
    // Ignores the title given: "parent name/own name".
    void SetTitle(const std::string& title) override;
    int RefuseLabelEdit() override { return 1; }
    bool Open() override;
    int GetContextMenu(unsigned* menuId) override;
    int CanDrag() override { return 0; }
    int MayDelete() override { return 0; }
    void AddPrintItems(std::vector<CPrintItem*>& items) override;

    void OnExcludeSurface();
    void OnIncludeSurface();

private:
    void InstallCommands();
    // After an exclude or include: the parent of the current surface becomes current.
    void StepCurrentToParent();

    CSurfaceDoc* m_pOwner = nullptr;
    CSurface* m_pSurface = nullptr;
};
