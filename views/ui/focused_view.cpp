/*
 * Classifies the pane that holds the keyboard focus by walking from the focused widget up its
 * parents until a known pane type matches.
 */
#include "views/ui/focused_view.h"

#include <QApplication>
#include <QWidget>

#include "project/instrument_doc.h"
#include "views/ui/history_view.h"
#include "views/ui/spectrum_view.h"
#include "views/ui/statistics_view.h"
#include "views/ui/zr_grid_base_view.h"
#include "views/ui/zr_gx_grid_wnd.h"

int FocusedMeasurementViewKind(CInstrumentDoc& doc)
{
    if (doc.GetViews().empty())
        return 0;
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        // The spectrum and statistics panes are profile panes too: they are asked first.
        if (dynamic_cast<CSpectrumView*>(w))
            return 1;
        if (dynamic_cast<CStatisticsView*>(w))
            return 2;
        if (dynamic_cast<CHistoryView*>(w))
            return 3;
        if (dynamic_cast<CZRGridBaseView*>(w) || dynamic_cast<CZRGXGridWnd*>(w))
            return 4;
        // The walk ends at the nearest enclosing view or window, so a pane of some outer window is
        // never reported.
        if (dynamic_cast<platform::View*>(w) || w->isWindow())
            break;
    }
    return 0;
}
