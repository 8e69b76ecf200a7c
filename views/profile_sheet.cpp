/*
 * Turns the view's model into the values of the axis and legend pages and writes accepted values
 * back. FillAxisPage also stores the decibel offset and the two best-fit windows in the page, and
 * ApplyAxisPage relies on them later. OpenLegend changes the model itself by stopping the
 * cursor-following slots, so each opening has to end in CancelLegend or ApplyLegend. ApplyLegend
 * compares against the identities OpenLegend returned, and its count of entries is what
 * ApplyAxisPage takes as nonEmpty.
 */
#include "views/profile_sheet.h"

#include <algorithm>

#include "app/utilities.h"

ProfileAxisPage FillAxisPage(const CProfileModel& model, const CTimeAxis& axis, std::int32_t first,
                             std::int32_t last, std::int32_t wLine, std::int32_t wStep)
{
    ProfileAxisPage page;
    const std::int32_t fullFirst = model.m_nFullFirst, fullLast = model.m_nFullLast;
    page.userFrom = axis.GetValue(first);
    page.userTo = axis.GetValue(last);
    page.allFrom = axis.GetValue(fullFirst);
    page.allTo = axis.GetValue(fullLast);
    // Places a window of width w at first, moving it left when it would pass the end of the data
    // and cutting it when the data is shorter. With data 0..99, first 80 and w 50, b becomes 99
    // and a becomes 49. The sums use 64 bits so that a large w cannot overflow.
    auto fit = [&](std::int32_t w, std::int32_t& a, std::int32_t& b) {
        b = static_cast<std::int32_t>(std::min<std::int64_t>(fullLast, std::int64_t(first) + w));
        a = static_cast<std::int32_t>(std::max<std::int64_t>(fullFirst, std::int64_t(b) - w));
    };
    fit(wLine, page.lineFirst, page.lineLast);
    fit(wStep, page.stepFirst, page.stepLast);
    page.lineFrom = axis.GetValue(page.lineFirst);
    page.lineTo = axis.GetValue(page.lineLast);
    page.stepFrom = axis.GetValue(page.stepFirst);
    page.stepTo = axis.GetValue(page.stepLast);

    page.dBOffset = model.m_dDBOffset;
    page.instrument = {model.m_instrumentRange.min + page.dBOffset,
                       model.m_instrumentRange.max + page.dBOffset};
    page.user = {model.m_userRange.min + page.dBOffset, model.m_userRange.max + page.dBOffset};
    page.autoscale = model.m_autoscaleRange;

    // The mode is deduced from the window alone. Showing everything is tested first, so it wins
    // when the full range also has the best-fit width.
    const std::int32_t w = model.m_bStep ? wStep : wLine;
    if (first == fullFirst && last == fullLast)
        page.xMode = CProfileModel::xShowAll;
    else if (std::int64_t(last) - first == w)
        page.xMode = CProfileModel::xBestFit;
    else
        page.xMode = CProfileModel::xUser;
    page.yMode = model.m_nYMode;
    page.step = model.m_bStep;
    page.grid = model.m_bGrid;
    page.showDose = model.m_bShowDose;
    return page;
}

int AxisFocusId(std::int32_t yMode)
{
    return yMode == 0 ? 1175 : yMode == 1 ? 1176 : 1076;
}

std::array<CParamDef, CProfileModel::kSlots> OpenLegend(CProfileModel& model)
{
    std::array<CParamDef, CProfileModel::kSlots> ids;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        DataSetSlot& slot = model.m_slots[i];
        // The saved weighting and band type stay in the slot, so CancelLegend can use them again.
        if (slot.bFollowCursor) {
            slot.def.FreqWeighting = slot.nSavedWeighting;
            slot.def.BandType = slot.nSavedBandType;
            slot.def.Band = -200;
            slot.bFollowCursor = 0;
        }
        ids[i] = slot.def;
    }
    return ids;
}

