// Asked when the recorder stops while the meter measures: stop the meter too, or the recorder only.
#pragma once

#include "platform/qt/dialog.h"

class CRecorderStop : public platform::Dialog {
public:
    static constexpr unsigned IDD = 433;
    explicit CRecorderStop(QWidget* parent = nullptr) : platform::Dialog(IDD, parent) {}
    void DoDataExchange(platform::DataExchange& dx) override { platform::DDX_Radio(dx, 1256, m_nChoice); }
    int m_nChoice = 1;
};
