#include <gtest/gtest.h>

#include <string>

#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"

namespace {

int Lines(const std::string& text)
{
    int n = text.empty() ? 0 : 1;
    for (char c : text)
        n += c == '\n';
    return n;
}

// The style dialogs edit the money attributes with a mask and with one choice per shape the format
// knows: four positive shapes, sixteen negative ones.
TEST(CurrencyAttributes, EditorsOfferEveryShapeTheFormatKnows)
{
    CGXStylesMap map;
    map.RegisterDefaultUserAttributes();
    for (unsigned id : {51045u, 51046u, 51047u, 51048u, 51049u, 51050u, 51054u})
        ASSERT_TRUE(map.m_userAttributes.count(static_cast<std::uint16_t>(id))) << id;
    EXPECT_EQ(map.m_userAttributes.at(51046).name, "Currency: Attributes");
    const CGXStyle* mask = map.m_userAttributes.at(51046).style.get();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetControl(), 52535u);
    EXPECT_EQ(mask->GetUserAttribute(51023).GetValue(), "##AAAA#");
    const CGXStyle* positive = map.m_userAttributes.at(51047).style.get();
    const CGXStyle* negative = map.m_userAttributes.at(51048).style.get();
    ASSERT_TRUE(positive && negative);
    EXPECT_EQ(positive->GetControl(), 52532u);
    EXPECT_EQ(Lines(positive->GetChoiceList()), 4);
    EXPECT_EQ(Lines(negative->GetChoiceList()), 16);
    EXPECT_EQ(negative->GetChoiceList().substr(0, 9), "($1)\n-$1\n");
}

} // namespace
