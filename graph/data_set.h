// The measurement views' data set: a data set with the four words the graphs read (shown flag, line
// colour, step flag, bar flag). A display document that drops it deletes it through the detach hook.
#pragma once

#include <cstdint>

#include "values/zr_data.h"

class CDataSet : public CZRDataSet {
public:
    explicit CDataSet(const CAxis& axis) : CZRDataSet(axis) {}

    // Deletes this data set: it must have been made with new, and nothing may use it afterwards.
    void OnDetach(CZRTreeItem* displayDoc) override;

    std::int32_t m_bShown = 1;
    std::uint32_t m_color = 0;
    std::int32_t m_bStep = 0;
    std::int32_t m_bBar = 0;
};
