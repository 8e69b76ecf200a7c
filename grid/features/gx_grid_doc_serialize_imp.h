// The stored layouts of the grid's document objects: styles map, data store and its style arrays,
// properties and parameter object.
#pragma once

#include "grid/engine/gx_abstract_imp.h"

class CGXGridDocSerializeImp : public CGXAbstractGridDocSerializeImp {
public:
    void SerializeStylesMap(CGXStylesMap& map, platform::Archive& ar) override;
    void SerializeData(CGXData& data, platform::Archive& ar) override;
    void SerializeStyleRowArray(CGXStylePtrArrayPtrArray& rows, platform::Archive& ar) override;
    void SerializeStyleArray(CGXStylePtrArray& styles, platform::Archive& ar) override;
    void SerializeProperties(CGXProperties& properties, platform::Archive& ar) override;
    void SerializeParam(CGXGridParam& param, platform::Archive& ar) override;
};
