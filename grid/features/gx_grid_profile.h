// Grid settings in the user's profile: a grid's display and print properties, its named base
// styles, single styles and fonts, written as texts and read back. Entries that are missing or do
// not read as what they hold leave the settings as they were.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_library_state.h"

// Where the settings are kept: sections (a backslash separates a section from those below it) of
// named text entries.
class CGXProfileStore {
public:
    virtual ~CGXProfileStore() = default;
    virtual std::optional<std::string> Read(const std::string& section, const std::string& entry) = 0;
    virtual void Write(const std::string& section, const std::string& entry, const std::string& text) = 0;
    virtual void Delete(const std::string& section, const std::string& entry) = 0;
    // The section with every section below it.
    virtual void DeleteSection(const std::string& section) = 0;
    virtual bool SectionExists(const std::string& section) = 0;
    virtual std::vector<std::string> Subsections(const std::string& section) = 0;
};

// The user's settings below the program's key ("software\Zerant\Phonara").
std::unique_ptr<CGXProfileStore> GXCreateUserProfileStore();
// The store the profile feature uses (the user's settings unless one is set; null sets that back).
CGXProfileStore& GXGetProfileStore();
void GXSetProfileStore(std::unique_ptr<CGXProfileStore> store);

class CGXAbstractGridProfileImp : public CGXNoObject {
public:
    virtual void WriteStylesMap(CGXStylesMap& map) = 0;
    virtual void WriteFont(const CGXFont& font, const std::string& section, const std::string& entry) = 0;
    virtual void WriteStyle(const CGXStyle& style, const std::string& section, const CGXStylesMap* map) = 0;
    virtual void WriteProperties(const CGXProperties& properties) = 0;
    // True when at least one base style was found.
    virtual bool ReadStylesMap(CGXStylesMap& map) = 0;
    // True, with the font set from the text, when the entry is not empty.
    virtual bool ReadFont(CGXFont& font, const std::string& section, const std::string& entry) = 0;
    // False without a section.
    virtual bool ReadStyle(CGXStyle& style, const std::string& section, const CGXStylesMap* map) = 0;
    // False when the section does not exist (nothing changes then).
    virtual bool ReadProperties(CGXProperties& properties) = 0;
};

class CGXGridProfileImp : public CGXAbstractGridProfileImp {
public:
    void WriteStylesMap(CGXStylesMap& map) override;
    void WriteFont(const CGXFont& font, const std::string& section, const std::string& entry) override;
    void WriteStyle(const CGXStyle& style, const std::string& section, const CGXStylesMap* map) override;
    void WriteProperties(const CGXProperties& properties) override;
    bool ReadStylesMap(CGXStylesMap& map) override;
    bool ReadFont(CGXFont& font, const std::string& section, const std::string& entry) override;
    bool ReadStyle(CGXStyle& style, const std::string& section, const CGXStylesMap* map) override;
    bool ReadProperties(CGXProperties& properties) override;
};

// The profile form of a choice list: carriage returns dropped, line feeds as "\n", backslashes
// doubled; and back (with carriage return and line feed for each "\n").
std::string GXEncodeChoiceList(const std::string& list);
std::string GXDecodeChoiceList(const std::string& text);

// Installs the profile feature into the library state (once).
void GXInstallGridProfile();
