// The project: one document stored as a compound file (".phn") with the stream "Contents" and the
// summary information. It owns the project root (and through the tree every node), the list of
// attached files, the project's time offset and the project flag; embedded attached files are copied
// into a folder beside the project file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/compound_file_status.h"
#include "platform/document.h"
#include "platform/folder_handles.h"
#include "project/attached_file.h"

namespace platform {
class CompoundStorage;
}
class CProjectRoot;
class CTreeManager;

// A storage operation that failed with a status code (as an OLE status exception).
class CStorageStatusException : public platform::Exception {
public:
    explicit CStorageStatusException(platform::StorageStatus status, std::string why = {});
    platform::StorageStatus m_sc;
    std::string m_why; // the cause in words where the status does not name it; empty otherwise
};

// The answer of the "Delete embedded file" dialog: delete or leave, and whether for all further files.
struct CDeleteEmbedChoice {
    bool remove = false;
    bool applyToAll = false;
};

class CMainDoc : public platform::Document, public platform::ArchiveObject, public CAttachedFileList {
    DECLARE_ARCHIVE_SERIAL(CMainDoc)

public:
    static constexpr std::uint32_t kVersion = 3;
    static constexpr std::uint32_t kMagic = 0x3790;
    static constexpr std::uint32_t kTrailer = 17;
    static constexpr std::int32_t kNoTimeOffset = static_cast<std::int32_t>(0x80000000u);
    static constexpr const char* kContentsStream = "Contents";

    // Command ids.
    static constexpr unsigned ID_FILE_SAVE_PROJECT = 32772;
    static constexpr unsigned ID_FILE_SAVE_PROJECT_AS = 32769;
    static constexpr unsigned ID_FILE_CLOSE_PROJECT = 32771;
    static constexpr unsigned ID_INSERT_RS232 = 33013;
    static constexpr unsigned ID_INSERT_PCCARD = 33014;
    static constexpr unsigned ID_INSERT_APPLICATIONS = 33071;
    static constexpr unsigned ID_IMPORT_RS232 = 32774;

    // The tree is the application's (CMainApp::GetTreeManager); without one the document keeps its own.
    CMainDoc();
    ~CMainDoc() override;

    // ---- attached files ----
    std::int32_t AddAttachedFile(const CAttachedFile& file) override;
    bool AddAttachedFileReference(std::int32_t id) override;
    void ReleaseAttachedFile(std::int32_t id) override;
    CAttachedFile* FindAttachedFile(std::int32_t id) override;
    const std::vector<std::unique_ptr<CAttachedFile>>& GetAttachedFiles() const { return m_attachedFiles; }

    // ---- framework ----
    bool OnNewDocument() override;
    // Opens the compound file and reads "Contents"; on failure reports the error and leaves nothing of
    // the read behind (nodes, settings of the process).
    bool OnOpenDocument(const std::string& path) override;
    // The part of the open after the compound file: reads "Contents" from storage, reporting errors
    // against path. Does not record the path.
    bool LoadFromStorage(std::shared_ptr<platform::CompoundStorage> storage, const std::string& path);
    // Saves to path (a new compound file when path is not the open file) through SaveToStorage.
    bool OnSaveDocument(const std::string& path) override;
    bool IsModified() const override;
    void DeleteContents() override;
    void OnCloseDocument() override;
    // Asks "Save changes to ...?" through the prompts; Yes saves (asking for a file name when the
    // project has none). False when cancelled or when the save failed.
    bool SaveModified() override;
    bool DoFileSave() override;
    // Save As: asks for the file name.
    bool DoSaveAs();

    void Serialize(platform::Archive& ar) override;
    // Copies embedded files, writes "Contents" into storage, commits (the copies made go again when
    // that fails) and tidies the attached-file list. Raises on failure.
    void SaveToStorage(platform::CompoundStorage& storage);
    // Shows the message for an exception raised by a save or a load of path.
    void ReportSaveLoadException(const std::exception& e, bool saving, const std::string& path);
    // why: the cause in words where the status does not name it (empty: the status's own words).
    void ReportStorageStatus(platform::StorageStatus status, bool saving, const std::string& path,
                             const std::string& why = {});

    // ---- state ----
    CProjectRoot* GetProjectRoot() const { return m_pRoot; }
    CTreeManager* GetTreeManager() const { return m_pTreeManager; }
    // The storage being written during a save, else the open file's root storage (null for none).
    platform::CompoundStorage* GetRootStorage() const;
    std::int32_t GetTimeOffset() const { return m_nTimeOffset; }
    const std::string& GetPath() const { return m_strPath; }
    // The project was read from an older file that holds the project archive itself, not a compound
    // file (it has no summary information stream); the next save writes a compound file.
    bool IsFlatFile() const { return m_bFlatFile; }
    // The folder of embedded files: beside the project file, named from its name without extension.
    std::string GetEmbeddedFolder() const;
    static std::string EmbeddedFolderOf(const std::string& projectPath);

