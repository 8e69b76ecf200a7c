/*
 * Creates a splitter of two rows and one column, fills only the upper pane and installs it once
 * both steps succeed.
 */
#include "app/ui/base_split_frame.h"

CBaseSplitFrame::CBaseSplitFrame() = default;

bool CBaseSplitFrame::OnCreateClient(platform::CreateContext& context)
{
    m_pSplitter = new platform::SplitterWnd(this);
    if (!m_pSplitter->CreateStatic(2, 1))
        return false;
    if (!m_pSplitter->CreateView(0, 0, context.m_pNewViewClass, QSize(-1, 200), context, this))
        return false;
    setWidget(m_pSplitter);
    return true;
}
