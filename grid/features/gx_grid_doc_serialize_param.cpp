// The stored layouts of the grid properties and the parameter object.
#include <algorithm>

#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/features/gx_grid_doc_serialize_imp.h"
#include "platform/archive.h"

namespace {

using platform::Archive;
using platform::ArchiveException;

// Takes one byte in the archive; any value but 0 reads back as true.
void Bool(Archive& ar, bool& value)
{
    if (ar.IsStoring()) {
        ar << static_cast<std::uint8_t>(value ? 1 : 0);
    } else {
        std::uint8_t b = 0;
        ar >> b;
        value = b != 0;
    }
}

// An int setting archived as a DWORD.
void Int(Archive& ar, std::int32_t& value)
{
    if (ar.IsStoring())
        ar << value;
    else
        ar >> value;
}

// Takes four bytes where Bool takes one, so exchanging the two for a field would shift everything
// stored after it.
void BoolDWord(Archive& ar, bool& value)
{
    std::int32_t v = value ? 1 : 0;
    Int(ar, v);
    value = v != 0;
}

// The width in the archive follows from the type of the member passed in, so changing that type
// changes the stored layout.
template <class T> void Plain(Archive& ar, T& value)
{
    if (ar.IsStoring())
        ar << value;
    else
        ar >> value;
}

// An int setting archived as its low 16 bits and read back without sign.
void IntAsWord(Archive& ar, std::int32_t& value)
{
    // Values from 0 to 65535 come through unchanged. 70000 becomes 4464 and -1 becomes 65535, and
    // the result is assigned back when storing as well.
    std::uint16_t w = static_cast<std::uint16_t>(value);
    Plain(ar, w);
    value = w;
}

void DWordArray(Archive& ar, std::vector<std::uint32_t>& values)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<std::uint32_t>(values.size()));
        for (std::uint32_t v : values)
            ar << v;
        return;
    }
    const std::uint32_t count = ar.ReadCount();
    // The count is checked against four bytes per value before the vector is sized from it.
    ar.CheckCount(count, 4);
    values.assign(count, 0);
    for (std::uint32_t& v : values)
        ar >> v;
}

void ByteArray(Archive& ar, std::vector<std::uint8_t>& values)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<std::uint32_t>(values.size()));
        // An empty vector may have no buffer, so the archive is not called with its pointer;
        // loading guards the same way with the count.
        if (!values.empty())
            ar.Write(values.data(), values.size());
        return;
    }
    const std::uint32_t count = ar.ReadCount();
    ar.CheckCount(count, 1);
    values.assign(count, 0);
    if (count)
        ar.Read(values.data(), count);
}

// A null object is passed on to the archive as null. When loading, the old object is freed only
// after the new one has been read, so an exception leaves the old one in place.
template <class T> void OwnedObject(Archive& ar, std::unique_ptr<T>& object)
{
    if (ar.IsStoring())
        ar.WriteObject(object.get());
    else
        object = ar.ReadOwnedObject<T>();
}

} // namespace

