// A single stored text.
#pragma once

#include <string>

#include "platform/archive.h"

// Holds one string that callers read as a copy and replace as a whole, and that an archive can
// store and load.
class CText : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CText)
public:
    CText() = default;
    explicit CText(std::string text) : m_text(std::move(text)) {}

    std::string GetText() const { return m_text; }
    void SetText(const std::string& text) { m_text = text; }

    void Serialize(platform::Archive& ar) override;

private:
    std::string m_text;
};
