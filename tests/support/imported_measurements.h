// Measurements as the program's import makes them of files the tests write: the file written into a
// folder and taken through the import of picked files (Insert > New Measurement) or of a download
// folder, and the measurement documents the import put under MEASUREMENTS.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "import/data_capture.h"
#include "project/instrument_doc.h"
#include "project/measurement_bucket.h"
#include "project/tree_item.h"
#include "tests/support/test_env.h"

namespace testenv {

// Every measurement document under the node, in tree order.
inline std::vector<CInstrumentDoc*> MeasurementsUnder(CTreeItem* node)
{
    std::vector<CInstrumentDoc*> docs;
    CTreeItem::Visit(
        node,
        [&](CTreeItem* n) {
            if (auto* doc = dynamic_cast<CInstrumentDoc*>(n))
                docs.push_back(doc);
            return 0;
        },
        1);
    return docs;
}

// Writes the bytes as `folder/name` and imports that file as the file choice of Insert > New
// Measurement does; answers what the import answered.
inline bool ImportFile(CMeasurementBucket* bucket, const std::filesystem::path& folder, const std::string& name,
                       const std::string& bytes)
{
    const std::filesystem::path path = folder / name;
    WriteFileBytes(path, bytes);
    CDataCapture capture;
    return capture.ImportPicked(bucket, false, {path.string()});
}

// Imports the named files of the folder as a download's import does; answers the first node the
// import added under MEASUREMENTS, or null when it added none.
inline CTreeItem* ImportDownloaded(CMeasurementBucket* bucket, const std::filesystem::path& folder,
                                   const std::vector<std::string>& names)
{
    CTreeItem* before = nullptr;
    for (CTreeItem* c = bucket->GetFirstChild(); c; c = c->GetNextSibling())
        before = c;
    std::string list;
    for (const std::string& name : names)
        list += name + " ";
    CDataCapture capture;
    capture.ImportDownloaded(bucket, false, folder.string(), list);
    return before ? before->GetNextSibling() : bucket->GetFirstChild();
}

} // namespace testenv
