// The abscissa of a data object: its point count, the value and cell edges of every point, a label per
// point and a unit. Six kinds: linear, logarithmic, fractional-octave bands, text labels, a table of
// values and text labels with a show flag each. The class names and schema 1 are stored format, since
// data objects store their axis as an object.
//
// Axes read from files may be degenerate (no points, step 0, ratio 0 or 1, 0 bands per octave): every
// operation still answers without undefined behaviour; GetIndex gives -1 when the axis has no point or
// the index is not a finite 32-bit number, and the table and label kinds answer an index outside
// their points with NaN or the index label.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/archive.h"

class CAxisLinear;
class CAxisLogarithmic;
class CAxisOctave;
class CAxisText;
class CAxisTable;

class CAxis : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CAxis)
public:
    // Unit kinds and their texts: 0 none, 1 "Hz", 2 "Second", 3 "RPM", 4 "Revolution", 5 "Order".
    enum UnitKind {
        unitNone = 0,
        unitHz = 1,
        unitSecond = 2,
        unitRPM = 3,
        unitRevolution = 4,
        unitOrder = 5
    };

    CAxis() = default;
    CAxis(std::int32_t count, std::int32_t unitKind);
    CAxis(const CAxis& other) = default;
    CAxis& operator=(const CAxis&) = delete;

    // The caller owns what SubAxis and Clone return; null for the kinds that cannot give one.
    virtual std::unique_ptr<CAxis> SubAxis(std::int32_t first, std::int32_t last) const;
    virtual std::unique_ptr<CAxis> Clone() const;
    virtual double GetLowerEdge(std::int32_t index) const;
    virtual double GetValue(std::int32_t index) const;
    virtual double GetUpperEdge(std::int32_t index) const;
    virtual std::string GetLabel(std::int32_t index) const;
    // Moves the axis on by one point.
    virtual void Shift() {}
    virtual bool IsEqual(const CAxis& other) const;
    virtual std::int32_t GetIndex(double value) const;
    // The typed halves of IsEqual: true only when this axis is of that kind and equal to `other`.
    virtual bool IsEqualLinear(const CAxisLinear& other) const { return false; }
    virtual bool IsEqualLogarithmic(const CAxisLogarithmic& other) const { return false; }
    virtual bool IsEqualOctave(const CAxisOctave& other) const { return false; }
    virtual bool IsEqualText(const CAxisText& other) const { return false; }
    virtual bool IsEqualTable(const CAxisTable& other) const { return false; }

    std::int32_t GetCount() const { return m_nCount; }
    std::int32_t GetUnitKind() const { return m_nUnitKind; }
    const std::string& GetUnitText() const { return m_strUnitText; }
    // GetValue(0) and GetValue(count - 1).
    void GetRange(double& first, double& last) const;

    // Point count, unit kind, unit text. A negative point count read raises genericException.
    void Serialize(platform::Archive& ar) override;

    // The text of a unit kind ("" for kinds outside the table).
    static std::string UnitText(std::int32_t unitKind);

protected:
    // value rounded half away from zero, or -1 when the axis has no point or the result is not a
    // finite 32-bit index.
    std::int32_t RoundedIndex(double t) const;

    std::int32_t m_nCount = 0;
    std::int32_t m_nUnitKind = 0;
    std::string m_strUnitText;
};

class CAxisLinear : public CAxis {
    DECLARE_ARCHIVE_SERIAL(CAxisLinear)
public:
    CAxisLinear() = default;
    CAxisLinear(std::int32_t count, double start, double step, std::int32_t unitKind);
    CAxisLinear(const CAxisLinear& other) = default;

    std::unique_ptr<CAxis> SubAxis(std::int32_t first, std::int32_t last) const override;
    std::unique_ptr<CAxis> Clone() const override;
    double GetLowerEdge(std::int32_t index) const override;
    double GetValue(std::int32_t index) const override;
    double GetUpperEdge(std::int32_t index) const override;
    void Shift() override { m_dStart += m_dStep; }
    bool IsEqual(const CAxis& other) const override { return other.IsEqualLinear(*this); }
    std::int32_t GetIndex(double value) const override;
    bool IsEqualLinear(const CAxisLinear& other) const override;

