// The "Markers" property page: each marker type's name, colour and function, edited on a working copy
// of a marker map that reaches its target only through Apply.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/qt/property_sheet.h"
#include "views/marker_setup_model.h"

class CMarkerMap;

class CMarkerSetup : public platform::PropertyPage {
public:
    // target may be null (then nothing is applied); the page starts on the marker type; captionId 0
    // keeps the description's caption; resetShown offers "&Reset".
    explicit CMarkerSetup(CMarkerMap* target = nullptr, int readOnly = 1, std::int32_t markerType = 3,
                          unsigned captionId = 0, int resetShown = 0);
    // Made by name: no target map, read-only, marker type 3, no caption, no "&Reset".
    static std::unique_ptr<CMarkerSetup> CreateObject() { return std::make_unique<CMarkerSetup>(); }

    // With changes stored: the target becomes a copy of the working map and the answer is true.
    bool Apply() { return m_model.Apply(); }

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    // The current type's defaults, stored as unchanged settings; also when the sheet is cancelled,
    // which changes only the working copy that is then dropped.
    void OnReset() override;
    // "&Reset".
    void OnResetButton();

    void OnSelectMarker(int entry);
    void OnChangeName();
    // The colour combo's choice: the standard colour at the chosen index is stored (taken as soon as a
    // colour is picked, so that no other control needs the focus first).
    void OnColorKillFocus();
    void OnFunction();
    void LoadMarker();
    // The fields into the working map (with reset: as unchanged settings), then the controls.
    void StoreMarker(bool reset);
    void UpdateControls();
    // A function kind as its radio position (kindToChoice), or a radio position as its kind.
    static int MapFunction(int value, bool kindToChoice);

    CMarkerSetupModel& GetModel() { return m_model; }
    int m_bResetShown;

protected:
    bool OnControlNotify(unsigned id, unsigned code) override;

private:
    CMarkerSetupModel m_model;
    bool m_bUpdating = false;
    // Set while the name is taken as it is typed: a name the project file cannot hold is refused later.
    bool m_bTypingName = false;
};
