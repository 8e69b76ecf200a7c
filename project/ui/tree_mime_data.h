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

// Registers the private tree format (once per run; later calls change nothing).
unsigned RegisterTreeClipboardFormat();
// Data that name node within this process in the private tree format.
QMimeData* MakeTreeNodeMimeData(const CTreeManager& manager, const CTreeItem* node);
