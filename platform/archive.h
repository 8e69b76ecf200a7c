// The binary object archive that the project file's streams are made of.
//
// Layout (little-endian): primitives as they are; strings as a length byte (below 255), or 0xFF and
// a WORD (below 0xFFFE), or 0xFF, 0xFFFF and a DWORD, then the Windows-1252 bytes; counts as a WORD,
// or 0xFFFF and a DWORD. Objects as a WORD tag: 0x0000 null; 0xFFFF a new class record (WORD schema,
// WORD name length, name bytes) followed by the body; 0x8000|c a new object of the already-seen class
// with index c; i below 0x7FFF a back reference; 0x7FFF and a DWORD for indexes from 0x7FFF up
// (0x80000000|c for a class). Indexes start at 1 and count class records and objects in the order
// they first appear; MapObject takes the next index and writes nothing.
//
// Reading never trusts the stream: a read past the end raises ArchiveException::endOfFile, an index
// that names nothing (or a class where an object belongs, or the reverse) badIndex, an unknown or
// unexpected class badClass, a stored schema a non-versionable class does not know badSchema, and
// objects nested deeper than kMaxObjectDepth genericException (so that hostile input cannot exhaust
// the stack).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/exceptions.h"

namespace platform {

class Archive;
class ArchiveObject;

// Schema bit of a class whose reader accepts every stored schema (it asks GetObjectSchema).
constexpr std::uint32_t kVersionableSchema = 0x80000000u;
// Schema of a class that can be created by class but is never archived.
constexpr std::uint32_t kNoSchema = 0xFFFFu;
// Objects may nest this deep while being read or written; deeper raises genericException.
constexpr int kMaxObjectDepth = 1000;

// The run-time class record of an archivable class.
struct ArchiveClass {
    const char* m_lpszClassName;
    std::uint32_t m_wSchema;               // may carry kVersionableSchema
    ArchiveObject* (*m_pfnCreateObject)(); // null: not creatable by name
    const ArchiveClass* m_pBaseClass;

    ArchiveObject* CreateObject() const;
    bool IsDerivedFrom(const ArchiveClass* base) const;
    // The registry of classes that can be created by name (those of IMPLEMENT_ARCHIVE_SERIAL*).
    // Names compare exactly (case matters).
    static const ArchiveClass* FromName(std::string_view name);
    static void Register(const ArchiveClass* cls);
};

// Base of every archivable class (and of every class with a run-time class record).
class ArchiveObject {
public:
    virtual ~ArchiveObject() = default;
    virtual const ArchiveClass* GetRuntimeClass() const;
    virtual void Serialize(Archive& ar);
    bool IsKindOf(const ArchiveClass* cls) const;
    bool IsSerializable() const;
    // Asked when the object's read fails and its reader discards failed reads: whether something that
    // survives the failure holds the object now. An object that counts its holders knows (it is kept
    // only when one holds it); the default, no answer, leaves the archive to judge by the back
    // references it handed out (see Archive::FailedRead).
    virtual std::optional<bool> IsHeldAfterFailedRead() const { return std::nullopt; }

