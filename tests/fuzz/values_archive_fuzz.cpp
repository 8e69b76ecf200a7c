// Reads untrusted bytes as one stored value: the first byte chooses the kind (distribution, series of
// distributions, spectrum, series of spectra, series of numbers, series of times, text, class counts).
// A read either fails with the archive exception or gives a value that can be used, written and read
// back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/archive.h"
#include "values/history.h"
#include "values/spectrum.h"
#include "values/statistic.h"
#include "values/statistic_accumulator.h"
#include "values/text.h"

namespace {

template <class T> std::string Store(T& value)
{
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        value.Serialize(ar);
        ar.Flush();
    }
    return stream.ToString();
}

template <class T> bool Load(T& value, const std::string& bytes)
{
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    try {
        value.Serialize(ar);
    } catch (const platform::ArchiveException&) {
        return false;
    }
    return true;
}

void Use(const CStatistic& s)
{
    for (double n : {0.0, 1.0, 50.0, 99.0, 100.0})
        (void)s.GetLevelAtPercent(n);
    CStatistic merged = s;
    try {
        merged.Merge(s);
    } catch (const CStatistic::CStatNotCompatible&) {
    }
}

template <class T> void Check(const std::string& bytes)
{
    T value;
    if (!Load(value, bytes))
        return;
    if constexpr (std::is_same_v<T, CStatistic>) {
        Use(value);
    } else if constexpr (std::is_same_v<T, CHistory<CStatistic>>) {
        CStatistic total;
        CStatisticAccumulator acc(total);
        for (std::int32_t i = 0; i < value.GetSize(); ++i) {
            Use(value[i]);
            try {
                acc.Add(value[i]);
            } catch (const CStatistic::CStatNotCompatible&) {
            }
        }
        acc.Finish();
        Use(total);
    }
    std::string again = Store(value);
    T back;
    if (!Load(back, again))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 8) {
    case 0:
        Check<CStatistic>(bytes);
        break;
    case 1:
        Check<CHistory<CStatistic>>(bytes);
        break;
    case 2:
        Check<CSpectrum>(bytes);
        break;
    case 3:
        Check<CHistory<CSpectrum>>(bytes);
        break;
    case 4:
        Check<CHistory<CNumber>>(bytes);
        break;
    case 5:
        Check<CHistory<CDateTime>>(bytes);
        break;
    case 6:
        Check<CText>(bytes);
        break;
    default:
        Check<CSparseArray>(bytes);
        break;
    }
    return 0;
}
