// The single top-level node of a project: its name is the project's title, it owns the summary
// information and keeps the MEASUREMENTS node.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "project/summary_info.h"
#include "project/tree_item.h"

class CMeasurementBucket;

// What the "Project Properties" sheet shows and edits.
struct CProjectProperties {
    // Summary page.
    std::string application, title, subject, author, keywords, comments;
    // Statistics page (shown only).
    std::string lastAuthor, revision, editTime, created, lastSaved;
};

class CProjectRoot : public CTreeItem {
    DECLARE_ARCHIVE_SERIAL(CProjectRoot)

public:
    static constexpr std::uint32_t kSchema = 3;
    static constexpr unsigned ID_PROJECT_PROPERTIES = 32814;
    static constexpr unsigned IDR_PROJECTROOT = 154;

    // For the archive: neither the MEASUREMENTS node nor the summary information.
    CProjectRoot();
    // At the top level of manager's tree, with its MEASUREMENTS node and a summary titled name.
    CProjectRoot(CTreeManager* manager, const std::string& name, unsigned imageId, unsigned selImageId);
    ~CProjectRoot() override;

    // The first child that is a MEASUREMENTS node, or null.
    CMeasurementBucket* FindMeasurementBucket() const;
    CMeasurementBucket* GetMeasurementBucket() const { return m_pBucket; }
    CSummaryInfo* GetSummaryInfo() const { return m_pSummary.get(); }

    // A new summary (title, editing clock, creation time, page count 1, application name); expands.
    bool OnNewDocument() override;
    void Serialize(platform::Archive& ar) override;
    int GetContextMenu(unsigned* menuId) override;
    int CanDrag() override { return 0; }
    // The summary information's item, "Project Properties".
    void AddPrintItems(std::vector<CPrintItem*>& items) override;
    // The "Project Properties" sheet through s_editProperties.
    void Properties() override;

    // The end of a save that wrote this node: a failed save puts the summary back as it was before
    // (save date, revision, last author, editing time and clock), a good one keeps the new values; every
    // measurement below ends its save too (CInstrumentDoc::EndSave).
    void EndSave(bool succeeded);

    CProjectProperties GetProperties() const;
    // What the sheet's OK stores: author, keywords, subject, comments and title; the node takes the
    // title as its name and is marked modified.
    void ApplyProperties(const CProjectProperties& properties);

    // The window side shows the sheet; true when it ended with OK.
    static std::function<bool(CProjectProperties&)> s_editProperties;
    // Dispatches waiting paint messages and drops the others before a save or load.
    static std::function<void()> s_purgeMessages;

    // The product name (string 128).
    static std::string ApplicationName();

private:
    std::unique_ptr<CSummaryInfo> m_pSummary;
    std::unique_ptr<CSummaryInfo> m_pSummaryBeforeSave; // during a save
    CMeasurementBucket* m_pBucket = nullptr;            // a child in the tree
};
