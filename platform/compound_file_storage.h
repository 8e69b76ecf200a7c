// A storage of a compound file: the root (the file itself) or a storage inside it. Storages hold
// streams and further storages by name, carry a class id, and are counted references: an open element
// keeps its parent alive.
//
// Every operation returns a storage status (compound_file_status.h). The rules the program relies on:
// - creating an element that exists fails with STG_E_FILEALREADYEXISTS, unless STGM_CREATE replaces it;
// - an element that is open (a storage or stream object on it is alive) cannot be opened again,
//   created over, destroyed or renamed: STG_E_ACCESSDENIED;
// - a missing element gives STG_E_FILENOTFOUND, a name that no element may have STG_E_INVALIDNAME;
// - a storage opened read-only refuses every change with STG_E_ACCESSDENIED.
//
// A storage opened with STGM_TRANSACTED works on a private copy: its changes reach its parent (for the
// root: the file on disk) only at Commit, and Revert drops them. Elements opened below a reverted
// storage fail with STG_E_REVERTED from then on. A storage opened in direct mode changes its parent's
// copy at once. The root's Commit writes a complete new file beside the old one and renames it over
// the old; when anything fails on the way, the old file stays as it was and the storage keeps its
// changes, so that the commit can be repeated. A root in direct mode writes its file the same way when
// it is created, at every Commit and when it is released.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/compound_file_class_id.h"
#include "platform/compound_file_status.h"

namespace platform {

// The words for a folder that is there but makes no new file in it (a system folder such as /proc).
inline constexpr const char* kFolderTakesNoFile = "its folder does not let a new file be made in it";

namespace compound {
struct Node;
struct RootState;
} // namespace compound

class CompoundStream;

// What an element reports about itself.
struct ElementStat {
    std::string name;       // UTF-8; for the root, the file's path
    std::uint32_t type = 0; // STGTY_STORAGE or STGTY_STREAM
    std::uint64_t size = 0; // streams
    ClassId clsid;          // storages
    std::uint32_t stateBits = 0;
    std::uint64_t created = 0;  // FILETIME
    std::uint64_t modified = 0; // FILETIME
    std::uint32_t mode = 0;     // of an open element
};

class CompoundStorage : public std::enable_shared_from_this<CompoundStorage> {
public:
    ~CompoundStorage();
    CompoundStorage(const CompoundStorage&) = delete;
    CompoundStorage& operator=(const CompoundStorage&) = delete;

    StorageStatus CreateStream(std::string_view name, std::uint32_t mode,
                               std::shared_ptr<CompoundStream>* out);
    StorageStatus OpenStream(std::string_view name, std::uint32_t mode, std::shared_ptr<CompoundStream>* out);
    StorageStatus CreateStorage(std::string_view name, std::uint32_t mode,
                                std::shared_ptr<CompoundStorage>* out);
    StorageStatus OpenStorage(std::string_view name, std::uint32_t mode,
                              std::shared_ptr<CompoundStorage>* out);
    // Creates a storage named by the lowest number (lowercase hexadecimal without leading zeros: "0",
    // ..., "9", "a", ..., "f", "10", ...) that no element here holds, in constant time (amortised): the
    // numbers in use are learnt from the elements once and then kept up to date by every change made
    // through this object. The name tried last is left in `name`. A storage that refuses every change
    // fails at the first name.
    StorageStatus CreateNumberedStorage(std::uint32_t mode, std::shared_ptr<CompoundStorage>* out,
                                        std::string* name);
    StorageStatus DestroyElement(std::string_view name);
    StorageStatus RenameElement(std::string_view oldName, std::string_view newName);
    // The elements directly inside, in sibling order.
    StorageStatus EnumElements(std::vector<ElementStat>* out) const;
    StorageStatus SetClass(const ClassId& clsid);
    StorageStatus Stat(ElementStat* out) const;
    // STGC_ONLYIFCURRENT and STGC_OVERWRITE are accepted: nobody else can change an open storage.
    StorageStatus Commit(std::uint32_t flags = STGC_DEFAULT);
    // Whether the root's commit could begin now: its name is walked as Commit walks it and the new
    // file's temporary made beside it and removed again; nothing else is written. S_OK, or the status
    // (and CommitFailure) a Commit would meet there; S_OK for a root in memory and for any other storage.
    StorageStatus TryCommit();
    StorageStatus Revert();

    bool IsRoot() const;
    std::uint32_t Mode() const { return m_mode; }
    // Why the root's last commit failed, in words, where its status alone does not say it (another file
    // has taken the file's name since it was opened, an access control list that cannot be kept);
    // empty otherwise.
    std::string CommitFailure() const;

    // Tests: called before every write of the root's commit with the bytes written so far; returning
    // false makes that write fail as on a full disk.
    void SetCommitWriteHook(std::function<bool(std::uint64_t bytesWritten)> hook);

    // Made by the functions of compound_file.h and by the storage itself.
    struct Parts {
        std::shared_ptr<CompoundStorage> parent;
        std::shared_ptr<compound::Node> base; // the element in the parent's copy (null for the root)
        std::shared_ptr<compound::Node> node; // the element operated on
        std::shared_ptr<compound::RootState> root;
        std::uint32_t mode = 0;
    };
    explicit CompoundStorage(Parts parts);

private:
    friend class CompoundStream;
    bool Reverted() const;
    bool Writable() const;
    StorageStatus CheckChange() const;
    StorageStatus CheckOpen(std::string_view name, std::uint32_t mode, std::u16string* name16) const;
    StorageStatus PrepareCreate(const std::u16string& name, std::uint32_t mode);
    std::shared_ptr<compound::Node> AddChild(std::u16string name, bool storage);
    StorageStatus OpenChildStorage(const std::shared_ptr<compound::Node>& child, std::uint32_t mode,
                                   std::shared_ptr<CompoundStorage>* out);
    StorageStatus CommitRoot(bool onlyTry = false);
    void NameAdded(std::u16string_view name);
    void NameRemoved(std::u16string_view name);

    std::shared_ptr<CompoundStorage> m_parent;
    std::shared_ptr<compound::Node> m_base;
    std::shared_ptr<compound::Node> m_node;
    std::shared_ptr<compound::RootState> m_root;
    std::uint32_t m_mode;
    // The numbers no element name holds, as runs [first, second), once CreateNumberedStorage has
    // learnt them (m_numbersKnown); a revert forgets them.
    std::map<std::uint32_t, std::uint64_t> m_freeNumbers;
    bool m_numbersKnown = false;
};

} // namespace platform
