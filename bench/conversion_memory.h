// What a conversion leaves and what it took: the bytes of the values of every history it made (each
// stored number or time, 8 bytes), the growth of the process's peak resident memory across a
// conversion (only the first conversion in a process raises the peak reliably), and a digest of every
// stored value it made, to check a conversion's whole result.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/param_desc.h"
#include "bench/side_by_side.h"
#include "project/view_collection.h"
#include "values/history.h"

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

// A digest of every number the documents of the collection store: per document its sample count, per
// stored (not derived) history of numbers its size and every value (to 1/1000), per stored total its
// kind. Two conversions that made the same values give the same digest.
inline Digest ValuesDigest(CZRViewCollection* collection)
{
    Digest d;
    for (CTreeItem* child = collection->GetFirstChild(); child; child = child->GetNextSibling())
        if (auto* doc = dynamic_cast<CInstrumentDoc*>(child)) {
            d.Number(doc->GetInstrumentData()->GetSampleCount());
            for (const auto& param : doc->GetInstrumentData()->GetParams()) {
                if (param->GetFunction())
                    continue;
                d.Number(param->GetKind());
                if (param->GetKind() != CParamDesc::pkHistory)
                    continue;
                if (const auto* h = dynamic_cast<const CHistory<double>*>(param->GetData())) {
                    d.Number(h->GetSize());
                    for (std::int32_t i = 0; i < h->GetSize(); ++i)
                        d.Rounded(h->GetAt(i), 3);
                }
            }
        }
    return d;
}

} // namespace benchside
