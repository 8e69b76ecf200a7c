// The split frame of the measurement documents (the least start-up needs: a child frame with a
// static splitter; the panes come with the frame's own work).
#pragma once

#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/splitter_wnd.h"

class CBaseSplitFrame : public platform::MdiChildWnd {
public:
    CBaseSplitFrame();
    bool OnCreateClient(platform::CreateContext& context) override;

    platform::SplitterWnd* m_pSplitter = nullptr;
    bool m_bHasProfilePane = true;
};
