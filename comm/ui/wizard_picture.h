// The pictures at the left of the transfer wizard's pages: a bitmap of the program's resources drawn
// at (10, 10), 148 by 264 pixels; and the images of the pages' file lists.
#pragma once

#include <QIcon>

class QWidget;

// The instrument page's picture: 771 with dial-up, else 345 for the 8310, 769 for the 6104, 732 for
// the 8322, 733 for the 8323 and 323 for every other instrument.
unsigned InstrumentPictureId(int model, bool dialUp);
// The picture of a page reached by cable (323) or by modem (771).
inline unsigned ConnectionPictureId(bool dialUp) { return dialUp ? 771u : 323u; }
// Draws the bitmap on the page (from its paint event).
void PaintWizardPicture(QWidget& page, unsigned id);

// The file lists' images: bitmap 388 cut into 16-pixel images, white transparent. 0 marks a file,
// 1 a folder.
enum FileListImage { kFileImage = 0, kFolderImage = 1 };
QIcon FileListIcon(FileListImage image);

// A template's picture boxes take the size of their bitmap, as a picture control does: each picture
// is shown whole from its box's top left corner, however many dialog units the box was given.
void ShowPicturesWhole(QWidget& page);
// The template's picture box shows bitmap `id` instead, whole: the dose-meter set-up wizard's pages
// show the meter chosen, whatever picture their templates name.
void ShowPictureOf(QWidget& page, unsigned id);
