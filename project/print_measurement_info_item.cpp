/*
 * Ties a print item to its header by a counted reference and a back pointer, both undone on
 * destruction.
 */
#include "project/print_measurement_info_item.h"

#include "project/measurement_info.h"

CPrintMeasurementInfoItem::CPrintMeasurementInfoItem(std::string caption, platform::Document* document,
                                                     CMeasurementInfo* header)
    : CPrintItem(std::move(caption), document), m_pHeader(header)
{
    m_pHeader->ExternalAddRef();
    m_pHeader->SetPrintItem(this);
}

CPrintMeasurementInfoItem::~CPrintMeasurementInfoItem()
{
    // Another item may have registered since; its entry must stay.
    if (m_pHeader->GetPrintItem() == this)
        m_pHeader->SetPrintItem(nullptr);
    m_pHeader->ExternalRelease();
}
