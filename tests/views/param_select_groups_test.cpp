#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "project/param_desc.h"
#include "views/param_select_groups.h"
#include "views_test_helpers.h"

namespace {

using namespace viewstest;
using namespace paramselect;

const double kLn[7] = {1, 5, 10, 50, 90, 95, 99};

CParamDef Def(std::int32_t id, std::int32_t fw = 0, std::int32_t tw = 0, std::int32_t type = 2,
              std::int32_t band = -327, double pct = -327.0)
{
    return CParamDef(id, fw, tw, type, band, pct, -327.0);
}

// A measurement with histories and totals of several kinds, stored in an order that is not the legend's.
Data Fixture()
{
    Data data = NewData();
    CInstrumentData& d = *data;
    // Histories: levels (C before A, so sorting shows), the Ln numbers and their distribution.
    d.AddParam(Def(17, 2, 3), CParamDesc::pkHistory, CParamDesc::pskNumber);
    d.AddParam(Def(15, 4, 3), CParamDesc::pkHistory, CParamDesc::pskNumber);
    d.AddParam(Def(15, 2, 3), CParamDesc::pkHistory, CParamDesc::pskNumber);
    d.AddParam(Def(15, 2, 3, 2, -200), CParamDesc::pkHistory, CParamDesc::pskNumber); // "(cursor)"
    d.AddParam(Def(22, 2, 3, 2, -327, 90.0), CParamDesc::pkHistory, CParamDesc::pskNumber);
    d.AddParam(Def(22, 2, 3, 2, -327, 10.0), CParamDesc::pkHistory, CParamDesc::pskNumber);
    d.AddParam(Def(22, 2, 3), CParamDesc::pkHistory, CParamDesc::pskStatistic);
    // Totals: general numbers, start and end date-times, remarks as text.
    d.AddParam(Def(27), CParamDesc::pkTotal, CParamDesc::pskNumber);
    d.AddParam(Def(24), CParamDesc::pkTotal, CParamDesc::pskNumber);
    d.AddParam(Def(2), CParamDesc::pkTotal, CParamDesc::pskDateTime);
    d.AddParam(Def(3), CParamDesc::pkTotal, CParamDesc::pskDateTime);
    d.AddParam(Def(40), CParamDesc::pkTotal, CParamDesc::pskText);
    d.AddParam(Def(26), CParamDesc::pkTotal, CParamDesc::pskText);
    d.AddParam(Def(15, 2, 3), CParamDesc::pkTotal, CParamDesc::pskNumber);
    // A third-octave spectrum and its level distribution.
    d.AddParam(Def(15, 2, 3, 4, -327), CParamDesc::pkTotal, CParamDesc::pskSpectrum);
    d.AddParam(Def(15, 2, 3, 4, -327, -1.0), CParamDesc::pkTotal, CParamDesc::pskSpectrum);
    d.AddParam(Def(15, 2, 3, 4, 20), CParamDesc::pkTotal, CParamDesc::pskStatistic);
    return data;
}

std::vector<std::string> Texts(const std::vector<CParamGroup>& groups)
{
    std::vector<std::string> out;
    for (const CParamGroup& g : groups)
        out.push_back(std::to_string(g.def.ParamID) + "/" + std::to_string(g.subKind) + ":" +
                      std::to_string(g.members.size()));
    return out;
}

TEST(LegendGroups, ProfileLegendSearchesHistoriesOfLevels)
{
    Data data = Fixture();
    const std::vector<CParamGroup> groups = BuildGroups(*data, kProfileLegend, kLn);
    // 15 (numbers), 17, the Ln numbers of 22 (-1.0 candidate) and 22's distribution (seven Ln members).
    EXPECT_EQ(Texts(groups), (std::vector<std::string>{"15/5:3", "22/2:7", "17/5:1", "22/5:2"}));
    // Members in CParamDef order: A before C; the "(cursor)" member kept without 0x200.
    const CParamGroup& leq = groups[0];
    EXPECT_EQ(leq.members[0].FreqWeighting, 2);
    EXPECT_EQ(leq.members[0].Band, -327);
    EXPECT_EQ(leq.members[1].Band, -200);
    EXPECT_EQ(leq.members[2].FreqWeighting, 4);
    // Seven copies of the distribution with the Ln percentages; the line names the generic "n".
    const CParamGroup& dist = groups[1];
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(dist.members[i].Percentile, kLn[i]);
    EXPECT_EQ(dist.text, CParamDef(22, 0, 0, 0, 1327, -1.0, -327.0).GetName());
    // Ln numbers sorted by percentile.
    EXPECT_EQ(groups[3].members[0].Percentile, 10.0);
    EXPECT_EQ(groups[3].members[1].Percentile, 90.0);
}

TEST(LegendGroups, DistributionNeedsAnLnHistoryWhenHistoriesAreSearched)
{
    Data data = NewData();
    data->AddParam(Def(22, 2, 3), CParamDesc::pkHistory, CParamDesc::pskStatistic);
    EXPECT_TRUE(BuildGroups(*data, kProfileLegend, kLn).empty());
    // Searching any kind (flag 1 alone) needs no Ln history.
    EXPECT_EQ(Texts(BuildGroups(*data, kLevels, kLn)), (std::vector<std::string>{"22/2:7"}));
}

TEST(LegendGroups, GeneralFlagsAddTimesTextsAndDropCursorMembers)
{
    Data data = Fixture();
    // 514 searches any kind: start and end times as date-time groups, 27 and 24 as numbers, the level
    // groups from histories and totals without the "(cursor)" member, the distributions of 15 (total
    // spectrum bands) and 22, the Ln numbers.
    EXPECT_EQ(Texts(BuildGroups(*data, kTextView, kLn)),
              (std::vector<std::string>{"2/4:1", "3/4:1", "26/3:1", "27/5:1", "24/5:1", "15/5:2", "15/2:7",
                                        "22/2:7", "17/5:1", "22/5:2"}));
    // 518 searches histories only.
    EXPECT_EQ(Texts(BuildGroups(*data, kProfileExport, kLn)),
              (std::vector<std::string>{"15/5:2", "22/2:7", "17/5:1", "22/5:2"}));
    for (int flags : {kProfileExport, kTextView})
        for (const CParamGroup& g : BuildGroups(*data, flags, kLn))
            for (const CParamDef& m : g.members)
                EXPECT_NE(m.Band, -200) << flags;
    // Histories and totals of the same identity give one member.
    const std::vector<CParamGroup> groups = BuildGroups(*data, kTextView, kLn);
    EXPECT_EQ(groups[5].members[0], Def(15, 2, 3));
    EXPECT_EQ(groups[5].members[1], Def(15, 4, 3));
}

TEST(LegendGroups, SpectraAndTheirDistributions)
{
    Data data = Fixture();
    const std::vector<CParamGroup> groups = BuildGroups(*data, kSpectra, kLn);
    ASSERT_EQ(Texts(groups), (std::vector<std::string>{"15/6:1", "15/6:7"}));
    // The distribution group: seven copies of the first distribution at band 1327 with the Ln values.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(groups[1].members[i].Band, 1327);
        EXPECT_EQ(groups[1].members[i].Percentile, kLn[i]);
        EXPECT_EQ(groups[1].members[i].BandType, 4);
    }
}

