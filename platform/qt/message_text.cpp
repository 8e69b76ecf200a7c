/*
 * Lays out and paints a label's text with its own line breaking in place of QLabel's. Breaks is
 * the one source of the layout: the size hints count its lines, Lines cuts the text by it and
 * paintEvent draws from it, so measured height and painted lines agree as long as they all use the
 * label's current font. Nothing is cached, so a changed text, font or width takes effect at the
 * next call.
 */
#include "platform/qt/message_text.h"

#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace platform {

MessageText::MessageText(const QString& text, int widest, QWidget* parent)
    : QLabel(parent), m_widest(std::max(widest, 1))
{
    setTextFormat(Qt::PlainText);
    setText(text);
    // Selecting would follow a layout of the toolkit's own, not the lines shown.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Walks the text paragraph by paragraph and run by run, a run being characters without spaces, and
// closes a line when the next run would pass the width. With characters one pixel wide and a width
// of 4, "ab cdef" gives [0, 3) and [3, 7): the space stays at the end of the first line. An empty
// text gives one empty line, and a text ending in a line break gives an empty last line.
std::vector<std::pair<qsizetype, qsizetype>> MessageText::Breaks(int width) const
{
    const QString t = text();
    const QFontMetrics metrics(font());
    auto wide = [&](qsizetype from, qsizetype to) {
        return metrics.horizontalAdvance(t.mid(from, to - from));
    };
    std::vector<std::pair<qsizetype, qsizetype>> lines;
    qsizetype paragraph = 0;
    while (true) {
        qsizetype end = t.indexOf('\n', paragraph);
        if (end < 0)
            end = t.size();
        qsizetype lineStart = paragraph;
        bool content = false; // the line holds more than spaces
        qsizetype at = paragraph;
        while (at < end) {
            qsizetype runStart = at;
            while (runStart < end && t[runStart].isSpace())
                ++runStart;
            if (runStart >= end)
                break;
            qsizetype runEnd = runStart;
            while (runEnd < end && !t[runEnd].isSpace())
                ++runEnd;
            // A run that does not fit after what the line holds starts the next line.
            if (content && wide(lineStart, runEnd) > width) {
                // Ends at the run's start, not at the last word's end, so the spaces between
                // belong to a line too.
                lines.emplace_back(lineStart, runStart);
                lineStart = runStart;
            }
            if (wide(lineStart, runEnd) > width) {
                // Too wide for any line: it breaks where a line may break inside it, as late as fits;
                // a part too wide itself after as many characters as fit (one at least).
                const QString run = t.mid(runStart, runEnd - runStart);
                std::vector<qsizetype> places, characters;
                QTextBoundaryFinder lineBreaks(QTextBoundaryFinder::Line, run);
                for (qsizetype b = lineBreaks.toNextBoundary(); b > 0 && b < run.size();
                     b = lineBreaks.toNextBoundary())
                    places.push_back(runStart + b);
                QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, run);
                for (qsizetype b = graphemes.toNextBoundary(); b > 0 && b < run.size();
                     b = graphemes.toNextBoundary())
                    characters.push_back(runStart + b);
                // Ten one-pixel characters without a place to break, at width 4, are cut after 4
                // and 8 and leave 2 for the line that goes on.
                while (wide(lineStart, runEnd) > width) {
                    auto furthest = [&](const std::vector<qsizetype>& candidates) -> qsizetype {
                        qsizetype best = -1;
                        for (qsizetype c : candidates)
                            if (c > lineStart && wide(lineStart, c) <= width)
                                best = c;
                        return best;
                    };
                    qsizetype cut = furthest(places);
                    if (cut < 0)
                        cut = furthest(characters);
                    if (cut < 0) {
                        // Not even one character fits: the next character boundary is taken all
                        // the same, so that the loop advances. With none left, the last character
                        // stands out over the width.
                        const auto next = std::upper_bound(characters.begin(), characters.end(), lineStart);
                        if (next == characters.end())
                            break;
                        cut = *next;
                    }
                    lines.emplace_back(lineStart, cut);
                    lineStart = cut;
                }
            }
            content = true;
            at = runEnd;
        }
        lines.emplace_back(lineStart, end);
        if (end >= t.size())
            return lines;
        paragraph = end + 1;
    }
}

QStringList MessageText::Lines(int width) const
{
    QStringList out;
    for (const auto& [from, to] : Breaks(width))
        out << text().mid(from, to - from);
    return out;
}

QStringList MessageText::ShownLines() const
{
    return Lines(contentsRect().width());
}

// The widest paragraph unbroken, capped at m_widest: a short message gets a narrow label, a long
// one wraps at the cap.
int MessageText::LineWidth() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& line : text().split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return std::min(widest, m_widest);
}

int MessageText::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // At least one pixel is left for the text when the margins take up the width.
    const int lines = static_cast<int>(Breaks(std::max(1, width - m.left() - m.right())).size());
    return lines * QFontMetrics(font()).lineSpacing() + m.top() + m.bottom();
}

QSize MessageText::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int width = LineWidth() + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize MessageText::minimumSizeHint() const
{
    // The same as the hint, so that a layout does not squeeze the label until lines are cut off.
    return sizeHint();
}

void MessageText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect r = contentsRect();
    const QFontMetrics metrics(font());
    const auto lines = Breaks(r.width());
    const int height = static_cast<int>(lines.size()) * metrics.lineSpacing();
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    int y = r.top();
    // Text taller than the label starts at the top, so that its first lines stay in view.
    if (align & Qt::AlignVCenter)
        y += std::max(0, (r.height() - height) / 2);
    else if (align & Qt::AlignBottom)
        y += std::max(0, r.height() - height);
    for (const auto& [from, to] : lines) {
        const QString line = text().mid(from, to - from);
        const int w = metrics.horizontalAdvance(line);
        int x = r.left();
        if (align & Qt::AlignRight)
            x = r.right() + 1 - w;
        else if (align & Qt::AlignHCenter)
            x = r.left() + (r.width() - w) / 2;
        // drawText takes the baseline, which lies one ascent below the line's top.
        painter.drawText(QPoint(x, y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
}

} // namespace platform
