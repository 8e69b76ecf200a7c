// The document base: data that views show, with a title, a path, a modified flag and update hints to
// the views attached to it. Free of windows, so documents (tree nodes among them) work headless.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/command_target.h"

namespace platform {

class Document;

// What a document knows of a view attached to it.
class DocumentView {
public:
    virtual ~DocumentView() = default;
    // hint and object as the document's UpdateAllViews passed them.
    virtual void OnDocumentUpdate(DocumentView* sender, std::intptr_t hint, ArchiveObject* object) = 0;
    // The document is closing: the view's frame goes away.
    virtual void OnDocumentClosing() {}
    // The document is being destroyed without closing first: the view forgets it.
    virtual void OnDocumentDestroyed() {}
    // The document's title changed: the frame that shows the view takes it as its caption.
    virtual void OnDocumentTitleChanged() {}
};

// What a document knows of the template that made it.
class DocumentOwner {
public:
    virtual ~DocumentOwner() = default;
    virtual void AddDocument(Document* doc) = 0;
    virtual void RemoveDocument(Document* doc) = 0;
};

// Archivable documents (tree nodes) derive from ArchiveObject as well.
class Document : public CommandTarget {
public:
    Document() = default;
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const std::string& GetTitle() const { return m_strTitle; }
    // Stores the title; every frame that shows the document takes it as its caption.
    virtual void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return m_strPathName; }
    // Sets the path and the title (the file name part of the path).
    virtual void SetPathName(const std::string& path, bool addToRecentFiles = true);

    virtual bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    // Views.
    void AddView(DocumentView* view);
    void RemoveView(DocumentView* view);
    const std::vector<DocumentView*>& GetViews() const { return m_views; }
    // Tells every attached view but the sender.
    void UpdateAllViews(DocumentView* sender, std::intptr_t hint = 0, ArchiveObject* object = nullptr);

    DocumentOwner* GetDocTemplate() const { return m_pOwner; }
    void SetDocTemplate(DocumentOwner* owner) { m_pOwner = owner; }

    // Life cycle.
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const std::string& path);
    virtual bool OnSaveDocument(const std::string& path);
    // Closes the views, leaves the template and deletes the document when it deletes itself.
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}
    // Asks to save a modified document: true to go on (saved or not wanted), false when cancelled.
    virtual bool SaveModified();
    virtual bool DoFileSave();

    bool m_bAutoDelete = true;

    // The question "Save changes to <title>?" with Yes, No and Cancel; answers IDYES, IDNO or IDCANCEL.
    // The window side installs it; without one the answer is IDNO.
    static std::function<int(const std::string& title)> s_askSaveChanges;

protected:
    std::string m_strTitle;
    std::string m_strPathName;
    bool m_bModified = false;

private:
    std::vector<DocumentView*> m_views;
    DocumentOwner* m_pOwner = nullptr;
};

} // namespace platform
