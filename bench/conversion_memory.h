// What a conversion leaves and what it took: the bytes of the values of every history it made (each
// stored number or time, 8 bytes), and the growth of the process's peak resident memory across a
// conversion (only the first conversion in a process raises the peak reliably).
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/param_desc.h"
#include "project/view_collection.h"

namespace benchside {

inline long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline double HistoryMb(CZRViewCollection* collection)
{
    double values = 0;
    for (CTreeItem* child = collection->GetFirstChild(); child; child = child->GetNextSibling())
        if (auto* d = dynamic_cast<CInstrumentDoc*>(child))
            for (const auto& param : d->GetInstrumentData()->GetParams())
                if (param->GetKind() == CParamDesc::pkHistory && !param->GetFunction())
                    values += d->GetInstrumentData()->GetSampleCount();
    return values * 8 / 1048576.0;
}

// The most samples any document of the collection holds (the profile's, where there is one).
inline std::int32_t MostSamples(CZRViewCollection* collection)
{
    std::int32_t most = 0;
    for (CTreeItem* child = collection->GetFirstChild(); child; child = child->GetNextSibling())
        if (auto* d = dynamic_cast<CInstrumentDoc*>(child))
            most = std::max(most, d->GetInstrumentData()->GetSampleCount());
    return most;
}

} // namespace benchside
