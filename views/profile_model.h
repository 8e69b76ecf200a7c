// The profile view's state without its window: the four data-set slots and the export column list
// chosen from the settings, the time axis and the private copies of the shown series, the x and y
// ranges, the cursor and the zoom, and the view settings records that keep them with the measurement.
// The window (views/ui/history_view.*) hands the results to its display document and graph.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bulk_memory.h"
#include "project/param_def.h"
#include "values/history.h"
#include "views/time_axis.h"

class CInstrumentData;
class CInstrumentDoc;
class CExtraViewSettings;
class CDataSet;
class CFFTUnits;
class CFFTLineCorrection;

// The measurement document's FFT display choices (scaling 0 RMS .. 5 PSD, dB 0 or engineering units
// 1, unit system, vibration quantity shown) and its reference-spectrum offset in dB.
struct FFTDisplayChoices {
    std::int32_t scaling = 0;
    std::int32_t dBEng = 0;
    std::int32_t unitSystem = 0;
    std::int32_t showDataAs = 2;
    double referenceOffset = 0.0;
};
// The choices the measurement document holds.
FFTDisplayChoices DocumentFFTChoices(const CInstrumentDoc& doc);

// The identity of an empty slot: (1, 0, 0, 2, -327, -327.0, -327.0).
CParamDef NoneParamDef();
// The placeholder of a slot that follows the spectrum cursor until a spectrum view sends its band.
CParamDef CursorPlaceholder(const CParamDef& def);

// "Doc" followed by the document kind in decimal; kinds 17, 20 and 21 use 16.
std::string DocSection(std::int32_t docKind);

