// The resources the program's code names are built into it: menus, bitmaps, icons, cursors, strings
// and the pictures of every dialog description.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "comm/ui/dial_status_window.h"
#include "import/data_capture.h"
#include "platform/cursor.h"
#include "platform/qt/resources.h"
#include "project/instrument_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "surface/surface_doc.h"

TEST(ResourceIds, EveryResourceTheCodeNamesLoads)
{
    // The context menus of the tree's nodes, the main frame's menu, the panes' menus.
    for (unsigned id : {CProjectRoot::IDR_PROJECTROOT, CMeasurementBucket::IDR_MEASUREMENTS, CZRViewCollection::IDR_MEAS_COLL,
                        CInstrumentDoc::IDR_INSTRUMENT, CSurfaceDoc::IDR_SURFACE, 128u, 187u, 371u})
        EXPECT_FALSE(platform::LoadMenuResource(id).empty()) << "menu " << id;

    // The nodes' tree images: the tree's own, every collection kind of the imports, the surfaces.
    std::vector<unsigned> treeImages = {132, 133, 134, 135, 136, 138, 200, 307, 346, 782, CSurfaceDoc::kImage};
    for (int kind = 0; !CDataCapture::KindTest(kind).empty(); ++kind)
        treeImages.push_back(CDataCapture::KindBitmap(kind));
    for (unsigned id : treeImages)
        EXPECT_EQ(platform::LoadBitmapResource(id).size(), QSize(16, 16)) << "bitmap " << id;
    // Other bitmaps the code loads by number: the program's icon, marker and check-box images, the
    // wizards' pictures.
    for (unsigned id : {128u, 312u, 323u, 345u, 352u, 353u, 388u, 422u, 732u, 733u, 768u, 769u, 771u, 772u, 773u, 775u})
        EXPECT_FALSE(platform::LoadBitmapResource(id).isNull()) << "bitmap " << id;

    // The dial status window's icons.
    EXPECT_EQ(platform::LoadIconResource(CDialStatus::IDI_MODEM).size(), QSize(32, 32));
    for (unsigned id : CDialStatus::kStepIcons)
        EXPECT_EQ(platform::LoadIconResource(id).size(), QSize(32, 32)) << "icon " << id;
    EXPECT_TRUE(platform::LoadIconResource(9999).isNull());

    // The grid's cursors, the refused drop's among them.
    for (unsigned id : {20190u, 20191u, 20192u, 20193u, 20194u, 20195u, 20196u, 20208u, 20209u})
        EXPECT_TRUE(platform::CursorResourceShape(id).has_value()) << "cursor " << id;

    // Strings, as the program shows them.
    const std::pair<unsigned, const char*> strings[] = {
        {33116, "Exclude surface."},
        {33117, "Include surface."},
        {3058, "Show or hide the Tone Text view\nToggle Tone Text"},
        {20188, "Set Range Name"},
        {20189, "Delete Range Name"},
        {20205, "Tessellon Insert Object"},
    };
    for (const auto& [id, text] : strings)
        EXPECT_EQ(platform::ResourceString(id), text) << "string " << id;
}

// Every dialog description parses, and each of its pictures (bitmaps, or icons where marked) loads.
TEST(ResourceIds, EveryDialogsPicturesLoad)
{
    const QStringList files = QDir(":/phonara/dialogs").entryList({"*.dlg"});
    ASSERT_FALSE(files.isEmpty());
    int pictures = 0;
    for (const QString& file : files) {
        const unsigned id = file.section('.', 0, 0).toUInt();
        const std::optional<platform::DialogDescription> dialog = platform::LoadDialogResource(id);
        ASSERT_TRUE(dialog.has_value()) << file.toStdString();
        for (const platform::ControlDescription& c : dialog->controls) {
            if (c.kind != "ICON")
                continue;
            ++pictures;
            const unsigned picture = c.text.toUInt();
            const QImage image = c.extra.contains("icon") ? platform::LoadIconResource(picture)
                                                          : platform::LoadBitmapResource(picture);
            EXPECT_FALSE(image.isNull()) << "dialog " << id << " picture " << picture;
        }
    }
    EXPECT_GE(pictures, 10);
    // The recorder options page carries its picture; the dial status window its modem.
    auto has = [](unsigned dialog, const char* picture) {
        const auto d = platform::LoadDialogResource(dialog);
        return d && std::any_of(d->controls.begin(), d->controls.end(), [&](const platform::ControlDescription& c) {
                   return c.kind == "ICON" && c.text == picture;
               });
    };
    EXPECT_TRUE(has(413, "422"));
    EXPECT_TRUE(has(CDialStatus::IDD, "378"));
}
