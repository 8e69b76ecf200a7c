// The measurement information sheet: the pages that fit a header's instrument and application, filled
// from its fields, and the fields the user may change written back after OK.
#pragma once

#include <memory>
#include <vector>

#include "views/ui/meas_coll_prop_pages.h"

namespace platform {
class PropertySheet;
}
class CMeasurementInfo;

// The string ids of the sheet's caption and of the page captions.
inline constexpr unsigned IDS_MEASUREMENT_SHEET = 180;
inline constexpr unsigned IDS_GENERAL_INFORMATION = 181;
inline constexpr unsigned IDS_MEASUREMENT_INFO = 182;
inline constexpr unsigned IDS_INSTRUMENT_INFO = 184;
inline constexpr unsigned IDS_CIC_INFO = 186;
inline constexpr unsigned IDS_ADDITIONAL_INFO = 187;
inline constexpr unsigned IDS_OCC_HEALTH = 175;

struct CMeasurementInfoPages {
    // The pages to show, in the order they are added to the sheet.
    std::vector<std::unique_ptr<CMeasCollPropPage>> pages;
    // The general measurement page, filled whenever field 90 is absent and the application is not 10,
    // even when it is not shown (then it is held here).
    std::unique_ptr<CMeasCollPropPage2> unshownGeneral;
    CMeasCollPropPage1* general = nullptr;
    CMeasCollPropPage4* doseMeter = nullptr;
};

CMeasurementInfoPages BuildMeasurementInfoPages(const CMeasurementInfo& header);
// After OK: the general page's notes (fields 2 to 5) and, for the 8310 dose meter (instrument 4), the
// serial numbers (30, 31) and the calibration time (35). Empty texts and zero times change nothing.
void StoreMeasurementInfoPages(const CMeasurementInfoPages& pages, CMeasurementInfo& header);
// Builds and fills the pages, runs them in the sheet and stores them after OK; the sheet's result.
// Without a sheet nothing is shown or stored and the result is 2.
int EditInSheet(CMeasurementInfo& header, platform::PropertySheet* sheet);
