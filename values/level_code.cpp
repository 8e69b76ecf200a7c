/*
 * Turns a power ratio into a 16-bit level code without a logarithm, by taking the double apart
 * into its binary exponent and the top 14 bits of its fraction. The exponent counts whole octaves
 * of 301 codes, and the fraction selects the step within the octave from a lookup table. That
 * lookup is filled once, on first use, by searching the constant mantissa table, which
 * LevelCodeToRatio reads directly for the way back.
 */
#include "values/level_code.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

// Entries must ascend, for the binary search, and stay within 0x4000 to 0x7FFF, because
// LevelCodeToRatio subtracts 0x4000 and places the rest in 14 fraction bits.
const std::int16_t g_levelCodeMantissa[LEVEL_CODE_MANTISSA_COUNT] = {
    16384, 16422, 16460, 16498, 16536, 16574, 16612, 16650, 16689, 16727, 16766, 16804, 16843, 16882, 16921,
    16960, 16999, 17038, 17077, 17117, 17156, 17196, 17235, 17275, 17315, 17355, 17395, 17435, 17475, 17515,
    17556, 17596, 17637, 17677, 17718, 17759, 17800, 17841, 17882, 17923, 17965, 18006, 18048, 18089, 18131,
    18173, 18215, 18257, 18299, 18341, 18383, 18426, 18468, 18511, 18553, 18596, 18639, 18682, 18725, 18768,
    18811, 18855, 18898, 18942, 18985, 19029, 19073, 19117, 19161, 19205, 19250, 19294, 19338, 19383, 19428,
    19472, 19517, 19562, 19607, 19653, 19698, 19743, 19789, 19834, 19880, 19926, 19972, 20018, 20064, 20110,
    20157, 20203, 20250, 20296, 20343, 20390, 20437, 20484, 20531, 20579, 20626, 20674, 20721, 20769, 20817,
    20865, 20913, 20961, 21010, 21058, 21107, 21155, 21204, 21253, 21302, 21351, 21400, 21450, 21499, 21549,
    21598, 21648, 21698, 21748, 21798, 21848, 21899, 21949, 22000, 22051, 22101, 22152, 22203, 22255, 22306,
    22357, 22409, 22461, 22512, 22564, 22616, 22668, 22721, 22773, 22825, 22878, 22931, 22984, 23037, 23090,
    23143, 23196, 23250, 23303, 23357, 23411, 23465, 23519, 23573, 23628, 23682, 23737, 23791, 23846, 23901,
    23956, 24012, 24067, 24122, 24178, 24234, 24290, 24346, 24402, 24458, 24514, 24571, 24627, 24684, 24741,
    24798, 24855, 24913, 24970, 25028, 25085, 25143, 25201, 25259, 25317, 25376, 25434, 25493, 25552, 25611,
    25670, 25729, 25788, 25848, 25907, 25967, 26027, 26087, 26147, 26207, 26268, 26328, 26389, 26450, 26511,
    26572, 26633, 26694, 26756, 26818, 26879, 26941, 27003, 27066, 27128, 27191, 27253, 27316, 27379, 27442,
    27506, 27569, 27632, 27696, 27760, 27824, 27888, 27952, 28017, 28081, 28146, 28211, 28276, 28341, 28407,
    28472, 28538, 28604, 28669, 28736, 28802, 28868, 28935, 29001, 29068, 29135, 29202, 29270, 29337, 29405,
    29473, 29541, 29609, 29677, 29745, 29814, 29883, 29952, 30021, 30090, 30159, 30229, 30298, 30368, 30438,
    30508, 30579, 30649, 30720, 30791, 30862, 30933, 31004, 31076, 31147, 31219, 31291, 31363, 31435, 31508,
    31581, 31653, 31726, 31799, 31873, 31946, 32020, 32094, 32168, 32242, 32316, 32391, 32465, 32540, 32615,
    32690,
};

namespace {

// The code within its octave of a truncated mantissa m (0x4000 to 0x7FFF): the nearer of the largest
// entry not above m and the next one, ties upward; 301 when that is the next octave's 1.0.
int MantissaStep(int m)
{
    // The largest entry not above m (entry 0 is 0x4000, so there always is one).
    const std::int16_t* table = g_levelCodeMantissa;
    // upper_bound finds the first entry above m, so the one before it is wanted.
    int k = static_cast<int>(std::upper_bound(table, table + LEVEL_CODE_MANTISSA_COUNT, m) - table) - 1;
    // Above entry 300 the next is the next octave's 1.0.
    if (k == LEVEL_CODE_MANTISSA_COUNT - 1)
        return m - table[k] >= 2 * table[0] - m ? LEVEL_CODES_PER_OCTAVE : k;
    // For m = 16403 both neighbours, 16384 and 16422, are 19 away, and the tie goes up to step 1.
    return m - table[k] >= table[k + 1] - m ? k + 1 : k;
}

// MantissaStep of every truncated mantissa, looked up rather than searched.
const std::array<std::int16_t, 0x4000>& MantissaSteps()
{
    static const std::array<std::int16_t, 0x4000> steps = [] {
        std::array<std::int16_t, 0x4000> out{};
        // The index leaves out the leading bit, which is the same for every mantissa; 0x4000 | m
        // puts it back.
        for (int m = 0; m < 0x4000; ++m)
            out[static_cast<std::size_t>(m)] = static_cast<std::int16_t>(MantissaStep(0x4000 | m));
        return out;
    }();
    return steps;
}

} // namespace

std::int16_t RatioToLevelCode(double ratio)
{
    // The masks below leave out the sign bit, so a negative ratio is coded by its magnitude.
    const auto bits = std::bit_cast<std::uint64_t>(ratio);
    int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    // Ratio 3 is 1.5 times 2: exponent 1 and mantissa 24576, nearest to entry 176 (24571), so the
    // code is 301 + 176 = 477.
    int k = MantissaSteps()[static_cast<std::size_t>((bits >> 38) & 0x3FFF)];
    // 1.999 rounds up to step 301 of octave 0, which is step 0 of octave 1.
    if (k == LEVEL_CODES_PER_OCTAVE) {
        ++exponent;
        k = 0;
    }

    // Zero and denormals have an exponent field of 0, hence -1023, and end here.
    if (exponent < -108)
        return LEVEL_CODE_MIN;
    // Infinities and not-a-number arrive with exponent 1024. The largest code computed below is
    // 107 * 301 + 300 = 32507, which fits 16 bits.
    if (exponent >= 108)
        return LEVEL_CODE_MAX;
    return static_cast<std::int16_t>(exponent * LEVEL_CODES_PER_OCTAVE + k);
}
