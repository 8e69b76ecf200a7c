// Reads untrusted bytes as the values the profile view keeps: first byte 0 a stored parameter list
// ("History PDefs", "ExpoToSpread PDefs", "Spectrum PDefs", and the text view's "TextView PDefs" with its
// cells), 1 a default y range record ("General"/"YRange"), 2 the two view records of a measurement, 3 a
// measurement's count, step and time stamps. Nothing may crash or allocate beyond the bytes given; what is
// taken must be in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/archive.h"
#include "platform/byte_stream.h"
#include "platform/exceptions.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/param_desc.h"
#include "values/history.h"
#include "values/number.h"
#include "views/profile_model.h"
#include "values/spectrum.h"
#include "views/profile_text_cells.h"
#include "views/spectrum_model.h"
#include "project/view_settings.h"

namespace {

// Unlike assert, this stays active when NDEBUG is defined.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Owns one measurement and gives it back through ExternalRelease instead of delete. A copy would
// release it twice, so pass the data by reference. Declared before a model, it is destroyed after
// it.
struct DataRef {
    CInstrumentData* data = new CInstrumentData(1);
    ~DataRef() { data->ExternalRelease(); }
};

// Adds a history of levels that climb from 40 to 89 and start again after 50 values. A count of 0
// still adds a series, an empty one.
void AddSeries(CInstrumentData& data, const CParamDef& def, std::size_t count)
{
    auto series = std::make_unique<CHistory<CNumber>>();
    for (std::size_t i = 0; i < count; ++i)
        series->Add(40.0 + double(i % 50));
    data.AddData(def, CParamDesc::pkHistory, CParamDesc::pskNumber, std::move(series));
}

// Tests what must hold after Setup whatever was restored. Cursor and x window mean something only
// with samples, so they are skipped for an empty model; the y range and the modes must be valid
// even then. A flat range with equal ends is accepted.
void CheckModel(const CProfileModel& model)
{
    const std::int32_t n = model.GetSampleCount();
    if (n > 0) {
        Check(model.GetCursor() >= model.m_nFullFirst && model.GetCursor() <= model.m_nFullLast);
        const auto [first, last] = model.GetXWindow();
        Check(first >= 0 && first <= last && last < n);
    }
    const auto y = model.GetYRange();
    Check(std::isfinite(y.min) && std::isfinite(y.max) && y.min <= y.max);
    Check(model.m_nXMode >= 0 && model.m_nXMode <= 2 && model.m_nYMode >= 0 && model.m_nYMode <= 2);
}

// A measurement with a history of third-octave spectra (bands from far outside the label table, NaN
// levels) and its A values, given to a spectrum model with the slots and records given.
void SpectrumPass(const std::vector<CParamDef>& slots, CInstrumentDoc* doc)
{
    DataRef ref;
    CInstrumentData& d = *ref.data;
    // Parameter 12 is the count and 4 the step, as in Measurement; the count of 20 matches the 20
    // spectra added below.
    d.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(1709251200.0));
    d.AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(1.0));
    d.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(20.0));
    d.AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(1.0));
    auto series = std::make_unique<CHistory<CSpectrum>>();
    for (int t = 0; t < 20; ++t) {
        // Neighbouring spectra disagree on purpose: even ones start at 13 and odd ones at -60, and
        // the length grows from 31 to 50 values. The first value and each seventh after it is NaN.
        CSpectrum s(4, t % 2 ? -60 : 13);
        for (int i = 0; i < 31 + t; ++i)
            s.SetAt(i, i % 7 ? 40.0 + i : NAN);
        series->Add(s);
    }
    d.AddData(CParamDef(15, 1, 3, 4, -100), CParamDesc::pkHistory, CParamDesc::pskSpectrum,
              std::move(series));
    // With 7 values against 20 spectra, later time slots have no A value to go with them.
    AddSeries(d, CParamDef(15, 2, 3, 2, -327), 7);
    CSpectrumModel model;
    model.LoadDataSets(d, 1);
    // Loading comes first, then the given definitions replace the slots. Entries after the fourth
    // are ignored, and a shorter list leaves the remaining slots as loaded.
    for (std::size_t j = 0; j < slots.size() && j < 4; ++j)
        model.m_slots[j].def = slots[j];
    if (doc)
        model.RestoreViewSettings(*doc, "CSpectrumView");
    // The second pass sets up the same model again after the time slot has been moved, so state
    // kept from the first pass is tested too.
    for (int pass = 0; pass < 2; ++pass) {
        if (model.Setup(d, nullptr)) {
            const std::int32_t bars = model.GetAxis().BarCount();
            Check(bars > 0 && bars <= 429 + 3);
            Check(model.m_nVisFirst >= 0 && model.m_nVisFirst <= model.m_nVisLast && model.m_nVisLast < bars);
            // Only the upper bound is tested; a negative cursor is allowed, as is a negative time
            // slot below.
            Check(model.m_nCursor < bars);
            for (std::int32_t j = 0; j < 4; ++j)
                Check(!model.IsSlotActive(j) || model.GetValues(j).size() == std::size_t(bars));
            Check(model.m_nTimeSlot < 0 || model.m_nTimeSlot < 20);
            model.ExportRows(model.m_nVisFirst, model.m_nVisLast);
        }
        // Checked even if Setup declined. Infinite limits pass here, unlike in CheckModel, but NaN
        // does not.
        const auto y = model.GetYRange();
        Check(!std::isnan(y.min) && !std::isnan(y.max));
        // From slot 17 this asks for 22, past the last of the 20 spectra; if the next Setup
        // succeeds, the slot must be below 20 again.
        model.TakeTimeSlot(model.m_nTimeSlot + 5);
    }
}

