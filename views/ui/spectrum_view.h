// The spectrum pane of the measurement split frames: band spectra (octaves and third octaves with the
// broadband "A" and C/L bars) and 429-line FFT spectra as bars, for the totals over the markers or one
// time slot of a spectrum history that follows the profile cursor. The state lives in CSpectrumModel
// (views/spectrum_model.h); this window binds it to its display document and spectrum graph, keeps the
// five cursor kinds and tells the other views its cursor band.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "views/spectrum_model.h"
#include "views/ui/history_view.h"

class CGraphSpectrum;
namespace platform {
class PropertySheet;
}
class CMarkerList;
class CFFTUnits;

class CSpectrumView : public CHistoryView {
public:
    static constexpr std::intptr_t kHintSendOwnBand = 512;
    static constexpr std::intptr_t kHintRestriction = 1024;
    static constexpr std::intptr_t kHintTone = 0x20000000;
    static constexpr std::intptr_t kHintPassOn = 0x40000000;

    explicit CSpectrumView(QWidget* parent = nullptr);
    ~CSpectrumView() override;
    std::string GetViewId() const override { return "101"; }

    CGraphSpectrum* GetSpectrumGraph() const;
    CSpectrumModel& GetSpectrumModel() { return m_spec; }
    CInstrumentDoc* GetInstrumentDoc() const;
    CFFTUnits& GetFFTUnits() const { return *m_pUnits; }
    // The print title or the screen title of the graph.
    void GetGraphTitle(std::string& out, bool print) const;

    // ---- the base's operations ----
    void SaveViewSettings() override;
    void SetupGraph(std::int32_t first, std::int32_t last) override;
    void ShowContextMenu(QPoint point) override;
    void LoadDataSets() override;
    bool ShowProperties(int page, int focus) override;
    void ApplyYRange() override;
    void ApplyXRange() override;
    bool ExportToFile(const std::string& path, bool worksheet) override;
    bool IsSpectrumView() const override { return true; }
    bool OffersPlay() const override { return false; }
    double GetCursorBandFrequency() const override;

    // ---- added operations ----
    virtual std::int32_t GetBandOfBar(std::int32_t bar) const;
    virtual void SetFFTDisplay();

    // ---- framework ----
    void OnInitialUpdate() override;
    void OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object) override;
    void OnDocumentClosing() override;

    // The cursor kind commands 33134..33138.
    void OnCursorKind(std::int32_t kind);
    // Sends the cursor's band to every view of the document (hint 32).
    void SendCursorBand();
    // Whether the data hold parameter 110 as a total equal to 1.
    bool ToneAllowed() const;

    // The property sheet, run modally; tests replace it (true: OK).
    static std::function<bool(platform::PropertySheet& sheet)> s_runSheet;
    // Bands sent so far (for tests).
    std::int64_t m_nBandsSent = 0;

private:
    class SpectrumListener : public platform::DocumentView {
    public:
        explicit SpectrumListener(CSpectrumView& view) : m_view(view) {}
        void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint,
                              platform::ArchiveObject* object) override;

    private:
        CSpectrumView& m_view;
    };

    void RegisterSpectrumCommands();
    void FillLegend();
    // The legend boxes' checks into the shown flags of their spectra.
    void TakeLegendChecks();
    void StoreCursorRange();

    CSpectrumModel m_spec;
    std::unique_ptr<CMarkerList> m_pRestriction;
    std::unique_ptr<CFFTUnits> m_pUnits;
    SpectrumListener m_spectrumListener{*this};
    bool m_bDetached = false;
};
