// Clipboard and drag-and-drop: the program's named clipboard formats as MIME types.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

class QMimeData;
class QWidget;

namespace platform {

// "CF_TEXT" and "CF_OEMTEXT" are text/plain; every other name becomes
// application/x-phonara-<name> with characters outside [A-Za-z0-9.+-] as '-'.
QString MimeTypeForFormat(const std::string& formatName);

// A registered format's number (from 0xC000 on, the same name always the same number) and back.
unsigned RegisterClipboardFormat(const std::string& formatName);
std::string ClipboardFormatName(unsigned format);

// Adds the format to what the clipboard holds (EmptyClipboard first to replace it).
void SetClipboardData(const std::string& formatName, const QByteArray& data);
QByteArray GetClipboardData(const std::string& formatName);
bool IsClipboardFormatAvailable(const std::string& formatName);
void EmptyClipboard();

// Drag and drop: data of a format for a drag, and the format's data of a drop.
QMimeData* MakeMimeData(const std::string& formatName, const QByteArray& data);
QByteArray MimeDataOf(const QMimeData* mime, const std::string& formatName);
// Starts a drag from the source widget; answers the drop action (Qt::IgnoreAction when none).
Qt::DropAction DoDragDrop(QWidget* source, QMimeData* mime, Qt::DropActions allowed);

} // namespace platform
