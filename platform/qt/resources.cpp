/*
 * Loads the resources built into the program and turns them into menus, accelerators, toolbars,
 * dialogs and images. The text loaders share one path: the id gives a file name, ResourceBytes
 * reads it, Lines and Tokens cut it up, and the first word of a line, in either case, mostly says
 * what the line is. An absent file reads as empty bytes, which become an empty list, nullopt or a
 * null image. Menus, accelerators and toolbars skip lines they can't use, but one bad line rejects
 * a whole dialog. String lookup, dialog units and stock fonts do without these files.
 */
#include "platform/qt/resources.h"

#include "platform/gdi.h"
#include "platform/muldiv.h"
#include "platform/string_table.h"

#include <algorithm>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QSize>
#include <QStringList>

namespace platform {

namespace {

// Splits a line into words; "quoted text" with \" \\ \t \n escapes is one word.
QStringList Tokens(const QString& line)
{
    // A # starts a comment only where a word could begin, so ITEM 101 "Save #1" # note gives three
    // words, the last being Save #1.
    QStringList words;
    int i = 0;
    const int n = line.size();
    while (i < n) {
        while (i < n && line[i].isSpace())
            ++i;
        if (i >= n || line[i] == '#')
            break;
        QString word;
        if (line[i] == '"') {
            ++i;
            while (i < n && line[i] != '"') {
                // Any escaped character but n and t stands for itself, which covers \" and \\. A
                // backslash that ends the line is kept as it is.
                if (line[i] == '\\' && i + 1 < n) {
                    QChar c = line[++i];
                    word += c == 'n' ? QChar('\n') : c == 't' ? QChar('\t') : c;
                } else {
                    word += line[i];
                }
                ++i;
            }
            // Steps over the closing quote. Without one, the word ends with the line and i passes
            // n, which the bounds tests allow. An empty pair of quotes still counts as a word, so
            // later words keep their places.
            ++i;
        } else {
            while (i < n && !line[i].isSpace())
                word += line[i++];
        }
        words << word;
    }
    return words;
}

QStringList Lines(const QByteArray& bytes)
{
    // Empty input gives one empty line, which has no words and is skipped by the loaders. The
    // carriage return of a CRLF file counts as space in Tokens.
    return QString::fromUtf8(bytes).split('\n');
}

} // namespace

std::string ResourceString(unsigned id)
{
    const std::string* text = FindResourceString(id);
    return text ? *text : std::string();
}

QString ResourceQString(unsigned id)
{
    return QString::fromStdString(ResourceString(id));
}

QByteArray ResourceBytes(const QString& path)
{
    QFile file(":/phonara/" + path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::vector<MenuEntry> LoadMenuResource(unsigned id)
{
    std::vector<MenuEntry> top;
    // The top of the stack is the list being filled. Pointers into the vectors stay valid because
    // only the innermost list grows: the list that holds an open popup gets no new entry until END
    // has popped that popup's children.
    std::vector<std::vector<MenuEntry>*> stack{&top};
    for (const QString& line : Lines(ResourceBytes(QString("menus/%1.menu").arg(id)))) {
        QStringList w = Tokens(line);
        if (w.isEmpty())
            continue;
        const QString key = w[0].toUpper();
        if (key == "POPUP" && w.size() >= 2) {
            stack.back()->push_back(MenuEntry{MenuEntry::Popup, 0, w[1], {}});
            stack.push_back(&stack.back()->back().children);
        } else if (key == "END" && stack.size() > 1) {
            // An END without an open popup is ignored. A popup that is never closed still appears
            // in the result, as it was built in place.
            stack.pop_back();
        } else if (key == "SEPARATOR") {
            stack.back()->push_back(MenuEntry{MenuEntry::Separator, 0, {}, {}});
        } else if (key == "ITEM" && w.size() >= 3) {
            stack.back()->push_back(MenuEntry{MenuEntry::Item, w[1].toUInt(), w[2], {}});
        }
    }
    return top;
}

std::vector<Accelerator> LoadAcceleratorResource(unsigned id)
{
    std::vector<Accelerator> table;
    for (const QString& line : Lines(ResourceBytes(QString("menus/%1.acc").arg(id)))) {
        QStringList w = Tokens(line);
        if (w.size() < 2)
            continue;
        // The portable form reads key names the same way in every locale. A line such as Ctrl+S
        // 101 needs both a key and a number to be taken.
        QKeySequence key = QKeySequence::fromString(w[0], QKeySequence::PortableText);
        bool ok = false;
        unsigned command = w[1].toUInt(&ok);
        if (ok && !key.isEmpty())
            table.push_back({key, command});
    }
    return table;
}

std::optional<ToolbarResource> LoadToolbarResource(unsigned id)
{
    QByteArray text = ResourceBytes(QString("menus/%1.toolbar").arg(id));
    // Only the text file decides whether there is a toolbar; without its bitmap the bar comes back
    // with a null strip. A file with no SIZE line keeps the default button size.
    if (text.isEmpty())
        return std::nullopt;
    ToolbarResource bar;
    for (const QString& line : Lines(text)) {
        QStringList w = Tokens(line);
        if (w.isEmpty())
            continue;
        if (w[0].toUpper() == "SIZE" && w.size() >= 3) {
            bar.buttonWidth = w[1].toInt();
            bar.buttonHeight = w[2].toInt();
        } else if (w[0].toUpper() == "BUTTON" && w.size() >= 2) {
            bar.ids.push_back(w[1].toUInt());
        } else if (w[0].toUpper() == "SEPARATOR") {
            bar.ids.push_back(0);
        }
    }
    bar.strip.loadFromData(ResourceBytes(QString("bitmaps/toolbar%1.bmp").arg(id)), "BMP");
    return bar;
}

namespace {

// The font's base units: the average character width and the height, in pixels.
QSize BaseUnits(const QFont& font)
{
    // Keeps the units of the last font measured, since a dialog converts many coordinates with the
    // same font.
    static QFont last;
    static QSize units;
    if (units.isEmpty() || !(font == last)) {
        const QFontMetrics metrics(font);
        const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        // The 52 letters divided by 26 give twice the average width, and adding 1 before halving
        // rounds it: 338 pixels give 13, then 7. The minimum of 1 also keeps units from looking
        // empty, which would defeat the cache.
        units = QSize(std::max(1, (letters / 26 + 1) / 2), std::max(1, metrics.height()));
        last = font;
    }
    return units;
}

} // namespace

int DialogUnitsX(const QFont& font, int x)
{
    // With an average width of 7, 40 units are 40 * 7 / 4 = 70 pixels.
    return MulDiv(x, BaseUnits(font).width(), 4);
}

int DialogUnitsY(const QFont& font, int y)
{
    // With a height of 16, 14 units are 14 * 16 / 8 = 28 pixels.
    return MulDiv(y, BaseUnits(font).height(), 8);
}

QImage LoadBitmapResource(unsigned id)
{
    QImage image;
    image.loadFromData(ResourceBytes(QString("bitmaps/%1.bmp").arg(id)), "BMP");
    return image;
}

QImage LoadIconResource(unsigned id)
{
    QImage image;
    image.loadFromData(ResourceBytes(QString("icons/%1.bmp").arg(id)), "BMP");
    return image;
}

std::optional<DialogDescription> ParseDialogDescription(const QByteArray& text)
{
    DialogDescription dialog;
    bool haveHeader = false;
    for (const QString& line : Lines(text)) {
        QStringList w = Tokens(line);
        if (w.isEmpty())
            continue;
        const QString kind = w[0].toUpper();
        bool ok = true;
        // Reads word i as a number. A missing or malformed word clears ok for the rest of the
        // line, so one test after several calls covers them all.
        auto num = [&](int i) {
            bool good = false;
            int v = i < w.size() ? w[i].toInt(&good) : 0;
            ok = ok && good;
            return v;
        };
        if (kind == "DIALOG") {
            dialog.id = static_cast<unsigned>(num(1));
            dialog.cx = num(2);
            dialog.cy = num(3);
            dialog.caption = w.value(4);
            if (!ok || dialog.cx < 0 || dialog.cy < 0)
                return std::nullopt;
            haveHeader = true;
            continue;
        }
        // Any line that isn't DIALOG is taken as a control, whatever its kind: kind, id, x, y, cx,
        // cy, then optional text and extras. All five numbers are required.
        ControlDescription control;
        control.kind = kind;
        control.id = num(1);
        control.x = num(2);
        control.y = num(3);
        control.cx = num(4);
        control.cy = num(5);
        control.text = w.value(6);
        control.extra = w.mid(7).join(' ');
        if (!ok)
            return std::nullopt;
        dialog.controls.push_back(control);
    }
    // An absent or empty file ends here too, so LoadDialogResource needs no test of its own.
    if (!haveHeader)
        return std::nullopt;
    return dialog;
}

std::optional<DialogDescription> LoadDialogResource(unsigned id)
{
    return ParseDialogDescription(ResourceBytes(QString("dialogs/%1.dlg").arg(id)));
}

QFont StockFont(int index)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    switch (index) {
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
        font.setFamily(QStringLiteral("Liberation Mono"));
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        break;
    case ANSI_VAR_FONT:
    case DEFAULT_GUI_FONT:
        font.setFamily(QStringLiteral("Liberation Sans"));
        font.setStyleHint(QFont::SansSerif);
        font.setFixedPitch(false);
        break;
    // SYSTEM_FONT and any index not named above get the bold font.
    default:
        font.setStyleHint(QFont::SansSerif);
        font.setBold(true);
        break;
    }
    return font;
}

} // namespace platform
