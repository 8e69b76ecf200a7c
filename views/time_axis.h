// The time axis of a profile: one point per logged sample, either regular (start + i x step) or from a
// series of per-sample time stamps. Times are seconds since 1970 with milliseconds.
//
// In the axis interface the lower edge of a point is the sample's start, its value the centre of the
// sample's interval and its upper edge the interval's end (the next stamp, or start + step for the
// last one). GetIndex answers the sample of a time, always within 0 .. count - 1 (or -1 for an axis
// without points), whatever the stamps hold: unordered or missing stamps, a step of 0 or NaN.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "values/axis.h"
#include "values/date_time.h"

template <class T> class CAxisEnum;

template <> class CAxisEnum<CDateTime> : public CAxis {
public:
    // Regular logging: sample i starts at start + i x step.
    CAxisEnum(std::int32_t count, double start, double step, bool stepGraph);
    // Per-sample stamps (seconds); a sample beyond the stamps given starts one step after the one
    // before it. No stamp at all counts as a single stamp 0.
    CAxisEnum(std::int32_t count, std::shared_ptr<const std::vector<double>> stamps, double step,
              bool stepGraph);
    CAxisEnum(const CAxisEnum& other) = default;

    std::unique_ptr<CAxis> Clone() const override;
    // The sample's start, centre and end.
    double GetLowerEdge(std::int32_t index) const override { return GetStart(index); }
    double GetValue(std::int32_t index) const override { return GetCentre(index); }
    double GetUpperEdge(std::int32_t index) const override { return GetEnd(index); }
    // Same count and same unit kind.
    bool IsEqual(const CAxis& other) const override;
    std::int32_t GetIndex(double t) const override;

    double GetStart(std::int32_t index) const;
    double GetCentre(std::int32_t index) const;
    double GetEnd(std::int32_t index) const;

    const std::string& GetName() const { return m_strName; }
    double GetStep() const { return m_dStep; }
    bool IsRegular() const { return m_bRegular; }
    bool IsStepGraph() const { return m_bStepGraph; }
    void SetStepGraph(bool on) { m_bStepGraph = on; }

private:
    double Stamp(std::int32_t index) const;
    std::int32_t Clamp(double index) const;

    std::string m_strName = "Time";
    double m_dStart = 0.0;
    std::shared_ptr<const std::vector<double>> m_stamps; // per-sample stamps, or null (regular)
    double m_dStep = 0.0;
    bool m_bRegular = true;
    bool m_bStepGraph = false;
};

using CTimeAxis = CAxisEnum<CDateTime>;
