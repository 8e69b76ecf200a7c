// The target lists of the rating-level command: which nodes a measurement offers as targets, the menu
// items they become, what choosing one does, and the tree context menus built with them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "values/number.h"
#include "values/spectrum.h"

namespace {

constexpr std::int32_t kBandType = 5; // parameter 85 = 0

class RatingTargetsTest : public ::testing::Test {
protected:
    // The order matters: prompts are installed before the project is created, and both global
    // pointers name the project before OnNewDocument runs. If the ASSERT fails, gtest skips the
    // test body but still runs TearDown.
    void SetUp() override
    {
        platform::SetCurrentPrompts(&m_prompts);
        m_project = std::make_unique<CMainDoc>();
        // The unique_ptr owns the document, so it must not delete itself as well.
        m_project->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = m_project.get();
        SetOpenAttachedFileList(m_project.get());
        ASSERT_TRUE(m_project->OnNewDocument());
        m_collection =
            new CZRViewCollection(m_project->GetProjectRoot()->GetMeasurementBucket(), "Site", 307, 307);
    }
    // Undoes SetUp with the global pointers cleared first, so neither is left pointing at a
    // destroyed project. The prompts go last and are still installed while the project is torn
    // down.
    void TearDown() override
    {
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
        m_project.reset();
        platform::SetCurrentPrompts(nullptr);
    }
    // A profile whose spectra have band type bandType + 5 and FFT start -1; with84 adds parameter 84.
    CProfileDoc* Profile(const std::string& name, double param85 = 0.0, bool with84 = true)
    {
        auto* doc = new CProfileDoc(1, m_collection, name, 136, 136);
        CInstrumentData& data = *doc->GetInstrumentData();
        // This value decides which profiles match each other: 0.0 gives band type 5, while 1.0
        // gives 6 and keeps a profile out of the list of a type 5 source.
        data.AddTotalNumber(CParamDef(85), std::make_unique<CNumber>(param85));
        data.AddTotalNumber(CParamDef(86), std::make_unique<CNumber>(-1.0));
        // On the source of a menu this parameter selects the kind of list: with it only compatible
        // measurements are offered, without it tree nodes such as the root and the collection as
        // well.
        if (with84)
            data.AddTotalNumber(CParamDef(84), std::make_unique<CNumber>(1.0));
        return doc;
    }
    // Flattens each entry to "text=command" so that one comparison checks order, text and id
    // together. The anchor has no text and shows up as "=32994".
    static std::vector<std::string> Texts(const std::vector<CMenuItemEntry>& menu)
    {
        std::vector<std::string> texts;
        for (const CMenuItemEntry& e : menu)
            texts.push_back(e.text + "=" + std::to_string(e.command));
        return texts;
    }

    platform::ScriptedPrompts m_prompts;
    std::unique_ptr<CMainDoc> m_project;
    CZRViewCollection* m_collection = nullptr;
};

} // namespace

TEST_F(RatingTargetsTest, CompatibleMeasurementsBecomeItemsBeforeTheAnchorInTreeOrder)
{
    CProfileDoc* a = Profile("A");
    CProfileDoc* b = Profile("B");
    Profile("Other band type", 1.0);
    CProfileDoc* c = Profile("C");
    std::vector<CMenuItemEntry> menu = {{"Zoom", 1}, {"", ID_RATING_TARGET_ANCHOR}, {"Print", 2}};
    CRange range(4, 4);
    // The source is itself a target: B asks and gets A, B and C. The result is the number of items
    // added, not the size of the menu.
    EXPECT_EQ(b->BuildRatingTargetMenu(menu, &range, true, 2), 3);
    // Ids count up from 32894 in list order, and the anchor 32994 lies just past the hundred ids
    // 32894 to 32993. The anchor stays in the menu after the new items.
    EXPECT_EQ(Texts(menu),
              (std::vector<std::string>{"Zoom=1", "A=32894", "B=32895", "C=32896", "=32994", "Print=2"}));
    // The position in this list is the command's offset from the first id, so it must keep the
    // same order as the menu items.
    EXPECT_EQ(b->GetTargets(), (std::vector<CTreeItem*>{a, b, c}));
    EXPECT_EQ(b->GetRange().start, 4);
    EXPECT_EQ(b->GetTargetMode(), 1);

    // Without the anchor the items go to the end.
    std::vector<CMenuItemEntry> plain = {{"Zoom", 1}};
    // A null range is accepted, and the number of items does not depend on it.
    EXPECT_EQ(a->BuildRatingTargetMenu(plain, nullptr, true, 2), 3);
    EXPECT_EQ(Texts(plain), (std::vector<std::string>{"Zoom=1", "A=32894", "B=32895", "C=32896"}));
}