    // Asks whether to delete the embedded copy named name (the window side installs the dialog;
    // without it the prompts ask Yes/No for each file).
    static inline std::function<CDeleteEmbedChoice(const std::string& name)> s_askDeleteEmbedded;

    // The process-wide project flag (1 after New, else as read) and the time-zone offset of this
    // computer in seconds west of UTC.
    static std::int32_t GetProjectFlag();
    static std::int32_t LocalTimeZoneOffset();
    // While kept (on this thread), the offset is the one read when keeping began.
    static void KeepLocalTimeZone(bool keep);

    // ---- the one open project of the application ----
    // Closes the open project (asking to save a modified one; Cancel keeps it and gives null), then
    // makes a new project or opens path. A project that cannot be opened leaves the one open before
    // untouched. The result is the open project (CMainApp::m_pOpenProject) or null.
    static CMainDoc* NewProject();
    static CMainDoc* OpenProject(const std::string& path);
    // Closes the open project, asking to save it when modified; false when cancelled.
    static bool CloseProject();

private:
    void InstallCommands();
    // Whether path is the file this project was opened from, read-only (its own hold on the file then
    // keeps a save to it from taking the file).
    bool OpenedReadOnlyFrom(const std::string& path) const;
    void WriteContents(platform::Archive& ar);
    void ReadContents(platform::Archive& ar);
    // The copies a save made in the embedded-files folder before its record was written: the
    // entries that now name one, and the files made (removed again when the save's commit fails);
    // the folder itself when this save made it (removed again, when empty, with a failed save); why
    // each source whose copy failed was not copied.
    struct MadeCopies {
        platform::FolderHandle folder;
        std::vector<CAttachedFile*> entries;
        std::vector<std::string> names;
        platform::FolderHandle madeIn;     // the project's folder, where this save made the folder
        std::map<std::string, int> failed; // source -> the error of its copy
    };
    // Copies each referenced embedded attachment still to be copied into the folder, before the
    // record is written: an entry names its copy only once the copy is made; one whose copy cannot
    // be made keeps its source location and stays pending for the next save.
    void CopyEmbeddedFiles(MadeCopies& copies);
    // Whether the entry is still to be copied: embedded, with a plain name and a location outside the
    // folder.
    bool NeedsCopy(const CAttachedFile& file) const;
    void MergeDuplicates();
    void DeleteUnreferencedCopies(bool sameFile);
    bool IsInsideEmbeddedFolder(const std::string& location) const;
    // The embedded-files folder, opened by its name in the project's folder's descriptor: made there
    // first with make (mode 0755 whatever the umask), never taken through a link, and used only when
    // it is root's or this user's and no other user may write it.
    // None when it cannot be used (with say, said once in a save, naming it) or, without make, is
    // missing. With madeIn, a folder made now leaves the project's folder there (none otherwise).
    platform::FolderHandle OpenEmbeddedFolder(bool make, bool say = true,
                                              platform::FolderHandle* madeIn = nullptr);
    // A failed save's undoing of its folder of embedded files: removed when this save made it and
    // left it empty, and only while its name still leads to it.
    void RemoveMadeEmbeddedFolder(MadeCopies& copies) const;
    // The locations that other project files keeping their copies in this folder name; false when
    // one of them cannot be read.
    bool CollectCopiesOfOtherProjects(std::set<std::string>& locations) const;
    static CDeleteEmbedChoice AskDeleteEmbedded(const std::string& name);
    void RunImport(unsigned command);

    std::vector<std::unique_ptr<CAttachedFile>> m_attachedFiles;
    // Copies in the folder that this project made: read from its own file or copied in since.
    std::set<std::string> m_ownCopies;
    std::int32_t m_nTimeOffset = kNoTimeOffset;
    std::string m_strPath;
    CProjectRoot* m_pRoot = nullptr; // a top-level node of the tree
    std::shared_ptr<platform::CompoundStorage> m_rootStorage;
    bool m_bFlatFile = false;
    bool m_bEmbeddedFolderRefused = false; // in this save, said once
    platform::CompoundStorage* m_pSaveStorage = nullptr;
    std::unique_ptr<CTreeManager> m_ownTree;
    CTreeManager* m_pTreeManager = nullptr;
};

// A name an attachment may have for its embedded copy: not empty, no path separator, not "." or "..".
bool IsPlainFileName(const std::string& name);
