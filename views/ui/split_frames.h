// The split frames of the profile and total measurements.
#pragma once

#include "views/ui/base_split_frame.h"
#include "project/instrument_doc.h"
#include "views/ui/history_view.h"

// A profile measurement: the template's profile view on top, the text pane below it.
class CProfileSplitFrame : public CBaseSplitFrame {
public:
    bool OnCreateClient(platform::CreateContext& context) override
    {
        if (!CBaseSplitFrame::OnCreateClient(context))
            return false;
        // The base can succeed without making a splitter; there is then no row to put the text
        // pane in, so only the icon is set and creation still counts as successful.
        if (!m_pSplitter) {
            SetFrameIcon(m_pDoc && m_pDoc->GetDocKind() == 2 ? kIconKind2 : kIcon);
            return true;
        }
        // A hidden text pane is still created, just with height 0, so row 1 has its view whether
        // or not the layout shows it.
        const int height = m_pLayout->m_bShown[CSplitLayout::Text] ? m_pLayout->m_nSecondHeight : 0;
        if (!m_pSplitter->CreateView(
                1, 0, [](QWidget* p) -> platform::View* { return new CProfileTextView(p); },
                QSize(-1, height), context, this))
            return false;
        // Runs only once the text view has been created in row 1, so the sizes are applied to a
        // filled splitter.
        ApplyInitialSizes();
        SetFrameIcon(m_pDoc && m_pDoc->GetDocKind() == 2 ? kIconKind2 : kIcon);
        return true;
    }
    static constexpr unsigned kIconKind2 = 340, kIcon = 341;
};

class CTotalSplitFrame : public CBaseSplitFrame {
public:
    // Cleared in the constructor so that the flag is already set when the base's OnCreateClient
    // runs.
    CTotalSplitFrame() { m_bHasProfilePane = false; }
    bool OnCreateClient(platform::CreateContext& context) override
    {
        if (!CBaseSplitFrame::OnCreateClient(context))
            return false;
        SetFrameIcon(kIcon);
        return true;
    }
    static constexpr unsigned kIcon = 339;
};