TEST_F(RatingTargetsTest, WithoutParameter84EveryOtherNodeIsListedAndChoosingOneDoesNothing)
{
    CProfileDoc* source = Profile("Source", 0.0, false);
    CProfileDoc* target = Profile("Target");
    auto spectrum = std::make_unique<CSpectrum>(kBandType, 0);
    spectrum->SetAt(0, 60.0);
    spectrum->SetAt(1, 63.0);
    source->GetInstrumentData()->AddData(CParamDef(15, 2, 1, kBandType, -327, -327.0, -327.0),
                                         CParamDesc::pkTotal, CParamDesc::pskSpectrum, std::move(spectrum));
    std::vector<CMenuItemEntry> menu;
    // The root, the bucket and the collection take indices 0 to 2 and the target index 4, which is
    // why the commands below are the first id plus 2 and plus 4.
    ASSERT_EQ(source->BuildRatingTargetMenu(menu, nullptr, true, 2), 5);
    EXPECT_EQ(source->GetTargets()[0], m_project->GetProjectRoot());
    EXPECT_EQ(source->GetTargets()[1], m_project->GetProjectRoot()->GetMeasurementBucket());
    EXPECT_EQ(source->GetTargets()[2], m_collection);
    EXPECT_EQ(source->GetTargets()[4], target);

    const std::size_t before = target->GetInstrumentData()->GetParams().size();
    source->OnRatingTarget(ID_RATING_TARGET_FIRST + 2); // the collection: nothing happens
    EXPECT_EQ(target->GetInstrumentData()->GetParams().size(), before);
    // The mode ends even though nothing was inserted, so the menu is built again before the next
    // choice.
    EXPECT_EQ(source->GetTargetMode(), 0);

    // Through the command map, with the mode of a new menu: the reference goes into the target.
    source->BuildRatingTargetMenu(menu, nullptr, true, 2);
    EXPECT_TRUE(source->OnCmdMsg(ID_RATING_TARGET_FIRST + 4, platform::CN_COMMAND, nullptr));
    EXPECT_GT(target->GetInstrumentData()->GetParams().size(), before);
    EXPECT_EQ(source->GetTargetMode(), 0);
}

TEST_F(RatingTargetsTest, AListStopsAtTheHundredIdsOfTheCommandRange)
{
    std::vector<CProfileDoc*> docs;
    for (int i = 0; i < 120; ++i)
        docs.push_back(Profile("M" + std::to_string(i)));
    // The total gets the same parameters 85, 86 and 84 as the profiles so that it is compatible
    // with them. This overload of BuildRatingTargetMenu takes no range.
    auto* total = new CTotalDoc(3, m_collection, "Totals");
    total->GetInstrumentData()->AddTotalNumber(CParamDef(85), std::make_unique<CNumber>(0.0));
    total->GetInstrumentData()->AddTotalNumber(CParamDef(86), std::make_unique<CNumber>(-1.0));
    total->GetInstrumentData()->AddTotalNumber(CParamDef(84), std::make_unique<CNumber>(1.0));
    std::vector<CMenuItemEntry> menu = {{"", ID_RATING_TARGET_ANCHOR}};
    EXPECT_EQ(total->BuildRatingTargetMenu(menu, true, 2), 100);
    ASSERT_EQ(menu.size(), 101u);
    // With 100 items the last index is 99, and 32894 + 99 = 32993 is the last id before the
    // anchor. One more item would take the anchor's own id.
    EXPECT_EQ(menu[99].command, ID_RATING_TARGET_LAST);
    EXPECT_EQ(menu[99].text, "M99");
    EXPECT_EQ(menu[100].command, ID_RATING_TARGET_ANCHOR);
    // A target deleted after the menu was shown is skipped, and the insertion's mode ends.
    delete docs[0];
    // The first id has offset 0, the entry that was made for M0.
    total->OnRatingTarget(ID_RATING_TARGET_FIRST);
    EXPECT_EQ(total->GetTargetMode(), 0);
}

TEST_F(RatingTargetsTest, TreeMenusHaveNoInsertIntoAndATotalWithoutHeaderLosesProperties)
{
    CProfileDoc* profile = Profile("Profile");
    auto* total = new CTotalDoc(3, m_collection, "Totals");
    CContextMenuEdit edit;
    profile->EditContextMenu(edit);
    EXPECT_TRUE(edit.popupItems.empty());
    EXPECT_TRUE(edit.removeAt.empty());
    EXPECT_EQ(profile->GetTargetMode(), 0);

    CContextMenuEdit totalEdit;
    total->EditContextMenu(totalEdit);
    // The higher position comes first: taking out item 8 leaves item 7 where it was, while the
    // reverse order would shift it.
    EXPECT_EQ(totalEdit.removeAt, (std::vector<int>{8, 7}));
    EXPECT_TRUE(totalEdit.popupItems.empty());
    auto* header = new CMeasurementInfo;
    total->GetInstrumentData()->SetMeasurementInfo(header);
    // Each call gets a fresh edit object, so removals recorded by the earlier call cannot show up
    // here.
    CContextMenuEdit withHeader;
    total->EditContextMenu(withHeader);
    EXPECT_TRUE(withHeader.removeAt.empty());
}

TEST_F(RatingTargetsTest, ADragTakesTheWholeMeasurementAndALaterMenuTheViewsRange)
{
    CProfileDoc* profile = Profile("Profile");
    CInstrumentData& data = *profile->GetInstrumentData();
    data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(5.0)); // five samples
    // CanDrag does more than answer: it also sets the range to the whole measurement. Parameter 12
    // holds five samples, and the end is inclusive, so the range is 0 to 4.
    EXPECT_EQ(profile->CanDrag(), 1);
    EXPECT_EQ(profile->GetRange().start, 0);
    EXPECT_EQ(profile->GetRange().end, 4);
    std::vector<CMenuItemEntry> menu;
    CRange one(2, 2);
    // Building a menu after the drag must overwrite the stored range; otherwise 0 to 4 would
    // remain and the choice would act on the whole measurement.
    profile->BuildRatingTargetMenu(menu, &one, true, 2);
    EXPECT_EQ(profile->GetRange().start, 2);
    EXPECT_EQ(profile->GetRange().end, 2);
}
