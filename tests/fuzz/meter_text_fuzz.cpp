// Converts untrusted bytes as each of the hand-held meters' text kinds (the first byte picks the kind):
// every converter ends, within the bytes, with a document or nothing, and the collection with whatever
// it made is deleted again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/main_app.h"
#include "convert/convert_6104.h"
#include "convert/convert_6105.h"
#include "convert/convert_6117.h"
#include "convert/text_lines.h"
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
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    TextLines lines(text);
    auto* collection = new CZRViewCollection(bucket, "meter", 138, 138);
    auto* info = new CMeasurementInfo();
    collection->SetMeasurementInfo(info);
    switch (data[0] % 5) {
    case 0:
        (void)CConvert6105().ConvertLoggedFile(collection, lines, info);
        break;
    case 1:
        (void)CConvert6105().ConvertOverallFile(collection, lines);
        // The same bytes through the overall file's line reader: every line within its buffer, and an
        // end.
        if (std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r")) {
            for (std::string line = CConvert6105::ReadTextLine(file); !line.empty();
                 line = CConvert6105::ReadTextLine(file))
                if (line.size() > 99)
                    std::abort();
            std::fclose(file);
        }
        break;
    case 2:
        (void)CConvert6104().Convert(collection, lines, info);
        break;
    case 3:
        (void)CConvert6117().Convert(collection, lines);
        break;
    default:
        (void)CConvert6119().Convert(collection, lines);
        break;
    }
    collection->OnDelete(); // as the program deletes a node: with its measurements' storages
    return 0;
}
