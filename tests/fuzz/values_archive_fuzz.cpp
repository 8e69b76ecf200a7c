// Reads untrusted bytes as one stored value: the first byte chooses the kind (distribution, series of
// distributions, spectrum, series of spectra, series of numbers, series of times, text, class counts;
// from 0xF0 on, an axis or a data object).
// A read either fails with the archive exception or gives a value that can be used as a user's next
// step uses it (percentiles, scaling, merging, removing classes, display strings, time texts and
// differences), written and read back; what the operations produce must also write and read back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "platform/archive.h"
#include "platform/encoding.h"
#include "values/axis.h"
#include "values/db_value.h"
#include "values/engineering_number.h"
#include "values/zr_data_vector.h"
#include "values/history.h"
#include "values/spectrum.h"
#include "values/statistic.h"
#include "values/statistic_accumulator.h"
#include "values/text.h"
#include "values/zr_day_time.h"

namespace {

// Serialize takes the archive for both directions and the archive's mode decides which way the
// bytes go, so the value is passed by non-const reference even for writing.
template <class T> std::string Store(T& value)
{
    // The stream outlives the archive: the inner block flushes and closes the archive first, and
    // only then is the text taken, so no buffered bytes are left out.
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        value.Serialize(ar);
        ar.Flush();
    }
    return stream.ToString();
}

// Only the archive exception counts as a refusal; anything else thrown leaves the function and
// ends the run. After false the value may be half filled, so callers drop it.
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

// What the program writes must read back.
template <class T> void StoreAndReload(T& value)
{
    std::string bytes = Store(value);
    // Reading goes into a fresh default value, so nothing of the original can hide a field that
    // was not written. Only success is checked here, not equality.
    T back;
    if (!Load(back, bytes))
        __builtin_trap();
}

// Every display string of a number: levels, engineering forms, the stream form.
std::size_t ShowNumber(double x)
{
    std::size_t length = 0;
    CdBValue level(x);
    length += level.Format(true).size() + level.FormatWith("%.2lf", true).size();
    std::ostringstream stream;
    stream << level;
    length += stream.str().size();
    std::string text;
    // The same string is passed to each call with the previous result still in it.
    for (int mode = 0; mode < 3; ++mode) {
        FormatNumberF(x, 4, mode, text);
        length += text.size();
        FormatNumberG(x, 4, mode, text);
        length += text.size();
    }
    return length;
}

// Takes one distribution through a user's operations. Each step works on its own copy, so a result
// never depends on the step before and the caller's value stays as read.
void Use(const CStatistic& s)
{
    // 0 and 100 are the ends of the percent range and 150 lies past it; whatever level comes back
    // must also be printable.
    for (double n : {0.0, 1.0, 5.0, 50.0, 90.0, 99.0, 100.0, 150.0})
        (void)ShowNumber(s.GetLevelAtPercent(n));
    (void)s.GetClassPercentages();

    CStatistic scaled = s;
    scaled.Scale(0.5);
    scaled.Scale(3.0);
    StoreAndReload(scaled);

    // A refused merge is a permitted outcome. The copy is stored either way, so a refusal must
    // also leave a value that writes and reads back.
    CStatistic merged = s;
    try {
        merged.Merge(s);
    } catch (const CStatistic::CStatNotCompatible&) {
    }
    StoreAndReload(merged);

    // The same distribution one class narrower at both ends: the common range is kept.
    CStatistic narrower = s;
    // The class width is held in tenths: with 5 the step is 0.5, and limits of 20 and 120 become
    // 20.5 and 119.5.
    const double width = s.m_classWidth * 0.1;
    narrower.m_lowerLimit += width;
    narrower.m_upperLimit -= width;
    // The copied counts belong to the old limits, so they are replaced by an empty array once the
    // limits have moved.
    narrower.SetCounts(CSparseArray());
    // Both directions share one try: if the wide one refuses the narrow one, the reverse merge is
    // not attempted.
    try {
        CStatistic wider = s;
        wider.Merge(narrower);
        StoreAndReload(wider);
        narrower.Merge(s);
    } catch (const CStatistic::CStatNotCompatible&) {
    }

    CStatistic trimmed = s;
    // With 10 classes the second argument is 6; with none it is 1, which asks for more than there
    // is.
    trimmed.RemoveClasses(0, s.GetClassCount() / 2 + 1);
    CStatistic sampled = s;
    // Samples lie on the lower limit, just under the upper one, at no number, at both infinities
    // and at a plain level. The result must still give a median and survive storing.
    for (double level : {s.m_lowerLimit, s.m_upperLimit - 0.01, std::nan(""), HUGE_VAL, -HUGE_VAL, 60.0})
        sampled.AddSample(level);
    (void)sampled.GetLevelAtPercent(50.0);
    StoreAndReload(sampled);
}