    static const ArchiveClass kClass;
};

#define ARCHIVE_CLASS(cls) (&cls::kClass)

// In the class body: a run-time class record without creation.
#define DECLARE_ARCHIVE_DYNAMIC(cls)                                                                         \
public:                                                                                                      \
    static const ::platform::ArchiveClass kClass;                                                            \
    const ::platform::ArchiveClass* GetRuntimeClass() const override                                         \
    {                                                                                                        \
        return &kClass;                                                                                      \
    }

// In the class body: a run-time class record with creation by name.
#define DECLARE_ARCHIVE_SERIAL(cls)                                                                          \
    DECLARE_ARCHIVE_DYNAMIC(cls)                                                                             \
    static ::platform::ArchiveObject* CreateObject();

// In one source file. IMPLEMENT_ARCHIVE_DYNAMIC gives the class a run-time class record (IsKindOf)
// without creation and without a place in the registry: it is never archived.
#define IMPLEMENT_ARCHIVE_DYNAMIC(cls, base)                                                                 \
    const ::platform::ArchiveClass cls::kClass{#cls, ::platform::kNoSchema, nullptr, &base::kClass};

// The class name stored is `name`, so templates and renamed classes keep their stored names.
#define IMPLEMENT_ARCHIVE_SERIAL_NAMED(cls, base, name, schema)                                              \
    ::platform::ArchiveObject* cls::CreateObject()                                                           \
    {                                                                                                        \
        return new cls;                                                                                      \
    }                                                                                                        \
    const ::platform::ArchiveClass cls::kClass{name, schema, &cls::CreateObject, &base::kClass};             \
    static const bool cls##_registered_ = (::platform::ArchiveClass::Register(&cls::kClass), true);

#define IMPLEMENT_ARCHIVE_SERIAL(cls, base, schema) IMPLEMENT_ARCHIVE_SERIAL_NAMED(cls, base, #cls, schema)

class Archive {
public:
    enum Mode { store = 0, load = 1 };

    Archive(ByteStream& stream, Mode mode);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }
    ByteStream& GetStream() { return m_stream; }
    // Bytes not yet read from the stream; counts from the stream are checked against it.
    std::uint64_t BytesLeft() const { return m_stream.BytesLeft(); }

    // Primitives. Reading past the end raises ArchiveException::endOfFile.
    Archive& operator<<(char v);
    Archive& operator<<(std::uint8_t v);
    Archive& operator<<(std::int8_t v);
    Archive& operator<<(std::uint16_t v);
    Archive& operator<<(std::int16_t v);
    Archive& operator<<(std::uint32_t v);
    Archive& operator<<(std::int32_t v);
    Archive& operator<<(std::uint64_t v);
    Archive& operator<<(std::int64_t v);
    Archive& operator<<(float v);
    Archive& operator<<(double v);
    Archive& operator>>(char& v);
    Archive& operator>>(std::uint8_t& v);
    Archive& operator>>(std::int8_t& v);
    Archive& operator>>(std::uint16_t& v);
    Archive& operator>>(std::int16_t& v);
    Archive& operator>>(std::uint32_t& v);
    Archive& operator>>(std::int32_t& v);
    Archive& operator>>(std::uint64_t& v);
    Archive& operator>>(std::int64_t& v);
    Archive& operator>>(float& v);
    Archive& operator>>(double& v);

    // Strings: UTF-8 in memory, Windows-1252 in the archive. The length is that of the stored bytes.
    // The reader refuses the wide-string marker (0xFF, 0xFFFE) with genericException.
    Archive& operator<<(const std::string& s);
    Archive& operator>>(std::string& s);
    void WriteString(std::string_view utf8);
    std::string ReadString();
    // The same form with the bytes as they stand (no conversion).
    void WriteRawString(std::string_view bytes);
    std::string ReadRawString();

    void WriteCount(std::uint32_t count);
    std::uint32_t ReadCount();
    // Raises endOfFile unless count elements of elementSize bytes can still be in the stream; an
    // elementSize of 0 counts as 1 (every stored element takes at least a byte). Readers call it
    // before they allocate or loop for a count they read.
    void CheckCount(std::uint64_t count, std::uint64_t elementSize) const;

    void Write(const void* data, std::size_t size);
    // Reads exactly size bytes or raises endOfFile.
    void Read(void* buffer, std::size_t size);

    // Objects. ReadObject returns a new object (the caller or the object graph owns it), a back
    // reference to an object read before, or null. With `expected` set, an object of a class not
    // derived from it raises badClass. A new object takes its index before its Serialize runs; when
    // that Serialize raises, the object is not deleted (it may already be linked into the graph, for
    // example through a back reference) and the exception passes on. Writing an object whose class
    // is not serializable (no schema) raises genericException.
    void WriteObject(const ArchiveObject* obj);
    ArchiveObject* ReadObject(const ArchiveClass* expected = nullptr);
    template <class T> T* ReadObjectAs() { return static_cast<T*>(ReadObject(ARCHIVE_CLASS(T))); }

    // What a failed read does with the new object it made. discard: the object is deleted before the
    // exception passes on, unless a back reference to it, or to an object read inside it, was handed
    // out while it was read and still counts (something may hold it then, and it is kept); the indexes
    // of a deleted object and of everything read inside it name nothing afterwards (badIndex). An
    // object that answers IsHeldAfterFailedRead is kept only when it answers true. An object the
    // archive discards holds nothing afterwards: none of the back references handed out while it was
    // read counts any longer, except those taken by an object ReadAndDropObject read inside it (that
    // one stays, in its tree or with the archive, and may still hold what they name). Only for
    // objects whose Serialize hands `this` to nothing outside the object.
    enum class FailedRead { keep, discard };
    ArchiveObject* ReadObject(const ArchiveClass* expected, FailedRead onFailure);
    // A new object that the caller owns, or null: a back reference raises badIndex (the object has an
    // owner already, and two owners would free it twice); a failed read discards the object.
    std::unique_ptr<ArchiveObject> ReadOwnedObject(const ArchiveClass* expected = nullptr);
    template <class T> std::unique_ptr<T> ReadOwnedObject()
    {
        return std::unique_ptr<T>(static_cast<T*>(ReadOwnedObject(ARCHIVE_CLASS(T)).release()));
    }
    // Reads an object that the reader does not hand on. A new object belongs to the archive's object
    // map for the rest of the load (the archive deletes it when it ends), and neither it nor anything
    // read inside it can be named by a later back reference (badIndex), so nothing takes it over and
    // nothing frees it twice. A back reference or null is left as it is, and so is a new object that
    // placedElsewhere says has placed itself elsewhere while it was read (a tree node in its tree). A
    // failed read discards the object as FailedRead::discard does. Of the back references handed out
    // while a dropped object was read (placed elsewhere or not), only those to objects read before it
    // count for a failed read around it (see FailedRead), and they count even when the read around it
    // is discarded, since the dropped object outlives it: the others name the dropped object's own
    // objects, which are no one else's.
    void ReadAndDropObject(bool (*placedElsewhere)(const ArchiveObject*) = nullptr);
    // Loading: a mark of the back references handed out so far, and a return to it, for a reader that
    // follows a reference and then refuses it (it keeps nothing of it), so that the refusal does not
    // keep a failed read's objects from being discarded.
    std::uint32_t ReferenceMark() const { return m_nHighestReference; }
    void ReturnToReferenceMark(std::uint32_t mark)
    {
        m_nHighestReference = mark;
        m_nSurvivingReference = std::min(m_nSurvivingReference, mark);
    }
    // What the next object reference is, without reading it.
    enum class ObjectRef { null, newObject, backReference };
    ObjectRef PeekObject();
    Archive& operator<<(const ArchiveObject* obj)
    {
        WriteObject(obj);
        return *this;
    }

    // A class record alone (or the tag of a class already written). Reading an object tag where a
    // class belongs raises badIndex; `schema` receives the stored schema.
    void WriteClass(const ArchiveClass* cls);
    const ArchiveClass* ReadClass(const ArchiveClass* expected = nullptr, std::uint32_t* schema = nullptr);

    // The schema stored with the object being read: the first call during one object's read returns
    // it, later calls return 0xFFFFFFFF.
    std::uint32_t GetObjectSchema();
    void SetObjectSchema(std::uint32_t schema) { m_nObjectSchema = schema; }

    // Gives obj the next index without writing it (both directions number alike).
    void MapObject(const ArchiveObject* obj);

    void Flush() { m_stream.Flush(); }

    // Free for the caller: the document the archive reads into or writes from.
    void* m_pDocument = nullptr;

private:
    // Reads a tag: returns the class of a new object (or of a class record), or null with *objIndex
    // set for a null or a back reference (objIndex null: an object tag raises badIndex).
    const ArchiveClass* ReadClassOrIndex(const ArchiveClass* expected, std::uint32_t* schema,
                                         std::uint32_t* objIndex);
    // handOut false: a back reference read is handed to nobody (it counts for no failed read).
    ArchiveObject* ReadObjectImpl(const ArchiveClass* expected, FailedRead onFailure, bool refuseReference,
                                  bool handOut);
    void WriteIndexTag(std::uint32_t index, bool isClass);
    std::uint32_t TakeIndex();
    void RequireLoading() const;
    void RequireStoring() const;

    ByteStream& m_stream;
    Mode m_mode;
    std::uint32_t m_nObjectSchema = 0xFFFFFFFFu;
    // Storing: index of every object and class record written.
    std::unordered_map<const void*, std::uint32_t> m_storeMap;
    // Loading: what each index names (objects or classes) and whether it names a class.
    struct LoadEntry {
        const void* ptr;
        bool isClass;
        std::uint32_t schema;
        bool discarded = false; // an object deleted after its read failed
    };
    std::vector<LoadEntry> m_loadArray;
    std::uint32_t m_nextIndex = 1;
    int m_depth = 0;
    // Loading: the highest object index a back reference has handed out (see FailedRead), and of those
    // the highest that objects ReadAndDropObject read hold (they outlive a discarded read around them).
    std::uint32_t m_nHighestReference = 0;
    std::uint32_t m_nSurvivingReference = 0;
    // Loading: objects read and dropped (ReadAndDropObject), owned here until the archive ends.
    std::vector<std::unique_ptr<ArchiveObject>> m_droppedObjects;
    // Loading: each ReadAndDropObject under way (outermost first): the first index its read takes and
    // the highest back reference handed out inside it to an object read before it.
    struct DropRead {
        std::uint32_t first;
        std::uint32_t highestOutside;
    };
    std::vector<DropRead> m_dropReads;
};

// `ar >> p` for a pointer to an archivable class reads an object that must be a T (or derived).
template <class T>
requires std::is_base_of_v<ArchiveObject, T> Archive& operator>>(Archive& ar, T*& obj)
{
    obj = ar.ReadObjectAs<T>();
    return ar;
}

} // namespace platform