TEST(LegendGroups, SurfaceTextViewAndSingleGroups)
{
    Data data = Fixture();
    data->AddParam(Def(46), CParamDesc::pkTotal, CParamDesc::pskNumber);
    const std::vector<CParamGroup> groups = BuildGroups(*data, kSurfaceTextView, kLn);
    ASSERT_FALSE(groups.empty());
    // Surface candidates come first: area 46 shows its unit.
    EXPECT_EQ(groups[0].def.ParamID, 46);
    EXPECT_EQ(groups[0].text, CParamDef(46).GetName() + " " + CParamDef(46).GetUnitText(true));
    EXPECT_EQ(ParamText(CParamDef(46), kTextView), CParamDef(46).GetName());

    // 0x20: End time only when not found as a value group, then Duration and Remarks; 0x40 no Remarks.
    Data empty = NewData();
    std::vector<std::string> texts = Texts(BuildGroups(*empty, kGeneral | kEndDurationRemarks, kLn));
    EXPECT_EQ(texts, (std::vector<std::string>{"3/5:1", "39/5:1", "40/5:1"}));
    texts = Texts(BuildGroups(*empty, kGeneral | kEndDuration, kLn));
    EXPECT_EQ(texts, (std::vector<std::string>{"3/5:1", "39/5:1"}));
    // 28 is not a candidate with either.
    for (const CParamDef& c : Candidates(kGeneral | kEndDuration))
        EXPECT_NE(c.ParamID, 28);
}

TEST(LegendGroups, SurfaceMapPairs)
{
    Data data = NewData();
    for (int id : {47, 64, 63, 66})
        data->AddParam(CParamDef(id, 6, 0, 4, -327, -327.0, -327.0), CParamDesc::pkTotal,
                       CParamDesc::pskSpectrum);
    const std::vector<CParamGroup> groups = BuildGroups(*data, kSurfaceMap, kLn);
    // 47 with 64 as partner; 64 makes no group of its own; 63 with 66.
    ASSERT_EQ(Texts(groups), (std::vector<std::string>{"47/6:2", "63/6:2"}));
    EXPECT_EQ(groups[0].members[1].ParamID, 64);
    EXPECT_NE(groups[0].text.find("/P. Velocity"), std::string::npos);
    EXPECT_NE(groups[1].text.find("/Ch. 1"), std::string::npos);
    // The group matching the chosen list is the one first selected.
    EXPECT_EQ(FirstMatchingGroup(groups, groups[1].members, kSurfaceMap), 1);
    EXPECT_EQ(FirstMatchingGroup(groups, {}, kSurfaceMap), 0);
}

