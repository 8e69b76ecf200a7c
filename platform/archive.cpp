/*
 * Turns a graph of objects into a tagged little-endian byte stream and back. Storing and loading
 * number classes and objects in one shared sequence, so both sides must take indexes in the same
 * order. An object met first is written as its class, then its Serialize body; met again, it is an
 * index only. m_storeMap turns pointers into indexes, and m_loadArray turns indexes into pointers.
 * Loading also tracks the highest index handed out as a back reference, which decides whether an
 * object whose read failed may be deleted. Failures leave as exceptions, with the stream where it
 * stopped.
 */
#include "platform/archive.h"
#include "platform/archive_refusal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

#include "platform/encoding.h"

namespace platform {

// Primitives are written straight from memory, so the host's byte order becomes the file's.
// PeekObject puts its tag together low byte first and relies on the same order.
static_assert(std::endian::native == std::endian::little, "the archive assumes a little-endian host");

namespace {

// Tags of the object form.
constexpr std::uint16_t kNullTag = 0x0000;
// The three special tags share the 16-bit space with short indexes, so the short form stops below
// 0x7FFF: class index 0x7FFF with its class bit would read as 0xFFFF, a new class.
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint32_t kBigClassTag = 0x80000000u;
// Indexes must leave the class bit of the long form free.
constexpr std::uint32_t kMaxIndex = 0x7FFFFFFEu;

// The map is built on the first call, so a class may register during static initialisation,
// whatever order the source files start in. The transparent comparison lets FromName search by
// string_view without building a string.
std::map<std::string, const ArchiveClass*, std::less<>>& Registry()
{
    static std::map<std::string, const ArchiveClass*, std::less<>> registry;
    return registry;
}

[[noreturn]] void Throw(ArchiveException::Cause cause)
{
    throw ArchiveException(cause);
}

// A layout the archive cannot hold: the reason says which limit was met.
[[noreturn]] void Refuse(const char* reason)
{
    throw ArchiveRefusal(reason);
}

// Keeps the nesting depth of objects for the time of one object's Serialize.
class DepthGuard {
public:
    // The test comes before the increment. When it throws, the destructor doesn't run, and the
    // depth still counts only the guards alive. Storing and loading share the counter, and both
    // report the limit as an ArchiveRefusal.
    explicit DepthGuard(int& depth) : m_depth(depth)
    {
        if (m_depth >= kMaxObjectDepth)
            Refuse("it holds objects nested too deeply for the file's format");
        ++m_depth;
    }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

} // namespace

// ---- Run-time classes ----

ArchiveObject* ArchiveClass::CreateObject() const
{
    // Null means either that the class has no factory or that the factory gave nothing.
    // ReadObjectImpl tests the first case beforehand, so it can take null from here as lack of
    // memory.
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

// Walks up the chain of base classes. A class counts as derived from itself, and a null base
// matches nothing.
bool ArchiveClass::IsDerivedFrom(const ArchiveClass* base) const
{
    for (const ArchiveClass* cls = this; cls; cls = cls->m_pBaseClass) {
        if (cls == base)
            return true;
    }
    return false;
}

const ArchiveClass* ArchiveClass::FromName(std::string_view name)
{
    auto& registry = Registry();
    auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second;
}

void ArchiveClass::Register(const ArchiveClass* cls)
{
    // The first class registered under a name keeps it.
    Registry().emplace(cls->m_lpszClassName, cls);
}

// With kNoSchema, the root class itself is refused by WriteClass; a derived class becomes storable
// by returning its own class with a real schema from GetRuntimeClass.
const ArchiveClass ArchiveObject::kClass{"ArchiveObject", kNoSchema, nullptr, nullptr};

const ArchiveClass* ArchiveObject::GetRuntimeClass() const
{
    return &kClass;
}

void ArchiveObject::Serialize(Archive&) {}

bool ArchiveObject::IsKindOf(const ArchiveClass* cls) const
{
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

bool ArchiveObject::IsSerializable() const
{
    return (GetRuntimeClass()->m_wSchema & 0xFFFFu) != kNoSchema;
}

// ---- Archive ----

Archive::Archive(ByteStream& stream, Mode mode) : m_stream(stream), m_mode(mode)
{
    // Fills slot 0, so the null tag 0x0000 resolves like any object index. From then on each push
    // must go with one step of m_nextIndex, or indexes and slots drift apart.
    if (m_mode == load)
        m_loadArray.push_back({nullptr, false, 0}); // index 0: the null object
}

Archive::~Archive() = default;

void Archive::RequireLoading() const
{
    if (m_mode != load)
        Throw(ArchiveException::writeOnly);
}

void Archive::RequireStoring() const
{
    if (m_mode != store)
        Throw(ArchiveException::readOnly);
}

void Archive::Write(const void* data, std::size_t size)
{
    RequireStoring();
    if (size)
        m_stream.Write(data, size);
}

void Archive::Read(void* buffer, std::size_t size)
{
    RequireLoading();
    if (size == 0)
        return;
    // A short read is an error even though part of the buffer may already be filled, so callers
    // must not use the buffer after the exception.
    if (m_stream.Read(buffer, size) != size)
        Throw(ArchiveException::endOfFile);
}

// Tests a count from the file before memory is reserved for it. Dividing instead of multiplying
// avoids overflow: with 10 bytes left and elements of 4, the limit is 2, and a count of 3 throws.
// An element size of 0 is taken as 1.
void Archive::CheckCount(std::uint64_t count, std::uint64_t elementSize) const
{
    if (elementSize == 0)
        elementSize = 1;
    if (count > BytesLeft() / elementSize)
        Throw(ArchiveException::endOfFile);
}

// ---- Primitives (little-endian, as the host stores them) ----

#define PHONARA_ARCHIVE_PRIMITIVE(type)                                                                      \
    Archive& Archive::operator<<(type v)                                                                     \
    {                                                                                                        \
        Write(&v, sizeof v);                                                                                 \
        return *this;                                                                                        \
    }                                                                                                        \
    Archive& Archive::operator>>(type& v)                                                                    \
    {                                                                                                        \
        Read(&v, sizeof v);                                                                                  \
        return *this;                                                                                        \
    }

// The width of each type is its width in the file, so changing the type of a streamed field
// changes the format.
PHONARA_ARCHIVE_PRIMITIVE(char)
PHONARA_ARCHIVE_PRIMITIVE(std::uint8_t)
PHONARA_ARCHIVE_PRIMITIVE(std::int8_t)
PHONARA_ARCHIVE_PRIMITIVE(std::uint16_t)
PHONARA_ARCHIVE_PRIMITIVE(std::int16_t)
PHONARA_ARCHIVE_PRIMITIVE(std::uint32_t)
PHONARA_ARCHIVE_PRIMITIVE(std::int32_t)
PHONARA_ARCHIVE_PRIMITIVE(std::uint64_t)
PHONARA_ARCHIVE_PRIMITIVE(std::int64_t)
PHONARA_ARCHIVE_PRIMITIVE(float)
PHONARA_ARCHIVE_PRIMITIVE(double)

#undef PHONARA_ARCHIVE_PRIMITIVE

// ---- Strings and counts ----

void Archive::WriteRawString(std::string_view bytes)
{
    RequireStoring();
    std::uint64_t length = bytes.size();
    if (length > 0xFFFFFFFFu)
        Refuse("it holds a text too long for the file's format");
    // The length takes the shortest of three forms: 254 is one byte, 255 is 0xFF and a 16-bit
    // word, and 65534 or more is 0xFF, 0xFFFF and 32 bits. 65534 can't use the word form because
    // 0xFFFE there marks a wide string.
    if (length < 0xFF) {
        *this << static_cast<std::uint8_t>(length);
    } else {
        *this << static_cast<std::uint8_t>(0xFF);
        if (length < 0xFFFE) {
            *this << static_cast<std::uint16_t>(length);
        } else {
            *this << static_cast<std::uint16_t>(0xFFFF) << static_cast<std::uint32_t>(length);
        }
    }
    Write(bytes.data(), bytes.size());
}

std::string Archive::ReadRawString()
{
    std::uint8_t shortLength = 0;
    *this >> shortLength;
    std::uint32_t length = shortLength;
    if (shortLength == 0xFF) {
        std::uint16_t wordLength = 0;
        *this >> wordLength;
        if (wordLength == 0xFFFE) // the marker of a wide string, which this archive never holds
            Throw(ArchiveException::genericException);
        length = wordLength;
        if (wordLength == 0xFFFF)
            *this >> length;
    }
    // Must come before the string is built, or a damaged length could ask for up to 4 GB.
    CheckCount(length, 1);
    std::string bytes(length, '\0');
    Read(bytes.data(), length);
    return bytes;
}

// The stored length counts the converted ANSI bytes, not the UTF-8 bytes passed in.
void Archive::WriteString(std::string_view utf8)
{
    WriteRawString(Utf8ToAnsi(utf8));
}

std::string Archive::ReadString()
{
    return AnsiToUtf8(ReadRawString());
}

Archive& Archive::operator<<(const std::string& s)
{
    WriteString(s);
    return *this;
}

Archive& Archive::operator>>(std::string& s)
{
    s = ReadString();
    return *this;
}

void Archive::WriteCount(std::uint32_t count)
{
    // Differs from the string lengths: there is no one-byte form, and 0xFFFE still fits the word.
    // Only 0xFFFF and above take the extra 32 bits.
    if (count < 0xFFFF) {
        *this << static_cast<std::uint16_t>(count);
    } else {
        *this << static_cast<std::uint16_t>(0xFFFF) << count;
    }
}

std::uint32_t Archive::ReadCount()
{
    std::uint16_t wordCount = 0;
    *this >> wordCount;
    if (wordCount != 0xFFFF)
        return wordCount;
    std::uint32_t count = 0;
    *this >> count;
    return count;
}

// ---- Objects ----

std::uint32_t Archive::TakeIndex()
{
    if (m_nextIndex > kMaxIndex)
        Refuse("it holds more objects than the file's format can keep");
    return m_nextIndex++;
}

// Writes a reference to something already numbered. Class 3 becomes 0x8003 and object 3 becomes
// 0x0003; object 0x8000 becomes the word 0x7FFF followed by 0x00008000, and a class there has the
// top bit set too.
void Archive::WriteIndexTag(std::uint32_t index, bool isClass)
{
    if (index < kBigObjectTag) {
        *this << static_cast<std::uint16_t>(isClass ? (kClassTag | index) : index);
    } else {
        *this << kBigObjectTag << (isClass ? (kBigClassTag | index) : index);
    }
}

void Archive::WriteClass(const ArchiveClass* cls)
{
    RequireStoring();
    if (!cls || (cls->m_wSchema & 0xFFFFu) == kNoSchema)
        Refuse("it holds an object of a kind that cannot be stored");
    // Classes and objects share this map, keyed by address. A class's name and schema are
    // therefore written once per archive, and later objects of that class carry its index only.
    auto it = m_storeMap.find(cls);
    if (it != m_storeMap.end()) {
        WriteIndexTag(it->second, true);
        return;
    }
    std::string_view name = cls->m_lpszClassName;
    if (name.size() > 0xFFFF)
        Refuse("it holds an object whose kind has a name too long for the file's format");
    *this << kNewClassTag << static_cast<std::uint16_t>(cls->m_wSchema & 0xFFFFu)
          << static_cast<std::uint16_t>(name.size());
    Write(name.data(), name.size());
    m_storeMap[cls] = TakeIndex();
}

void Archive::WriteObject(const ArchiveObject* obj)
{
    RequireStoring();
    if (!obj) {
        *this << kNullTag;
        return;
    }
    auto it = m_storeMap.find(obj);
    if (it != m_storeMap.end()) {
        WriteIndexTag(it->second, false);
        return;
    }
    DepthGuard depth(m_depth);
    WriteClass(obj->GetRuntimeClass());
    // The class has taken its index by now, and the object takes the next one before its body is
    // written. Loading numbers them in the same order, and a body that points back to its own
    // object finds it in the map instead of recursing without end.
    m_storeMap[obj] = TakeIndex();
    // Serialize is not const in its signature only because the same function reads.
    const_cast<ArchiveObject*>(obj)->Serialize(*this);
}

// Reads one tag and tells the two cases apart by its result: a class means that a new object's
// body follows, while null means that objIndex received an object index, 0 for the null object.
// Without objIndex, an object tag is an error.
const ArchiveClass* Archive::ReadClassOrIndex(const ArchiveClass* expected, std::uint32_t* schema,
                                              std::uint32_t* objIndex)
{
    RequireLoading();
    std::uint16_t tag = 0;
    *this >> tag;
    if (tag == kNewClassTag) {
        std::uint16_t storedSchema = 0, nameLength = 0;
        *this >> storedSchema >> nameLength;
        CheckCount(nameLength, 1);
        std::string name(nameLength, '\0');
        Read(name.data(), nameLength);
        const ArchiveClass* cls = ArchiveClass::FromName(name);
        if (!cls || (cls->m_wSchema & 0xFFFFu) == kNoSchema)
            Throw(ArchiveException::badClass);
        // A stored schema that differs from the program's is accepted only for a class marked
        // versionable, whose Serialize can then ask GetObjectSchema which layout to read.
        if ((cls->m_wSchema & 0xFFFFu) != storedSchema && !(cls->m_wSchema & kVersionableSchema))
            Throw(ArchiveException::badSchema);
        if (m_nextIndex > kMaxIndex)
            Throw(ArchiveException::badIndex);
        // The stored schema is kept with the class, because later objects name the class by index
        // and the file doesn't repeat the schema.
        m_loadArray.push_back({cls, true, storedSchema});
        ++m_nextIndex;
        if (expected && !cls->IsDerivedFrom(expected))
            Throw(ArchiveException::badClass);
        if (schema)
            *schema = storedSchema;
        return cls;
    }

    std::uint32_t index = 0;
    bool isClass = false;
    if (tag == kBigObjectTag) {
        std::uint32_t longTag = 0;
        *this >> longTag;
        isClass = (longTag & kBigClassTag) != 0;
        index = longTag & ~kBigClassTag;
    } else {
        isClass = (tag & kClassTag) != 0;
        index = tag & ~kClassTag;
    }
    if (!isClass) {
        if (!objIndex)
            Throw(ArchiveException::badIndex);
        *objIndex = index;
        return nullptr;
    }
    // The index comes from the file, so it must lie inside the table and name a class; otherwise
    // the cast below would treat an object's pointer as a class.
    if (index == 0 || index >= m_loadArray.size() || !m_loadArray[index].isClass)
        Throw(ArchiveException::badIndex);
    const LoadEntry& entry = m_loadArray[index];
    auto* cls = static_cast<const ArchiveClass*>(entry.ptr);
    if (expected && !cls->IsDerivedFrom(expected))
        Throw(ArchiveException::badClass);
    if (schema)
        *schema = entry.schema;
    return cls;
}

const ArchiveClass* Archive::ReadClass(const ArchiveClass* expected, std::uint32_t* schema)
{
    return ReadClassOrIndex(expected, schema, nullptr);
}

// If the read fails, this form leaves the partly read object alive and its index still usable,
// unlike FailedRead::discard.
ArchiveObject* Archive::ReadObject(const ArchiveClass* expected)
{
    return ReadObjectImpl(expected, FailedRead::keep, false, true);
}

ArchiveObject* Archive::ReadObject(const ArchiveClass* expected, FailedRead onFailure)
{
    return ReadObjectImpl(expected, onFailure, false, true);
}

// A back reference is refused, since the object it names was already given out and would get a
// second owner. Null is still accepted and gives an empty pointer.
std::unique_ptr<ArchiveObject> Archive::ReadOwnedObject(const ArchiveClass* expected)
{
    return std::unique_ptr<ArchiveObject>(ReadObjectImpl(expected, FailedRead::discard, true, true));
}

void Archive::ReadAndDropObject(bool (*placedElsewhere)(const ArchiveObject*))
{
    if (PeekObject() != ObjectRef::newObject) {
        // A back reference (or null) dropped here is handed to nobody.
        ReadObjectImpl(nullptr, FailedRead::discard, false, false);
        return;
    }
    // Indexes from here on belong to the dropped object and what is read inside it; lower ones
    // were there before. This is the line that separates outside references from inside ones.
    const std::uint32_t first = m_nextIndex;
    const std::uint32_t highestReference = m_nHighestReference;
    m_dropReads.push_back({first, 0});
    // Pops the entry on every way out, including an exception from the read, so that m_dropReads
    // lists only the drops under way.
    struct PopDropRead {
        std::vector<DropRead>& reads;
        ~PopDropRead() { reads.pop_back(); }
    } pop{m_dropReads};
    ArchiveObject* obj = ReadObjectImpl(nullptr, FailedRead::discard, false, true);
    if (!obj)
        return;
    // The references handed out inside it to its own objects are no one else's; only those to objects
    // read before it may still hold them, whether it stands in a tree or stays with the archive, and it
    // outlives any failed read around it, so they keep that read from discarding them.
    const std::uint32_t outside = m_dropReads.back().highestOutside;
    // Replaces the value the read left behind, which also counts references among the dropped
    // objects themselves. If the drop began at 10 and its body referred to 5 and 12, only 5 is
    // carried outward.
    m_nHighestReference = std::max(highestReference, outside);
    m_nSurvivingReference = std::max(m_nSurvivingReference, outside);
    // A true answer means that the callback placed the object, so its indexes stay valid for later
    // back references. Otherwise they are blanked and the object goes to m_droppedObjects.
    if (placedElsewhere && placedElsewhere(obj))
        return;
    // The object and what it read may not be named again: it is the map's alone.
    for (std::size_t i = first; i < m_loadArray.size(); ++i)
        if (!m_loadArray[i].isClass) {
            m_loadArray[i].ptr = nullptr;
            m_loadArray[i].discarded = true;
        }
    m_droppedObjects.emplace_back(obj);
}

// Looks at the next tag without consuming it. A class index such as 0x8003 also counts as a new
// object, because a body follows it; 0x0003 is a back reference.
Archive::ObjectRef Archive::PeekObject()
{
    RequireLoading();
    const std::uint64_t position = m_stream.GetPosition();
    std::uint8_t bytes[6] = {};
    // Six bytes cover the longest tag, a word and 32 bits. Fewer is no error yet, since a two-byte
    // tag may end the stream.
    const std::size_t got = m_stream.Read(bytes, sizeof bytes);
    m_stream.Seek(position);
    if (got < 2)
        Throw(ArchiveException::endOfFile);
    const std::uint16_t tag = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    if (tag == kNullTag)
        return ObjectRef::null;
    if (tag == kNewClassTag)
        return ObjectRef::newObject;
    if (tag == kBigObjectTag) {
        if (got < 6)
            Throw(ArchiveException::endOfFile);
        const std::uint32_t longTag = std::uint32_t(bytes[2]) | (std::uint32_t(bytes[3]) << 8) |
                                      (std::uint32_t(bytes[4]) << 16) | (std::uint32_t(bytes[5]) << 24);
        return (longTag & kBigClassTag) ? ObjectRef::newObject : ObjectRef::backReference;
    }
    return (tag & kClassTag) ? ObjectRef::newObject : ObjectRef::backReference;
}

ArchiveObject* Archive::ReadObjectImpl(const ArchiveClass* expected, FailedRead onFailure,
                                       bool refuseReference, bool handOut)
{
    std::uint32_t schema = 0, index = 0;
    const ArchiveClass* cls = ReadClassOrIndex(expected, &schema, &index);
    if (!cls) {
        // Index 0 passes these tests and gives null. A discarded slot must be refused explicitly,
        // as its null pointer would otherwise pass for a stored null object.
        if (index >= m_loadArray.size() || m_loadArray[index].isClass || m_loadArray[index].discarded)
            Throw(ArchiveException::badIndex);
        if (index != 0 && refuseReference)
            Throw(ArchiveException::badIndex);
        auto* obj = static_cast<ArchiveObject*>(const_cast<void*>(m_loadArray[index].ptr));
        if (obj && expected && !obj->IsKindOf(expected))
            Throw(ArchiveException::badClass);
        // Records who may now hold the object. Drop reads nest with rising start indexes, so the
        // loop can stop at the first one that contains the object: with starts 10 and 20, index 15
        // is outside the inner drop only, while index 5 is outside both.
        if (handOut && index != 0) {
            if (index > m_nHighestReference)
                m_nHighestReference = index;
            // The drop reads under way that began after the object was read (innermost first).
            for (auto it = m_dropReads.rbegin(); it != m_dropReads.rend() && index < it->first; ++it)
                it->highestOutside = std::max(it->highestOutside, index);
        }
        return obj;
    }
    if (!cls->m_pfnCreateObject)
        Throw(ArchiveException::badClass);
    // Stands before the object is created, so a refusal for depth leaves no object behind.
    DepthGuard depth(m_depth);
    if (m_nextIndex > kMaxIndex)
        Throw(ArchiveException::badIndex);
    ArchiveObject* obj = cls->CreateObject();
    if (!obj)
        throw MemoryException();
    // The index is taken before the body is read, so the body may refer back to the object.
    const std::uint32_t objIndex = m_nextIndex;
    m_loadArray.push_back({obj, false, 0});
    ++m_nextIndex;
    // These three values describe the object now being read. They are set aside so that nested
    // reads start afresh and the enclosing object finds its own again.
    const std::uint32_t savedSchema = m_nObjectSchema;
    const std::uint32_t outerReference = m_nHighestReference;
    const std::uint32_t outerSurviving = m_nSurvivingReference;
    m_nObjectSchema = schema;
    // From zero, the value shows after the body only what was referenced inside it.
    m_nHighestReference = 0;
    m_nSurvivingReference = 0;
    try {
        obj->Serialize(*this);
    } catch (...) {
        m_nObjectSchema = savedSchema;
        // Objects inside the body have higher indexes than the object itself, so one comparison
        // covers them all. With objIndex 7, a body that referred only to 3 leaves it free to
        // delete; a reference to 7 or 9 counts as held. The object's own answer, if it gives one,
        // overrides this.
        bool held = m_nHighestReference >= objIndex;
        if (const std::optional<bool> answer = obj->IsHeldAfterFailedRead())
            held = *answer;
        if (onFailure == FailedRead::discard && !held) {
            // Nothing outside the object can hold it or anything read inside it.
            for (std::size_t i = objIndex; i < m_loadArray.size(); ++i)
                if (!m_loadArray[i].isClass) {
                    // Blanking the slots instead of removing them keeps later indexes in step, and
                    // a later reference to them throws badIndex.
                    m_loadArray[i].ptr = nullptr;
                    m_loadArray[i].discarded = true;
                }
            delete obj;
            // It holds nothing now: of what was handed out inside it, only what the objects dropped
            // inside it took may still be held.
            m_nHighestReference = std::max(outerReference, m_nSurvivingReference);
        } else {
            m_nHighestReference = std::max(outerReference, m_nHighestReference);
        }
        m_nSurvivingReference = std::max(outerSurviving, m_nSurvivingReference);
        throw;
    }
    m_nObjectSchema = savedSchema;
    // The references pass outward, where the enclosing read compares them with its own index: an
    // inner body that referred to object 5 makes object 5 count as held if its own read fails
    // later.
    m_nHighestReference = std::max(outerReference, m_nHighestReference);
    m_nSurvivingReference = std::max(outerSurviving, m_nSurvivingReference);
    return obj;
}

// Gives the schema once per object: a second call in the same Serialize returns 0xFFFFFFFF. A
// nested read puts back whatever value was there before it.
std::uint32_t Archive::GetObjectSchema()
{
    std::uint32_t schema = m_nObjectSchema;
    m_nObjectSchema = 0xFFFFFFFFu;
    return schema;
}

// Gives an index to an object that doesn't pass through WriteObject or ReadObject. Storing and
// loading must call it at the same point of the sequence, and even a null takes an index on both
// sides, or every later reference would be off by one.
void Archive::MapObject(const ArchiveObject* obj)
{
    if (m_mode == store) {
        std::uint32_t index = TakeIndex();
        if (obj)
            m_storeMap[obj] = index;
    } else {
        if (m_nextIndex > kMaxIndex)
            Throw(ArchiveException::badIndex);
        m_loadArray.push_back({obj, false, 0});
        ++m_nextIndex;
    }
}

} // namespace platform
