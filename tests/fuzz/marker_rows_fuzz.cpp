// Marker maps from untrusted bytes as the marker dialogs show and edit them: the list's rows and text
// over a time axis chosen by the first byte, the details of every row with its checks, and every type
// of the setup page loaded, reset, renamed and applied.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "project/marker_map.h"
#include "views/marker_details_model.h"
#include "views/marker_rows.h"
#include "views/marker_setup_model.h"
#include "views/time_axis.h"

namespace {

// Turns one input into a time axis and a marker map, then drives the marker models over them with
// no window. The first byte sets the axis and the remaining bytes are loaded as the map. A map
// that loads goes through the row list and details model, once editable and once read-only, and
// then a second map assigned from it goes through the setup model. Results are mostly dropped: a
// run fails on an abort, a crash or an uncaught exception.
void UseRows(CMarkerMap& map, const CTimeAxis& axis)
{
    // An axis without samples gives -1 here, so the row builder also meets an empty span.
    const std::int32_t last = axis.GetCount() - 1;
    for (bool readOnly : {false, true}) {
        std::vector<CMarkerRow> rows;
        BuildMarkerRows(map, axis, 0, last, readOnly, rows);
        (void)MarkerListText(MarkerColumns(readOnly, "Remarks"), rows);
        for (const CMarkerRow& row : rows) {
            const CMarkerList* list = map.GetList(static_cast<MarkerID>(row.type));
            // The front() and std::advance calls below rely on this check: a row must name an
            // existing list and a position before its end.
            if (!list || row.position >= static_cast<std::int64_t>(list->GetCount()))
                std::abort();
            (void)FindMarkerRow(rows, map, list->GetRanges().front());
            CMarkerDetailsModel details;
            details.m_pAxis = &axis;
            details.m_bReadOnly = readOnly;
            details.m_nDataLast = last;
            details.m_nMarkerType = row.type;
            auto it = list->begin();
            std::advance(it, row.position);
            // Stored ranges may reach past the data: with last at 36, a range of -5 to 40 is
            // edited as 0 to 36.
            details.m_nStart = std::max(it->start, 0);
            details.m_nEnd = std::min(it->end, last);
            details.Init(&map);
            (void)details.CheckStart();
            (void)details.CheckEnd();
            (void)details.CheckDuration();
            (void)details.Ok();
            // Tested after the first row's checks, so a list of 51 rows or more has just that row
            // tried, while 50 rows are all tried.
            if (rows.size() > 50)
                break;
        }
    }
}

void UseSetup(CMarkerMap& map)
{
    CMarkerMap target;
    target = map;
    CMarkerSetupModel setup(&target, 0, 3);
    setup.LoadMarker();
    for (int entry = 0; entry < 12; ++entry) {
        setup.OnSelectMarker(entry);
        setup.OnFunction(entry % 2);
        setup.OnChangeName(setup.m_strName + "x");
        setup.OnColor(entry);
        setup.OnReset();
    }
    (void)setup.Apply();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const double kSteps[4] = {0.0, 0.001, 0.5, 1.0};
    // Byte 0x41 gives 37 samples, a step of 0.001 and a true flag.
    const CTimeAxis axis((data[0] & 0x3F) * 37, 1709251200.0, kSteps[data[0] >> 6], (data[0] & 1) != 0);
    platform::MemoryStream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    platform::Archive ar(stream, platform::Archive::load);
    CMarkerMap map;
    try {
        map.Serialize(ar);
    } catch (const platform::ArchiveException&) {
        return 0;
    }
    UseRows(map, axis);
    UseSetup(map);
    return 0;
}
