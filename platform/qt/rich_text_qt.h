// Formatted text to and from Qt's text documents.
#pragma once

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/rich_text.h"

namespace platform {

// Replaces the document's content; base is the format of text without its own (face, size).
void RichTextToDocument(const RichText& text, QTextDocument& document);
RichText RichTextFromDocument(const QTextDocument& document);
// The text's part of a Qt character format (and back).
QTextCharFormat QtCharFormat(const RichCharFormat& format);
RichCharFormat RichCharFormatOf(const QTextCharFormat& format);
Qt::Alignment QtAlignment(RichAlign align);
RichAlign RichAlignOf(Qt::Alignment align);

} // namespace platform
