// The display vectors of a data element: its values converted for the display code, the display kind
// and the unit mode of a display document.
#include <cfloat>
#include <cmath>
#include <memory>

#include "graph/display_doc.h"
#include "values/axis.h"
#include "values/zr_data.h"
#include "values/zr_data_vector.h"

namespace {

// The unit conversion of mode m over o[0..n), in place; signed keeps the sign of negative values
// under the square root.
void Convert(double* o, std::int32_t n, std::int32_t mode, bool withSign, const CAxis* axis, double nbw,
             double recordLength)
{
    // With the sign kept, -9 gives -3. Without it a negative value becomes DBL_MIN, the smallest
    // normal positive double, so the result stays positive and its logarithm finite.
    auto root = [withSign](double s) {
        if (s >= 0.0)
            return std::sqrt(s);
        return withSign ? -std::sqrt(-s) : DBL_MIN;
    };
    // Neighbouring bins share an edge, so bin i starts at the upper edge of bin i - 1 and only bin
    // 0 needs its lower edge. Edges 10, 20, 40 give widths 10 and 20. Without an axis the width is
    // 1 and the division has no effect.
    auto width = [axis](std::int32_t i) {
        if (!axis)
            return 1.0;
        return i == 0 ? axis->GetUpperEdge(0) - axis->GetLowerEdge(0)
                      : axis->GetUpperEdge(i) - axis->GetUpperEdge(i - 1);
    };
    // For a value of 12, width 2, noise bandwidth 1.5 and record length 0.5, mode 1 gives 3.46,
    // mode 2 gives 4, mode 3 gives 2 and mode 4 gives 2. Mode 0 and unknown modes leave the values
    // alone.
    switch (mode) {
    case 1:
        for (std::int32_t i = 0; i < n; ++i)
            o[i] = root(o[i]);
        break;
    case 2:
        for (std::int32_t i = 0; i < n; ++i)
            o[i] = o[i] / width(i) / nbw;
        break;
    case 3:
        for (std::int32_t i = 0; i < n; ++i)
            o[i] = root(o[i] / width(i) / nbw);
        break;
    case 4:
        for (std::int32_t i = 0; i < n; ++i)
            o[i] = recordLength * o[i] / width(i) / nbw;
        break;
    default:
        break;
    }
}

// Calls f once per index in rising order; the caller owns the array and frees it with delete[].
template <class F> double* NewReal(std::int32_t n, F f)
{
    auto* out = new double[std::size_t(n)];
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = f(i);
    return out;
}

// |v| into a new array (the loop the magnitude display runs over long series).
double* NewMagnitudes(const double* __restrict v, std::int32_t n)
{
    // The restrict promise holds because the output is freshly allocated and cannot overlap v; it
    // lets the loop be vectorised without an overlap test.
    auto* __restrict out = new double[std::size_t(n)];
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = std::fabs(v[i]);
    return out;
}

} // namespace

