// The RS-232 transfer wizard of the 6150 (the least the shell needs: the sheet and its backup mode).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/qt/property_sheet.h"

class CGet6150data : public platform::PropertySheet {
public:
    explicit CGet6150data(QWidget* parent = nullptr, int startPage = 0);
    ~CGet6150data() override;

    // 1: copy the instrument's data files to the PC without inserting them into the project.
    std::int32_t m_bBackupMode = 0;

private:
    std::unique_ptr<platform::PropertyPage> m_page;
};
