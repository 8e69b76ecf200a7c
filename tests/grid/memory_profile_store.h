// A profile store that keeps its sections of entries in memory, for the grid's profile tests.
#pragma once

#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "grid/features/gx_grid_profile.h"

namespace grid_test {

// Sections of entries in memory; a section exists while it or one below it holds an entry.
class MemoryStore : public CGXProfileStore {
public:
    // Keyed by the full section path, levels parted by backslashes: "A\B" is a key of its own
    // beside "A", not a map inside it.
    std::map<std::string, std::map<std::string, std::string>> sections;

    std::optional<std::string> Read(const std::string& section, const std::string& entry) override
    {
        // Looked up with find, since operator[] would add the section just by reading it. An entry
        // holding empty text still differs from a missing one.
        auto s = sections.find(section);
        if (s == sections.end())
            return std::nullopt;
        auto e = s->second.find(entry);
        return e == s->second.end() ? std::nullopt : std::optional<std::string>(e->second);
    }
    void Write(const std::string& section, const std::string& entry, const std::string& text) override
    {
        // Creates the section and entry as needed and replaces earlier text.
        sections[section][entry] = text;
    }
    void Delete(const std::string& section, const std::string& entry) override
    {
        if (auto s = sections.find(section); s != sections.end())
            s->second.erase(entry);
    }
    void DeleteSection(const std::string& section) override
    {
        // The added backslash keeps siblings apart: deleting "A" takes "A\B" but leaves "AB".
        // erase returns the following iterator, so only kept sections need std::next.
        for (auto it = sections.begin(); it != sections.end();)
            it = it->first == section || it->first.rfind(section + "\\", 0) == 0 ? sections.erase(it) : std::next(it);
    }
    bool SectionExists(const std::string& section) override
    {
        // A parent never written itself is found through its children: "A\B" alone makes "A"
        // exist.
        for (const auto& [name, entries] : sections)
            if (name == section || name.rfind(section + "\\", 0) == 0)
                return true;
        return false;
    }
    std::vector<std::string> Subsections(const std::string& section) override
    {
        std::vector<std::string> out;
        for (const auto& [name, entries] : sections)
            if (name.rfind(section + "\\", 0) == 0) {
                // Under "A", the key "A\B\C" leaves "B\C", then "B".
                std::string sub = name.substr(section.size() + 1);
                sub = sub.substr(0, sub.find('\\'));
                if (out.empty() || out.back() != sub)
                    out.push_back(sub);
            }
        return out;
    }
};

} // namespace grid_test
