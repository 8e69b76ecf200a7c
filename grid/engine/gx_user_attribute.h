// User attributes: open-ended values of a cell style, identified by a 16-bit id, and the sorted
// map a style keeps them in; the older id-to-text table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_collections.h"
#include "platform/archive.h"

// The common base through which a style's map holds values of different types. Text goes in
// through SetValue, and a reader asks for it back as text, long, DWORD or double without knowing
// the concrete class. SetValue returns the object itself, and the subclasses narrow that return
// type to their own.
class CGXAbstractUserAttribute : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXAbstractUserAttribute)
public:
    CGXAbstractUserAttribute() = default;
    CGXAbstractUserAttribute(const CGXAbstractUserAttribute&) = default;
    void Serialize(platform::Archive& ar) override;
    virtual CGXAbstractUserAttribute& SetValue(const std::string& text);
    virtual const std::string& GetValue() const;
    virtual long GetLongValue() const;
    virtual std::uint32_t GetDWordValue() const;
    virtual double GetDoubleValue() const;
    // Returns null here, so copying through a base reference yields an object only where the
    // concrete class overrides this. The overrides below allocate with new, and the caller owns
    // the result.
    virtual CGXAbstractUserAttribute* Clone() const { return nullptr; }
    virtual bool IsEqual(const CGXAbstractUserAttribute& other) const;
    virtual bool IsEmpty() const { return GetValue().empty(); }

    // Holds 0 to 65535, while the map's methods take a wider unsigned: 65536 converted to this
    // type becomes 0.
    std::uint16_t m_nId = 0;
};

class CGXUserAttribute : public CGXAbstractUserAttribute {
    DECLARE_ARCHIVE_SERIAL(CGXUserAttribute)
public:
    // The number is kept in m_kind as a plain 32-bit integer, so its type does not rule out values
    // beyond this list; a switch over GetKind needs a default branch.
    enum Kind : std::uint32_t {
        vtEmpty = 0,
        vtDWord = 1,
        vtLong = 2,
        vtShortString = 3,
        vtString = 4,
        vtDouble = 5,
        vtBinary = 6
    };
    CGXUserAttribute() = default;
    explicit CGXUserAttribute(std::uint32_t value);
    explicit CGXUserAttribute(std::int32_t value);
    // During construction the call reaches this class's SetValue, not the override of a class
    // derived from it.
    explicit CGXUserAttribute(const std::string& text) { SetValue(text); }
    explicit CGXUserAttribute(double value);
    CGXUserAttribute(std::uint32_t word1, std::uint32_t word2);
    CGXUserAttribute(const CGXUserAttribute& other) = default;

    void Serialize(platform::Archive& ar) override;
    CGXUserAttribute& SetValue(const std::string& text) override;
    const std::string& GetValue() const override;
    long GetLongValue() const override;
    std::uint32_t GetDWordValue() const override;
    double GetDoubleValue() const override;
    // The defaulted copy takes the base's id along with kind, bytes and text, so the clone starts
    // out under the same id.
    CGXAbstractUserAttribute* Clone() const override { return new CGXUserAttribute(*this); }
    bool IsEqual(const CGXAbstractUserAttribute& other) const override;
    // The kind is tested first, so a vtEmpty value is settled without asking for its text; another
    // kind still counts as empty when its text is.
    bool IsEmpty() const override { return m_kind == vtEmpty || GetValue().empty(); }

    std::uint32_t GetKind() const { return m_kind; }
    // Sets a kind and its raw 8 value bytes as they are stored.
    void SetRaw(std::uint32_t kind, const std::uint8_t bytes[8]);

private:
    std::uint32_t m_kind = vtEmpty;
    // Room for one double or for two 32-bit words.
    std::uint8_t m_bytes[8] = {};
    std::string m_text; // kinds 3 and 4
    // Mutable so that a const method can fill it: GetValue returns a reference, and a text made on
    // demand must outlive the call.
    mutable std::string m_formatted;
};

