// Class ids as text and the conversions of variant arguments.
#include "platform/component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;

TEST(ComponentGuid, TextRoundTripsAndBadTextIsRefused)
{
    const Guid g{0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_EQ(g.ToString(), "{0123ABCD-4567-89EF-0123-456789ABCDEF}");
    EXPECT_EQ(Guid::Parse(g.ToString()), g);
    EXPECT_EQ(Guid::Parse("0123abcd-4567-89ef-0123-456789abcdef"), g);
    for (const char* bad : {"", "{0123ABCD-4567-89EF-0123-456789ABCDE}", "{0123ABCD-4567-89EF-0123-456789ABCDEG}",
                            "{0123ABCD+4567-89EF-0123-456789ABCDEF}", "0123ABCD-4567-89EF-0123-456789ABCDEF}"})
        EXPECT_FALSE(Guid::Parse(bad)) << bad;
}

TEST(ComponentVariant, ConversionsRefuseWhatTheTargetCannotHold)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { Variant v; HRESULT toShort; std::int16_t s; HRESULT toDouble; } cases[] = {
        {Variant::Double(2.6), S_OK, 3, S_OK},
        {Variant::Double(-32768), S_OK, -32768, S_OK},
        {Variant::Double(32768), DISP_E_OVERFLOW, 0, S_OK},
        {Variant::Double(std::nan("")), DISP_E_OVERFLOW, 0, S_OK},
        {Variant::Double(inf), DISP_E_OVERFLOW, 0, S_OK},
        {Variant::Long(70000), DISP_E_OVERFLOW, 0, S_OK},
        {Variant::Boolean(true), S_OK, 1, S_OK},
        {Variant::String("5"), DISP_E_TYPEMISMATCH, 0, DISP_E_TYPEMISMATCH},
        {Variant(), DISP_E_TYPEMISMATCH, 0, DISP_E_TYPEMISMATCH},
    };
    for (const auto& k : cases) {
        std::int16_t s = 0;
        double d = 0;
        EXPECT_EQ(k.v.ToShort(s), k.toShort) << int(k.v.type) << " " << k.v.d;
        if (k.toShort == S_OK) {
            EXPECT_EQ(s, k.s);
        }
        EXPECT_EQ(k.v.ToDouble(d), k.toDouble);
    }
    std::string text;
    EXPECT_EQ(Variant::Double(1).ToText(text), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Variant::String("x").ToText(text), S_OK);
    EXPECT_EQ(text, "x");
}
