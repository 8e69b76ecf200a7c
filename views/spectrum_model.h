// The spectrum view's state without its window: the four spectrum slots chosen from the settings, the
// bar axis (band bars with their labels, the gap, "A" and C/L bars, or the 429 FFT lines), the values
// of each slot over the bars for a total or one time slot of a spectrum history, the level ranges, the
// time-slot title, the cursor kinds with their saved bar ranges, the export rows and the view records.
// The window (views/ui/spectrum_view.*) hands the results to its display document and spectrum graph.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "project/param_def.h"
#include "views/profile_model.h"

class CAxisBarText;
class CDataSet;
class CDisplayDoc;
class CExportTo;
class CFFTUnits;
class CInstrumentData;
class CInstrumentDoc;
class CMarkerList;
class CMeasurementInfo;
class CSpectrum;

inline constexpr std::int32_t kBroadbandBand = 100;
inline constexpr std::int32_t kSpectrumFFTLines = 429;

// The bars of the x axis: one per band of the first shown spectrum, then the gap, "A" and C/L bars
// when broadband values exist; or the 429 FFT lines (empty labels).
struct SpectrumBarAxis {
    std::int32_t type = 0; // 3 octave, 4 third octave, FFT band types 5..12
    std::int32_t firstBand = -1;
    std::int32_t bandCount = -1;
    bool fft = false;
    bool hasA = false;
    bool hasCL = false;
    std::int32_t secondWeighting = 1;
    std::vector<std::string> labels;
    std::vector<std::uint8_t> shown;

    std::int32_t BarCount() const { return static_cast<std::int32_t>(labels.size()); }
    bool IsBandBar(std::int32_t bar) const { return bar >= 0 && bar < bandCount; }
    std::int32_t GapBar() const { return hasA ? bandCount : -1; }
    std::int32_t ABar() const { return hasA ? bandCount + 1 : -1; }
    std::int32_t CLBar() const { return hasCL ? bandCount + 2 : -1; }
};

// The label of a band: its centre frequency with 2 decimals (31.50, 1000); "" outside the tables.
std::string SpectrumBandLabel(std::int32_t band, std::int32_t type);
// Band bars of a spectrum, with the extra bars; third-octave labels are shown only on bands divisible
// by 3. hasCL needs hasA.
SpectrumBarAxis MakeBandBarAxis(std::int32_t type, std::int32_t firstBand, std::int32_t count, bool hasA,
                                bool hasCL, std::int32_t secondWeighting);
SpectrumBarAxis MakeFFTBarAxis(std::int32_t type);
std::unique_ptr<CAxisBarText> MakeAxis(const SpectrumBarAxis& axis);

// The bar values of one spectrum: -327 everywhere, band b at bar b - first band when that bar exists and
// the spectrum's type matches the axis (the rest is dropped), A and C/L into their bars.
std::vector<double> PlaceSpectrumBars(const SpectrumBarAxis& axis, const CSpectrum& spectrum, double a,
                                      double cl);

// The band a bar stands for: first band + bar for a band bar (FFT: the line), else 100.
std::int32_t BandOfBar(const SpectrumBarAxis& axis, std::int32_t bar);
// The initial cursor: the "A" bar when a C/L bar exists or only "A" does, else (first + last) / 2.
std::int32_t InitialCursorBar(const SpectrumBarAxis& axis, std::int32_t first, std::int32_t last);

// "Show All" minimum: trunc(trunc(min - 10) / 10) x 10, at least 0 for band spectra.
double SpectrumShowAllMinimum(double min, bool fft);

// ---- cursor kinds ----

// The "CURSORS" settings; stored values outside their ranges read as the defaults (a harmonic position
// above the count as 1).
struct SpectrumCursorSettings {
    std::int32_t deltaType = 0;
    std::int32_t harmonics = 10;
    std::int32_t harmonicAt = 1;
    std::int32_t corrected = 0;

    static SpectrumCursorSettings Load();
    bool Save() const;
    // Values within their ranges (the defaults in place of the others).
    SpectrumCursorSettings Checked() const;
};

class CSpectrumCursors {
public:
    // Command ids of the kinds 0..4.
    static constexpr unsigned kFirstCommand = 33134;

    // Whether kind k is available: 0 always, 1..3 for FFT spectra, 4 when the tone results exist.
    static bool Available(std::int32_t kind, bool fft, bool tone);
    // Reads the current kind's range from the display document into its saved range.
    void StoreCurrent(const CDisplayDoc& doc);
    // Command of kind k: stores the current range and takes k; false when not available (ignored).
    bool Select(std::int32_t kind, const CDisplayDoc& doc, bool fft, bool tone);
    // Hands the settings to the display document (delta presentation, harmonic count, position and
    // correction).
    void ApplySettings(CDisplayDoc& doc) const;
    // Placement after a set-up with data: the cursor bar, the start-up ranges or the current kind's
    // range, then the main cursor at the cursor bar.
    void Place(CDisplayDoc& doc, std::int32_t cursor);
    // Tone availability (hint 0x20000000 with 0): the kind becomes 4 when the value is 1, else 0.
    void OnToneResults(CDisplayDoc& doc, bool hasTone, double value);

    std::int32_t m_nKind = 0;
    std::int32_t m_bStartup = 1;
    std::array<std::array<std::int32_t, 2>, 6> m_ranges{};
    SpectrumCursorSettings m_settings;
};

// ---- the model ----

struct SpectrumSlot {
    std::int32_t bShown = 1;
    std::uint32_t color = 0;
    CParamDef def = NoneParamDef();
};

// The reference spectrum's identity for a zoom exponent: (111, 0, 0, zoom + 5, 1327).
CParamDef ReferenceParamDef(std::int32_t zoomExponent);

