/*
 * Keeps two separate things for a named format: a process-wide table gives a registered name its
 * number, while clipboard and drag data travel under a MIME type worked out from the name alone.
 * Data can therefore be set and read without registering its format. Clipboard reads and drops
 * share MimeDataOf, so both give an empty array when the format is absent.
 */
#include "platform/qt/clipboard_formats.h"

#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>
#include <map>

namespace platform {

namespace {
bool IsText(const std::string& name)
{
    return name == "CF_TEXT" || name == "CF_OEMTEXT";
}
std::map<std::string, unsigned>& Formats()
{
    static std::map<std::string, unsigned> formats;
    return formats;
}
} // namespace

// Names that differ only in replaced characters share a type: "A B" and "A_B" both end in "A-B".
QString MimeTypeForFormat(const std::string& formatName)
{
    if (IsText(formatName))
        return "text/plain";
    QString name;
    for (QChar c : QString::fromStdString(formatName))
        name +=
            (c.isLetterOrNumber() && c.unicode() < 128) || c == '.' || c == '+' || c == '-' ? c : QChar('-');
    return "application/x-phonara-" + name;
}

unsigned RegisterClipboardFormat(const std::string& formatName)
{
    auto& formats = Formats();
    auto it = formats.find(formatName);
    if (it != formats.end())
        return it->second;
    // Entries are never removed, so the table's size is the next free offset: the first name gets
    // 0xC000, the second 0xC001.
    unsigned number = 0xC000 + static_cast<unsigned>(formats.size());
    formats.emplace(formatName, number);
    return number;
}

std::string ClipboardFormatName(unsigned format)
{
    for (const auto& [name, number] : Formats())
        if (number == format)
            return name;
    return {};
}

QMimeData* MakeMimeData(const std::string& formatName, const QByteArray& data)
{
    auto* mime = new QMimeData;
    mime->setData(MimeTypeForFormat(formatName), data);
    return mime;
}

QByteArray MimeDataOf(const QMimeData* mime, const std::string& formatName)
{
    return mime ? mime->data(MimeTypeForFormat(formatName)) : QByteArray();
}

void SetClipboardData(const std::string& formatName, const QByteArray& data)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Formats put on the clipboard one after the other are kept together, as one clipboard holds
    // many; EmptyClipboard starts afresh.
    auto* mime = new QMimeData;
    // setMimeData replaces the clipboard's object, so the old formats are copied into the new one
    // first; data already there under the same type is then overwritten.
    if (const QMimeData* old = clipboard->mimeData())
        for (const QString& type : old->formats())
            mime->setData(type, old->data(type));
    mime->setData(MimeTypeForFormat(formatName), data);
    clipboard->setMimeData(mime);
}

QByteArray GetClipboardData(const std::string& formatName)
{
    return MimeDataOf(QGuiApplication::clipboard()->mimeData(), formatName);
}

bool IsClipboardFormatAvailable(const std::string& formatName)
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasFormat(MimeTypeForFormat(formatName));
}

void EmptyClipboard()
{
    QGuiApplication::clipboard()->clear();
}

Qt::DropAction DoDragDrop(QWidget* source, QMimeData* mime, Qt::DropActions allowed)
{
    auto* drag = new QDrag(source);
    // The drag owns mime from here on, and exec returns only when the drag has ended.
    drag->setMimeData(mime);
    return drag->exec(allowed);
}

} // namespace platform
