// Windows sized to their texts: a title that shows whole in the title bar, and the columns of the
// file dialogs as wide as what they show.
#pragma once

class QFileDialog;
class QSize;
class QString;
class QTabWidget;
class QWidget;

namespace platform {

// The width a window needs for its title: the text in the title bar's (bold) font, and room for
// the frame's icon and buttons beside it.
int TitleWidth(const QWidget& window);
int TitleWidth(const QString& title, const QWidget& window);
// Widens the window (never narrows it) so that its title shows whole; also its minimum width.
void FitTitle(QWidget& window);
// The room of a window on the available area of its screen (without panels and task bars): that
// area less the window manager's frame around the window, as the window system tells it, else room
// for a title bar and borders. Empty without a screen.
QSize ScreenRoom(const QWidget& window);
// Narrows and lowers the window (also its minimum size) where it is larger than its screen's room,
// and moves it so that it lies, frame and all, inside the screen's available area.
void KeepOnScreen(QWidget& window);
// A sheet of tabs opens wide enough for its whole tab row: every label whole, side by side, without
// scroll arrows, as long as the screen has the room (the sheet's layout adds `sideMargins` on both
// sides together). A row wider than the screen elides its labels and scrolls.
void FitTabRow(QTabWidget& tabs, const QWidget& sheet, int sideMargins);
// The detail view of a file dialog sizes its Size, Type and Date columns to their contents.
void FitFileDialogColumns(QFileDialog& dialog);

} // namespace platform
