// The stored layouts of styles, fonts, brushes and pens.
#pragma once

#include "grid/engine/gx_abstract_imp.h"

class CGXStyleSerializeImp : public CGXAbstractStyleSerializeImp {
public:
    void SerializeFont(CGXFont& font, platform::Archive& ar) override;
    void SerializeBrush(CGXBrush& brush, platform::Archive& ar) override;
    void SerializePen(CGXPen& pen, platform::Archive& ar) override;
    void SerializeStyle(CGXStyle& style, platform::Archive& ar, const CGXStylesMap* stylesMap) override;
};

// Reads the user attributes of styles archived in versions 0 to 4: an id-to-text table, each
// entry becoming a text user attribute.
class CGXSerializeNW5CompatibleImp : public CGXAbstractSerializeNW5CompatibleImp {
public:
    void ReadOldUserAttributes(CGXStyle& style, platform::Archive& ar) override;
};
// Installs the reader of older style archives into the library state (once).
void GXInstallSerializeNW5Compatible();

// Style archive version written.
constexpr unsigned kGXStyleVersion = 6;
