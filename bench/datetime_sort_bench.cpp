// Sorting 100,000 rows of a headless grid by a column of date/time cells (each key read from the
// cell's date text) beside the same rows in static text cells holding pre-parsed day-number keys,
// alternating in the same iterations (bench/column_sort_loop.h).
#include <cstdio>

#include "bench/column_sort_loop.h"
#include "grid/controls/gx_datetime_control.h"
#include "platform/locale_record.h"
#include "platform/locale_settings.h"

namespace {

void BM_SortDateColumnAgainstStaticColumn(benchmark::State& state)
{
    platform::LocaleRecord american;
    american.shortDateFormat = "M/d/yyyy";
    american.timeFormat = "h:mm:ss tt";
    american.is24Hour = false;
    platform::PinLocaleRecord(american);
    ReadLocaleSettings();
    columnsort::SortColumnBesideStatic(
        state, 52543, [](CGXGridCore& grid) { return new CGXDateTimeCtrl(&grid, 52543); },
        [](std::mt19937& random, bool dates) {
            std::uniform_int_distribution<int> minutes(0, 60 * 24 * 3650);
            const int m = minutes(random);
            const int day = 36526 + m / 1440;
            const double date = day + (m % 1440) / 1440.0;
            GXDateParts p;
            GXSplitDate(date, p);
            char text[64];
            if (dates)
                std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d", p.month, p.day, p.year, p.hour, p.minute);
            else
                std::snprintf(text, sizeof text, "%f", date);
            return std::string(text);
        });
}

} // namespace

BENCHMARK(BM_SortDateColumnAgainstStaticColumn)->Unit(benchmark::kMillisecond)->Iterations(7);
