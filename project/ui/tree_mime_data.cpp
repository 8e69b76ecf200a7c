/*
 * Converts between Qt MIME data and the byte blocks under format names that tree nodes read. For
 * reading, two objects share one lookup, from format name to MIME type to bytes: one owns a copy
 * and outlives its source, the other borrows the event's data. For writing, formats in memory or a
 * node's block become a new QMimeData, returned as a raw pointer.
 */
#include "project/ui/tree_mime_data.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/qt/clipboard_formats.h"
#include "project/instrument_data.h"
#include "project/tree_manager.h"

CMimeTreeDataObject::CMimeTreeDataObject(const QMimeData* data)
{
    // Null data leave the object empty, so HasFormat then answers false and GetData nullopt.
    if (data)
        for (const QString& type : data->formats())
            m_data.setData(type, data->data(type));
}

bool CMimeTreeDataObject::HasFormat(const std::string& format) const
{
    return m_data.hasFormat(platform::MimeTypeForFormat(format));
}

std::optional<std::vector<std::uint8_t>> CMimeTreeDataObject::GetData(const std::string& format) const
{
    QString type = platform::MimeTypeForFormat(format);
    // QMimeData::data answers an empty array for a missing format too; this test keeps nullopt for
    // missing and an empty vector for present but empty.
    if (!m_data.hasFormat(type))
        return std::nullopt;
    QByteArray bytes = m_data.data(type);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::unique_ptr<CMimeTreeDataObject> CMimeTreeDataObject::FromClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || data->formats().isEmpty())
        return nullptr;
    // The clipboard owns its data and may replace them later, hence the copy.
    return std::make_unique<CMimeTreeDataObject>(data);
}

bool CMimeEventDataObject::HasFormat(const std::string& format) const
{
    return m_data && m_data->hasFormat(platform::MimeTypeForFormat(format));
}

std::optional<std::vector<std::uint8_t>> CMimeEventDataObject::GetData(const std::string& format) const
{
    const QString type = platform::MimeTypeForFormat(format);
    if (!m_data || !m_data->hasFormat(type))
        return std::nullopt;
    const QByteArray bytes = m_data->data(type);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

QMimeData* MimeDataFromObject(const CMemoryDataObject& object)
{
    auto* mime = new QMimeData;
    for (const auto& [format, bytes] : object.GetFormats()) {
        QByteArray block(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        // Text stops at the first zero byte: the three bytes 'a', 'b', 0 give "ab". Without a zero
        // byte the whole block is taken.
        if (format == "CF_TEXT")
            mime->setText(QString::fromUtf8(block.constData(), qstrnlen(block.constData(), block.size())));
        else
            mime->setData(platform::MimeTypeForFormat(format), block);
    }
    return mime;
}

unsigned RegisterTreeClipboardFormat()
{
    return platform::RegisterClipboardFormat(CTreeManager::kClipboardFormat);
}

unsigned RegisterInstrumentDataClipboardFormat()
{
    static const unsigned format = platform::RegisterClipboardFormat(CInstrumentData::kClipboardFormat);
    return format;
}

QMimeData* MakeTreeNodeMimeData(const CTreeManager& manager, const CTreeItem* node)
{
    std::vector<std::uint8_t> block = manager.MakeClipboardBlock(node);
    return platform::MakeMimeData(
        CTreeManager::kClipboardFormat,
        QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
}