void CDisplayDoc::GetDisplayVectors(std::int32_t element, CZRDataSet* set, double*& real, CComplex*& complex,
                                    std::int32_t& owned) const
{
    const CDisplaySettings& s = m_settings;
    // This and the later plain returns leave the three outputs as they came in, so a caller must
    // preset them to notice that nothing was delivered.
    if (!set || element < 0 || element >= set->GetCount())
        return;
    // The set makes the element ready first, whatever is shown.
    set->PrepareElement(element);
    const std::int32_t c = s.displayKind + 5 * s.displayCode;
    // The sum alone is not enough: kind 7 with code 0 gives 7, inside 0..79, though no such kind
    // exists. The initial display code of -1 ends here as well.
    if (c < 0 || c > 79 || s.displayCode < 0 || s.displayKind < 0 || s.displayKind > 4)
        return;
    CZRData* data = set->GetAt(element);
    if (!data || data->GetDataType() != 1)
        return;
    auto* vector = static_cast<CZRDataVector*>(data);
    const std::int32_t n = std::max(s.pointCount[0], 0);
    const std::int32_t code = s.displayCode;
    const std::int32_t kind = s.displayKind;
    // Odd display codes stand for complex elements, even ones for real elements. The cases below
    // rely on this when they read z or v.
    const bool complexCode = (code & 1) != 0;
    // An element whose kind or length does not fit the display code is not shown.
    if (n > 0 && (vector->IsComplex() != complexCode || vector->GetCount() < n))
        return;

    auto give = [&](double* r, CComplex* z, std::int32_t own) {
        real = r;
        complex = z;
        owned = own;
    };
    // With no points the outputs are set to null with owned 0, unlike the refusals above, which do
    // not touch them.
    if (n == 0) {
        give(nullptr, nullptr, 0);
        return;
    }
    const double* v = vector->GetValues();
    CComplex* z = vector->GetComplexValues();
    const CAxis* axis = vector->GetAxis();
    const std::int32_t mode = s.unitMode;
    // Works in place and returns its argument, so it may only be given a new array. Run on the
    // element's own values, it would convert the stored data again at each call.
    auto convert = [&](double* o, bool withSign) {
        Convert(o, n, mode, withSign, axis, s.noiseBandwidth, s.recordLength);
        return o;
    };

    switch (code) {
    case 0:
    case 2:
    case 4:
    case 6:
    case 12:
    case 14:
        switch (kind) {
        case 0:
            give(NewMagnitudes(v, n), nullptr, 1);
            break;
        case 1:
        case 3:
            // A real value has no imaginary part, and its phase is shown as 0 even where the value
            // is negative.
            give(NewReal(n, [](std::int32_t) { return 0.0; }), nullptr, 1);
            break;
        case 2:
            // Hands out the element's own array without a copy; the caller must neither free it
            // nor write to it.
            give(vector->GetValues(), nullptr, 0);
            break;
        default: {
            auto* out = new CComplex[std::size_t(n)];
            for (std::int32_t i = 0; i < n; ++i)
                out[i] = CComplex(v[i], 0.0);
            give(nullptr, out, 1);
            break;
        }
        }
        break;
    case 1:
    case 3:
    case 5:
    case 7:
    case 13:
        switch (kind) {
        case 0:
            give(NewReal(n, [&](std::int32_t i) { return z[i].Abs(); }), nullptr, 1);
            break;
        case 1:
            give(NewReal(n, [&](std::int32_t i) { return z[i].Arg(); }), nullptr, 1);
            break;
        case 2:
            give(NewReal(n, [&](std::int32_t i) { return z[i].RealRef(); }), nullptr, 1);
            break;
        case 3:
            give(NewReal(n, [&](std::int32_t i) { return z[i].GetImag(); }), nullptr, 1);
            break;
        default:
            give(nullptr, z, 0);
            break;
        }
        break;
    case 8:
        // Code 8 ignores both the kind and the unit mode and passes the stored values on.
        give(vector->GetValues(), nullptr, 0);
        break;
    case 9:
    case 11:
        switch (kind) {
        case 0:
            // A magnitude cannot be negative, so the root needs no sign handling here; the real
            // and imaginary parts below do.
            give(convert(NewReal(n, [&](std::int32_t i) { return z[i].Abs(); }), false), nullptr, 1);
            break;
        case 1:
            give(NewReal(n, [&](std::int32_t i) { return z[i].Arg(); }), nullptr, 1);
            break;
        case 2:
            give(convert(NewReal(n, [&](std::int32_t i) { return z[i].RealRef(); }), true), nullptr, 1);
            break;
        case 3:
            give(convert(NewReal(n, [&](std::int32_t i) { return z[i].GetImag(); }), true), nullptr, 1);
            break;
        default: {
            // Converts the two parts separately and then joins them, so -9 + 16i in mode 1 becomes
            // -3 + 4i. The smart pointers free both work arrays once the joined array is filled.
            std::unique_ptr<double[]> re(
                convert(NewReal(n, [&](std::int32_t i) { return z[i].RealRef(); }), true));
            std::unique_ptr<double[]> im(
                convert(NewReal(n, [&](std::int32_t i) { return z[i].GetImag(); }), true));
            auto* out = new CComplex[std::size_t(n)];
            for (std::int32_t i = 0; i < n; ++i)
                out[i] = CComplex(re[i], im[i]);
            give(nullptr, out, 1);
            break;
        }
        }
        break;
    case 10:
        // The copy is needed because the conversion overwrites its input. The kind is ignored, and
        // in modes 1 and 3 a negative value comes out as DBL_MIN.
        give(convert(NewReal(n, [&](std::int32_t i) { return v[i]; }), false), nullptr, 1);
        break;
    case 15:
        switch (kind) {
        case 0:
            give(convert(NewReal(n,
                                 [&](std::int32_t i) {
                                     // Half the squared magnitude is the mean square of a sinusoid
                                     // with that peak amplitude: 3 + 4i gives 12.5, and mode 1
                                     // then makes it 3.54. The other kinds of this code skip the
                                     // unit conversion.
                                     const double a = z[i].RealRef(), b = z[i].GetImag();
                                     return (a * a + b * b) / 2.0;
                                 }),
                         false),
                 nullptr, 1);
            break;
        case 1:
            give(NewReal(n, [&](std::int32_t i) { return z[i].Arg(); }), nullptr, 1);
            break;
        case 2:
            give(NewReal(n, [&](std::int32_t i) { return z[i].RealRef(); }), nullptr, 1);
            break;
        case 3:
            give(NewReal(n, [&](std::int32_t i) { return z[i].GetImag(); }), nullptr, 1);
            break;
        default:
            give(nullptr, z, 0);
            break;
        }
        break;
    default:
        break;
    }
}

void CDisplayDoc::GetActiveDisplayVectors(double*& real, CComplex*& complex, std::int32_t& owned) const
{
    CZRDataSet* active = GetActiveData();
    if (!active)
        return;
    // The element is the first index of cursor level 0 in dimension 1. GetDisplayVectors checks it
    // against the set's count, so a stale index delivers nothing.
    GetDisplayVectors(m_settings.ranges[0][1][0], active, real, complex, owned);
}
