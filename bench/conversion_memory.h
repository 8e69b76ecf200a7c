// What a conversion leaves and what it took: the bytes of the values of every history it made (each
// stored number or time, 8 bytes), the growth of the process's peak resident memory across a
// conversion (only the first conversion in a process raises the peak reliably), and a digest of every
// stored value it made, of every kind, to check a conversion's whole result.
#pragma once

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/archive.h"
#include "platform/byte_stream.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/marker_list.h"
#include "project/marker_map.h"
#include "project/param_desc.h"
#include "bench/side_by_side.h"
#include "project/view_collection.h"
#include "values/history.h"

namespace benchside {

// A fresh page costs far more than the work done on it, and what it costs varies with the machine's
// load, so both sides of a comparison meet the same pages in each figure. KeepHeap() (before the first
// iteration): the heap keeps the memory it has taken, no block mapped on its own and nothing handed
// back, so that a warm run finds its pages there once the heap has its working size, on either side
// and in either order. FreshHeapWhenCold(times) (at the start of each side, outside its timer): in the
// first iteration the heap's free memory goes back to the system, so that both sides start their cold
// run on fresh pages and neither takes over the pages the other one just freed.
inline void KeepHeap()
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}
inline void FreshHeapWhenCold(const SideBySide& times)
{
    if (times.Count() == 0)
        malloc_trim(0);
}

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

// A stream that only digests the bytes written to it: an object's stored form goes into the digest.
class DigestStream : public platform::ByteStream {
public:
    explicit DigestStream(Digest& digest) : m_digest(digest) {}
    std::size_t Read(void*, std::size_t) override { return 0; }
    void Write(const void* data, std::size_t size) override
    {
        m_digest.Bytes(data, size);
        m_length += size;
    }
    std::uint64_t GetPosition() const override { return m_length; }
    std::uint64_t GetLength() const override { return m_length; }
    void Seek(std::uint64_t) override {}
    void SetLength(std::uint64_t) override {}

private:
    Digest& m_digest;
    std::uint64_t m_length = 0;
};

// A digest of every value the documents of the collection store, of every kind: per document its
// sample count and each sample's start time; per stored (not derived) entry its identity, kind and
// sub-kind and the stored form of its value, whatever it is (histories of numbers, times, level
// distributions or spectra, and totals); per marker type the bounds, names and offsets of its ranges.
// Two conversions that made the same values give the same digest; one that skipped any of them does
// not.
inline Digest ValuesDigest(CZRViewCollection* collection)
{
    Digest d;
    for (CTreeItem* child = collection->GetFirstChild(); child; child = child->GetNextSibling()) {
        auto* doc = dynamic_cast<CInstrumentDoc*>(child);
        if (!doc)
            continue;
        CInstrumentData* data = doc->GetInstrumentData();
        const std::int32_t samples = data->GetSampleCount();
        d.Number(samples);
        for (std::int32_t i = 0; i < samples; ++i)
            d.Number(data->GetIntervalStartMilliseconds(i));
        DigestStream stream(d);
        platform::Archive ar(stream, platform::Archive::store);
        for (const auto& param : data->GetParams()) {
            if (param->GetFunction())
                continue;
            const CParamDef& def = param->GetDef();
            d.Number(def.ParamID).Number(def.FreqWeighting).Number(def.TimeWeighting);
            d.Number(param->GetKind()).Number(param->GetSubKind());
            ar.WriteObject(param->GetData());
        }
        for (const auto& [id, list] : data->GetMarkerMap().GetLists()) {
            d.Number(static_cast<std::int64_t>(id)).Number(list ? list->GetCount() : 0);
            if (list)
                for (const CRange& range : *list)
                    ar.WriteObject(&range);
        }
        ar.Flush();
    }
    return d;
}

} // namespace benchside
