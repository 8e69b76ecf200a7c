// The split frames of the profile and total measurements (the least start-up needs).
#pragma once

#include "app/ui/base_split_frame.h"

class CProfileSplitFrame : public CBaseSplitFrame {};

class CTotalSplitFrame : public CBaseSplitFrame {
public:
    CTotalSplitFrame() { m_bHasProfilePane = false; }
};
