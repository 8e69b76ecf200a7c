// The hidden window of a printout: a child of the printout's view's parent, disabled, invisible and
// of no size, control id 111, named with the view's document title. Its print (57607) and print
// preview (57609) commands run the printout's print loops.
#pragma once

#include "app/grid_printout.h"
#include "platform/qt/view.h"

class CPrintoutWnd : public platform::View {
public:
    CPrintoutWnd(CPrintout& printout, QWidget* parent, const std::string& title);

    static constexpr int kControlId = 111;

private:
    CPrintout& m_printout;
};

// Makes CPrintout's windows on Qt.
void InstallPrintoutWindows();