    double GetStart() const { return m_dStart; }
    double GetStep() const { return m_dStep; }
    void Serialize(platform::Archive& ar) override;

private:
    double m_dStart = 0.0;
    double m_dStep = 0.0;
};

class CAxisLogarithmic : public CAxis {
    DECLARE_ARCHIVE_SERIAL(CAxisLogarithmic)
public:
    CAxisLogarithmic() = default;
    CAxisLogarithmic(std::int32_t count, double start, double ratio, std::int32_t unitKind);
    CAxisLogarithmic(const CAxisLogarithmic& other) = default;

    std::unique_ptr<CAxis> SubAxis(std::int32_t first, std::int32_t last) const override;
    std::unique_ptr<CAxis> Clone() const override;
    double GetLowerEdge(std::int32_t index) const override;
    double GetValue(std::int32_t index) const override;
    double GetUpperEdge(std::int32_t index) const override;
    void Shift() override { m_dStart *= m_dRatio; }
    bool IsEqual(const CAxis& other) const override { return other.IsEqualLogarithmic(*this); }
    std::int32_t GetIndex(double value) const override;
    bool IsEqualLogarithmic(const CAxisLogarithmic& other) const override;

    double GetStart() const { return m_dStart; }
    double GetRatio() const { return m_dRatio; }
    void Serialize(platform::Archive& ar) override;

private:
    double m_dStart = 0.0;
    double m_dRatio = 0.0;
};

// Bands k = index + first band, b bands per octave; nominal values for octaves and third octaves.
class CAxisOctave : public CAxis {
    DECLARE_ARCHIVE_SERIAL(CAxisOctave)
public:
    CAxisOctave() = default;
    CAxisOctave(std::int32_t count, std::int32_t firstBand, std::int32_t bandsPerOctave);
    CAxisOctave(const CAxisOctave& other) = default;

    std::unique_ptr<CAxis> SubAxis(std::int32_t first, std::int32_t last) const override;
    std::unique_ptr<CAxis> Clone() const override;
    double GetLowerEdge(std::int32_t index) const override;
    double GetValue(std::int32_t index) const override;
    double GetUpperEdge(std::int32_t index) const override;
    void Shift() override;
    bool IsEqual(const CAxis& other) const override { return other.IsEqualOctave(*this); }
    std::int32_t GetIndex(double value) const override;
    bool IsEqualOctave(const CAxisOctave& other) const override;

    std::int32_t GetFirstBand() const { return m_nFirstBand; }
    std::int32_t GetBandsPerOctave() const { return m_nBandsPerOctave; }
    void Serialize(platform::Archive& ar) override;

    // The nominal octave value of band k (-10..16) and third-octave value of band k (-21..49).
    static double NominalOctave(std::int64_t k);
    static double NominalThirdOctave(std::int64_t k);

private:
    std::int32_t m_nFirstBand = 0;
    std::int32_t m_nBandsPerOctave = 0;
};

class CAxisText : public CAxis {
    DECLARE_ARCHIVE_SERIAL(CAxisText)
public:
    CAxisText() = default;
    CAxisText(const std::vector<std::string>& labels, std::int32_t unitKind);
    CAxisText(const CAxisText& other) = default;

    std::unique_ptr<CAxis> Clone() const override;
    std::string GetLabel(std::int32_t index) const override;
    bool IsEqual(const CAxis& other) const override { return other.IsEqualText(*this); }
    bool IsEqualText(const CAxisText& other) const override;

    const std::vector<std::string>& GetLabels() const { return m_labels; }
    void Serialize(platform::Archive& ar) override;

private:
    std::vector<std::string> m_labels;
};

// An ascending table of point values.
class CAxisTable : public CAxis {
    DECLARE_ARCHIVE_SERIAL(CAxisTable)
public:
    CAxisTable() = default;
    CAxisTable(std::int32_t count, const double* values, std::int32_t unitKind);
    CAxisTable(const CAxisTable& other) = default;