TEST(LegendGroups, NothingHeldGivesNoGroups)
{
    Data data = NewData();
    for (int flags : {kProfileLegend, kProfileExport, kTextView, kSpectra, kSurfaceTextView, kSurfaceMap})
        EXPECT_TRUE(BuildGroups(*data, flags, kLn).empty()) << flags;
}

TEST(LegendRules, LimitTextMessageAndButtons)
{
    EXPECT_EQ(LimitText(kNoLimit), "");
    EXPECT_EQ(LimitText(4), "Max 4");
    EXPECT_EQ(TooManyText(4), "More than 4 parameters selected.");
    EXPECT_TRUE(ExceedsLimit(2, 3, 4));
    EXPECT_FALSE(ExceedsLimit(1, 3, 4));
    EXPECT_FALSE(ExceedsLimit(1000, 1000, kNoLimit));
    EXPECT_TRUE(IsFiller(CParamDef(1, 0, 0, 2, -327, -327.0, -327.0)));
    EXPECT_FALSE(IsFiller(CParamDef(1, 0, 0, 2, -327, 10.0, -327.0)));

    struct Case {
        int members, membersSelected, chosen;
        std::vector<int> selected;
        int limit;
        bool add, remove, up, down;
    } cases[] = {
        {3, 1, 0, {}, kNoLimit, true, false, false, false},
        {3, 0, 2, {0}, kNoLimit, false, true, false, true},
        {3, 1, 2, {1}, kNoLimit, true, true, true, false},
        {3, 1, 4, {1, 2}, 4, false, true, true, true},
        {3, 1, 1, {0}, 4, true, true, false, false},
        {0, 0, 3, {0, 2}, kNoLimit, false, true, false, false},
    };
    for (const Case& c : cases) {
        const ButtonStates s = ComputeButtons(c.members, c.membersSelected, c.chosen, c.selected, c.limit);
        EXPECT_EQ(s.add, c.add);
        EXPECT_EQ(s.remove, c.remove);
        EXPECT_EQ(s.up, c.up);
        EXPECT_EQ(s.down, c.down);
    }
}

TEST(LegendRules, UpAndDownMoveSelectedRowsAndKeepThemSelected)
{
    std::vector<char> rows = {'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(MoveRows(rows, {1, 2, 4}, true), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(std::string(rows.begin(), rows.end()), "bcaed");
    EXPECT_EQ(MoveRows(rows, {0, 1, 3}, false), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(std::string(rows.begin(), rows.end()), "abcde");
    // A block at the edge stays.
    EXPECT_EQ(MoveRows(rows, {3, 4}, false), (std::vector<int>{3, 4}));
    EXPECT_EQ(std::string(rows.begin(), rows.end()), "abcde");
}

} // namespace

namespace {

// Stored identities from a damaged file: extreme ids, bands and weightings, NaN and infinite
// percentiles. The groups are built without a fault and every member is one of the stored identities
// or an Ln copy of one.
TEST(LegendGroups, DamagedIdentitiesGiveGroupsWithoutFault)
{
    Data data = NewData();
    const double nan = std::nan("");
    const CParamDef odd[] = {
        CParamDef(15, 2, 3, 2, -327, nan, -327.0),
        CParamDef(15, 2, 3, 2, -327, 50.0, nan),
        CParamDef(15, 2, 3, 2, 0x7FFFFFFF, -327.0, -327.0),
        CParamDef(15, -5, 99999, 77, -2147483647 - 1, 1e300, -327.0),
        CParamDef(22, 2, 3, 2, -327, nan, -327.0),
        CParamDef(22, 2, 3, 2, -327, 1e308, -327.0),
        CParamDef(65535, 2, 3, 2, -327, -327.0, -327.0),
        CParamDef(15, 2, 3, 12, 428, -327.0, 1e-300),
    };
    for (int copy = 0; copy < 3; ++copy)
        for (const CParamDef& def : odd)
            for (std::int32_t sub : {2, 3, 4, 5, 6})
                data->AddParam(def, copy == 0 ? CParamDesc::pkHistory : CParamDesc::pkTotal, sub);
    data->AddParam(CParamDef(15, 2, 3, 2, -327, nan, -327.0), CParamDesc::pkHistory, CParamDesc::pskNumber);
    for (int flags :
         {kProfileLegend, kProfileExport, kTextView, kSpectra, kSurfaceTextView, kSurfaceMap, 0x3FF}) {
        for (const CParamGroup& group : BuildGroups(*data, flags, kLn)) {
            EXPECT_FALSE(group.text.empty()) << flags;
            for (const CParamDef& m : group.members)
                EXPECT_FALSE(ParamText(m, flags).empty()) << flags;
        }
    }
}

} // namespace
