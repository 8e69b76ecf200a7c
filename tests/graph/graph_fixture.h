// Shared helpers of the graph tests: archive round trips and data sets over linear axes.
#pragma once

#include <memory>
#include <string>

#include "platform/archive.h"
#include "platform/byte_stream.h"
#include "values/axis.h"
#include "values/zr_data.h"
#include "values/zr_data_vector.h"
#include "graph/data_set.h"

namespace graphtest {

template <class F> std::string Store(F write)
{
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        write(ar);
        ar.Flush();
    }
    return stream.ToString();
}

// A view data set (made with new: the display document's detach deletes it) of `sets` real vectors
// of `points` values value(i) on a linear axis start + i * step in `unit`.
template <class V>
CDataSet* MakeSet(int sets, int points, double start, double step, int unit, V value, bool complex = false)
{
    auto* set = new CDataSet(CAxisLinear(sets, 0.0, 1.0, CAxis::unitSecond));
    const CAxisLinear axis(points, start, step, unit);
    for (int s = 0; s < sets; ++s) {
        auto v = std::make_unique<CZRDataVector>(axis, complex ? 1 : 0);
        for (int i = 0; i < points; ++i)
            v->SetAt(i, value(i));
        set->SetAt(s, std::move(v));
    }
    return set;
}

} // namespace graphtest
