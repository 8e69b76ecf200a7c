// The base of every property page of the program: no data exchange of its own, and a cancel from
// inside the page (Esc in one of its controls) ends the sheet at once.
#pragma once

#include "platform/qt/property_sheet.h"

class CZRPropertyPage : public platform::PropertyPage {
public:
    explicit CZRPropertyPage(unsigned templateId = 0, unsigned captionId = 0);
    void OnPageCancelCommand() override;
};
