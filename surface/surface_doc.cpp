#include "surface/surface_doc.h"

#include "project/instrument_data.h"
#include "project/param_def.h"
#include "project/param_desc.h"
#include "surface/surface.h"

IMPLEMENT_ARCHIVE_SERIAL(CSurfaceDoc, CInstrumentDoc, platform::kVersionableSchema | CSurfaceDoc::kSchema)

CSurfaceDoc::CSurfaceDoc(CTreeItem* parent, const std::string& name)
    : CInstrumentDoc(kDocKind, parent, name, kImage, kImage, nullptr, kInsertLast)
{
    m_nStateFlag = 1;
}

CSurfaceDoc::CSurfaceDoc()
{
    m_nStateFlag = 1;
}

CTopSurface* CSurfaceDoc::GetTopSurface() const
{
    CInstrumentData* data = GetInstrumentData();
    if (!data)
        return nullptr;
    platform::ArchiveObject* value = nullptr;
    if (!data->GetData(CParamDef(41, 0, 0, 2, -327), CParamDesc::pkTotal, CParamDesc::pskDirectionNumber,
                       nullptr, value))
        return nullptr;
    return dynamic_cast<CTopSurface*>(value);
}

void CSurfaceDoc::SetCurrentSurface(CSurface* surface)
{
    if (CTopSurface* top = GetTopSurface())
        top->SetCurrentSurface(surface);
}
