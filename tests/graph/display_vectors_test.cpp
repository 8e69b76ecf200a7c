/*
 * Checks which numbers a display document hands out for drawing, and who has to free them. One
 * helper builds a document for each of the 16 display codes, another works out independently what
 * a code and display kind should yield, and the main test compares the two for every pair. The
 * other tests cover the per-hertz unit modes, the cases where no vector can be given, and a set
 * that fills its elements on request. The ownership flag runs through it all: 1 means a new array
 * for the caller to delete, 0 a pointer into the data set.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "graph/auto_vector.h"
#include "graph/display_doc.h"
#include "graph_fixture.h"

using graphtest::MakeSet;

namespace {

// Mostly perfect squares, so roots are easy to follow: 9 gives 3, 0.25 gives 0.5. The -4 covers
// the branch for negative values, and the complex 3 + 4i has magnitude 5.
const double kReal[] = {-4.0, 9.0, 16.0, 0.25};
const CComplex kComplex[] = {{-4.0, 9.0}, {3.0, 4.0}, {0.0, -16.0}, {1.0, 0.0}};

// A document whose active item has the display code `code` (bits: 1 complex, 2 not a ratio, 4 not a
// power quantity, 8 frequency domain), 4 points on a 2-Hz axis from 10 Hz.
std::unique_ptr<CDisplayDoc> DocFor(int code, CDataSet*& set)
{
    auto doc = std::make_unique<CDisplayDoc>();
    const bool complex = code & 1;
    set = new CDataSet(CAxisLinear(1, 0.0, 1.0, CAxis::unitSecond));
    const CAxisLinear axis(4, 10.0, 2.0, CAxis::unitHz);
    // The array type picks the constructor, and with it whether the element holds real or complex
    // values.
    auto v = complex ? std::make_unique<CZRDataVector>(axis, kComplex)
                     : std::make_unique<CZRDataVector>(axis, kReal);
    set->SetAt(0, std::move(v));
    // Bits 4 and 2 mean "not power" and "not a ratio", so both attributes are set the opposite way
    // round from their bits.
    set->SetIntAttribute("KEY_Power", (code & 4) ? 0 : 1);
    set->SetIntAttribute("KEY_Ratio", (code & 2) ? 0 : 1);
    set->SetIntAttribute("KEY_Domain", (code & 8) ? 1 : 0);
    set->SetDoubleAttribute("KEY_NBW", 1.5);
    // From here on the document owns the set; the caller's pointer is valid only as long as the
    // document keeps it.
    EXPECT_TRUE(doc->AddDataItem(set));
    EXPECT_EQ(doc->GetDisplayCode(), code);
    return doc;
}

// "New" results are converted copies that the caller deletes; "own" results point straight at the
// element's values and must not be deleted.
enum class Out { realNew, realOwn, complexNew, complexOwn };

// The expected output of one selector in unit mode 1 (amplitude: square roots, the signed variant
// keeps the sign).
struct Expected {
    Out out;
    std::vector<double> re, im;
};

double Root(double s, bool withSign)
{
    // For -4 this gives -2 with the sign kept and DBL_MIN without it. DBL_MIN is tiny but
    // positive, so a logarithm of the result is still defined.
    return s >= 0 ? std::sqrt(s) : (withSign ? -std::sqrt(-s) : DBL_MIN);
}

Expected Expect(int code, int kind)
{
    std::vector<double> v(std::begin(kReal), std::end(kReal)), abs, zeros(4, 0.0), arg, re, im;
    for (int i = 0; i < 4; ++i) {
        abs.push_back((code & 1) ? kComplex[i].Abs() : std::fabs(kReal[i]));
        arg.push_back(kComplex[i].Arg());
        re.push_back(kComplex[i].RealRef());
        im.push_back(kComplex[i].GetImag());
    }
    // Takes its vector by value, so the source lists stay unconverted for the other branches.
    auto conv = [](std::vector<double> x, bool withSign) {
        for (double& e : x)
            e = Root(e, withSign);
        return x;
    };
    const bool complex = code & 1;
    // A real power ratio has no unit to convert, so the stored values come back as they are,
    // whatever the kind.
    if (code == 8)
        return {Out::realOwn, v, {}};
    // The kind is ignored here too, but a root is taken, so a new array is needed and -4 becomes
    // DBL_MIN.
    if (code == 10)
        return {Out::realNew, conv(v, false), {}};
    // For complex power values the root is taken of the magnitude or of each part, never of the
    // phase. The parts keep their sign: -4 + 9i becomes -2 + 3i.
    if (code == 9 || code == 11) {
        switch (kind) {
        case 0:
            return {Out::realNew, conv(abs, false), {}};
        case 1:
            return {Out::realNew, arg, {}};
        case 2:
            return {Out::realNew, conv(re, true), {}};
        case 3:
            return {Out::realNew, conv(im, true), {}};
        default:
            return {Out::complexNew, conv(re, true), conv(im, true)};
        }
    }
    // These are amplitudes already, so the parts stay untouched. Only the magnitude changes, to
    // the root of half the squared sum: 3 + 4i gives the root of 12.5, about 3.54.
    if (code == 15) {
        std::vector<double> half;
        for (int i = 0; i < 4; ++i)
            half.push_back((re[i] * re[i] + im[i] * im[i]) / 2.0);
        switch (kind) {
        case 0:
            return {Out::realNew, conv(half, false), {}};
        case 1:
            return {Out::realNew, arg, {}};
        case 2:
            return {Out::realNew, re, {}};
        case 3:
            return {Out::realNew, im, {}};
        default:
            return {Out::complexOwn, re, im};
        }
    }
    // The real codes left are 0, 2, 4, 6, 12 and 14. Phase and imaginary part are all zero, even
    // for the negative value, and kind 4 needs a new complex array to add the zero parts.
    if (!complex) {
        switch (kind) {
        case 0:
            return {Out::realNew, abs, {}};
        case 1:
        case 3:
            return {Out::realNew, zeros, {}};
        case 2:
            return {Out::realOwn, v, {}};
        default:
            return {Out::complexNew, v, zeros};
        }
    }
    // The complex codes left are 1, 3, 5, 7 and 13, where unit mode 1 converts nothing.
    switch (kind) {
    case 0:
        return {Out::realNew, abs, {}};
    case 1:
        return {Out::realNew, arg, {}};
    case 2:
        return {Out::realNew, re, {}};
    case 3:
        return {Out::realNew, im, {}};
    default:
        return {Out::complexOwn, re, im};
    }
}

} // namespace

TEST(DisplayVectors, EverySelector)
{
    for (int code = 0; code < 16; ++code) {
        CDataSet* set = nullptr;
        auto doc = DocFor(code, set);
        doc->SetUnitMode(1);
        const auto* element = static_cast<CZRDataVector*>(set->GetAt(0));
        for (int kind = 0; kind < 5; ++kind) {
            SCOPED_TRACE(testing::Message() << "code " << code << " kind " << kind);
            doc->SetDisplayKind(kind);
            const Expected e = Expect(code, kind);
            double* real = nullptr;
            CComplex* complex = nullptr;
            // Neither 0 nor 1, so a call that forgets to set the flag fails the check.
            std::int32_t owned = -1;
            doc->GetDisplayVectors(0, set, real, complex, owned);
            switch (e.out) {
            case Out::realNew:
            case Out::realOwn:
                ASSERT_NE(real, nullptr);
                EXPECT_EQ(complex, nullptr);
                EXPECT_EQ(owned, e.out == Out::realNew ? 1 : 0);
                // Comparing addresses, not only values, proves that no copy was made.
                if (e.out == Out::realOwn) {
                    EXPECT_EQ(real, element->GetValues());
                }
                for (int i = 0; i < 4; ++i)
                    EXPECT_DOUBLE_EQ(real[i], e.re[std::size_t(i)]) << i;
                break;
            case Out::complexNew:
            case Out::complexOwn:
                ASSERT_NE(complex, nullptr);
                EXPECT_EQ(real, nullptr);
                EXPECT_EQ(owned, e.out == Out::complexNew ? 1 : 0);
                if (e.out == Out::complexOwn) {
                    EXPECT_EQ(complex, element->GetComplexValues());
                }
                for (int i = 0; i < 4; ++i) {
                    EXPECT_DOUBLE_EQ(complex[i].RealRef(), e.re[std::size_t(i)]) << i;
                    EXPECT_DOUBLE_EQ(complex[i].GetImag(), e.im[std::size_t(i)]) << i;
                }
                break;
            }
            // One of the two pointers is null here, and delete[] on null does nothing.
            if (owned == 1) {
                delete[] real;
                delete[] complex;
            }
        }
    }
}

TEST(DisplayVectors, UnitModesPerHertz)
{
    CDataSet* set = nullptr;
    auto doc = DocFor(10, set); // frequency, real, not a ratio, power
    // The divisors are the 2 Hz axis step and the noise bandwidth of 1.5, so 9 becomes 3 in mode 2
    // and its root in mode 3. Mode 4 also multiplies by the record length, which is 1 by default.
    const struct {
        int mode;
        double (*f)(double);
    } modes[] = {
        {0, [](double s) { return s; }},
        {2, [](double s) { return s / 2.0 / 1.5; }},
        {3, [](double s) { return s / 2.0 / 1.5 >= 0 ? std::sqrt(s / 2.0 / 1.5) : DBL_MIN; }},
        {4, [](double s) { return 1.0 * s / 2.0 / 1.5; }},
    };
    for (const auto& m : modes) {
        doc->SetUnitMode(m.mode);
        CAutoVector v(*doc);
        ASSERT_NE(v.m_pReal, nullptr);
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(v.m_pReal[i], m.f(kReal[i])) << m.mode << " " << i;
    }
    // The record length counts in mode 4.
    set->SetDoubleAttribute("KEY_RecordLength", 4.0);
    // Making the set active again lets the document pick up the changed attribute; the value for 9
    // is then 4 * 9 / 3 = 12.
    doc->SetActiveData(set);
    doc->SetUnitMode(4);
    CAutoVector v(*doc);
    EXPECT_DOUBLE_EQ(v.m_pReal[1], 4.0 * 9.0 / 2.0 / 1.5);
}

TEST(DisplayVectors, NothingForNoItemOrNoPoints)
{
    CDisplayDoc doc;
    // A pointer to a local marks the output, so "left alone" can be told from "set to null".
    double sentinel = 0;
    double* real = &sentinel;
    CComplex* complex = nullptr;
    std::int32_t owned = 7;
    doc.GetActiveDisplayVectors(real, complex, owned);
    EXPECT_EQ(real, &sentinel);
    EXPECT_EQ(owned, 7);
    CDataSet* set = MakeSet(1, 3, 0.0, 1.0, CAxis::unitHz, [](int) { return 1.0; });
    // The document does not list this set yet, so it has no display code for it and must not write
    // to the outputs.
    doc.GetDisplayVectors(0, set, real, complex, owned); // not shown: code -1
    EXPECT_EQ(real, &sentinel);
    ASSERT_TRUE(doc.AddDataItem(set));
    doc.GetSettings().pointCount[0] = 0;
    doc.GetDisplayVectors(0, set, real, complex, owned);
    // Having no points differs from having no item: the outputs are cleared to null and 0 instead
    // of being left as they were.
    EXPECT_EQ(real, nullptr);
    EXPECT_EQ(owned, 0);
    // An element index outside the set leaves the outputs alone.
    real = &sentinel;
    // The point count is still 0, so the untouched pointer also shows that the index is checked
    // before the points.
    doc.GetDisplayVectors(5, set, real, complex, owned);
    EXPECT_EQ(real, &sentinel);
}

// A set that makes its elements ready only when asked: the display vectors ask before reading, with
// the element's index, whether or not the set is shown.
TEST(DisplayVectors, TheSetPreparesTheElementBeforeItIsRead)
{
    struct PreparedSet : CDataSet {
        using CDataSet::CDataSet;
        std::vector<std::int32_t> asked;
        void PrepareElement(std::int32_t index) override
        {
            asked.push_back(index);
            // Writes a value that depends on the index, so the output shows both that the call
            // came before the read and that it was for the right element.
            static_cast<CZRDataVector*>(GetAt(index))->SetAt(0, 42.0 + index);
        }
    };
    auto* set = new PreparedSet(CAxisLinear(2, 0.0, 1.0, CAxis::unitSecond));
    const CAxisLinear axis(3, 0.0, 1.0, CAxis::unitHz);
    for (int e = 0; e < 2; ++e)
        set->SetAt(e, std::make_unique<CZRDataVector>(axis, 0));
    CDisplayDoc doc;
    double* real = nullptr;
    CComplex* complex = nullptr;
    std::int32_t owned = 0;
    doc.GetDisplayVectors(1, set, real, complex, owned); // not shown yet
    // No vector can come out for a set that is not shown, yet the request to prepare element 1
    // must have been made.
    EXPECT_EQ(set->asked, std::vector<std::int32_t>{1});
    ASSERT_TRUE(doc.AddDataItem(set));
    set->asked.clear();
    doc.GetDisplayVectors(0, set, real, complex, owned);
    EXPECT_EQ(set->asked, std::vector<std::int32_t>{0});
    ASSERT_NE(real, nullptr);
    // The element was created with zeros and holds 42 + 0 only after being prepared.
    EXPECT_EQ(real[0], 42.0);
    if (owned)
        delete[] real;
}
