/*
 * Lets the user work on a cell's embedded object through a temporary file. Open takes the record
 * held, or else the style's; Load unpacks it into a new folder and Show passes the file to the
 * opener. Poll notices a changed file, packs it into m_varData and tells the owner. Without a
 * record, InsertObject builds one from a chosen file and opens nothing. A non-empty m_file means
 * an object is open, and the owner must be set before Load, InsertObject or Show, which refuse to
 * work for anything but a preview cell.
 */
#include "grid/controls/gx_object_viewer.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "app/utilities.h"
#include "grid/controls/gx_preview_cell.h"
#include "grid/controls/gx_variant_attribute.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_style.h"
#include "platform/exceptions.h"
#include "platform/folder_handles.h"
#include "platform/gdi.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "platform/prompts.h"
#include "platform/string_table.h"

namespace {

// Fills %1, %2 and so on from args; a missing string shows its id as digits. The search goes on
// behind the inserted text, so an argument that itself contains "%1" does not loop for ever.
std::string Text(unsigned id, const std::vector<std::string>& args = {})
{
    const std::string* s = platform::FindResourceString(id);
    std::string out = s ? *s : std::to_string(id);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string key = "%" + std::to_string(i + 1);
        for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + args[i].size()))
            out.replace(at, key.size(), args[i]);
    }
    return out;
}

void Say(const std::string& text)
{
    platform::CurrentPrompts().MessageBox(text, std::string(), platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// The table is built on first use, so types can be registered even while other static objects are
// being set up.
std::vector<GXObjectType>& Types()
{
    static std::vector<GXObjectType> types = {
        {"Package", "Package", "bin"},
        {"Paint.Picture", "Bitmap Image", "bmp"},
        {"SoundRec", "Wave Sound", "wav"},
    };
    return types;
}

std::optional<std::vector<std::uint8_t>> ReadFile(const std::filesystem::path& path, std::uintmax_t limit)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // The limit is tested before the buffer is allocated. A file that shrinks after it was
    // measured makes the read below fall short, which also returns nothing.
    if (ec || size > limit)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    return bytes;
}

// The largest native data the viewer takes from a file.
constexpr std::uintmax_t kMaxNative = 256u * 1024 * 1024;

} // namespace

const std::vector<GXObjectType>& GXObjectTypes()
{
    return Types();
}

void GXRegisterObjectType(GXObjectType type)
{
    // A known class name is replaced in its place, so the table's order stays; InsertObject takes
    // the first type with a matching extension.
    for (GXObjectType& t : Types())
        if (t.progId == type.progId) {
            t = std::move(type);
            return;
        }
    Types().push_back(std::move(type));
}

// The pointer leads into the table and is good only until another type is registered, since adding
// one may move the entries.
const GXObjectType* GXFindObjectType(const std::string& progId)
{
    for (const GXObjectType& t : Types())
        if (t.progId == progId)
            return &t;
    return nullptr;
}

// Returned by reference so that a program can put its own opener in place. An empty function is
// allowed: Show then opens nothing.
std::function<void(const std::filesystem::path&)>& GXObjectOpenerHook()
{
    static std::function<void(const std::filesystem::path&)> hook = [](const std::filesystem::path& p) {
        OpenWithShell(p.string());
    };
    return hook;
}

void CGXOleViewer::NotifyOwner()
{
    if (m_pOwner) {
        m_pOwner->OnModifyCell();
        m_pOwner->SetModify(true);
    }
}

CGXGenericViewerImpl::~CGXGenericViewerImpl()
{
    // No last Poll here: it could call into the owner, which may be in the middle of its own
    // destruction when its manager frees this viewer.
    RemoveFile();
}

std::optional<std::vector<std::uint8_t>> CGXGenericViewerImpl::GetData(const CGXStyle& style)
{
    // The record held comes before the style's, because it may be newer than what the cell has
    // stored.
    if (!m_varData.empty())
        return m_varData;
    if (!style.GetIncludeUserAttribute(52794))
        return std::nullopt;
    const auto* attribute = dynamic_cast<const CGXOleVarUserAttribute*>(&style.GetUserAttribute(52794));
    // Kinds 0 and 1 count as a cell without an object and give no message, so Open goes on to
    // InsertObject.
    if (!attribute || attribute->GetType() == 0 || attribute->GetType() == 1)
        return std::nullopt;
    if (attribute->GetType() != GX_VT_BYTE_ARRAY) {
        Say(Text(20134));
        return std::nullopt;
    }
    return attribute->GetBytes();
}

