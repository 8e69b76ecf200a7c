/*
 * Runs the graph property sheet modally from a chosen page and gives the focus to one control of
 * it. DoModal checks the page index, queues the opening work and enters the event loop, where that
 * work runs.
 */
#include "views/ui/history_sheet.h"

#include <QTimer>

#include "platform/qt/resources.h"

std::function<void(CHistorySheet&)> CHistorySheet::s_whileOpen;

CHistorySheet::CHistorySheet(unsigned captionId, QWidget* parent, int startPage)
    : platform::PropertySheet(platform::ResourceQString(captionId), parent, startPage),
      m_nStartPage(startPage)
{
}

CHistorySheet::CHistorySheet(const QString& caption, QWidget* parent, int startPage)
    : platform::PropertySheet(caption, parent, startPage), m_nStartPage(startPage)
{
}

bool CHistorySheet::OnInitDialog()
{
    if (m_nFocusId == 0)
        return true;
    platform::PropertyPage* page = GetActivePage();
    QWidget* control = page ? page->GetDlgItem(m_nFocusId) : nullptr;
    if (!control)
        return true;
    control->setFocus(Qt::OtherFocusReason);
    return false;
}

int CHistorySheet::DoModal()
{
    if (GetPageCount() == 0)
        return platform::IDCANCEL;
    const int start = m_nStartPage > 0 && m_nStartPage < GetPageCount() ? m_nStartPage : 0;
    SetActivePage(start);
    // The zero timer fires only once the event loop of exec runs, so OnInitDialog and s_whileOpen
    // find the sheet open.
    QTimer::singleShot(0, this, [this] {
        OnInitDialog();
        if (s_whileOpen)
            s_whileOpen(*this);
    });
    return exec();
}