void CancelLegend(CProfileModel& model)
{
    // Band -200 is the only trace of which slots were following, because OpenLegend cleared their
    // flags.
    for (DataSetSlot& slot : model.m_slots)
        if (slot.def.Band == -200) {
            slot.bFollowCursor = 1;
            slot.def.FreqWeighting = slot.nSavedWeighting;
            slot.def.BandType = slot.nSavedBandType;
            slot.def.Band = model.m_nBandIndex;
        }
}

std::intptr_t ApplyLegend(CProfileModel& model, const ProfileLegendResult& page,
                          const std::array<CParamDef, CProfileModel::kSlots>& opened,
                          const std::int32_t openedColor[CProfileModel::kSlots], std::int32_t& count)
{
    std::intptr_t hint = 4;
    count = 0;
    for (std::size_t i = 0; i < model.m_slots.size(); ++i) {
        DataSetSlot& slot = model.m_slots[i];
        if (page.colorSelected[i] || page.colorIndex[i] != openedColor[i]) {
            const std::uint32_t color = GetStandardColor(page.colorIndex[i]);
            // Picking the colour the slot already has leaves the hint at 4.
            if (color != slot.color) {
                slot.color = color;
                hint = 128;
            }
        }
        // A chosen list shorter than the slot count empties the remaining slots.
        const CParamDef def = i < page.chosen.size() ? page.chosen[i] : NoneParamDef();
        if (def != opened[i]) {
            slot.def = def;
            slot.bShown = 1;
            hint = 128;
        }
        if (def != NoneParamDef())
            ++count;
        // This runs for unchanged entries too. OpenLegend switched following off, so without it a
        // plain OK would detach the slot from the cursor.
        if (def.Band == -200) {
            slot.bFollowCursor = 1;
            slot.nSavedWeighting = def.FreqWeighting;
            slot.nSavedBandType = def.BandType;
            slot.dSavedFrequency = -327.0;
        }
    }
    for (DataSetSlot& slot : model.m_slots)
        if (slot.bFollowCursor) {
            slot.def = CursorPlaceholder(slot.def);
            model.m_bBandRefreshPending = 1;
        }
    return hint;
}

bool ApplyAxisPage(CProfileModel& model, const CTimeAxis& axis, const ProfileAxisPage& page,
                   std::int32_t nonEmpty)
{
    // Has to be read before the next line overwrites the flag.
    const bool stepChanged = (page.step != 0) != (model.m_bStep != 0);
    model.m_bStep = page.step;
    model.m_nXMode = page.xMode;
    model.m_nYMode = page.yMode;
    // Autoscaling has nothing to scale to without parameters.
    if (model.m_nYMode == CProfileModel::yAutoscale && nonEmpty == 0)
        model.m_nYMode = CProfileModel::yInstrument;
    const std::int32_t fullFirst = model.m_nFullFirst, fullLast = model.m_nFullLast;
    // Show-all matches neither branch, so the stored zoom indexes stay as they were.
    if (page.xMode == CProfileModel::xBestFit) {
        model.m_nZoomFirst = page.step ? page.stepFirst : page.lineFirst;
        model.m_nZoomLast = page.step ? page.stepLast : page.lineLast;
    } else if (page.xMode == CProfileModel::xUser) {
        double from = page.userFrom, to = page.userTo;
        // The negated test also catches NaN, which fails both comparisons.
        if (!(from >= page.allFrom && from <= page.allTo))
            from = page.allFrom;
        if (!(to >= page.allFrom && to <= page.allTo))
            to = page.allTo;
        std::int32_t start = axis.GetIndex(from);
        std::int32_t end = std::max(start, axis.GetIndex(to));
        // A line needs two samples. A single index 5 becomes 4..5, and at the left edge 0 becomes
        // 0..1.
        if (!page.step && start == end) {
            start = std::max(fullFirst, start - 1);
            if (start == end)
                end = std::min(fullLast, end + 1);
        }
        model.m_nZoomFirst = start;
        model.m_nZoomLast = end;
    }
    // Undoes the offset FillAxisPage added: a stored 20 with offset 10 is shown as 30 and comes
    // back as 20.
    model.m_userRange = {page.user.min - page.dBOffset, page.user.max - page.dBOffset};
    model.m_bGrid = page.grid;
    model.m_bShowDose = page.showDose;
    return stepChanged;
}