void Records(const std::uint8_t* data, std::size_t size)
{
    CInstrumentDoc doc;
    // Both records come from one archive, the second starting where the first ended. Each is added
    // to the document only after it was read completely, so a failure in the second keeps the
    // first and a half-read record never gets in.
    try {
        platform::MemoryStream stream(std::vector<std::uint8_t>(data, data + size));
        platform::Archive ar(stream, platform::Archive::load);
        auto record = std::make_unique<CViewSettings>();
        record->Serialize(ar);
        // The name read from the bytes is replaced by the view's own, so that the restore below
        // can find the record.
        record->m_strName = "CHistoryView";
        doc.GetViewSettings().push_back(std::move(record));
        auto extra = std::make_unique<CExtraViewSettings>();
        extra->Serialize(ar);
        extra->m_strName = "CHistoryView";
        doc.GetExtraViewSettings().push_back(std::move(extra));
    } catch (const platform::ArchiveException&) {
    }
    DataRef ref;
    ref.data->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(1709251200.0));
    ref.data->AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(1.0));
    ref.data->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(20.0));
    ref.data->AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(1.0));
    AddSeries(*ref.data, CParamDef(15, 2, 3, 2, -327), 20);
    CProfileModel model;
    model.LoadDataSets(*ref.data, 1);
    model.RestoreViewSettings(doc, "CHistoryView");
    model.Setup(*ref.data, -1, -1);
    CheckModel(model);
    // The same records are now offered to the spectrum model. The renaming has to wait until the
    // profile model has restored from them under the old name.
    for (auto& r : doc.GetViewSettings())
        r->m_strName = "CSpectrumView";
    for (auto& r : doc.GetExtraViewSettings())
        r->m_strName = "CSpectrumView";
    SpectrumPass({}, &doc);
}

// Takes 8 bytes off the front and moves the caller's pointer and size along. With fewer left it
// gives 0.0 and consumes nothing. Any bit pattern can result, NaN and infinities included; memcpy
// is used because the bytes need not be aligned.
double ReadDouble(const std::uint8_t*& data, std::size_t& size)
{
    double value = 0.0;
    if (size >= 8) {
        std::memcpy(&value, data, 8);
        data += 8;
        size -= 8;
    }
    return value;
}