bool CGXGenericViewerImpl::Open(const CGXStyle& style, CGXGridCore*, CGXControl* owner, bool show)
{
    const auto data = GetData(style);
    // Set before the work starts, because both Load and InsertObject test what kind of owner they
    // have. It is taken back when they fail.
    m_pOwner = owner;
    const bool ok = data ? Load(*data, show) : InsertObject();
    if (!ok)
        m_pOwner = nullptr;
    return ok;
}

bool CGXGenericViewerImpl::Load(const std::vector<std::uint8_t>& block, bool show)
{
    // Only a preview cell takes an object back.
    if (!dynamic_cast<CGXOlePreview*>(m_pOwner))
        return false;
    // Both layers must unpack before the user is asked or anything is written to disk.
    const auto record = GXReadObjectRecord(block);
    std::optional<std::vector<std::uint8_t>> native;
    std::string streamClass;
    if (record)
        native = GXReadObjectStream(record->stream, &streamClass);
    if (!record || !native) {
        Say(Text(20134));
        return false;
    }
    const GXObjectType* type = GXFindObjectType(record->progId);
    if (!type) {
        Say(Text(62601, {record->progId}));
        return false;
    }
    // Without show the file is still written and watched, but the user is not asked and nothing is
    // opened.
    if (show) {
        const std::string name = record->typeName.empty() ? type->typeName : record->typeName;
        const int answer = platform::CurrentPrompts().MessageBox(Text(62600, {name, record->progId, type->extension}),
                                                                 std::string(), platform::MB_YESNO | platform::MB_ICONQUESTION);
        if (answer != platform::IDYES)
            return false;
    }
    // An earlier file is removed only now, so a refused record or a No above leaves it in place.
    RemoveFile();
    std::error_code ec;
    try {
        m_folder = platform::MakeTempFolder("object"); // 0700, in the process's own folder
    } catch (const platform::FileException& e) {
        Say(Text(62603, {e.what()}));
        return false;
    }
    // The extension comes from the type table and the base name is fixed; nothing in the record
    // has a part in the file's name.
    m_file = m_folder / ("object." + type->extension);
    if (!platform::WriteNewFile(m_file,
                                std::string_view(reinterpret_cast<const char*>(native->data()), native->size()),
                                0600)) {
        Say(Text(62603, {m_file.string()}));
        RemoveFile();
        return false;
    }
    // The time and size just after writing are what Poll compares with. Taken before the write,
    // they would make the viewer's own file look like a user's save.
    m_stamp = std::filesystem::last_write_time(m_file, ec);
    m_size = native->size();
    m_progId = record->progId;
    m_typeName = record->typeName.empty() ? type->typeName : record->typeName;
    m_varData = block;
    if (show)
        Show();
    return true;
}

void CGXGenericViewerImpl::Show()
{
    if (!dynamic_cast<CGXOlePreview*>(m_pOwner))
        return;
    if (!m_file.empty() && GXObjectOpenerHook())
        GXObjectOpenerHook()(m_file);
}

bool CGXGenericViewerImpl::InsertObject()
{
    platform::FileRequest request;
    request.title = Text(20205);
    std::string filter = Text(62604) + " (";
    std::string patterns;
    // With the three built-in types the patterns become "*.bin;*.bmp;*.wav", used both in the
    // label's brackets and as the filter itself.
    for (const GXObjectType& t : Types())
        patterns += (patterns.empty() ? "*." : ";*.") + t.extension;
    filter += patterns + ")|" + patterns + "||";
    request.filter = filter;
    const auto files = platform::CurrentPrompts().ChooseFiles(request);
    if (!files || files->empty())
        return false; // cancelled: no message
    const std::filesystem::path path = files->front();
    std::string ext = path.extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    // The chosen file's extension is lowered, so "A.BMP" matches "bmp". The table's side is
    // compared as it stands, so types must be registered in lower case and without the dot.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const GXObjectType* type = nullptr;
    for (const GXObjectType& t : Types())
        if (t.extension == ext) {
            type = &t;
            break;
        }
    if (!type) {
        Say(Text(62602, {path.filename().string()}));
        return false;
    }
    const auto native = ReadFile(path, kMaxNative);
    if (!native) {
        Say(Text(20207));
        return false;
    }
    // What is embedded goes only to a preview cell.
    if (!dynamic_cast<CGXOlePreview*>(m_pOwner)) {
        Close();
        return false;
    }
    // No temporary file is written here, so IsRunning stays false; a later Open finds this record
    // in m_varData and loads it.
    m_varData = GXWriteObjectRecord({type->typeName, type->progId, GXWriteObjectStream(type->progId, *native)});
    NotifyOwner();
    return true;
}