std::size_t ShowTime(const CZRTime& time)
{
    return time.Format("%x %X", 3).size() + time.FormatSimple("%d.%m.%Y", 3).size() +
           CZRDayTime(time).Format().size();
}

// Loads one value of kind T and, if it is accepted, uses it in the branch for its type. The round
// trip at the end runs for each kind, and is the whole test for a series of spectra, which has no
// branch.
template <class T> void Check(const std::string& bytes)
{
    T value;
    if (!Load(value, bytes))
        return;
    if constexpr (std::is_same_v<T, CStatistic>) {
        Use(value);
    } else if constexpr (std::is_same_v<T, CHistory<CStatistic>>) {
        CStatistic total;
        // The accumulator is built on total, and Finish has to come before total is used. An
        // element that does not fit is skipped and the following ones are still added; the cap of
        // 64 bounds the time for a long series.
        CStatisticAccumulator acc(total);
        for (std::int32_t i = 0; i < value.GetSize() && i < 64; ++i) {
            Use(value[i]);
            try {
                acc.Add(value[i]);
            } catch (const CStatistic::CStatNotCompatible&) {
            }
        }
        acc.Finish();
        Use(total);
        StoreAndReload(total);
    } else if constexpr (std::is_same_v<T, CSpectrum>) {
        for (std::int32_t i = 0; i < value.GetSize() && i < 256; ++i)
            (void)ShowNumber(value.GetAt(i));
    } else if constexpr (std::is_same_v<T, CHistory<CNumber>>) {
        CdBAverage average;
        for (std::int32_t i = 0; i < value.GetSize() && i < 256; ++i) {
            (void)ShowNumber(value[i]);
            // Invalid numbers are shown but kept out of the average. If none is valid, the
            // untouched average is still displayed below.
            if (CdBValue::IsValid(value[i]))
                average += CdBAverage(value[i], 1.0, value[i], 1.0);
        }
        (void)ShowNumber(average.m_meanLevel);
    } else if constexpr (std::is_same_v<T, CHistory<CDateTime>>) {
        for (std::int32_t i = 0; i < value.GetSize() && i < 64; ++i) {
            const CZRTime& time = value[i].GetTime();
            (void)ShowTime(time);
            // A difference needs a predecessor, so it starts at the second element. The stored
            // times may be in any order, so the span can be negative.
            if (i > 0) {
                CZRTimeSpan span = time - value[i - 1].GetTime();
                (void)span.Format("", 0).size();
                (void)ShowTime(time + span);
                (void)ShowTime(time - span);
                // A time rebuilt from its stored number must be displayable as well.
                CDateTime again(value[i].GetValue());
                (void)ShowTime(again.GetTime());
            }
        }
    } else if constexpr (std::is_same_v<T, CText>) {
        // Bad UTF-8 has to be refused while loading; a text that was accepted is not allowed to
        // contain any.
        if (!platform::IsValidUtf8(value.GetText()))
            __builtin_trap();
    } else if constexpr (std::is_same_v<T, CSparseArray>) {
        CSparseArray trimmed = value;
        // The largest 32-bit number stands for removal far past the end; the copy is then taken
        // afresh so that the second removal starts from the full array.
        trimmed.RemoveAt(0, std::numeric_limits<std::int32_t>::max());
        StoreAndReload(trimmed);
        trimmed = value;
        trimmed.RemoveAt(value.GetFirst(), 1);
        StoreAndReload(trimmed);
    }
    std::string again = Store(value);
    T back;
    if (!Load(back, again))
        __builtin_trap();
    // A text must come back byte for byte.
    if constexpr (std::is_same_v<T, CText>) {
        if (back.GetText() != value.GetText())
            __builtin_trap();
    }
}

