// The text of a message box, laid out by its own rule: lines break at spaces (and at the text's own line
// breaks) only, so that a path or a name that fits in a line shows whole in one; a run too wide for any
// line breaks where a line may break inside it (after a path's "/"), and a part of it too wide itself
// anywhere. The characters stay the message's own: what the label answers as its text, what
// accessibility reads, is the text it was given.
#pragma once

#include <QLabel>
#include <QStringList>
#include <utility>
#include <vector>

namespace platform {

class MessageText : public QLabel {
public:
    // widest: the widest a line may be, in pixels.
    MessageText(const QString& text, int widest, QWidget* parent = nullptr);

    // The lines as they are shown at the label's width; Lines(width) at any width. Every character of
    // the text is in one of them but the line breaks of the text itself.
    QStringList ShownLines() const;
    QStringList Lines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // The [start, end) of each line of the text at the width.
    std::vector<std::pair<qsizetype, qsizetype>> Breaks(int width) const;
    int LineWidth() const;

    int m_widest;
};

} // namespace platform
