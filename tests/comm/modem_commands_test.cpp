/*
 * Checks the text and number helpers used for dialling: splitting init strings, reading the S7
 * register and deriving the carrier wait from it, packing site names, and mapping rates to
 * buttons. Each helper is called directly with fixed input, so the tests need no port or clock.
 */
#include <gtest/gtest.h>

#include "comm/modem_commands.h"

TEST(ModemCommands, InitStringPieces)
{
    // A "<cr>" ends a piece, so one at the end adds nothing, while two in a row leave an empty
    // piece between them. Empty text still gives one empty piece.
    struct Case {
        std::string_view init;
        std::vector<std::string> pieces;
    } cases[] = {{"ATZ", {"ATZ"}},
                 {"ATZ<cr>ATE1", {"ATZ", "ATE1"}},
                 {"ATZ<cr>ATE1<cr>", {"ATZ", "ATE1"}},
                 {"ATZ<cr>", {"ATZ"}},
                 {"", {""}},
                 {"<cr>", {""}},
                 {"A<cr><cr>B", {"A", "", "B"}}};
    for (const Case& c : cases)
        EXPECT_EQ(modem::InitPieces(c.init), c.pieces) << c.init;
}

TEST(ModemCommands, RegisterS7AndCarrierWait)
{
    // The wait is S7 plus 2 seconds but at least 30: 50 gives 52000, while 10 would give 12000 and
    // is raised to 30000.
    struct Case {
        std::string_view answer;
        int s7;
        std::uint32_t wait;
    } cases[] = {{"ATS7?\r\n050", 50, 52000}, {"ATS7?\r\n010", 10, 30000}, {"\r\n060\r\nOK", 60, 62000},
                 {"ATS7?", 0, 30000},         {"", 0, 30000},              {"xyz", 0, 30000},
                 {"ATS7?\n\r\n\r\n  9", 9, 30000}, {"ATS7?\r\r\n050", 50, 52000}, {"255", 255, 257000}};
    for (const Case& c : cases) {
        EXPECT_EQ(modem::RegisterS7(c.answer), c.s7) << c.answer;
        EXPECT_EQ(modem::CarrierWait(modem::RegisterS7(c.answer)), c.wait) << c.answer;
    }
}

TEST(ModemCommands, SitesAndDialCommand)
{
    // The backslash becomes the blank after the prefix; without one, the blank goes in front.
    EXPECT_EQ(modem::DialCommand("ATDT", "9\\5551234"), "ATDT9 5551234");
    EXPECT_EQ(modem::DialCommand("ATDT", "5551234"), "ATDT 5551234");
    EXPECT_EQ(modem::DialCommand("ATDT", ""), "ATDT ");
    EXPECT_EQ(modem::SiteNames("A\\B\\"), (std::vector<std::string>{"A", "B"}));
    // A name counts only once its backslash closes it, so B is lost.
    EXPECT_EQ(modem::SiteNames("A\\B"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(modem::SiteNames(""), std::vector<std::string>{});
    EXPECT_EQ(modem::SiteListText({"A", "B"}), "A\\B\\");
}

TEST(ModemCommands, RateButtons)
{
    // Rates without a button fall back to 0, the button of 115200.
    struct Case {
        std::int32_t rate;
        int button;
    } cases[] = {{115200, 0}, {57600, 2}, {28800, 3}, {0, 0}, {1199, 0}, {1200, 8}, {200000, 0}, {9600, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(modem::ModemRateButton(c.rate), c.button) << c.rate;
    EXPECT_EQ(modem::DialRate(0), 115200);
    EXPECT_EQ(modem::DialRate(9600), 9600);
    EXPECT_EQ(modem::ModemTestIndex(3), 3); // 28800 tests at 19200
    EXPECT_EQ(modem::ModemTestIndex(0), 6);
    EXPECT_EQ(modem::ModemButtonOfTestIndex(3), 4);
    EXPECT_EQ(modem::ModemButtonOfTestIndex(6), 0);
}
