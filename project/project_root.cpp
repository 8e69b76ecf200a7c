/*
 * Builds the top node of the project tree and carries the project through saving and loading.
 * Storing clones the summary, updates the original, writes the bucket to the archive and the
 * summary to the root storage; EndSave has to follow, to keep or undo the update. Loading takes
 * the bucket from the archive first, then the summary, whose title becomes the node's name. The
 * properties sheet works on a copy of the values, which reaches the summary and the tree only
 * through ApplyProperties.
 */
#include "project/project_root.h"

#include "app/utilities.h"
#include "platform/exceptions.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/print_summary_info_item.h"

#include <vector>

IMPLEMENT_ARCHIVE_SERIAL(CProjectRoot, CTreeItem, platform::kVersionableSchema | CProjectRoot::kSchema)

std::function<bool(CProjectProperties&)> CProjectRoot::s_editProperties;
std::function<void()> CProjectRoot::s_purgeMessages;

namespace {
constexpr unsigned IDS_PRODUCT_NAME = 128;
constexpr unsigned IDS_PROJECT_PROPERTIES = 167;
} // namespace

std::string CProjectRoot::ApplicationName()
{
    std::string name = LoadResourceString(IDS_PRODUCT_NAME);
    return name.empty() ? "Phonara" : name;
}

// Leaves the bucket and the summary null until Serialize loads them, so both getters can return
// null before that.
CProjectRoot::CProjectRoot()
{
    HandleCommand(ID_PROJECT_PROPERTIES, [this] { Properties(); });
}

CProjectRoot::CProjectRoot(CTreeManager* manager, const std::string& name, unsigned imageId,
                           unsigned selImageId)
    : CTreeItem(manager, name, imageId, selImageId)
{
    HandleCommand(ID_PROJECT_PROPERTIES, [this] { Properties(); });
    m_pBucket = new CMeasurementBucket(this); // owned by the tree
    m_pSummary = std::make_unique<CSummaryInfo>();
    m_pSummary->SetTitle(name);
}

CProjectRoot::~CProjectRoot() = default;

CMeasurementBucket* CProjectRoot::FindMeasurementBucket() const
{
    // Looks at direct children only and goes by their type, without using m_pBucket.
    for (CTreeItem* c = GetFirstChild(); c; c = c->GetNextSibling())
        if (auto* bucket = dynamic_cast<CMeasurementBucket*>(c))
            return bucket;
    return nullptr;
}

bool CProjectRoot::OnNewDocument()
{
    // When the base class refuses, the present summary stays untouched.
    if (!CTreeItem::OnNewDocument())
        return false;
    m_pSummary = std::make_unique<CSummaryInfo>();
    m_pSummary->SetTitle(GetName());
    m_pSummary->StartEditTimeCount();
    m_pSummary->RecordCreateDate();
    m_pSummary->SetNumPages(1);
    m_pSummary->SetAppName(ApplicationName());
    Expand(platform::TVE_EXPAND);
    return true;
}

void CProjectRoot::Serialize(platform::Archive& ar)
{
    if (s_purgeMessages)
        s_purgeMessages();
    if (ar.IsLoading()) {
        std::uint32_t schema = ar.GetObjectSchema();
        // A stored schema of 2 is refused, since kSchema is 3. 0xFFFFFFFF is not below 3 and so
        // needs its own test.
        if (schema < kSchema || schema == 0xFFFFFFFFu)
            throw platform::ArchiveException(platform::ArchiveException::badSchema);
    }
    // Comes before the rest in both directions. On loading, GetName() further down relies on it
    // when the summary cannot be read.
    CTreeItem::Serialize(ar);
    auto* doc = static_cast<CMainDoc*>(ar.m_pDocument);
    if (ar.IsStoring()) {
        if (!m_pSummary)
            m_pSummary = std::make_unique<CSummaryInfo>();
        // The values change only with a save that succeeds (EndSave).
        m_pSummaryBeforeSave = m_pSummary->Clone();
        // From here on the summary changes, so the clone has to be taken before this line;
        // otherwise a failed save could not restore the old values.
        m_pSummary->SetTitle(GetName());
        m_pSummary->RecordSaveDate();
        m_pSummary->IncrRevNum();
        m_pSummary->SetLastAuthor(m_pSummary->GetAuthor());
        // The running time is added before the clock restarts. The other way round, the time since
        // the last start would be lost.
        m_pSummary->AddCountToEditTime();
        m_pSummary->StartEditTimeCount();
        ar.WriteObject(m_pBucket);
        // A summary that cannot be written fails the save.
        if (!m_pSummary->WriteToStorage(doc ? doc->GetRootStorage() : nullptr))
            throw platform::FileException(platform::FileException::genericException, -1, kSummaryStreamName);
        return;
    }
    m_pSummary = std::make_unique<CSummaryInfo>();
    m_pSummary->StartEditTimeCount();
    auto* bucket = ar.ReadObjectAs<CMeasurementBucket>();
    // The bucket has to hang below this node, because m_pBucket is a plain pointer that relies on
    // the tree for its lifetime. A null or foreign one ends the load before it is stored.
    if (!bucket || !IsChild(bucket))
        throw platform::ArchiveException(platform::ArchiveException::badIndex);
    m_pBucket = bucket;
    platform::CompoundStorage* storage = doc ? doc->GetRootStorage() : nullptr;
    const bool flatFile = doc && doc->IsFlatFile();
    // If the read fails in a compound file that has no summary stream, the title is not taken from
    // the node; the rename below then uses the title the summary holds at that point.
    if (!m_pSummary->ReadFromStorage(storage) && (flatFile || CSummaryInfo::HasStream(storage))) {
        // A damaged summary is replaced by a fresh one, which takes the name the project was saved
        // with; so does a project from a flat file, which has no summary.
        m_pSummary->SetTitle(GetName());
    }
    // The root's name is the title as the summary holds it (a zero-terminated text), so a save of the
    // project reads back as it was written.
    Rename(m_pSummary->GetTitle(), false);
}

