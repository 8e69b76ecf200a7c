// The registry of a grid's named base styles, control names and user attributes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_style.h"
#include "platform/archive.h"

class CGXGridCore;

constexpr unsigned GX_IDS_STYLE_STANDARD = 52768;
constexpr unsigned GX_IDS_STYLE_ROWHEADER = 52769;
constexpr unsigned GX_IDS_STYLE_COLHEADER = 52770;

class CGXStylesMap : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXStylesMap)
public:
    struct StyleEntry {
        std::uint16_t id = 0;
        std::uint32_t resourceId = 0;
        std::string name;
        std::unique_ptr<CGXStyle> style;
        std::uint8_t system = 0;
    };
    struct UserAttributeEntry {
        std::uint16_t id = 0;
        std::string name;
        std::unique_ptr<CGXStyle> style;
    };

    explicit CGXStylesMap(const platform::ArchiveClass* styleClass = nullptr);
    ~CGXStylesMap() override;
    // Performed by the installed parameter copy (CopyStylesMap); without it nothing is copied.
    CGXStylesMap(const CGXStylesMap& other);
    CGXStylesMap& operator=(const CGXStylesMap& other);

    void Serialize(platform::Archive& ar) override;
    // The map's base styles in the profile (sections below the map's section), through the
    // installed profile feature (nothing, false without it); reading answers whether a base style
    // was found.
    virtual void WriteProfile();
    virtual bool ReadProfile();

    void CreateStandardStyles();
    unsigned RegisterStyle(unsigned resourceId, const CGXStyle& style, bool system = false);
    unsigned RegisterStyle(const std::string& name, const CGXStyle& style, bool system = false);
    unsigned GetBaseStyleId(const std::string& name) const;
    unsigned GetBaseStyleIdFromResource(unsigned resourceId) const;
    // The name (null when unknown) and its resource id.
    const std::string* LookupStyleName(unsigned id, unsigned& resourceId) const;
    bool LookupStyle(unsigned id, const CGXStyle*& style) const;
    CGXStyle* GetStyle(unsigned id);
    bool IsSystemStyle(unsigned id) const;
    bool RemoveStyle(unsigned id);
    void RemoveAll();
    // The registered styles in the order of their names: the start position (empty when none is
    // registered), then each style in turn; the position is empty after the last one.
    using StylePosition = std::optional<std::string>;
    StylePosition GetStartPosition() const;
    void GetNextStyle(StylePosition& position, unsigned& id, std::string& name, const CGXStyle*& style,
                      unsigned& resourceId) const;

    // Raises platform::ResourceException when the string table has no text of the id.
    void AddControlName(unsigned id);
    void AddUserAttribute(unsigned id, const CGXStyle* defaultStyle = nullptr);
    void RegisterDefaultControls();
    void RegisterDefaultUserAttributes();

    std::uint16_t m_wStyleStandard = 0;
    std::uint16_t m_wStyleColHeader = 0;
    std::uint16_t m_wStyleRowHeader = 0;
    const platform::ArchiveClass* m_pStyleClass;
    std::map<std::uint16_t, StyleEntry> m_styles;
    std::map<std::uint16_t, std::unique_ptr<CGXNoObject>> m_objects;
    std::map<std::uint32_t, std::uint16_t> m_resourceIds;
    std::map<std::string, std::uint16_t> m_names; // iteration by name
    std::uint16_t m_nNextId = 0;
    std::map<std::uint32_t, std::string> m_controlNames;
    std::map<std::uint16_t, UserAttributeEntry> m_userAttributes;
    std::string m_sSection = "Styles";

    // A new style object of the map's style class.
    std::unique_ptr<CGXStyle> CreateStyle() const;
    // Stores an entry (replacing the style of an existing id); the id must be registered by name.
    void StoreEntry(std::uint16_t id, std::uint32_t resourceId, const std::string& name,
                    const CGXStyle& style, bool system);
    // Looks the three standard ids up again by their resource ids.
    void LookupStandardIds();
    // The first grid registered as a user of this map, or none.
    CGXGridCore* GetFirstGrid() const;
};
