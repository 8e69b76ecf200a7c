// The property sheet of the graph views: the framework's sheet plus the control of the start page that
// receives the focus when the sheet opens (0: none).
#pragma once

#include <functional>

#include "platform/qt/property_sheet.h"

class CHistorySheet : public platform::PropertySheet {
public:
    // The caption from the string table; the focus control id starts as 0.
    CHistorySheet(unsigned captionId, QWidget* parent = nullptr, int startPage = 0);
    CHistorySheet(const QString& caption, QWidget* parent = nullptr, int startPage = 0);

    // The start page is index when 0 < index < page count at the time the sheet runs.
    void SetStartPage(int index) { m_nStartPage = index; }
    int GetStartPage() const { return m_nStartPage; }

    // Runs the sheet modally from its start page; IDOK or IDCANCEL.
    int DoModal() override;
    // Moves the focus to the focus control when the active page has it: false then, else true.
    bool OnInitDialog();

    int m_nFocusId = 0;

    // Called once the running sheet is shown (tests and screenshots drive the sheet from it).
    static std::function<void(CHistorySheet&)> s_whileOpen;

private:
    int m_nStartPage = 0;
};
