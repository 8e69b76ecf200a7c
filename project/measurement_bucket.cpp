#include "project/measurement_bucket.h"

#include "app/utilities.h"
#include "import/data_capture.h"
#include "project/project_root.h"
#include "project/tree_data_object.h"

IMPLEMENT_ARCHIVE_SERIAL(CMeasurementBucket, CTreeItem, platform::kVersionableSchema | 1)

std::function<std::unique_ptr<CTreeDataObject>()> CMeasurementBucket::s_clipboardData;

namespace {
constexpr unsigned IDS_MEASUREMENTS = 164;
}

CMeasurementBucket::CMeasurementBucket()
{
    InstallCommands();
}

CMeasurementBucket::CMeasurementBucket(CProjectRoot* root)
    : CTreeItem(root, LoadResourceString(IDS_MEASUREMENTS), 134, 135, nullptr, kInsertLast)
{
    InstallCommands();
}

void CMeasurementBucket::InstallCommands()
{
    HandleCommand(ID_IMPORT_RS232, [this] { ImportViaRS232(true); });
    HandleCommand(ID_IMPORT_PCCARD, [this] { ImportFromPCCard(true); });
    HandleCommand(ID_IMPORT_APPLICATIONS, [this] { ImportFromApplications(true); });
    HandleCommand(ID_EDIT_PASTE, [this] {
        if (!s_clipboardData)
            return;
        if (std::unique_ptr<CTreeDataObject> data = s_clipboardData())
            DropDataObject(data.get(), 1);
    });
    HandleUpdate(ID_EDIT_PASTE, [this](platform::CmdUI& ui) { ui.Enable(ClipboardCanBePasted()); });
    HandleUpdate(ID_EDIT_COPY, [](platform::CmdUI& ui) { ui.Enable(false); });
    HandleUpdate(ID_EDIT_CUT, [](platform::CmdUI& ui) { ui.Enable(false); });
}

bool CMeasurementBucket::ImportViaRS232(bool show)
{
    CDataCapture capture;
    return capture.ImportViaRS232(this, show);
}

bool CMeasurementBucket::ImportFromPCCard(bool show)
{
    CDataCapture capture;
    return capture.ImportFromPCCard(this, show);
}

bool CMeasurementBucket::ImportFromApplications(bool show)
{
    CDataCapture capture;
    return capture.ImportFromApplications(this, show);
}

int CMeasurementBucket::GetContextMenu(unsigned* menuId)
{
    if (menuId)
        *menuId = IDR_MEASUREMENTS;
    return 1;
}

std::uint32_t CMeasurementBucket::AcceptsDataObject(CTreeDataObject* data, std::uint32_t)
{
    return data && data->HasFormat(kInstrumentDataFormat) ? 1 : 0;
}

int CMeasurementBucket::DropDataObject(CTreeDataObject*, std::uint32_t)
{
    // Measurement data are read by the measurement documents; until they exist no data can be
    // built from the object, and nothing is created.
    return 0;
}

bool CMeasurementBucket::ClipboardCanBePasted() const
{
    // Enabled only for data that can actually be read, which needs the measurement documents.
    return false;
}

unsigned CMeasurementBucket::CollectionBitmapOfDataKind(int dataKind)
{
    switch (dataKind) {
    case 1:
        return 307;
    case 2:
    case 3:
        return 138;
    case 4:
    case 5:
        return 346;
    default:
        return 782;
    }
}
