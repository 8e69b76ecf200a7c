/*
 * Turns the current surface of a surface tree into the value of one measurement parameter.
 * Evaluate takes the top surface from the source parameter's data; the owning parameter's sub-kind
 * picks the type of result and its ParamID the quantity. Intensity quantities go through a
 * spectrum computed for the call, the others are read from the surface. The function object owns
 * the result and replaces it at the next evaluation, while cloning and archiving carry just the
 * owner.
 */
#include "surface/surface_func.h"

#include <algorithm>

#include "project/param_desc.h"
#include "values/direction_number.h"
#include "surface/intensity_spectrum.h"
#include "surface/surface.h"
#include "values/date_time.h"
#include "values/number.h"
#include "values/text.h"

IMPLEMENT_ARCHIVE_SERIAL(CSurfaceFunc, CFunction, platform::kVersionableSchema | CSurfaceFunc::kSchema)

namespace {

constexpr double kSquareFeetPerSquareMetre = 10.763910416709722;
constexpr std::uint32_t kNegative = 0x1000;

bool Among(std::int32_t id, std::initializer_list<std::int32_t> ids)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool IsIntensityQuantity(std::int32_t id)
{
    return (id >= 47 && id <= 52) || id == 54 || (id >= 63 && id <= 71) || id == 75;
}

// Wider than IsIntensityQuantity: ids 53, 55, 73 and 74 pass here but not there, so they give a
// spectrum but no single number.
bool IsIntensitySpectrum(std::int32_t id)
{
    return (id >= 47 && id <= 55) || (id >= 63 && id <= 71) || (id >= 73 && id <= 75);
}

// The surface's spectrum of the id's type in the weighting, or null.
std::unique_ptr<CIntensitySpectrum> Spectrum(CSurface& surface, std::int32_t id, std::int32_t weighting)
{
    auto spectrum = std::make_unique<CIntensitySpectrum>(0, 6);
    if (!surface.ComputeSpectrum(SpectrumTypeFromCode(id), *spectrum, true) ||
        !spectrum->ConvertTo(weighting))
        return nullptr;
    return spectrum;
}

} // namespace

CSurfaceFunc::~CSurfaceFunc() = default;

void CSurfaceFunc::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << std::int32_t{1};
        ar.WriteObject(m_pOwner);
        return;
    }
    // Read to stay in step with the integer that storing writes before the owner; its value plays
    // no part.
    std::int32_t ignored = 0;
    ar >> ignored;
    m_pOwner = static_cast<CParamDesc*>(ar.ReadObject(ARCHIVE_CLASS(CParamDesc)));
}

std::unique_ptr<CFunction> CSurfaceFunc::Clone(CParamDesc* owner)
{
    // The function cloned (a creator's prototype) keeps the owner of its newest copy too.
    m_pOwner = owner;
    return std::make_unique<CSurfaceFunc>(owner);
}

platform::ArchiveObject* CSurfaceFunc::Evaluate(CParamDesc* source, CParamDesc*, CInstrumentData*,
                                                const CMarkerList*, const CParamDef*)
{
    // Ends the life of the object the previous call returned, even when this call goes on to
    // return null.
    m_pResult.reset();
    if (!source || !m_pOwner)
        return nullptr;
    platform::ArchiveObject* value = source->GetData();
    if (!value || !value->IsKindOf(ARCHIVE_CLASS(CTopSurface)))
        return nullptr;
    CSurface* surface = static_cast<CTopSurface*>(value)->GetCurrentSurface();
    if (!surface)
        return nullptr;
    const CParamDef& def = m_pOwner->GetDef();
    const std::int32_t id = def.ParamID, w = def.FreqWeighting, t = def.BandType, b = def.Band;
    // A weighting of 0 in the definition is computed as 6, the one Spectrum also starts from.
    const std::int32_t weighting = w == 0 ? 6 : w;

    switch (m_pOwner->GetSubKind()) {
    case CParamDesc::pskText:
        if (id == 44) {
            m_pResult = std::make_unique<CText>(surface->GetName());
        } else if (id == 45) {
            m_pResult = std::make_unique<CText>(surface->GetShapeText());
        } else if (id == 61) {
            std::string text;
            // A band number within -21..49 takes precedence over the weighting. Band 50 with
            // weighting 2 gives the flags of the whole spectrum; with weighting 1 just the status
            // text is left.
            if (b >= -21 && b <= 49)
                text = StatusCodesToText(surface->GetBandIndicator(b), 0);
            else if (w == 2 || w == 6)
                text = StatusCodesToText(surface->GetSpectrumFlags(w), 0);
            m_pResult = std::make_unique<CText>(text + surface->GetStatusText());
        }
        break;
    case CParamDesc::pskDateTime:
        if (id == 2)
            m_pResult = std::make_unique<CDateTime>(surface->GetMeasurementTime());
        else if (id == 56)
            m_pResult = std::make_unique<CDateTime>(surface->m_calibrationTime);
        break;
    case CParamDesc::pskNumber: {
        double number = 0.0;
        if (id == 27)
            number = surface->m_dOverload;
        else if (id == 42)
            number = surface->m_nRow;
        else if (id == 43)
            number = surface->m_nColumn;
        else if (id == 46)
            number = surface->SumOverSegments(false);
        else if (id == 62)
            number = surface->SumOverSegments(false) * kSquareFeetPerSquareMetre;
        else if (id == 57)
            number = surface->m_dScanTime;
        else if (id == 58)
            number = surface->m_nScans;
        else if (id == 59)
            number = surface->m_dCalibration1;
        else if (id == 60)
            number = surface->m_dCalibration2;
        else if (!IsIntensityQuantity(id))
            break;
        // The chain above leaves the number at 0 for intensity quantities; they go on to the
        // spectrum instead of ending here.
        if (!IsIntensityQuantity(id)) {
            m_pResult = std::make_unique<CNumber>(number);
            break;
        }
        std::unique_ptr<CIntensitySpectrum> spectrum = Spectrum(*surface, id, weighting);
        if (!spectrum)
            break;
        std::uint32_t codes = 0;
        // Stays the level when the band lies outside the spectrum, so such a band still gives a
        // number and not null.
        double level = -327.0;
        if (t == 2) {
            level = spectrum->GetTotal(weighting, codes);
        } else {
            // Subtracted in 64 bits, so an extreme band number cannot overflow before the range
            // test. Band 12 in a spectrum starting at band 10 has index 2.
            const std::int64_t index = std::int64_t(b) - spectrum->GetFirstBand();
            if (index >= 0 && index < spectrum->GetSize()) {
                level = spectrum->GetAt(static_cast<std::int32_t>(index));
                codes = spectrum->GetBandCodes(static_cast<std::int32_t>(index));
            }
        }
        // These ids keep the direction: bit 0x1000 of the codes gives -1, its absence 1. The other
        // ids drop it.
        if (Among(id, {47, 49, 50, 54, 63, 65, 71}))
            m_pResult = std::make_unique<CDirectionNumber>(level, (codes & kNegative) ? -1 : 1);
        else
            m_pResult = std::make_unique<CNumber>(level);
        break;
    }
    case CParamDesc::pskSpectrum:
        if (IsIntensitySpectrum(id))
            m_pResult = Spectrum(*surface, id, weighting);
        break;
    default:
        break;
    }
    // A borrowed pointer, valid until the next Evaluate or the end of this object; null when the
    // sub-kind and id match nothing above.
    return m_pResult.get();
}
