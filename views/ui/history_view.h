// The measurement views that the split frames create first. The history view shows time histories
// through a display document and a history graph of its own: it paints from a cached image of
// background and curves, drawing only cursor and selection over it when they change, renders into
// pictures and printers, and forwards mouse, keys and its horizontal scroll bar to the graph.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/document.h"
#include "platform/qt/picture.h"
#include "platform/qt/view.h"

class CDataSet;
class CDisplayDoc;
class CGraphHistory;
class CMarkerMap;
class QScrollBar;

namespace platform {
class QtScrollBar;
}

class CHistoryView : public platform::View {
public:
    explicit CHistoryView(QWidget* parent = nullptr);
    ~CHistoryView() override;
    virtual std::string GetViewId() const { return "100"; }

    // Shows the data sets (made with new; the display document deletes them when it drops them) in
    // display kind 2 over their whole range, with the measurement's markers (not owned, may be null).
    void ShowHistory(const std::vector<CDataSet*>& sets, CMarkerMap* markers);

    CDisplayDoc& GetDisplayDoc() const { return *m_pDisplayDoc; }
    CGraphHistory* GetGraph() const;
    platform::QtScrollBar& GetScrollBar() const { return *m_pScroll; }

    // Background, curves, selection and cursor into any context (printers, pictures) and rectangle.
    void RenderGraph(platform::DrawingContext& dc, const platform::Rect& rect);
    // The graph as a picture of the given size.
    platform::Picture RenderPicture(int width, int height);
    // The client area as painted: the cached image (drawn again first when out of date), then
    // selection and cursor over it.
    void Compose(platform::DrawingContext& dc);
    // The graph's client rectangle (the view less its scroll bar).
    platform::Rect GraphRect() const;

    // A hint of the display document: 0, 1, 2 and 4 draw the cached image again (2 and 4 also set up
    // the scroll bar); 16 and 32 only recompose cursor and selection, unless keeping the cursor in
    // sight moved the window.
    void OnDisplayUpdate(std::intptr_t hint, platform::ArchiveObject* object);
    // Full renders of the cached image so far (for tests).
    std::int64_t GetCacheRenders() const { return m_nCacheRenders; }
    bool IsCacheValid() const { return m_bCacheValid; }

    bool OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
    bool OnKeyUp(unsigned vk, unsigned repeat, unsigned flags) override;
    void OnLButtonDown(unsigned flags, QPoint point) override;
    void OnLButtonUp(unsigned flags, QPoint point) override;
    void OnMouseMove(unsigned flags, QPoint point) override;
    void OnScroll(int code, int position);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    class Listener : public platform::DocumentView {
    public:
        explicit Listener(CHistoryView& view) : m_view(view) {}
        void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint,
                              platform::ArchiveObject* object) override
        {
            m_view.OnDisplayUpdate(hint, object);
        }

    private:
        CHistoryView& m_view;
    };

    void RenderCache();
    void PlaceScrollBar();

    std::unique_ptr<CDisplayDoc> m_pDisplayDoc;
    Listener m_listener{*this};
    QScrollBar* m_pBar = nullptr;
    std::unique_ptr<platform::QtScrollBar> m_pScroll;
    QImage m_cache;
    bool m_bCacheValid = false;
    bool m_bTracking = false;
    std::int64_t m_nCacheRenders = 0;
};

class CProfileTextView : public platform::View {
public:
    explicit CProfileTextView(QWidget* parent = nullptr) : platform::View(parent) {}
    std::string GetViewId() const { return "103"; }
};
