/*
 * Keeps a document's title, path and modified flag and passes changes on to the attached views,
 * which it does not own. The loops that call views walk a copy of the list, so a view may detach
 * from inside its callback. SaveModified tells whether closing may go on, but OnCloseDocument does
 * not ask it, so the question has to come first.
 */
#include "platform/document.h"

#include <algorithm>

#include "platform/messages.h"

namespace platform {

std::function<int(const std::string&)> Document::s_askSaveChanges;

Document::~Document()
{
    // The member list is emptied before the callbacks, so a RemoveView made from one finds nothing
    // to erase.
    auto views = m_views;
    m_views.clear();
    for (DocumentView* view : views)
        view->OnDocumentDestroyed();
    if (m_pOwner)
        m_pOwner->RemoveDocument(this);
}

void Document::SetTitle(const std::string& title)
{
    m_strTitle = title;
    // A view may detach while being told; walk a copy.
    auto views = m_views;
    for (DocumentView* view : views)
        if (std::find(m_views.begin(), m_views.end(), view) != m_views.end())
            view->OnDocumentTitleChanged();
}

void Document::SetPathName(const std::string& path, bool)
{
    m_strPathName = path;
    auto slash = path.find_last_of("/\\");
    // "dir/a.txt" gives the title "a.txt"; a path without a separator is the title as it stands.
    SetTitle(slash == std::string::npos ? path : path.substr(slash + 1));
}

void Document::AddView(DocumentView* view)
{
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void Document::RemoveView(DocumentView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void Document::UpdateAllViews(DocumentView* sender, std::intptr_t hint, ArchiveObject* object)
{
    // A view may detach while being told; walk a copy.
    auto views = m_views;
    for (DocumentView* view : views)
        if (view != sender && std::find(m_views.begin(), m_views.end(), view) != m_views.end())
            view->OnDocumentUpdate(sender, hint, object);
}

bool Document::OnNewDocument()
{
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(false);
    return true;
}

bool Document::OnOpenDocument(const std::string&)
{
    DeleteContents();
    SetModifiedFlag(false);
    return true;
}

bool Document::OnSaveDocument(const std::string&)
{
    SetModifiedFlag(false);
    return true;
}

void Document::OnCloseDocument()
{
    auto views = m_views;
    for (DocumentView* view : views)
        view->OnDocumentClosing();
    m_views.clear();
    DeleteContents();
    if (m_pOwner) {
        m_pOwner->RemoveDocument(this);
        // With the owner cleared, the destructor that the delete below runs does not call
        // RemoveDocument a second time.
        m_pOwner = nullptr;
    }
    if (m_bAutoDelete)
        delete this; // documents made by a template own themselves, as the framework's do
}

bool Document::DoFileSave()
{
    // SaveModified hands this false on, so answering Yes for a document without a path stops the
    // caller as Cancel does.
    if (m_strPathName.empty())
        return false;
    return OnSaveDocument(m_strPathName);
}

bool Document::SaveModified()
{
    if (!IsModified())
        return true;
    int answer = s_askSaveChanges ? s_askSaveChanges(m_strTitle) : IDNO;
    if (answer == IDCANCEL)
        return false;
    if (answer == IDYES)
        return DoFileSave();
    return true;
}

} // namespace platform