void CProjectRoot::EndSave(bool succeeded)
{
    // Without a clone, as when no save reached that step, the current summary stays even after a
    // failure.
    if (!succeeded && m_pSummaryBeforeSave)
        m_pSummary = std::move(m_pSummaryBeforeSave);
    m_pSummaryBeforeSave.reset();
    // The measurements go over to the storages of the saved file, or stay on those they came from.
    std::vector<CTreeItem*> pending{this};
    // Walks the whole tree with its own stack instead of recursion. Children are pushed whatever
    // their type, so measurements at any depth are found; siblings are visited last to first.
    while (!pending.empty()) {
        CTreeItem* node = pending.back();
        pending.pop_back();
        if (auto* measurement = dynamic_cast<CInstrumentDoc*>(node))
            measurement->EndSave(succeeded);
        for (CTreeItem* child = node->GetFirstChild(); child; child = child->GetNextSibling())
            pending.push_back(child);
    }
}

int CProjectRoot::GetContextMenu(unsigned* menuId)
{
    if (menuId)
        *menuId = IDR_PROJECTROOT;
    return 1;
}

CProjectProperties CProjectRoot::GetProperties() const
{
    CProjectProperties p;
    // Without a summary every field stays empty, the title included, although the node has a name.
    if (!m_pSummary)
        return p;
    p.application = m_pSummary->GetAppName();
    // The title comes from the node, not from the summary, so a rename in the tree shows here
    // before the next save copies it over.
    p.title = GetName();
    p.subject = m_pSummary->GetSubject();
    p.author = m_pSummary->GetAuthor();
    p.keywords = m_pSummary->GetKeywords();
    p.comments = m_pSummary->GetComments();
    p.lastAuthor = m_pSummary->GetLastAuthor();
    p.revision = m_pSummary->GetRevNum();
    p.editTime = m_pSummary->GetEditTime();
    p.created = m_pSummary->GetCreateDate();
    p.lastSaved = m_pSummary->GetLastSaveDate();
    return p;
}

void CProjectRoot::ApplyProperties(const CProjectProperties& p)
{
    if (!m_pSummary)
        m_pSummary = std::make_unique<CSummaryInfo>();
    m_pSummary->SetAuthor(p.author);
    m_pSummary->SetKeywords(p.keywords);
    m_pSummary->SetSubject(p.subject);
    m_pSummary->SetComments(p.comments);
    m_pSummary->SetTitle(p.title);
    Rename(p.title, true);
    SetModifiedFlag();
}

void CProjectRoot::Properties()
{
    // The sheet edits this copy, so Cancel leaves the project as it was. With no s_editProperties
    // set, nothing happens.
    CProjectProperties p = GetProperties();
    if (s_editProperties && s_editProperties(p))
        ApplyProperties(p);
}

void CProjectRoot::AddPrintItems(std::vector<CPrintItem*>& items)
{
    // The item gets a plain pointer to the summary, which this node goes on owning.
    if (m_pSummary)
        items.push_back(
            new CPrintSummaryInfoItem(LoadResourceString(IDS_PROJECT_PROPERTIES), this, m_pSummary.get()));
}
