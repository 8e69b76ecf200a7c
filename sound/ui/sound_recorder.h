// The sound recorder dialog (the least the shell needs: it runs modally and reads its log switch).
#pragma once

#include <cstdint>

#include "platform/qt/dialog.h"

class CSoundRecorder : public platform::Dialog {
public:
    explicit CSoundRecorder(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    // "Debug"/"SndRec" of the machine-wide shared key: whether the recorder writes its log.
    std::int32_t m_bWriteLog = 0;
};
