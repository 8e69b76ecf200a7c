// A view: a window that shows one document, gets its update hints and routes commands to it.
#pragma once

#include "platform/document.h"
#include "platform/qt/window.h"

namespace platform {

class MdiChildWnd;

// A view is an object too, so that an update may carry a view as its hint object.
class View : public Window, public DocumentView, public CommandTarget, public ArchiveObject {
public:
    explicit View(QWidget* parent = nullptr) : Window(parent) { setFocusPolicy(Qt::StrongFocus); }
    ~View() override;

    Document* GetDocument() const { return m_pDocument; }
    void AttachDocument(Document* doc);
    MdiChildWnd* GetParentFrame() const;

    // First showing, after the frame is made; the default runs OnUpdate with hint 0.
    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
    // A hint from the document; the default redraws.
    virtual void OnUpdate(View* sender, std::intptr_t hint, ArchiveObject* object) { update(); }
    virtual void OnActivateView(bool activate) {}

    // The view first, then its document.
    bool OnCmdMsg(unsigned id, int code, CmdUI* ui) override;

    void OnDocumentUpdate(DocumentView* sender, std::intptr_t hint, ArchiveObject* object) override;
    void OnDocumentClosing() override;
    void OnDocumentDestroyed() override { m_pDocument = nullptr; }
    // The parent frame's caption becomes the document's title.
    void OnDocumentTitleChanged() override;

protected:
    void focusInEvent(QFocusEvent* e) override;

private:
    Document* m_pDocument = nullptr;
};

} // namespace platform
