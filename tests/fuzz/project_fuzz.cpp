// Opens untrusted bytes as a project: a compound file when they carry its signature, otherwise the
// bytes as the "Contents" stream of a project. The open either succeeds with a tree that a user can
// look at (names, project properties and summary, the headers' rows and text) and that saves again
// into a file that opens again and writes the same contents once more, or fails and leaves no node
// behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/compound_file.h"
#include "platform/prompts.h"
#include "project/main_doc.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/tree_manager.h"
#include "project/view_collection.h"

namespace {

// Answers every question with its declining choice, silently.
class SilentPrompts : public platform::Prompts {
public:
    int MessageBox(const std::string&, const std::string&, unsigned style) override
    {
        return platform::DecliningAnswer(style);
    }
    std::optional<std::string> AskText(const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> ChooseFiles(const platform::FileRequest&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> ChooseFolder(const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::unique_ptr<platform::Progress> BeginProgress(const std::string&, bool) override { return nullptr; }
};

// What the tree window, the property sheet and the printouts show of the project.
void UseProject(CMainDoc& doc)
{
    CProjectRoot* root = doc.GetProjectRoot();
    (void)root->GetProperties();
    if (CSummaryInfo* summary = root->GetSummaryInfo())
        (void)summary->FormatText();
    CTreeItem::Visit(
        root,
        [](CTreeItem* node) {
            (void)node->GetName();
            if (auto* collection = dynamic_cast<CZRViewCollection*>(node))
                if (CMeasurementInfo* info = collection->GetMeasurementInfo()) {
                    (void)info->GetAllText();
                    (void)info->GetText(fnInstrument);
                }
            return 0;
        },
        1);
}

std::vector<std::uint8_t> ContentsOf(platform::CompoundStorage& storage)
{
    std::shared_ptr<platform::CompoundStream> stream;
    if (platform::StorageFailed(storage.OpenStream(
            CMainDoc::kContentsStream, platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &stream)))
        return {};
    std::vector<std::uint8_t> bytes(stream->GetLength());
    stream->Seek(0);
    stream->Read(bytes.data(), bytes.size());
    return bytes;
}

// A file of this process's own for the flat projects, removed at exit.
std::string FlatFile()
{
    static char folder[] = "/tmp/project-fuzz-XXXXXX";
    if (!::mkdtemp(folder))
        std::abort();
    static const std::string file = std::string(folder) + "/flat.phn";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    ::close(fd);
    std::atexit([] {
        ::unlink(file.c_str());
        ::rmdir(folder);
    });
    return file;
}

const std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SilentPrompts prompts;
    platform::SetCurrentPrompts(&prompts);
    (void)&CZRViewCollection::kClass; // linked in, so that stored collections can be created

    std::vector<std::uint8_t> bytes(data, data + size);
    std::shared_ptr<platform::CompoundStorage> storage;
    if (size >= 8 && std::equal(kSignature, kSignature + 8, data)) {
        if (platform::StorageFailed(platform::OpenCompoundBytes(bytes, platform::STGM_READ, &storage)))
            return 0;
    } else {
        // An older flat project is read as the program reads it: from the file, as far as the archive
        // asks.
        static const std::string file = FlatFile();
        const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        const bool written = fd >= 0 && (size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size));
        if (fd >= 0)
            ::close(fd);
        if (!written)
            std::abort();
        if (platform::OpenCompoundFile(file, platform::STGM_READ, &storage, nullptr,
                                       CMainDoc::kContentsStream) != platform::STG_E_FILEALREADYEXISTS ||
            !storage)
            std::abort();
    }
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    if (!doc.LoadFromStorage(storage, "fuzz.phn")) {
        if (doc.GetTreeManager()->GetTreeControl().GetCount() != 0)
            std::abort(); // a failed open leaves nothing behind
        return 0;
    }
    if (!doc.GetProjectRoot())
        std::abort();
    UseProject(doc);
    // What was read writes again, and what was written opens again.
    std::shared_ptr<platform::CompoundStorage> target;
    if (platform::StorageFailed(platform::CreateTemporaryCompoundFile(&target)))
        return 0;
    // Writing brings marker maps up to the current types, as reading does: what the project holds
    // after its save is what reading the saved project must give.
    std::shared_ptr<platform::CompoundStorage> held;
    if (platform::StorageFailed(platform::CreateTemporaryCompoundFile(&held)))
        return 0;
    try {
        doc.SaveToStorage(*target);
        doc.SaveToStorage(*held);
    } catch (const platform::Exception&) {
        // A tree too deep to write again is refused like one too deep to read.
        return 0;
    }
    // Measurement nodes keep their sub-storages in the storage they were saved to open: the first
    // project goes before the saved one opens, as when the program opens a file it has saved.
    doc.DeleteContents();
    CMainDoc again;
    again.m_bAutoDelete = false;
    if (!again.LoadFromStorage(target, "again.phn") || !again.GetProjectRoot())
        std::abort();
    UseProject(again);
    // What was read back is whole: read and written once more, it gives the same "Contents" (each
    // read turns the order of the header's fields within a hash bucket round, and the next one back).
    std::shared_ptr<platform::CompoundStorage> second;
    if (platform::StorageFailed(platform::CreateTemporaryCompoundFile(&second)))
        return 0;
    again.SaveToStorage(*second);
    again.DeleteContents();
    CMainDoc third;
    third.m_bAutoDelete = false;
    if (!third.LoadFromStorage(second, "second.phn") || !third.GetProjectRoot())
        std::abort();
    std::shared_ptr<platform::CompoundStorage> fourth;
    if (platform::StorageFailed(platform::CreateTemporaryCompoundFile(&fourth)))
        return 0;
    third.SaveToStorage(*fourth);
    if (ContentsOf(*held) != ContentsOf(*fourth))
        std::abort();
    return 0;
}
