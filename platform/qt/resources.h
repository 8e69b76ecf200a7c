// The program's resources as the windows use them: texts of the string table, menus, accelerator
// tables, toolbars and dialog descriptions from resources/ (built into the program), bitmaps.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QKeySequence>
#include <QString>
#include <optional>
#include <string>
#include <vector>

class QFont;
class QMenuBar;
class QMenu;

namespace platform {

// The text of a string-table entry, or empty when there is none.
std::string ResourceString(unsigned id);
QString ResourceQString(unsigned id);
// A text file built into the program under resources/ (path like "menus/128.menu"); empty when absent.
QByteArray ResourceBytes(const QString& path);

// Menus: a tree of popups and items.
struct MenuEntry {
    enum Kind { Item, Separator, Popup } kind = Item;
    unsigned id = 0;
    QString text; // may carry "\t" and the accelerator's text
    std::vector<MenuEntry> children;
};
std::vector<MenuEntry> LoadMenuResource(unsigned id);

struct Accelerator {
    QKeySequence key;
    unsigned command = 0;
};
std::vector<Accelerator> LoadAcceleratorResource(unsigned id);

// Toolbar: command ids (0 for a separator) and the strip bitmap of the buttons, one image per id.
struct ToolbarResource {
    int buttonWidth = 16;
    int buttonHeight = 15;
    std::vector<unsigned> ids;
    QImage strip;
};
std::optional<ToolbarResource> LoadToolbarResource(unsigned id);

// Bitmaps and icons under resources/bitmaps and resources/icons; icons are numbered apart from the
// bitmaps. A null image when the program has none of that id.
QImage LoadBitmapResource(unsigned id);
QImage LoadIconResource(unsigned id);

// A dialog description: the dialog's caption and size and its controls.
struct ControlDescription {
    QString kind; // STATIC, EDIT, BUTTON, DEFBUTTON, CHECK, RADIO, GROUPBOX, PROGRESS, LISTBOX, COMBO, ICON,
                  // COMPONENT, CLASSCONTROL; ICON shows the bitmap of its text's id, or with "icon" that icon
    int id = -1;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    QString text;
    QString extra; // COMPONENT: the widget's registered name; CLASSCONTROL: the class id "{...}"; RADIO:
                   // "group" starts a group; EDIT: "multiline", "readonly"
};
struct DialogDescription {
    unsigned id = 0;
    int cx = 0, cy = 0; // dialog units
    QString caption;
    std::vector<ControlDescription> controls;
};
std::optional<DialogDescription> LoadDialogResource(unsigned id);
// Parses the text of a description (exposed for tests of bad descriptions).
std::optional<DialogDescription> ParseDialogDescription(const QByteArray& text);

// Dialog units to pixels for the dialog's font: a horizontal unit is a quarter of the font's average
// character width (of A-Z and a-z), a vertical unit an eighth of its height.
int DialogUnitsX(const QFont& font, int x);
int DialogUnitsY(const QFont& font, int y);

// A stock font of gdi.h (ANSI_VAR_FONT, ANSI_FIXED_FONT, ...) for a window: the variable ones a
// proportional sans font, the fixed ones a fixed-pitch font, SYSTEM_FONT bold; all of the system's
// default size.
QFont StockFont(int index);

} // namespace platform
