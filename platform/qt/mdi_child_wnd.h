// A child frame in the main window's MDI area: holds the views of one document.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>
#include <functional>

#include "platform/command_target.h"
#include "platform/qt/view.h"
#include "platform/qt/window.h"

namespace platform {

class Document;

class MultiDocTemplate;

// What a template hands to a new frame: the document and how to make its first view.
struct CreateContext {
    Document* m_pCurrentDoc = nullptr;
    MultiDocTemplate* m_pNewDocTemplate = nullptr;
    std::function<View*(QWidget* parent)> m_pNewViewClass;
};

class MdiChildWnd : public WindowOf<QMdiSubWindow>, public CommandTarget {
public:
    explicit MdiChildWnd(QWidget* parent = nullptr);
    ~MdiChildWnd() override;

    // Builds the frame's client from the context; false fails the frame.
    bool LoadFrame(CreateContext& context);
    // The default makes one view of the context's class.
    virtual bool OnCreateClient(CreateContext& context);
    // Makes a view of the context's class as a child of parent, attached to the context's document.
    View* CreateView(CreateContext& context, QWidget* parent);

    View* GetActiveView() const { return m_pActiveView; }
    void SetActiveView(View* view);
    Document* GetActiveDocument() const;

    // The frame first, then its active view (which passes on to its document).
    bool OnCmdMsg(unsigned id, int code, CmdUI* ui) override;

    // Shows the frame when its document template makes it visible or its document is opened again
    // (show command as the window system's: -1 the default, 1 normal, 2 minimised, 3 maximised). The
    // default shows it as it is, a minimised frame restored.
    virtual void ActivateFrame(int nCmdShow = -1);

    // Closes the frame without asking the document (the document is closing).
    void CloseWithoutDocument();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The keyboard focus went to `now`: when it lies in a view of this frame (the view itself or a
    // window inside it, such as a table's grid), that view becomes the active view.
    void OnFocusChanged(QWidget* now);

    QPointer<View> m_pActiveView;
    QMetaObject::Connection m_focusConnection;
    bool m_closingFromDocument = false;
};

} // namespace platform