// A stored parameter list: a 32-bit count, then that many CParamDef objects. None when the bytes do
// not hold exactly such a list (a count past the bytes, another class, a back reference, a null).
std::optional<std::vector<CParamDef>> ReadParamDefList(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> WriteParamDefList(const std::vector<CParamDef>& list);
// The list stored as a binary value of the user's application key, or none.
std::optional<std::vector<CParamDef>> LoadParamDefList(const std::string& section, const std::string& entry);

// The default y range record, "General"/"YRange". False when there is none or it cannot be read.
bool LoadDefaultYRange(CExtraViewSettings& record);
bool SaveDefaultYRange(const CExtraViewSettings& record);
// A record from bytes (the stored form of "General"/"YRange"); false when they hold none.
bool ReadExtraViewSettings(const std::uint8_t* data, std::size_t size, CExtraViewSettings& record);

struct DataSetSlot {
    std::int32_t bShown = 1;
    std::uint32_t color = 0;
    CParamDef def = NoneParamDef();
    // Following the spectrum cursor (document kinds 14 and 16).
    std::int32_t bFollowCursor = 0;
    std::int32_t nSavedWeighting = 1;
    std::int32_t nSavedBandType = 0;
    double dSavedFrequency = 0.0;
};

class CProfileModel {
public:
    static constexpr std::int32_t kSlots = 4;
    enum XMode { xShowAll = 0, xBestFit = 1, xUser = 2 };
    enum YMode { yInstrument = 0, yAutoscale = 1, yUser = 2 };
    struct Range {
        double min = 0.0;
        double max = 0.0;
    };

    CProfileModel();
    ~CProfileModel();
    CProfileModel(CProfileModel&&) noexcept;
    CProfileModel& operator=(CProfileModel&&) noexcept;

    // ---- data sets (reads the settings of the view's document kind) ----
    // Fills the slots and the export list; true when a slot follows the spectrum cursor (the view
    // then asks the spectrum views for their band).
    bool LoadDataSets(const CInstrumentData& data, std::int32_t docKind);

    // A spectrum view's cursor band (kinds 14 and 16): taken over when it differs from the band held
    // or a refresh is pending; the slots that follow the spectrum cursor get the band and its
    // frequency. True when some slot follows (the view then sets up again).
    bool TakeSpectrumBand(std::int32_t band, double frequency);

    // ---- set-up ----
    // Rebuilds the time axis and the copies of the shown series for samples first .. last (-1: all).
    // False, with no axis and no copies, when the data give no graph. Zoom and cursor are checked
    // against the data: outside values become "not set".
    bool Setup(const CInstrumentData& data, std::int32_t first, std::int32_t last);
    // FFT data: converts the copies in place into the units chosen (the stored series stay as they
    // are), sets the dB offset and the autoscale range again. Sets up units as the view's units.
    void ApplyFFTConversion(const CInstrumentData& data, const FFTDisplayChoices& choices, CFFTUnits& units);
    // The data set of a slot that Setup filled (null otherwise), over the shared one-point axis.
    std::unique_ptr<CDataSet> MakeDataSet(std::int32_t slot) const;
    bool IsSlotActive(std::int32_t slot) const { return m_values[Index(slot)] != nullptr; }
    const platform::BulkArray<double>* GetValues(std::int32_t slot) const
    {
        return m_values[Index(slot)].get();
    }
    const CTimeAxis* GetTimeAxis() const { return m_pTimeAxis.get(); }
    // FFT data after ApplyFFTConversion: the line corrections of the set-up (else null).
    const CFFTLineCorrection* GetLineCorrection() const { return m_lineCorrection.get(); }
    std::int32_t GetSampleCount() const { return m_nSampleCount; }

    // Least and greatest valid level (not -327, -326) of the copies over first .. last; 2 .. 8 when
    // there is none.
    Range GetValueRange(std::int32_t first, std::int32_t last) const;
    // Even whole numbers around the value range (truncation toward zero, as the graph's labels go).
    static Range Autoscale(Range values);
    // Recomputes the autoscale range from the copies over the full range.
    void UpdateAutoscale();

    // The visible window: the zoom when the x mode is not 0, else the full range.
    std::pair<std::int32_t, std::int32_t> GetXWindow() const;
    // Axis 3's minimum and maximum (times); false without a time axis.
    bool GetXRange(double& min, double& max) const;
    // Axis 2's minimum and maximum by the y mode.
    Range GetYRange() const;
    // The cursor after set-up: -1 became the middle of the full range.
    std::int32_t GetCursor() const { return m_nCursor; }

    // ---- view settings records ----
    // Takes cursor, zoom and y range from the document's records kept under `name` (or the default
    // y range). Stored values are checked when set-up knows the data; a bad mode or range is ignored.
    void RestoreViewSettings(CInstrumentDoc& doc, const std::string& name);
    // Writes them back; true when the document was marked modified.
    bool SaveViewSettings(CInstrumentDoc& doc, const std::string& name) const;

    // ---- state (the view's members) ----
    std::array<DataSetSlot, kSlots> m_slots;
    std::vector<CParamDef> m_exportList;
    std::int32_t m_bStep = 1;
    std::int32_t m_bGrid = 1;
    std::int32_t m_bShowDose = 0;
    std::int32_t m_bFFT = 0;
    std::int32_t m_nBandIndex = 214;
    std::int32_t m_bBandRefreshPending = 0;
    std::string m_strHistoryEntry = "History PDefs";
    // Which parameters the "Legend" page offers (the page's filter word).
    std::int32_t m_nLegendFilter = 5;
    std::string m_strExportEntry = "ExpoToSpread PDefs";
    std::int32_t m_nXMode = xShowAll;
    std::int32_t m_nYMode = yInstrument;
    Range m_instrumentRange{0.0, 0.0};
    Range m_autoscaleRange{0.0, 0.0};
    Range m_userRange{20.0, 130.0};
    double m_dDBOffset = 0.0;
    std::int32_t m_nFullFirst = 0;
    std::int32_t m_nFullLast = -1;
    std::int32_t m_nZoomFirst = -1;
    std::int32_t m_nZoomLast = -1;
    std::int32_t m_nCursor = -1;
    std::int32_t m_nCursor2 = -1;

private:
    static std::size_t Index(std::int32_t slot) { return static_cast<std::size_t>(slot & 3); }
    Range& RangeOfMode(std::int32_t mode);
    const Range& RangeOfMode(std::int32_t mode) const;

    std::int32_t m_nSampleCount = 0;
    std::unique_ptr<CTimeAxis> m_pTimeAxis;
    std::array<std::unique_ptr<platform::BulkArray<double>>, kSlots> m_values;
    std::unique_ptr<CFFTLineCorrection> m_lineCorrection;
};