// The version starts as 3 for storing and is overwritten by the archive's own when loading, so the
// version tests further down serve both directions.
void CGXGridDocSerializeImp::SerializeProperties(CGXProperties& p, Archive& ar)
{
    std::uint16_t version = 3;
    Plain(ar, version);
    if (ar.IsLoading() && version > 3)
        throw ArchiveException(ArchiveException::badSchema);

    DWordArray(ar, p.m_colorValues);
    if (ar.IsStoring()) {
        // The count of 0 keeps the place of the name list in the layout. An archive that does hold
        // names has them read and dropped, which leaves the object's own names alone.
        ar.WriteCount(0); // the colour names are not stored
    } else {
        const std::uint32_t names = ar.ReadCount();
        ar.CheckCount(names, 1);
        for (std::uint32_t i = 0; i < names; ++i)
            (void)ar.ReadString();
    }
    Bool(ar, p.m_bDisplayVertLines);
    Bool(ar, p.m_bDisplayHorzLines);
    Bool(ar, p.m_b3dButtons);
    Bool(ar, p.m_bMarkRowHeader);
    Bool(ar, p.m_bMarkColHeader);
    Plain(ar, p.m_sSection);
    Int(ar, p.m_nZoom);

    if (ar.IsStoring()) {
        for (const auto& [id, prop] : p.m_userProperties) {
            // Id 0 marks the end of the list, so a property with that id cannot be stored: a
            // reader would stop there and take its name for the next field.
            if (id == 0)
                continue;
            ar << static_cast<std::uint32_t>(id) << prop.name;
            ar.WriteObject(prop.style.get());
        }
        ar << static_cast<std::uint32_t>(0);
    } else {
        for (;;) {
            std::uint32_t id = 0;
            ar >> id;
            if (id == 0)
                break;
            std::string name;
            ar >> name;
            std::unique_ptr<CGXStyle> style = ar.ReadOwnedObject<CGXStyle>();
            // A property stored without a style gets an empty one, so a loaded property never has
            // a null style.
            if (!style)
                style = std::make_unique<CGXStyle>();
            const auto key = static_cast<std::uint16_t>(id);
            // Properties are merged by id: one already present keeps its name unless that is
            // empty, but takes the archive's style. Those the archive does not mention stay.
            CGXProperties::UserProperty& prop = p.m_userProperties[key];
            if (prop.name.empty())
                prop.name = name;
            prop.id = key;
            prop.style = std::move(style);
        }
    }

    // From here on the print flags take four bytes each, unlike the one-byte display flags above.
    BoolDWord(ar, p.m_bPrintVertLines);
    BoolDWord(ar, p.m_bPrintHorzLines);
    Int(ar, p.m_nPageOrder);
    BoolDWord(ar, p.m_bBlackWhite);
    BoolDWord(ar, p.m_bPrintRowHeaders);
    BoolDWord(ar, p.m_bCenterVertical);
    BoolDWord(ar, p.m_bCenterHorizontal);
    Int(ar, p.m_nTopMargin);
    Int(ar, p.m_nLeftMargin);
    Int(ar, p.m_nRightMargin);
    Int(ar, p.m_nBottomMargin);
    BoolDWord(ar, p.m_bPrintFrame);
    Int(ar, p.m_nDistTop);
    Int(ar, p.m_nDistBottom);
    Int(ar, p.m_nFirstPage);
    Plain(ar, p.m_wReserved1);
    Plain(ar, p.m_wReserved2);
    // Archives before version 3 have no page breaks, and loading them leaves both arrays as they
    // are.
    if (version >= 3) {
        DWordArray(ar, p.m_pageBreaks1);
        DWordArray(ar, p.m_pageBreaks2);
    }
    SerializeData(p.m_dataFooter, ar);
    SerializeData(p.m_dataHeader, ar);
    // Only version 2 archives carry this flag. Storing uses version 3 and leaves it out, and
    // loading any other version keeps the current value.
    if (version == 2)
        BoolDWord(ar, p.m_bPrintColHeaders);

    if (ar.IsLoading()) {
        // As many colours as names: fewer read keep the defaults of the missing ones.
        const std::size_t names = p.m_colorNames.size();
        // The object's own colours were overwritten by the archive, so the defaults come from a
        // fresh object. With 10 names, 7 colours read are filled up from defaults 7 to 9, and 12
        // are cut to 10.
        std::vector<std::uint32_t> defaults = CGXProperties().m_colorValues;
        if (p.m_colorValues.size() > names) {
            p.m_colorValues.resize(names);
        } else {
            for (std::size_t i = p.m_colorValues.size(); i < names; ++i)
                p.m_colorValues.push_back(i < defaults.size() ? defaults[i] : 0);
        }
    }
}