bool CGXGenericViewerImpl::Poll()
{
    if (m_file.empty())
        return false;
    std::error_code ec;
    // An error here, as when an application is just replacing the file, counts as no change and
    // leaves the old time and size for the next Poll.
    const auto stamp = std::filesystem::last_write_time(m_file, ec);
    if (ec)
        return false;
    const std::uintmax_t size = std::filesystem::file_size(m_file, ec);
    if (ec || (stamp == m_stamp && size == m_size))
        return false;
    // Updated before the owner is told: its GetModify polls again, and that inner call must find
    // nothing new.
    m_stamp = stamp;
    m_size = size;
    if (!Save())
        return false;
    NotifyOwner();
    return true;
}

bool CGXGenericViewerImpl::Save()
{
    return MakeRecordFromFile();
}

bool CGXGenericViewerImpl::MakeRecordFromFile()
{
    if (m_file.empty())
        return false;
    const auto native = ReadFile(m_file, kMaxNative);
    if (!native)
        return false; // the record held stays as it was: always a whole one
    // The names kept by Load are used again, so only the native data differs from the record that
    // was opened.
    m_varData = GXWriteObjectRecord({m_typeName, m_progId, GXWriteObjectStream(m_progId, *native)});
    if (m_pOwner)
        m_pOwner->SetModify(true);
    return true;
}

void CGXGenericViewerImpl::RemoveFile()
{
    if (!m_folder.empty())
        platform::RemoveInTempFolder(m_folder); // through the process folder's descriptor
    // Both paths are emptied together, as IsRunning goes by m_file. A second call then does
    // nothing.
    m_folder.clear();
    m_file.clear();
}

void CGXGenericViewerImpl::Close()
{
    // A preview cell keeps its lock only while a file is open, so the unlock belongs inside this
    // test; a Close without a file must not undo a lock it never had.
    if (!m_file.empty()) {
        Poll(); // a save not seen yet still counts
        RemoveFile();
        if (auto* preview = dynamic_cast<CGXOlePreview*>(m_pOwner))
            preview->UnlockViewer();
    }
    // The owner stays: the viewer goes back to holding its record for the same cell.
}

void CGXGenericViewerImpl::Clear()
{
    // Drops the record and the file without a last Poll and without unlocking the owner, so a
    // running viewer needs Close first.
    m_varData.clear();
    RemoveFile();
}

bool CGXGenericViewerImpl::CanPaste()
{
    CGXControlClipboard* clip = GXGetControlClipboard();
    return clip && clip->IsFormatAvailable(kClipboardFormat);
}

bool CGXGenericViewerImpl::Paste()
{
    CGXControlClipboard* clip = GXGetControlClipboard();
    if (!clip)
        return false;
    const auto bytes = clip->GetData(kClipboardFormat);
    if (!bytes)
        return false;
    std::vector<std::uint8_t> block(bytes->begin(), bytes->end());
    // Both layers are checked before the record held is replaced, so a bad clipboard leaves it
    // untouched. Whether the class is a known type is tested only in Load.
    const auto record = GXReadObjectRecord(block);
    if (!record || !GXReadObjectStream(record->stream))
        return false;
    // Taken as the viewer's record, as a save makes one: the owner is marked modified.
    m_varData = std::move(block);
    if (m_pOwner)
        m_pOwner->SetModify(true);
    return true;
}

bool CGXGenericViewerImpl::Copy(const CGXStyle& style, CGXGridCore*, CGXControl* owner)
{
    const auto data = GetData(style);
    m_pOwner = owner;
    // Without an object there is nothing to copy: no message, and the owner stays.
    if (!data)
        return false;
    if (!GXReadObjectRecord(*data)) {
        Say(Text(20134)); // what opening it would say
        return false;
    }
    CGXControlClipboard* clip = GXGetControlClipboard();
    bool ok = false;
    if (clip) {
        clip->Empty();
        // The whole block goes out byte for byte, zeros included, which is the form Paste reads
        // back.
        ok = clip->SetData(kClipboardFormat, std::string(data->begin(), data->end()));
    }
    if (!ok) {
        Say(Text(20203));
        Close();
    }
    // Cleared last, since Close above still needs the owner to unlock it.
    m_pOwner = nullptr;
    return ok;
}

bool CGXGenericViewerImpl::Cut(const CGXStyle& style, CGXGridCore* grid, CGXControl* owner)
{
    // Copy has reset m_pOwner by the time it succeeds, so the owner passed in is the one marked
    // below. Nothing is cleared when the copy fails.
    if (!Copy(style, grid, owner))
        return false;
    m_varData.clear();
    if (owner)
        owner->SetModify(true);
    return true;
}

// Without a creator a dummy object is allocated, so m_pCreator is never null.
CGXViewerManager::CGXViewerManager(std::shared_ptr<void> creator)
    : m_pCreator(creator ? std::move(creator) : std::make_shared<int>(0))
{
}
