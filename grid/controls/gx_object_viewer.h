// Viewers of the objects embedded in cells. Other programs' objects cannot run inside this
// program: the viewer writes an object's native data to a file in a folder private to the process
// (mode 0700), named by the type its class name stands for, and opens it with the desktop's
// application only after the user agreed; unknown types are refused. Each time that file is saved
// (Poll finds it changed) the viewer makes a new record of it and tells the cell. A cell without
// an object offers to embed a file of a known type.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grid/controls/gx_object_managers.h"
#include "grid/controls/gx_object_record.h"

class CGXControl;
class CGXStyle;
class CGXGridCore;

// A known object type: its class name, short type name and the file extension of its native data.
struct GXObjectType {
    std::string progId;
    std::string typeName;
    std::string extension; // without the dot
};
// The known types; a program adds its own with GXRegisterObjectType.
const std::vector<GXObjectType>& GXObjectTypes();
void GXRegisterObjectType(GXObjectType type);
const GXObjectType* GXFindObjectType(const std::string& progId);

// Opens a file with the desktop's application; the default asks the desktop's opener.
std::function<void(const std::filesystem::path&)>& GXObjectOpenerHook();

// The variant kind of a record (an array of bytes).
inline constexpr std::uint16_t GX_VT_BYTE_ARRAY = 0x2011;

class CGXOleViewer {
public:
    virtual ~CGXOleViewer() = default;
    virtual bool Open(const CGXStyle& style, CGXGridCore* grid, CGXControl* owner, bool show) = 0;
    virtual void Show() = 0;
    // The record of the style (or the one held), checked: none without one.
    virtual std::optional<std::vector<std::uint8_t>> GetData(const CGXStyle& style) = 0;
    virtual void Close() { m_pOwner = nullptr; }
    virtual void NotifyOwner();
    virtual void Clear() = 0;
    virtual bool Save() = 0;
    // The record held (empty when none).
    virtual const std::vector<std::uint8_t>& GetVariant() const = 0;
    virtual bool CanPaste() = 0;
    virtual bool Paste() = 0;
    virtual bool CanCopy() = 0;
    virtual bool Copy(const CGXStyle& style, CGXGridCore* grid, CGXControl* owner) = 0;
    virtual bool CanCut() = 0;
    virtual bool Cut(const CGXStyle& style, CGXGridCore* grid, CGXControl* owner) = 0;
    // Looks for a save of the opened file; true when it made a new record.
    virtual bool Poll() { return false; }
    void SetOwner(CGXControl* owner) { m_pOwner = owner; }
    CGXControl* GetOwner() const { return m_pOwner; }

protected:
    CGXControl* m_pOwner = nullptr;
};

class CGXGenericViewerImpl : public CGXOleViewer {
public:
    ~CGXGenericViewerImpl() override;
    bool Open(const CGXStyle& style, CGXGridCore* grid, CGXControl* owner, bool show) override;
    void Show() override;
    std::optional<std::vector<std::uint8_t>> GetData(const CGXStyle& style) override;
    void Close() override;
    void Clear() override;
    bool Save() override;
    const std::vector<std::uint8_t>& GetVariant() const override { return m_varData; }
    bool CanPaste() override;
    bool Paste() override;
    bool CanCopy() override { return HasData(); }
    bool Copy(const CGXStyle& style, CGXGridCore* grid, CGXControl* owner) override;
    bool CanCut() override { return HasData(); }
    bool Cut(const CGXStyle& style, CGXGridCore* grid, CGXControl* owner) override;
    bool Poll() override;

    // Opens a record: checks it, asks the user, writes the native data and opens it.
    virtual bool Load(const std::vector<std::uint8_t>& record, bool show);
    // Embeds a file the user chooses (of a known type).
    virtual bool InsertObject();
    virtual bool HasData() const { return !m_varData.empty(); }
    // The file the object's data was written to (empty while none is open).
    const std::filesystem::path& GetFile() const { return m_file; }
    bool IsRunning() const { return !m_file.empty(); }

    static constexpr const char* kClipboardFormat = "Embedded Object Record";

private:
    bool MakeRecordFromFile();
    void RemoveFile();

    std::vector<std::uint8_t> m_varData;
    std::string m_progId, m_typeName;
    std::filesystem::path m_folder, m_file;
    std::filesystem::file_time_type m_stamp{};
    std::uintmax_t m_size = 0;
};

// Viewers by viewer id, one each, made on first use and kept as long as the manager.
class CGXViewerManager : public CGXNodeManager<CGXOleViewer> {
public:
    // The creator is kept (and owned) for the cell; none is an empty placeholder.
    explicit CGXViewerManager(std::shared_ptr<void> creator = nullptr);
    virtual CGXOleViewer* GetViewer(std::uint32_t id) { return GetNode(id); }

protected:
    std::unique_ptr<CGXOleViewer> CreateNode() override { return std::make_unique<CGXGenericViewerImpl>(); }

private:
    std::shared_ptr<void> m_pCreator;
};