    std::unique_ptr<CAxis> SubAxis(std::int32_t first, std::int32_t last) const override;
    std::unique_ptr<CAxis> Clone() const override;
    double GetLowerEdge(std::int32_t index) const override;
    double GetValue(std::int32_t index) const override;
    double GetUpperEdge(std::int32_t index) const override;
    bool IsEqual(const CAxis& other) const override { return other.IsEqualTable(*this); }
    std::int32_t GetIndex(double value) const override;
    bool IsEqualTable(const CAxisTable& other) const override;

    const std::vector<double>& GetTable() const { return m_values; }
    void Serialize(platform::Archive& ar) override;

private:
    bool InTable(std::int32_t index) const { return index >= 0 && index < std::int32_t(m_values.size()); }
    std::vector<double> m_values;
};

// Text labels with a show flag each (the flags are not stored; a loaded axis shows every label).
class CAxisBarText : public CAxis {
    DECLARE_ARCHIVE_SERIAL(CAxisBarText)
public:
    CAxisBarText() = default;
    CAxisBarText(const std::vector<std::string>& labels, std::int32_t unitKind);
    CAxisBarText(const CAxisBarText& other) = default;

    std::unique_ptr<CAxis> Clone() const override;
    // True for any axis of the same unit kind and point count (the other axis, asked the other way
    // round, answers false).
    bool IsEqual(const CAxis& other) const override;
    std::int32_t GetIndex(double value) const override;
    // Label index, or "" when shownOnly is set and the label's show flag is 0.
    virtual std::string GetShownLabel(std::int32_t index, bool shownOnly) const;
    // Copies the point count's flags (as many as `flags` holds) into the show flags; returns the count.
    std::int32_t SetLabelFlags(std::span<const std::uint8_t> flags);

    const std::vector<std::string>& GetLabels() const { return m_labels; }
    const std::vector<std::uint8_t>& GetShowFlags() const { return m_showFlags; }
    void Serialize(platform::Archive& ar) override;

private:
    std::vector<std::string> m_labels;
    std::vector<std::uint8_t> m_showFlags;
};

// Tick marks over a range: major tick values with their relative positions (0 at the range's low end,
// 1 at its high end) and the relative positions of the minor ticks.
struct AxisTicks {
    std::vector<double> majorValues;
    std::vector<double> majorPositions;
    std::vector<double> minorPositions;
};

// Ticks of a linear scale with at most about maxTicks major steps and a major step of at least
// minStep. An empty, reversed or non-finite range gives no ticks.
AxisTicks CalcLinearTicks(int maxTicks, double lo, double hi, int minStep);
// Ticks of a logarithmic scale (decades, with 2 and 5 or 3 in between when there is room). A range
// that is empty, reversed, not finite or has lo <= 0 gives no ticks.
AxisTicks CalcLogTicks(int maxTicks, double lo, double hi);
// Ticks of an octave-band scale (the octave series in groups of three decades); ranges as above.
AxisTicks CalcOctaveTicks(int maxTicks, double lo, double hi);

// The same three operations with their results in the caller's arrays: the major tick values, their
// relative positions and the minor tick positions (each replaced, empty when there are no ticks) and
// the counts of major and minor ticks.
void CalcLinearTicks(int maxTicks, double lo, double hi, std::vector<double>& majorValues,
                     std::vector<double>& majorPositions, std::vector<double>& minorPositions,
                     int& majorCount, int& minorCount, int minStep);
void CalcLogTicks(int maxTicks, double lo, double hi, std::vector<double>& majorValues,
                  std::vector<double>& majorPositions, std::vector<double>& minorPositions, int& majorCount,
                  int& minorCount);
void CalcOctaveTicks(int maxTicks, double lo, double hi, std::vector<double>& majorValues,
                     std::vector<double>& majorPositions, std::vector<double>& minorPositions,
                     int& majorCount, int& minorCount);

// s = mantissa × power with power = 10^floor(log10 |s|) (mantissa 0 and power 1 for s = 0).
void SplitMantissa(double s, double& mantissa, double& power);