// The fields follow one fixed order, and later versions only add to the end, each behind a version
// test. Storing writes version 9 and so passes every test. Loading an older archive skips the
// newer fields, which keep their present values: version 5 ends with m_nOptionValue.
void CGXGridDocSerializeImp::SerializeParam(CGXGridParam& p, Archive& ar)
{
    std::uint16_t version = 9;
    Plain(ar, version);
    if (ar.IsLoading()) {
        // This check stands before anything is freed, so an archive that is too new leaves the
        // object unchanged.
        if (version > 9)
            throw ArchiveException(ArchiveException::badSchema);
        // The owned objects go; objects lent by the caller stay where the archive brings none.
        if (p.m_bOwnStylesMap) {
            delete p.m_pStylesMap;
            p.m_pStylesMap = nullptr;
        }
        if (p.m_bOwnData) {
            delete p.m_pData;
            p.m_pData = nullptr;
            // The serial is raised at both places where loading drops the data pointer, here for
            // an owned store and below for a lent one.
            ++p.m_nDataStoreSerial;
        }
        if (p.m_bOwnProperties) {
            delete p.m_pProperties;
            p.m_pProperties = nullptr;
        }
        if (p.m_bOwnPD) {
            delete p.m_pPD;
            p.m_pPD = nullptr;
        }
        // By now each pointer is either null or lent, so no flag may claim ownership. If reading
        // fails before the new flags are set, nothing is freed twice.
        p.m_bOwnStylesMap = p.m_bOwnData = p.m_bOwnProperties = p.m_bOwnPD = false;
    }
    Bool(ar, p.m_bThumbTrack);
    Bool(ar, p.m_bQueryFlag);
    Bool(ar, p.m_bReadOnly);
    Bool(ar, p.m_bUndoEnabled);
    Bool(ar, p.m_bNumberedRowHeaders);
    Bool(ar, p.m_bNumberedColHeaders);
    // These two flags were already stored above and take up a second byte each here. Both places
    // must stay to keep the layout, and when loading the second value is the one that holds.
    Bool(ar, p.m_bReadOnly);
    Bool(ar, p.m_bQueryFlag);
    Bool(ar, p.m_bAllowMoveCols);
    Bool(ar, p.m_bAllowMoveRows);
    // The owned flags are taken only once all are read, so a failure never leaves a lent object owned.
    bool ownData = p.m_bOwnData, ownPD = p.m_bOwnPD, ownProperties = p.m_bOwnProperties,
         ownStylesMap = p.m_bOwnStylesMap;
    // The flags come in the order data, print device, properties, styles map, which is not the
    // order in which the objects themselves follow further down.
    Bool(ar, ownData);
    Bool(ar, ownPD);
    Bool(ar, ownProperties);
    Bool(ar, ownStylesMap);
    Bool(ar, p.m_bActiveViewOnly);
    Bool(ar, p.m_bOldDrawing);
    Bool(ar, p.m_bLockReadOnly);
    Bool(ar, p.m_bUpdateOnResize);
    if (ar.IsLoading()) {
        // A lent object that the archive replaces with its own is forgotten at once.
        if (ownStylesMap)
            p.m_pStylesMap = nullptr;
        if (ownData) {
            p.m_pData = nullptr;
            ++p.m_nDataStoreSerial;
        }
        if (ownProperties)
            p.m_pProperties = nullptr;
        if (ownPD)
            p.m_pPD = nullptr;
        // The flags have to be set before the objects are reached, because they decide which of
        // them the archive contains.
        p.m_bOwnData = ownData;
        p.m_bOwnPD = ownPD;
        p.m_bOwnProperties = ownProperties;
        p.m_bOwnStylesMap = ownStylesMap;
    }

    Plain(ar, p.m_wAllowSelection);
    Plain(ar, p.m_wAllowTrackRowHeight);
    Plain(ar, p.m_wAllowTrackColWidth);
    Plain(ar, p.m_nFrozenRows);
    Plain(ar, p.m_nFrozenCols);
    Int(ar, p.m_nDefaultColWidth);
    Int(ar, p.m_nDefaultRowHeight);
    Plain(ar, p.m_sSheetName);
    Plain(ar, p.m_wActivateCell);
    Plain(ar, p.m_wCurrentCellFrameMode);
    IntAsWord(ar, p.m_nMinTrackRowHeight);
    IntAsWord(ar, p.m_nMinTrackColWidth);
    Plain(ar, p.m_wStylePreloadMode);
    Plain(ar, p.m_nHeaderRows);
    Plain(ar, p.m_nHeaderCols);

    if (ar.IsStoring()) {
        // Only owned objects are written. A lent one is represented by its false flag alone, and
        // its owner has to supply it again.
        if (p.m_bOwnStylesMap)
            ar.WriteObject(p.m_pStylesMap);
        {
            // The styles map goes first because data and properties are written within its scope.
            // The scope gets the map even if it is lent, and the print device stays outside it.
            GXArchiveStylesMapScope scope(ar, p.m_pStylesMap);
            if (p.m_bOwnData)
                ar.WriteObject(p.m_pData);
            if (p.m_bOwnProperties)
                ar.WriteObject(p.m_pProperties);
        }
        if (p.m_bOwnPD)
            ar.WriteObject(p.m_pPD);
    } else {
        // Each object is owned once it is read, so a failure further on frees it.
        if (p.m_bOwnStylesMap)
            p.m_pStylesMap = ar.ReadOwnedObject<CGXStylesMap>().release();
        {
            // The map pointer is final at this point, either just read or still the lent one, so
            // data and properties load against the map that the object will keep.
            GXArchiveStylesMapScope scope(ar, p.m_pStylesMap);
            if (p.m_bOwnData)
                p.m_pData = ar.ReadOwnedObject<CGXData>().release();
            if (p.m_bOwnProperties)
                p.m_pProperties = ar.ReadOwnedObject<CGXProperties>().release();
        }
        if (p.m_bOwnPD)
            p.m_pPD = ar.ReadOwnedObject<CGXPrintDevice>().release();
    }

    if (ar.IsLoading()) {
        // Both lists are emptied first, so that no range from before the load remains among those
        // read.
        p.m_selRects.DeleteAll();
        p.m_coveredCells.DeleteAll();
    }
    p.m_selRects.Serialize(ar);
    p.m_coveredCells.Serialize(ar);
    // The pool is not archived, so it is rebuilt, which must wait until the covered cells have
    // been read.
    if (ar.IsLoading())
        p.RebuildCoveredCellPool();
    p.m_RowHeights.Serialize(ar);
    p.m_ColWidths.Serialize(ar);
    ByteArray(ar, p.m_abHiddenRows);
    ByteArray(ar, p.m_abHiddenCols);

    if (version >= 2)
        Bool(ar, p.m_bMoveLimit);
    if (version >= 3) {
        Bool(ar, p.m_bRememberCurrentCell);
        // This value takes a single byte, so 300 becomes 44; as with IntAsWord, the result is
        // assigned back in both directions.
        std::uint8_t b = static_cast<std::uint8_t>(p.m_nFeatureValue2[1]);
        Plain(ar, b);
        p.m_nFeatureValue2[1] = b;
        for (std::uint32_t& option : p.m_nOptions)
            Plain(ar, option);
    }
    if (version >= 4)
        Plain(ar, p.m_wSpecialMode);
    if (version >= 5) {
        Bool(ar, p.m_bPrinterMetrics);
        Plain(ar, p.m_wEnterDirection);
        Plain(ar, p.m_nOptionValue);
    }
    // Mode and pools belong together: for floating, the mode is followed by the delayed pool and
    // then the floated one. Only the screen pools are stored, not those for the printer.
    if (version >= 6) {
        Bool(ar, p.m_bFeatureSwitch[0]);
        Bool(ar, p.m_bFeatureSwitch[1]);
        Bool(ar, p.m_bHideCurrentCellFrame);
        Bool(ar, p.m_bSelectionFrame);
        Bool(ar, p.m_bLinesAtRightBottom);
        Plain(ar, p.m_wFloatCellsMode);
        OwnedObject(ar, p.m_pFloatDelayedScreen);
        OwnedObject(ar, p.m_pFloatedScreen);
        Plain(ar, p.m_wMergeCellsMode);
        OwnedObject(ar, p.m_pMergeDelayed);
        OwnedObject(ar, p.m_pMergedPool1);
        OwnedObject(ar, p.m_pMergedPool2);
        Plain(ar, p.m_wGridLineStyle);
        // Versions 6 and 7 have the same fields. The pools of a version 6 archive are still read,
        // to get past them, but their content is then discarded.
        if (ar.IsLoading() && version < 7) {
            // Floating and merging are recomputed over the whole grid.
            CGXRange all(0, 0, 0xFFFFFFFEu, 0xFFFFFFFEu);
            // The delayed pools are cleared and given the whole grid as one range, while the
            // result pools are emptied. The printer pools are not archived but are reset too,
            // since their content belongs to the grid before the load. Pools that do not exist are
            // passed over.
            for (auto* pool :
                 {p.m_pFloatDelayedScreen.get(), p.m_pFloatDelayedPrinter.get(), p.m_pMergeDelayed.get()})
                if (pool) {
                    pool->RemoveAll();
                    pool->DelayRange(all);
                }
            for (auto* pool : {p.m_pFloatedScreen.get(), p.m_pFloatedPrinter.get(), p.m_pMergedPool1.get(),
                               p.m_pMergedPool2.get()})
                if (pool)
                    pool->Empty();
        }
    }
    // There is no test for version 7, as it added no field; the next ones came with 8 and 9.
    if (version >= 8)
        for (int i = 0; i < 3; ++i)
            Bool(ar, p.m_bHighlight[i]);
    if (version >= 9)
        Plain(ar, p.m_wControlValue);
}