class CSpectrumModel {
public:
    static constexpr std::int32_t kSlots = 4;
    struct Range {
        double min = 0.0;
        double max = 0.0;
    };
    enum YMode { yShowAll = 0, yAutoscale = 1, yUser = 2 };

    CSpectrumModel();
    ~CSpectrumModel();

    // ---- data sets (reads the settings of the document kind) ----
    void LoadDataSets(const CInstrumentData& data, std::int32_t docKind);

    // ---- set-up ----
    // Rebuilds the bar axis and the slot values: totals over the restriction (or the data's unmarked
    // ranges), else the time slot of the spectrum histories. False when no slot yields a spectrum
    // ("No spectrum available", 20..130 dB). The full bar range is every bar, or the asked bars
    // first..last (within the bars) when first is not -1.
    bool Setup(CInstrumentData& data, const CMarkerList* restriction, std::int32_t first = -1,
               std::int32_t last = -1);
    // FFT data: converts the values into the chosen scaling and units (parameter 111 also moved by the
    // choices' reference offset), sets the level offset and the autoscale range again.
    void ApplyFFTConversion(const CInstrumentData& data, const FFTDisplayChoices& choices, CFFTUnits& units);
    // The data set of a slot that Setup filled (null otherwise).
    std::unique_ptr<CDataSet> MakeDataSet(std::int32_t slot) const;
    bool IsSlotActive(std::int32_t slot) const { return m_active[Index(slot)]; }
    const std::vector<double>& GetValues(std::int32_t slot) const { return m_values[Index(slot)]; }
    const SpectrumBarAxis& GetAxis() const { return m_axis; }
    // The first band number and the number of band bars of a spectrum that a derived view draws
    // itself (-1 when none).
    void SetBandRange(std::int32_t firstBand, std::int32_t bandCount)
    {
        m_axis.firstBand = firstBand;
        m_axis.bandCount = bandCount;
    }
    // The bar labels of such a spectrum, one per bar.
    void SetBarLabels(const std::vector<std::string>& labels) { m_axis.labels = labels; }
    bool HasData() const { return m_axis.BarCount() > 0; }
    // The y range by the mode: "Show All" and the user range moved by the level offset, the autoscale
    // range as it is.
    Range GetYRange() const;
    // The mode's own range, without the level offset (the stored default record).
    const Range& GetModeRange() const;
    // The time slot count of the spectrum histories (0 for totals).
    std::int32_t GetSlotCount() const { return m_nSlotCount; }

    // Hint 32 from a profile view: the new time slot, kept even where a history lacks it. False (nothing
    // to do) while no slot is chosen, for the current one, or for totals.
    bool TakeTimeSlot(std::int32_t slot);

    // The reference hints 0x10000000 with v (0 show, 1 redraw, 2 remove); true when a rebind is due.
    bool OnReferenceHint(std::int32_t v);

    // ---- export ----
    struct ExportRow {
        std::string label;
        std::vector<double> values;
    };
    // One row per visible bar but the gap bar: band bars with their own labels, FFT lines with "%.3f" of
    // their frequency, the "A" and C/L bars with theirs.
    std::vector<ExportRow> ExportRows(std::int32_t first, std::int32_t last) const;
    // The whole table into an opened writer: header lines, "Scaling:" (FFT), "Spectrum Time Slot:", the
    // column header row and the rows. unitText: the FFT unit text ("" for band spectra).
    void WriteExport(CExportTo& writer, const CMeasurementInfo* info, std::int32_t first, std::int32_t last,
                     const std::string& scalingName, const std::string& unitText, bool engineering,
                     const CFFTUnits* units) const;

    // ---- view records (cursor bar, time slot as second cursor, zoom, y mode) ----
    void RestoreViewSettings(CInstrumentDoc& doc, const std::string& name);
    bool SaveViewSettings(CInstrumentDoc& doc, const std::string& name) const;

    // ---- state ----
    std::array<SpectrumSlot, kSlots> m_slots;
    std::int32_t m_bBar = 1;
    std::int32_t m_bGrid = 1;
    std::int32_t m_bContour = 0;
    std::int32_t m_bFFT = 0;
    std::int32_t m_bVibration = 0;
    std::int32_t m_bReferenceShown = 0;
    std::int32_t m_nDisplayFlags = 16;
    double m_dZoomExponent = 0.0;
    double m_dStartFrequency = 0.0;
    std::int32_t m_bWeightedFFT = 0;
    std::string m_strListEntry = "Spectrum PDefs";
    std::string m_strBarEntry = "Bar";
    std::int32_t m_nYMode = yShowAll;
    Range m_showAllRange{0.0, 0.0};
    Range m_autoscaleRange{0.0, 0.0};
    Range m_userRange{20.0, 130.0};
    double m_dLevelOffset = 0.0;
    std::int32_t m_nXMode = 0;
    std::int32_t m_nFullFirst = 0;
    std::int32_t m_nFullLast = -1;
    std::int32_t m_nVisFirst = -1;
    std::int32_t m_nVisLast = -1;
    std::int32_t m_nCursor = -1;
    std::int32_t m_nTimeSlot = -1;
    std::string m_strTitle;      // the time-slot text (print title)
    std::string m_strNoSpectrum; // string 349 when no spectrum
    CSpectrumCursors m_cursors;

private:
    static std::size_t Index(std::int32_t slot) { return static_cast<std::size_t>(slot & 3); }
    void UpdateAutoscale();

    SpectrumBarAxis m_axis;
    std::array<std::vector<double>, kSlots> m_values;
    std::array<bool, kSlots> m_active{};
    std::int32_t m_nSlotCount = 0;
    bool m_bStoredValid = false;
    bool m_bSlotFromRecord = false; // the time slot came from the view records
};