void Measurement(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return;
    const bool regular = (data[0] & 1) != 0;
    // The lowest bit chooses the kind of time base and the other seven the length, 0 to 127: a
    // first byte of 41 means regular with 20 values.
    const std::size_t seriesLength = data[0] >> 1;
    ++data;
    --size;
    const double count = ReadDouble(data, size);
    const double step = ReadDouble(data, size);
    DataRef ref;
    CInstrumentData& d = *ref.data;
    // Count and step go in unfiltered, so they may be negative, huge or NaN and need not agree
    // with the series.
    d.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(count));
    d.AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(step));
    std::vector<double> probes;
    if (regular) {
        d.AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(1.0));
        d.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(ReadDouble(data, size)));
    } else {
        auto stamps = std::make_unique<CHistory<CDateTime>>();
        // The test for 8 bytes is what ends the loop, since ReadDouble would not advance on a
        // shorter rest. The stamps may be unsorted or repeated, and each is kept to be looked up
        // later.
        while (size >= 8) {
            const double t = ReadDouble(data, size);
            stamps->Add(CDateTime(t));
            probes.push_back(t);
        }
        d.AddData(CParamDef(2), CParamDesc::pkHistory, CParamDesc::pskDateTime, std::move(stamps));
        // This series has 0 to 3 values, whatever the number of stamps.
        AddSeries(d, CParamDef(28), seriesLength % 4);
    }
    AddSeries(d, CParamDef(15, 2, 3, 2, -327), seriesLength);
    CProfileModel model;
    model.LoadDataSets(d, 1);
    model.Setup(d, -1, -1);
    CheckModel(model);
    // Nothing beyond the stored series.
    Check(model.GetSampleCount() <= std::int32_t(std::max<std::size_t>(seriesLength, probes.size())));
    // Each stamp, the step, the count and NaN must map to an existing sample. No index can pass
    // when there are no samples, so such a model must have no time axis.
    if (const CTimeAxis* axis = model.GetTimeAxis()) {
        probes.push_back(step);
        probes.push_back(count);
        probes.push_back(NAN);
        for (double t : probes) {
            const std::int32_t i = axis->GetIndex(t);
            Check(i >= 0 && i < model.GetSampleCount());
        }
    }
}

// The list as the text view's columns over a small measurement: every cell of every column is made
// and the shown columns are indexes of the list.
void TextViewColumns(const std::vector<CParamDef>& list)
{
    DataRef ref;
    ref.data->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(4.0));
    ref.data->AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(1.0));
    ref.data->AddTotalNumber(CParamDef(110), std::make_unique<CNumber>(1.0));
    AddSeries(*ref.data, CParamDef(15, 2, 3, 2, -327), 4);
    // Each kind gets fresh cells, so columns taken for the first cannot carry over to the second.
    for (std::int32_t kind : {1, 16}) {
        CProfileTextCells cells;
        cells.Bind(ref.data, kind);
        cells.InitCursor();
        // The stored list goes in after binding to the data, and m_visible is read only after
        // BuildVisibleColumns has filled it.
        cells.TakeStoredColumns(list);
        cells.BuildVisibleColumns();
        for (int id : cells.m_visible) {
            Check(id == CProfileTextCells::kLabelColumn ||
                  (id >= 0 && std::size_t(id) < cells.m_columns.size()));
            for (int row = 0; row < CProfileTextCells::kRowCount; ++row)
                cells.GetCellText(row, id, nullptr, true);
        }
        std::vector<std::string> lines;
        std::vector<int> flags;
        cells.FillTableLines(lines, flags);
        // The table has two lines besides the rows, and one flag for each visible column.
        Check(lines.size() == 2 + CProfileTextCells::kRowCount && flags.size() == cells.m_visible.size());
    }
}

} // namespace

// libFuzzer calls this once before the first input. The last argument of setenv replaces a value
// already in the environment, so the user's own settings cannot change a result.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Settings are read, never written: point them at a folder that does not exist.
    setenv("PHONARA_USER_SETTINGS_DIR", "/nonexistent/phonara-fuzz", 1);
    setenv("PHONARA_MACHINE_SETTINGS_DIR", "/nonexistent/phonara-fuzz", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The remainder lets all 256 first bytes choose a mode, 64 for each; 6, for example, gives the
    // view records.
    const std::uint8_t mode = data[0] % 4;
    ++data;
    --size;
    switch (mode) {
    case 0:
        if (auto list = ReadParamDefList(data, size)) {
            // What was taken is written again, and that reads back to the same bytes (NaN fields
            // compare unequal, so the bytes are compared).
            const auto bytes = WriteParamDefList(*list);
            auto again = ReadParamDefList(bytes.data(), bytes.size());
            // The test of again comes first because the later terms dereference it.
            Check(again && again->size() == list->size() && WriteParamDefList(*again) == bytes);
            SpectrumPass(*list, nullptr);
            TextViewColumns(*list);
        }
        break;
    // Only the reading itself is exercised; the record is dropped. The braces give it a scope,
    // without which the later case labels would jump over its construction.
    case 1: {
        CExtraViewSettings record;
        ReadExtraViewSettings(data, size, record);
        break;
    }
    case 2:
        Records(data, size);
        break;
    default:
        Measurement(data, size);
        break;
    }
    return 0;
}
