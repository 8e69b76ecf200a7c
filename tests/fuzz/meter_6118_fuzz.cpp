// Converts untrusted bytes as a 6118 result file of each module (the first byte picks it): the
// directory, every block field and the logged records are read inside the bytes; a conversion ends
// with a document, nothing, or the format error, and the collection with whatever it made is deleted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/main_app.h"
#include "convert/convert_6118.h"
#include "project/attached_file.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/view_collection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CMainDoc* project = [] {
        auto* doc = new CMainDoc;
        doc->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = doc;
        SetOpenAttachedFileList(doc);
        if (!doc->OnNewDocument())
            std::abort();
        return doc;
    }();
    if (size == 0)
        return 0;
    CMeasurementBucket* bucket = project->GetProjectRoot()->GetMeasurementBucket();
    CConvert6118 converter;
    converter.SetFile(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    auto* collection = new CZRViewCollection(bucket, "6118", 307, 307);
    auto* info = new CMeasurementInfo();
    collection->SetMeasurementInfo(info);
    try {
        switch (data[0] % 3) {
        case 0:
            (void)converter.ConvertLoadedQM4832(collection, info, "A.M32");
            break;
        case 1:
            (void)converter.ConvertLoadedQM4833(collection, info, "A.M33");
            break;
        default:
            (void)converter.ConvertLoadedQM4834(collection, info, "A.M34");
            break;
        }
    } catch (const ConvertFormatError&) {
    }
    collection->OnDelete(); // as the program deletes a node: with its measurements' storages
    return 0;
}
