// The profile view's property sheet without its windows: what the "Axis" and "Legend" pages are filled
// with from the view's state, and how their results go back into it (hints, zoom, ranges, data sets).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "project/param_def.h"
#include "views/profile_model.h"

// The "Axis" page's values (times in seconds since 1970).
struct ProfileAxisPage {
    std::int32_t xMode = 0;
    double userFrom = 0.0, userTo = 0.0;
    double allFrom = 0.0, allTo = 0.0;
    double lineFrom = 0.0, lineTo = 0.0;
    double stepFrom = 0.0, stepTo = 0.0;
    std::int32_t yMode = 0;
    CProfileModel::Range user, instrument, autoscale;
    std::int32_t step = 0, grid = 0, showDose = 0, doseAvailable = 0, saveAsDefault = 0;
    // Filled by FillAxisPage, not shown: the dB offset in force and the best-fit windows.
    double dBOffset = 0.0;
    std::int32_t lineFirst = 0, lineLast = 0, stepFirst = 0, stepLast = 0;
};

// The page for the visible window first .. last, with wLine and wStep samples fitting the plot as a
// line and as steps.
ProfileAxisPage FillAxisPage(const CProfileModel& model, const CTimeAxis& axis, std::int32_t first,
                             std::int32_t last, std::int32_t wLine, std::int32_t wStep);

// The control that gets the focus when the sheet is opened from the level axis: 1175, 1176, 1076.
int AxisFocusId(std::int32_t yMode);

// The "Legend" page's identities of the four slots. A slot that follows the spectrum cursor shows
// its saved weighting and band type with band -200 ("(cursor)") and stops following while the sheet
// is open.
std::array<CParamDef, CProfileModel::kSlots> OpenLegend(CProfileModel& model);
// Cancel: slots showing "(cursor)" follow again with the current band.
void CancelLegend(CProfileModel& model);

struct ProfileLegendResult {
    std::int32_t colorIndex[CProfileModel::kSlots] = {0, 0, 0, 0};
    // The colour box was changed by the user (a colour outside the standard table stays otherwise).
    bool colorSelected[CProfileModel::kSlots] = {false, false, false, false};
    std::vector<CParamDef> chosen;
};

// OK on the "Legend" page: colours and identities into the slots. Returns the hint (4, or 128 when a
// colour or identity changed); count gets the entries other than none; opened are the identities
// OpenLegend gave and openedColor the colour indexes the page started with.
std::intptr_t ApplyLegend(CProfileModel& model, const ProfileLegendResult& page,
                          const std::array<CParamDef, CProfileModel::kSlots>& opened,
                          const std::int32_t openedColor[CProfileModel::kSlots], std::int32_t& count);

// OK on the "Axis" page: step, modes, zoom and ranges into the model. Returns true when the step
// flag changed (a full set-up, hint 128). nonEmpty is the legend's count of parameters.
bool ApplyAxisPage(CProfileModel& model, const CTimeAxis& axis, const ProfileAxisPage& page,
                   std::int32_t nonEmpty);
