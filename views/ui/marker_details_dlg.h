// The "Details" dialog of one marked range: its type, times, remark and attached file. It changes no
// marker data; the checks keep the times within the data and the caller reads the members after OK.
#pragma once

#include <QPointer>
#include <cstdint>
#include <string>

#include "platform/qt/dialog.h"
#include "views/marker_details_model.h"

class CInstrumentData;
class CMarkerMap;

class CMarkerDetails : public platform::Dialog {
public:
    explicit CMarkerDetails(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;

    void OnKillFocusStart();
    void OnKillFocusEnd();
    void OnKillFocusDuration();
    void OnAll();
    void OnBrowse();
    void OnOpen();
    void OnChangeFileName();
    void OnHelp();

    // The type entries: the types 3 to 12 (13 only for a sound marker) by name.
    void FillTypes();
    // The time texts of the range first..last, shown.
    void ShowTimes(std::int32_t first, std::int32_t last);

    // Set by the caller before the dialog runs; the times, indexes and type live in the model.
    CMarkerMap* m_pMarkerMap = nullptr;
    CInstrumentData* m_pData = nullptr;
    CMarkerDetailsModel m_model;
    std::string m_strRemark;
    std::string m_strFileName;
    int m_nEmbed = -1;
    std::string m_strFilePath;
    int m_bCancelling = 0;

protected:
    bool OnControlNotify(unsigned id, unsigned code) override;

private:
    void OnFocusChanged(QWidget* old, QWidget* now);
    // Shows a check's message and focuses its field.
    void Report(const CMarkerDetailsModel::Outcome& outcome);
    void SetTimesReadOnly(bool readOnly);

    QPointer<QWidget> m_lastField;
    bool m_bChecking = false;
};
