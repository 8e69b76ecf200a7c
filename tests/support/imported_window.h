// The window of a measurement the import made, opened as a double click in the project tree opens it,
// and the panes it shows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "platform/qt/view.h"
#include "project/instrument_doc.h"
#include "tests/support/imported_measurements.h"
#include "tests/support/wait_for.h"
#include "views/ui/base_split_frame.h"

namespace testenv {

// Opens the measurement's window and waits until it is shown; answers its frame, or null (with a
// failure) when no window opened.
inline CBaseSplitFrame* OpenWindow(CInstrumentDoc& doc)
{
    EXPECT_TRUE(doc.Open());
    QApplication::processEvents();
    for (platform::DocumentView* v : doc.GetViews())
        if (auto* view = dynamic_cast<platform::View*>(v))
            if (auto* frame = dynamic_cast<CBaseSplitFrame*>(view->GetParentFrame())) {
                EXPECT_TRUE(testenv::WaitFor([&] { return frame->isVisible(); }));
                return frame;
            }
    ADD_FAILURE() << "no window opened for " << doc.GetName();
    return nullptr;
}

// The measurement's first pane of that kind, or null.
template <class View> View* Pane(CInstrumentDoc& doc)
{
    for (platform::DocumentView* v : doc.GetViews())
        if (auto* view = dynamic_cast<View*>(v))
            return view;
    return nullptr;
}

} // namespace testenv
