/*
 * Chooses, loads and draws bitmap resources for wizard pages and file lists. Pictures are either
 * painted straight on a page or put into its label boxes, which are then resized to fit. A
 * resource that does not load leaves the page as it is or gives an empty icon.
 */
#include "comm/ui/wizard_picture.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <map>

#include "platform/qt/resources.h"

unsigned InstrumentPictureId(int model, bool dialUp)
{
    if (dialUp)
        return 771;
    switch (model) {
    case 8310: return 345;
    case 6104: return 769;
    case 8322: return 732;
    case 8323: return 733;
    default: return 323;
    }
}

void PaintWizardPicture(QWidget& page, unsigned id)
{
    static std::map<unsigned, QImage> loaded;
    auto at = loaded.find(id);
    // The result is kept per id, a null image too, so repeated painting loads a resource once,
    // even one that failed.
    if (at == loaded.end())
        at = loaded.emplace(id, platform::LoadBitmapResource(id)).first;
    if (at->second.isNull())
        return;
    QPainter painter(&page);
    painter.drawImage(QRect(10, 10, 148, 264), at->second);
}

QIcon FileListIcon(FileListImage image)
{
    static const QImage strip = platform::LoadBitmapResource(388);
    const int at = 16 * static_cast<int>(image);
    // The folder image starts at pixel 16, so the strip must be at least 32 wide for it.
    if (strip.isNull() || strip.width() < at + 16 || strip.height() < 16)
        return QIcon();
    QPixmap pixmap = QPixmap::fromImage(strip.copy(at, 0, 16, 16));
    pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 255, 255), Qt::MaskInColor));
    return QIcon(pixmap);
}

void ShowPicturesWhole(QWidget& page)
{
    for (QLabel* box : page.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const QPixmap picture = box->pixmap();
        if (picture.isNull())
            continue;
        box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The pixmap's size is in device pixels: 300 pixels at a ratio of 2 make a box 150 wide.
        box->resize(picture.size() / picture.devicePixelRatio());
    }
}

void ShowPictureOf(QWidget& page, unsigned id)
{
    const QImage image = platform::LoadBitmapResource(id);
    if (image.isNull())
        return;
    for (QLabel* box : page.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        // Labels without a picture are the page's texts; the first one with a picture is changed
        // and the search ends.
        if (box->pixmap().isNull())
            continue;
        box->setPixmap(QPixmap::fromImage(image));
        box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        box->resize(image.size());
        return;
    }
}