// Axes and data documents (first byte 0xF0 to 0xF7: an axis; 0xF8 to 0xFF: a data object): every
// operation of what was read, a clone, and a write that reads back.
void CheckAxisOrData(const std::string& bytes, bool axisWanted)
{
    std::unique_ptr<platform::ArchiveObject> object;
    try {
        platform::MemoryStream stream(bytes);
        platform::Archive ar(stream, platform::Archive::load);
        // The wanted class is passed to the reader, and the casts below rely on it having refused
        // objects of other classes.
        object = ar.ReadOwnedObject(axisWanted ? ARCHIVE_CLASS(CAxis) : ARCHIVE_CLASS(CZRData));
    } catch (const platform::ArchiveException&) {
        return;
    }
    // A null object can be read without an exception; there is nothing to use then.
    if (!object)
        return;
    if (axisWanted) {
        const CAxis& axis = static_cast<const CAxis&>(*object);
        const std::int32_t n = axis.GetCount();
        // For a count of 5 these are -1, 0, 1, 4 and 5: both ends and one step outside each. For
        // an empty axis every one of them is outside.
        for (std::int32_t i : {-1, 0, 1, n - 1, n}) {
            (void)axis.GetValue(i);
            (void)axis.GetLowerEdge(i);
            (void)axis.GetUpperEdge(i);
            (void)axis.GetLabel(i);
        }
        for (double x : {-1.0, 0.0, 0.5, 1000.0, 1e300})
            (void)axis.GetIndex(x);
        double first, last;
        // The tick calculations below run on this range, whatever the bytes made of it.
        axis.GetRange(first, last);
        if (auto clone = axis.Clone()) {
            clone->Shift();
            (void)clone->IsEqual(axis);
        }
        (void)axis.SubAxis(0, n > 0 ? n - 1 : 0);
        (void)CalcLinearTicks(10, first, last, 0);
        (void)CalcLogTicks(10, first, last);
        (void)CalcOctaveTicks(10, first, last);
    } else {
        const CZRData& data = static_cast<const CZRData&>(*object);
        if (auto clone = data.Clone())
            (void)clone->IsEqual(data);
        (void)data.CreateEmpty(1);
        // The type test guards the casts to CZRDataVector, and the count limit keeps the transform
        // short.
        if (data.GetDataType() == 1 && data.GetCount() <= 4096) {
            CZRDataVector spectrum(static_cast<const CZRDataVector&>(data));
            spectrum.SetSpectrum(false, static_cast<const CZRDataVector&>(data));
            spectrum.FFT(static_cast<const CZRDataVector&>(data));
            // Source and destination are the same object here, so the phase must unwrap in place.
            spectrum.SetUnwrappedPhase(spectrum);
        }
    }
    platform::MemoryStream again;
    {
        platform::Archive ar(again, platform::Archive::store);
        ar.WriteObject(object.get());
        ar.Flush();
    }
    // Writing left the position at the end, so reading has to start over from the beginning.
    again.Seek(0);
    platform::Archive ar(again, platform::Archive::load);
    std::unique_ptr<platform::ArchiveObject> back;
    try {
        // No class is named this time: what was written must identify itself.
        back = ar.ReadOwnedObject();
    } catch (const platform::ArchiveException&) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The kind byte is not part of the stored value, so an input of one byte tests an empty
    // archive.
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] >= 0xF0) {
        CheckAxisOrData(bytes, data[0] < 0xF8);
        return 0;
    }
    // Bytes from 0xF0 on have already returned, so the other 240 values give each kind 30 first
    // bytes; 0x0A, for example, is 10 and picks the spectrum.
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
