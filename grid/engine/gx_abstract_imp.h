// The interfaces through which the grid engine reaches its optional, installed implementations.
// An interface whose pointer is empty in the library state is absent, and its callers answer
// their neutral results.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Archive;
}
class CGXFont;
class CGXBrush;
class CGXPen;
class CGXStyle;
class CGXStylesMap;
class CGXData;
class CGXStylePtrArray;
class CGXStylePtrArrayPtrArray;
class CGXProperties;
class CGXGridParam;
class CGXRange;

// Base of every installed implementation (the auto-delete list holds them by this type).
class CGXNoObject {
public:
    virtual ~CGXNoObject() = default;
};

class CGXAbstractStyleSerializeImp : public CGXNoObject {
public:
    virtual void SerializeFont(CGXFont& font, platform::Archive& ar) = 0;
    virtual void SerializeBrush(CGXBrush& brush, platform::Archive& ar) = 0;
    virtual void SerializePen(CGXPen& pen, platform::Archive& ar) = 0;
    virtual void SerializeStyle(CGXStyle& style, platform::Archive& ar, const CGXStylesMap* stylesMap) = 0;
};

class CGXAbstractGridDocSerializeImp : public CGXNoObject {
public:
    virtual void SerializeStylesMap(CGXStylesMap& map, platform::Archive& ar) = 0;
    virtual void SerializeData(CGXData& data, platform::Archive& ar) = 0;
    virtual void SerializeStyleRowArray(CGXStylePtrArrayPtrArray& rows, platform::Archive& ar) = 0;
    virtual void SerializeStyleArray(CGXStylePtrArray& styles, platform::Archive& ar) = 0;
    virtual void SerializeProperties(CGXProperties& properties, platform::Archive& ar) = 0;
    virtual void SerializeParam(CGXGridParam& param, platform::Archive& ar) = 0;
};

// Reads the user attributes of styles archived in versions 0 to 4.
class CGXAbstractSerializeNW5CompatibleImp : public CGXNoObject {
public:
    virtual void ReadOldUserAttributes(CGXStyle& style, platform::Archive& ar) = 0;
};

class CGXAbstractStyleCompareSubsetImp : public CGXNoObject {
public:
    virtual bool IsSubSet(const CGXStyle& style, const CGXStyle& other) = 0;
};

class CGXAbstractNumberFormattingImp : public CGXNoObject {
public:
    virtual std::string FormatValue(const CGXStyle& style, const std::string* value) = 0;
    virtual bool IsNumber(const std::string& text) = 0;
};

class CGXAbstractDataCopyMoveCellsImp : public CGXNoObject {
public:
    virtual bool StoreCopyCells(CGXData& data, const CGXRange& range, std::uint32_t destRow,
                                std::uint32_t destCol) = 0;
    virtual bool StoreMoveCells(CGXData& data, const CGXRange& range, std::uint32_t destRow,
                                std::uint32_t destCol) = 0;
};

class CGXAbstractGridSortMoveDataImp : public CGXNoObject {
public:
    virtual bool StoreMoveDataRows(CGXData& data, const void* sortKeys, const void* moveData) = 0;
    virtual bool StoreMoveDataCols(CGXData& data, const void* sortKeys, const void* moveData) = 0;
};

class CGXAbstractGridParamCopyOperatorImp : public CGXNoObject {
public:
    virtual void CopyParam(CGXGridParam& target, const CGXGridParam& source) = 0;
    virtual void CopyStylesMap(CGXStylesMap& target, const CGXStylesMap& source) = 0;
    virtual void CopyProperties(CGXProperties& target, const CGXProperties& source) = 0;
};
