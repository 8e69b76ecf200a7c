// The split frames of the profile and total measurements.
#pragma once

#include "app/ui/base_split_frame.h"
#include "views/ui/history_view.h"

// A profile measurement: the template's profile view on top, the text pane below it.
class CProfileSplitFrame : public CBaseSplitFrame {
public:
    bool OnCreateClient(platform::CreateContext& context) override
    {
        if (!CBaseSplitFrame::OnCreateClient(context))
            return false;
        if (!m_pSplitter)
            return true;
        const int height = m_pLayout->m_bShown[CSplitLayout::Text] ? m_pLayout->m_nSecondHeight : 0;
        if (!m_pSplitter->CreateView(
                1, 0, [](QWidget* p) -> platform::View* { return new CProfileTextView(p); },
                QSize(-1, height), context, this))
            return false;
        ApplyInitialSizes();
        return true;
    }
};

class CTotalSplitFrame : public CBaseSplitFrame {
public:
    CTotalSplitFrame() { m_bHasProfilePane = false; }
};
