// Document templates: each pairs a document class with the frame and view classes that show it, and
// keeps the documents it made.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/document.h"

class QWidget;

namespace platform {

class MdiChildWnd;
class View;

class MultiDocTemplate : public DocumentOwner {
public:
    using DocumentClass = std::function<Document*()>;
    using FrameClass = std::function<MdiChildWnd*()>;
    using ViewClass = std::function<View*(QWidget* parent)>;

    // Parts of the template's string (lines of the string resource).
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };

    // docClass: the run-time class of the document (for matching by class); frame and view may be empty.
    MultiDocTemplate(unsigned resourceId, const ArchiveClass* docClass, DocumentClass newDocument,
                     FrameClass newFrame, ViewClass newView);
    ~MultiDocTemplate() override;

    unsigned GetResourceId() const { return m_nIDResource; }
    const ArchiveClass* GetDocClass() const { return m_pDocClass; }
    std::string GetDocString(DocStringIndex index) const;

    Document* CreateNewDocument();
    // A frame for the document in the main window's MDI area; null when the template has no frame.
    MdiChildWnd* CreateNewFrame(Document* doc);
    void InitialUpdateFrame(MdiChildWnd* frame, Document* doc, bool makeVisible = true);
    // Opens (path) or creates (empty path) a document with a frame, as File Open and File New do.
    Document* OpenDocumentFile(const std::string& path, bool makeVisible = true);
    void SetDefaultTitle(Document* doc);
    void CountUntitled() { ++m_nUntitledCount; }
    int GetUntitledCount() const { return m_nUntitledCount; }

    bool SaveAllModified();
    void CloseAllDocuments();

    void AddDocument(Document* doc) override;
    void RemoveDocument(Document* doc) override;
    const std::vector<Document*>& GetDocuments() const { return m_docs; }

    // In-place container resources (accelerator table) of an embedding document; kept only.
    void SetContainerInfo(unsigned resourceId) { m_nIDContainer = resourceId; }
    unsigned GetContainerInfo() const { return m_nIDContainer; }

    // The registered templates of the application, in order of registration.
    static std::vector<MultiDocTemplate*>& Registered();
    static void Register(MultiDocTemplate* tmpl) { Registered().push_back(tmpl); }
    // The registered template for an object's class: the one of its own class, else the first of a
    // base class; none when no template takes it.
    static MultiDocTemplate* ForObject(const ArchiveObject& object);

private:
    unsigned m_nIDResource;
    unsigned m_nIDContainer = 0;
    const ArchiveClass* m_pDocClass;
    DocumentClass m_newDocument;
    FrameClass m_newFrame;
    ViewClass m_newView;
    std::vector<Document*> m_docs;
    int m_nUntitledCount = 0;
};

} // namespace platform
