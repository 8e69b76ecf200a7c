// Data of the clipboard or of a drag as the tree nodes read it: the named formats of the program
// (the private tree format "TreeManager Private Clipboard" among them) as MIME types.
#pragma once

#include <QByteArray>
#include <QMimeData>
#include <memory>

#include "project/tree_data_object.h"

class CTreeItem;
class CTreeManager;

class CMimeTreeDataObject : public CTreeDataObject {
public:
    // Takes a copy of every format the data carry.
    explicit CMimeTreeDataObject(const QMimeData* data);
    bool HasFormat(const std::string& format) const override;
    std::optional<std::vector<std::uint8_t>> GetData(const std::string& format) const override;

    // The clipboard's data, or null when it holds nothing.
    static std::unique_ptr<CMimeTreeDataObject> FromClipboard();

private:
    QMimeData m_data;
};

// Data of a drag as the event offers them: each format is read from the drag's data when a node asks
// for it (data from another program are fetched only then). Valid while the event lasts.
class CMimeEventDataObject : public CTreeDataObject {
public:
    explicit CMimeEventDataObject(const QMimeData* data) : m_data(data) {}
    bool HasFormat(const std::string& format) const override;
    std::optional<std::vector<std::uint8_t>> GetData(const std::string& format) const override;

private:
    const QMimeData* m_data;
};

// The formats of data held in memory as MIME data: "CF_TEXT" (text ending in a zero byte) as
// text/plain, every other format under its MIME type.
QMimeData* MimeDataFromObject(const CMemoryDataObject& object);

// Registers the private tree format (once per run; later calls change nothing).
unsigned RegisterTreeClipboardFormat();
// Registers the measurement data's format "InstrumentData Clipformat" (once per run, at start-up) and
// answers the number it keeps.
unsigned RegisterInstrumentDataClipboardFormat();
// Data that name node within this process in the private tree format.
QMimeData* MakeTreeNodeMimeData(const CTreeManager& manager, const CTreeItem* node);
