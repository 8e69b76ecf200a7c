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

// Style archive version written.
constexpr unsigned kGXStyleVersion = 6;
