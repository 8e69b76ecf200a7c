// Surface results as parameters: areas, intensity quantities with their direction, status texts.
#include <gtest/gtest.h>

#include "values/direction_number.h"
#include "surface/surface.h"
#include "tests/values/function_test_helpers.h"
#include "surface/surface_func.h"
#include "values/text.h"

using namespace functiontest;

namespace {

// Fixture whose source parameter holds a top surface. Tests shape that surface through the raw
// pointers, then add function parameters that take the source as their argument and read the
// results from them.
struct SurfaceMeasurement : Measurement {
    SurfaceMeasurement()
    {
        // The raw pointer has to be taken before the move into AddData, since the unique_ptr is
        // null afterwards.
        auto owned = std::make_unique<CTopSurface>();
        top = owned.get();
        surface = top;
        source = data->AddData(CParamDef(100), CParamDesc::pkTotal, CParamDesc::pskNumber, std::move(owned));
    }
    CParamDesc* Result(const CParamDef& def, std::int32_t subKind)
    {
        // The prototype is a local that ends with this call, so the parameter returned must work
        // on its own clone of it.
        CSurfaceFunc prototype;
        return data->AddFunctionParam(def, CParamDesc::pkTotal, subKind, prototype, source);
    }
    // A segment of the given area below the top surface.
    CSurface* AddSegment(double area, std::uint32_t status = 0)
    {
        auto* segment = new CSurface(1, static_cast<std::int32_t>(top->GetChildCount()) + 1, "Segment");
        segment->SetSegmentArea(area);
        segment->m_nStatus = status;
        top->AddChild(segment);
        return segment;
    }
    // These pointers own nothing: the surface was handed to the measurement data, so they are
    // valid only as long as it keeps the parameter.
    CTopSurface* top = nullptr;
    CSurface* surface = nullptr;
    CParamDesc* source = nullptr;
};

} // namespace

TEST(SurfaceFunction, AreasAndFields)
{
    SurfaceMeasurement m;
    m.AddSegment(1.25);
    m.AddSegment(0.75);
    // A segment with status 0x80 is left out of the area: 1.25 + 0.75 gives the 2.0 expected
    // below, not 7.0.
    m.AddSegment(5.0, 0x80);
    m.surface->m_nRow = 3;
    // The same 2.0 square metres in square feet: 2.0 / (0.3048 * 0.3048) = 21.5278.
    EXPECT_EQ(Value(m.Result(CParamDef(62), CParamDesc::pskNumber)->GetData()), 21.527820833419444);
    EXPECT_EQ(Value(m.Result(CParamDef(46), CParamDesc::pskNumber)->GetData()), 2.0);
    EXPECT_EQ(Value(m.Result(CParamDef(42), CParamDesc::pskNumber)->GetData()), 3.0);
    // A parameter number the function does not handle gives no data instead of an error.
    EXPECT_EQ(m.Result(CParamDef(99), CParamDesc::pskNumber)->GetData(), nullptr);
    m.surface->m_strName = "Front";
    auto* name = dynamic_cast<CText*>(m.Result(CParamDef(44), CParamDesc::pskText)->GetData());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetText(), "Front");
}

TEST(SurfaceFunction, IntensityCarriesItsDirection)
{
    SurfaceMeasurement m;
    // A third-octave measurement of bands 20 to 22; the current surface is a segment whose middle
    // band is negative.
    m.top->m_bandMask = CSpectrum(4, 20);
    m.top->m_bandMask.Fill(0.0, 3);
    CSurface* segment = m.AddSegment(1.0);
    CSpectrum intensity(4, 20);
    intensity.Fill(60.0, 3);
    segment->SetSpectrum(1, intensity);
    segment->m_bandCodes = CSpectrum(4, 20);
    segment->m_bandCodes.SetAt(0, 0);
    // Code 0x1000 turns band 21 negative. The level itself stays 60.0; only the direction of the
    // result becomes -1.
    segment->m_bandCodes.SetAt(1, 0x1000);
    segment->m_bandCodes.SetAt(2, 0x3);
    // From here on the results come from this segment, not from the top surface.
    m.top->SetCurrentSurface(segment);
    auto* band = dynamic_cast<CDirectionNumber*>(
        m.Result(CParamDef(47, 0, 0, 4, 21), CParamDesc::pskNumber)->GetData());
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->m_value, 60.0);
    EXPECT_EQ(band->m_nDirection, -1);
    auto* total = dynamic_cast<CDirectionNumber*>(
        m.Result(CParamDef(47, 0, 0, 2, -327), CParamDesc::pskNumber)->GetData());
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->m_value, 60.0); // the negative band cancels one positive one
    EXPECT_EQ(total->m_nDirection, 1);
    // No pressure spectrum on this surface.
    EXPECT_EQ(m.Result(CParamDef(48, 0, 0, 2, -327), CParamDesc::pskNumber)->GetData(), nullptr);
    EXPECT_NE(dynamic_cast<CIntensitySpectrum*>(m.Result(CParamDef(47), CParamDesc::pskSpectrum)->GetData()),
              nullptr);

    // The segment status and the code of band 22 are combined: 0x180 | 0x3 = 0x183, hence the same
    // text as the direct call with 0x183 below.
    segment->m_nStatus = 0x180;
    auto* status = dynamic_cast<CText*>(m.Result(CParamDef(61, 0, 0, 4, 22), CParamDesc::pskText)->GetData());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetText(), "xDX");
    EXPECT_EQ(StatusCodesToText(0x183, 0), "xDX");
    // The second argument sets a text width: 3 pads an empty status with blanks, while 0 above
    // leaves the length to the codes.
    EXPECT_EQ(StatusCodesToText(0, 3), "   ");
    EXPECT_EQ(StatusCodesToText(0x0F, 2), "xD");
}

// The prototype a surface parameter clones keeps that parameter as its owner, as the copy does.
TEST(SurfaceFunction, ThePrototypeClonedKeepsTheNewOwner)
{
    SurfaceMeasurement m;
    m.AddSegment(2.0);
    CSurfaceFunc prototype;
    // Must run before AddFunctionParam: a prototype that has no owner yet evaluates to null.
    EXPECT_EQ(prototype.Evaluate(m.source, nullptr, m.data.get(), nullptr, nullptr), nullptr);
    CParamDesc* area = m.data->AddFunctionParam(CParamDef(62), CParamDesc::pkTotal, CParamDesc::pskNumber,
                                                prototype, m.source);
    // Same arguments as the first call, but the prototype now has the new parameter as owner and
    // finds the area of 2.0.
    EXPECT_EQ(Value(prototype.Evaluate(m.source, nullptr, m.data.get(), nullptr, nullptr)),
              21.527820833419444);
    EXPECT_EQ(Value(area->GetData()), 21.527820833419444);
}