class CGXEllipseUserAttribute : public CGXAbstractUserAttribute {
    DECLARE_ARCHIVE_SERIAL(CGXEllipseUserAttribute)
public:
    CGXEllipseUserAttribute() = default;
    explicit CGXEllipseUserAttribute(std::uint32_t type) : m_type(type) {}
    void Serialize(platform::Archive& ar) override;
    // Text is ignored and the type stays as it was; only the constructor, SetEllipseType or
    // reading an archive can be used to give one.
    CGXEllipseUserAttribute& SetValue(const std::string&) override { return *this; }
    long GetLongValue() const override { return static_cast<long>(m_type); }
    std::uint32_t GetDWordValue() const override { return m_type; }
    double GetDoubleValue() const override { return m_type; }
    CGXAbstractUserAttribute* Clone() const override { return new CGXEllipseUserAttribute(*this); }
    bool IsEqual(const CGXAbstractUserAttribute& other) const override;
    // True for each type, 0 or not, so this cannot tell whether a type was set; ask
    // GetEllipseType.
    bool IsEmpty() const override { return true; }
    virtual void SetEllipseType(std::uint32_t type) { m_type = type; }
    virtual std::uint32_t GetEllipseType() const { return m_type; }

private:
    std::uint32_t m_type = 0;
};

// Owned attributes, sorted by id.
class CGXUserAttributeMap : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXUserAttributeMap)
public:
    CGXUserAttributeMap() = default;
    // The items are unique_ptrs, which cannot be copied member by member, so copying needs code of
    // its own.
    CGXUserAttributeMap(const CGXUserAttributeMap& other);
    CGXUserAttributeMap& operator=(const CGXUserAttributeMap&) = delete;

    // Adopts attribute under id (replacing and deleting what was there).
    void SetAttribute(unsigned id, CGXAbstractUserAttribute* attribute);
    void SetAttributeCopy(unsigned id, const CGXAbstractUserAttribute& attribute);
    // The map keeps ownership: replacing or removing the id, or RemoveAll, deletes the object
    // behind the pointer.
    const CGXAbstractUserAttribute* GetAttribute(unsigned id) const;
    bool RemoveAttribute(unsigned id);
    bool IsEmpty() const { return m_items.empty(); }
    int GetSize() const { return static_cast<int>(m_items.size()); }
    // The index is not checked and must lie in 0 to GetSize() - 1; -1 would turn into a huge
    // unsigned index. It is a position in id order, not an id, so it can shift when entries come
    // or go.
    const CGXAbstractUserAttribute& GetAt(int i) const { return *m_items[static_cast<std::size_t>(i)]; }
    void RemoveAll() { m_items.clear(); }
    void ChangeMap(const CGXUserAttributeMap& other, int modifyType);
    // Sorts by id; of equal ids the last one stays.
    void Sort();

    void Serialize(platform::Archive& ar) override;
    // Writes one entry "UA<id>" per attribute with its value text into the profile's section
    // (through the installed profile feature; nothing without it).
    void WriteProfile(const std::string& section) const;

private:
    std::vector<std::unique_ptr<CGXAbstractUserAttribute>> m_items;
};

// Drops the low four bits, so 16 neighbouring keys share a hash: 32 to 47 all give 2. Only
// comparing the keys themselves tells them apart.
inline std::uint32_t GXHashDWordString(const std::uint32_t& key)
{
    return key >> 4;
}

// The id-to-text table of older archives.
class CGXCollMapDWordToString : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXCollMapDWordToString)
public:
    explicit CGXCollMapDWordToString(int blockSize = 10) : m_map(17, blockSize) {}
    void InitHashTable(std::uint32_t size) { m_map.InitHashTable(size, true); }
    bool Lookup(std::uint32_t key, std::string& value) const { return m_map.Lookup(key, value); }
    std::string& operator[](std::uint32_t key) { return m_map[key]; }
    bool RemoveKey(std::uint32_t key) { return m_map.RemoveKey(key); }
    void RemoveAll() { m_map.RemoveAll(); }
    int GetCount() const { return m_map.GetCount(); }
    template <class F> void ForEach(F&& f) const { m_map.ForEach(f); }
    void Serialize(platform::Archive& ar) override;

private:
    GXHashTable<std::uint32_t, std::string, GXHashDWordString> m_map;
};
