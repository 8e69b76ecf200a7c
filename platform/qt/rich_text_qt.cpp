/*
 * Converts between RichText and QTextDocument in both directions. RichText separates paragraphs by
 * newlines inside its runs and keeps alignments by paragraph number, while the document has one
 * block per paragraph, so both directions count paragraphs as they go. Character formats pass
 * through QtCharFormat and RichCharFormatOf, alignments through QtAlignment and RichAlignOf; a
 * change to one of a pair needs its counterpart in the other.
 */
#include "platform/qt/rich_text_qt.h"

#include <QTextBlock>
#include <QTextFragment>

namespace platform {

QTextCharFormat QtCharFormat(const RichCharFormat& f)
{
    QTextCharFormat q;
    q.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    q.setFontItalic(f.italic);
    q.setFontUnderline(f.underline);
    q.setFontStrikeOut(f.strike);
    // Face, size and color are set only when given. Otherwise the property stays absent, the
    // document's default applies, and RichCharFormatOf can tell that nothing was chosen.
    if (!f.face.empty())
        q.setFontFamilies({QString::fromStdString(f.face)});
    // A point is 20 twips, so 210 twips are 10.5 points.
    if (f.twips > 0)
        q.setFontPointSize(f.twips / 20.0);
    // Red is in the lowest byte: 0xFF8000 is red 0, green 128, blue 255.
    if (f.color)
        q.setForeground(QColor(static_cast<int>(*f.color & 0xFF), static_cast<int>(*f.color >> 8 & 0xFF),
                               static_cast<int>(*f.color >> 16 & 0xFF)));
    return q;
}

RichCharFormat RichCharFormatOf(const QTextCharFormat& q)
{
    RichCharFormat f;
    // Weights above Bold also count as bold; lighter ones such as DemiBold become normal.
    f.bold = q.fontWeight() >= QFont::Bold;
    f.italic = q.fontItalic();
    f.underline = q.fontUnderline();
    f.strike = q.fontStrikeOut();
    if (q.hasProperty(QTextFormat::FontFamilies)) {
        const QStringList families = q.fontFamilies().toStringList();
        if (!families.isEmpty())
            f.face = families.front().toStdString();
    }
    // The cast truncates, so 0.5 is added to round to the nearest twip.
    if (q.hasProperty(QTextFormat::FontPointSize))
        f.twips = static_cast<int>(q.fontPointSize() * 20 + 0.5);
    if (q.hasProperty(QTextFormat::ForegroundBrush) && q.foreground().style() != Qt::NoBrush) {
        const QColor c = q.foreground().color();
        f.color = static_cast<std::uint32_t>(c.red() | c.green() << 8 | c.blue() << 16);
    }
    return f;
}

Qt::Alignment QtAlignment(RichAlign a)
{
    switch (a) {
    case RichAlign::Center:
        return Qt::AlignHCenter;
    case RichAlign::Right:
        return Qt::AlignRight;
    case RichAlign::Justify:
        return Qt::AlignJustify;
    default:
        return Qt::AlignLeft;
    }
}

RichAlign RichAlignOf(Qt::Alignment a)
{
    // The value is a set of flags that may include vertical ones, so single bits are tested and
    // not the whole.
    if (a & Qt::AlignHCenter)
        return RichAlign::Center;
    if (a & Qt::AlignRight)
        return RichAlign::Right;
    if (a & Qt::AlignJustify)
        return RichAlign::Justify;
    return RichAlign::Left;
}

void RichTextToDocument(const RichText& text, QTextDocument& document)
{
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    std::size_t paragraph = 0;
    QTextBlockFormat block;
    // A cleared document already has one block, so the first paragraph formats it and only later
    // ones insert blocks. There must be at least one alignment.
    block.setAlignment(QtAlignment(text.Alignments()[0]));
    cursor.setBlockFormat(block);
    for (const RichRun& run : text.Runs()) {
        const QTextCharFormat format = QtCharFormat(run.format);
        std::string_view rest = run.text;
        for (;;) {
            // A run may span paragraphs: "a\nb" inserts a, a new block, then b. A newline at the
            // end leaves an empty last paragraph.
            const std::size_t nl = rest.find('\n');
            const std::string_view piece = rest.substr(0, nl);
            if (!piece.empty())
                cursor.insertText(QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())), format);
            if (nl == std::string_view::npos)
                break;
            ++paragraph;
            QTextBlockFormat next;
            // When alignments run out, the last one serves the remaining paragraphs: with two of
            // them, paragraph index 2 uses index 1.
            next.setAlignment(QtAlignment(text.Alignments()[std::min(paragraph, text.Alignments().size() - 1)]));
            cursor.insertBlock(next, format);
            rest = rest.substr(nl + 1);
        }
    }
    cursor.endEditBlock();
}

RichText RichTextFromDocument(const QTextDocument& document)
{
    RichText out;
    std::size_t paragraph = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++paragraph) {
        // Newlines go between blocks only, so three blocks give two and the text gains none at its
        // end. Each takes the format found at the end of the text so far.
        if (paragraph > 0)
            out.Append("\n", out.FormatAt(out.Size()));
        out.SetAlignment(paragraph, RichAlignOf(block.blockFormat().alignment()));
        // A fragment is a stretch of text with one character format, so each becomes one Append.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                out.Append(fragment.text().toStdString(), RichCharFormatOf(fragment.charFormat()));
        }
    }
    return out;
}

} // namespace platform
