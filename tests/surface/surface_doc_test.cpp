// Surface documents in the project tree: the current surface, the sub-surface nodes' titles and
// commands, print items, and a project saved and opened again.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/main_app.h"
#include "platform/command_target.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "surface/surface.h"
#include "surface/surface_doc.h"
#include "tests/support/test_env.h"
#include "tests/surface/surface_test_helpers.h"

using namespace surfacetest;
namespace fs = std::filesystem;

namespace {

bool Enabled(CTreeItem& node, unsigned id)
{
    platform::CmdUI ui(id);
    EXPECT_TRUE(node.OnCmdMsg(id, platform::CN_UPDATE_COMMAND_UI, &ui)) << id;
    return ui.m_bEnabled;
}

class SurfaceDocTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetCurrentPrompts(&m_prompts); }
    void TearDown() override
    {
        std::error_code ec;
        fs::current_path("/", ec);
        GetMainApp().m_pOpenProject = nullptr;
        m_projects.clear();
        platform::SetCurrentPrompts(nullptr);
        CSurfaceDoc::s_surfaceViewFocused = nullptr;
    }
    CMainDoc* NewProject()
    {
        m_projects.push_back(std::make_unique<CMainDoc>());
        CMainDoc* doc = m_projects.back().get();
        doc->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = doc;
        EXPECT_TRUE(doc->OnNewDocument());
        return doc;
    }
    // A job as the importer builds it: the top "Job" with the surfaces "Wall" (two segments) and
    // "Roof" (none), and a sub-surface node for each surface.
    CSurfaceDoc* AddJob(CMainDoc* project)
    {
        auto* collection =
            new CZRViewCollection(project->GetProjectRoot()->GetMeasurementBucket(), "Building", 307, 307);
        auto* doc = new CSurfaceDoc(22, collection, "Job", 783, 783);
        auto owned = MakeTop(4, 30, 1);
        CTopSurface* top = owned.get();
        doc->GetInstrumentData()->AddData(CParamDef(41, 0, 0, 2, -327), CParamDesc::pkTotal,
                                          CParamDesc::pskDirectionNumber, std::move(owned));
        auto* wall = new CSurface(1, 1, "Wall");
        top->AddChild(wall);
        AddSegment(*wall, "w1", 1.0)->m_nColumn = 1;
        AddSegment(*wall, "w2", 2.0)->m_nColumn = 2;
        wall->m_nCursorRow = 1;
        wall->m_nCursorColumn = 2;
        top->AddChild(new CSurface(1, 2, "Roof"));
        for (CSurface* surface = top->GetFirstChild(); surface; surface = surface->GetNextChild())
            new CSubSurfaceDoc(doc, surface, doc, surface->GetName());
        return doc;
    }
    platform::ScriptedPrompts m_prompts;
    testenv::TempDir m_dir;
    std::vector<std::unique_ptr<CMainDoc>> m_projects;
};

CSubSurfaceDoc* SubNode(CSurfaceDoc* doc, const std::string& name)
{
    for (CTreeItem* child = doc->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetName() == name)
            return dynamic_cast<CSubSurfaceDoc*>(child);
    return nullptr;
}

} // namespace

TEST_F(SurfaceDocTest, TheCurrentSurfaceIsTheOneGivenOrTheTop)
{
    CMainDoc* project = NewProject();
    auto* collection =
        new CZRViewCollection(project->GetProjectRoot()->GetMeasurementBucket(), "Building", 307, 307);
    auto* doc = new CSurfaceDoc(22, collection, "Wall test", 783, 783);
    EXPECT_EQ(doc->GetDocKind(), 22);
    EXPECT_EQ(doc->GetStateFlag(), 1);
    EXPECT_EQ(doc->GetImageId(), 783u);

    // Without a surface tree there is nothing to change.
    EXPECT_EQ(doc->GetTopSurface(), nullptr);
    CSurface stray;
    doc->SetCurrentSurface(&stray);

    auto owned = std::make_unique<CTopSurface>();
    CTopSurface* top = owned.get();
    doc->GetInstrumentData()->AddData(CParamDef(41, 0, 0, 2, -327), CParamDesc::pkTotal,
                                      CParamDesc::pskDirectionNumber, std::move(owned));
    ASSERT_EQ(doc->GetTopSurface(), top);
    CSurface wall;
    doc->SetCurrentSurface(&wall);
    EXPECT_EQ(top->GetCurrentSurface(), &wall);
    doc->SetCurrentSurface(nullptr);
    EXPECT_EQ(top->GetCurrentSurface(), top);
}

TEST_F(SurfaceDocTest, ANewSurfaceNodeTakesTheKindAndImagesItIsGiven)
{
    CMainDoc* project = NewProject();
    auto* collection =
        new CZRViewCollection(project->GetProjectRoot()->GetMeasurementBucket(), "Building", 307, 307);
    auto* doc = new CSurfaceDoc(23, collection, "Other", 136, 200);
    EXPECT_EQ(doc->GetDocKind(), 23);
    EXPECT_EQ(doc->GetImageId(), 136u);
    EXPECT_EQ(doc->GetSelImageId(), 200u);
    EXPECT_EQ(doc->GetParent(), collection);
}

TEST_F(SurfaceDocTest, SubSurfaceNodesTitleOpenAndCommands)
{
    CSurfaceDoc* doc = AddJob(NewProject());
    CTopSurface* top = doc->GetTopSurface();
    CSubSurfaceDoc* wallNode = SubNode(doc, "Wall");
    ASSERT_NE(wallNode, nullptr);
    wallNode->SetTitle("anything");
    EXPECT_EQ(wallNode->GetTitle(), "Job/Wall");
    EXPECT_EQ(wallNode->MayDelete(), 0);
    EXPECT_EQ(wallNode->CanDrag(), 0);
    EXPECT_EQ(doc->MayDelete(), 1);
    unsigned menu = 0;
    wallNode->GetContextMenu(&menu);
    EXPECT_EQ(menu, 375u);

    wallNode->Open();
    CSurface* wall = top->GetFirstChild();
    EXPECT_EQ(top->GetCurrentSurface(), wall);
    EXPECT_EQ(doc->GetTitle(), "Job/Wall");

    // Excluding the current surface makes its parent current and swaps the two commands.
    EXPECT_TRUE(Enabled(*wallNode, CSurfaceDoc::ID_EXCLUDE_SURFACE));
    EXPECT_FALSE(Enabled(*wallNode, CSurfaceDoc::ID_INCLUDE_SURFACE));
    ASSERT_TRUE(wallNode->OnCmdMsg(CSurfaceDoc::ID_EXCLUDE_SURFACE, platform::CN_COMMAND, nullptr));
    EXPECT_EQ(wall->m_nStatus, 0x80u);
    EXPECT_EQ(top->GetCurrentSurface(), top);
    EXPECT_FALSE(Enabled(*wallNode, CSurfaceDoc::ID_EXCLUDE_SURFACE));
    EXPECT_TRUE(Enabled(*wallNode, CSurfaceDoc::ID_INCLUDE_SURFACE));
    EXPECT_EQ(top->SumOverSegments(true), 0.0);
    ASSERT_TRUE(wallNode->OnCmdMsg(CSurfaceDoc::ID_INCLUDE_SURFACE, platform::CN_COMMAND, nullptr));
    EXPECT_EQ(wall->m_nStatus, 0u);
    EXPECT_EQ(top->SumOverSegments(true), 3.0);

    // Neither node is cut, copied or renamed; the document excludes nothing itself.
    for (unsigned id : {57635u, 57634u, 57637u, 32886u})
        EXPECT_FALSE(Enabled(*wallNode, id)) << id;
    for (unsigned id : {57635u, 57634u, 57637u, 32885u, 33116u, 33117u})
        EXPECT_FALSE(Enabled(*doc, id)) << id;
    EXPECT_FALSE(Enabled(*wallNode, 33067u)); // no measurement information

    doc->Open();
    EXPECT_EQ(doc->GetTitle(), "Job");
    EXPECT_EQ(top->GetCurrentSurface(), top);
}

TEST_F(SurfaceDocTest, PrintItemsOfTheTopOrTheFocusedSurface)
{
    CSurfaceDoc* doc = AddJob(NewProject());
    CTopSurface* top = doc->GetTopSurface();
    CSurface* wall = top->GetFirstChild();
    auto titles = [](std::vector<CPrintItem*>& items) {
        std::vector<std::string> texts;
        for (CPrintItem* item : items) {
            texts.push_back(item->GetCaption());
            delete item;
        }
        items.clear();
        return texts;
    };
    // Whatever the current surface, without a focused surface view the top surface is printed; it
    // has no child under its cursor cell (0, 0), so only the map.
    CSurfaceDoc::s_surfaceViewFocused = [](const CSurfaceDoc&) { return false; };
    doc->SetCurrentSurface(wall->GetFirstChild());
    std::vector<CPrintItem*> items;
    doc->AddPrintItems(items);
    EXPECT_EQ(titles(items), (std::vector<std::string>{"Job Surface"}));

    // Through the Wall node: the wall with the segment under its cursor (row 1, column 2).
    SubNode(doc, "Wall")->AddPrintItems(items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(static_cast<CPrintSurfaceTextItem*>(items[1])->m_pSurface, wall->GetFirstChild()->GetNextChild());
    EXPECT_EQ(titles(items), (std::vector<std::string>{"Job Wall Surface", "Job Wall Text", "Job Wall Spectrum"}));

    // A surface without children gives the map alone.
    SubNode(doc, "Roof")->AddPrintItems(items);
    EXPECT_EQ(titles(items), (std::vector<std::string>{"Job Roof Surface"}));
}

// With a surface view focused, the printed surface is the top when it is current, else the current
// surface's parent, whatever the map shows; its text and spectrum are those of the segment under the
// printed surface's saved cursor, not the current one.
TEST_F(SurfaceDocTest, AFocusedViewPrintsTheCurrentSurfacesParentWithTheSegmentUnderItsCursor)
{
    struct PlainView : platform::DocumentView {
        void OnDocumentUpdate(platform::DocumentView*, std::intptr_t, platform::ArchiveObject*) override {}
    } view;
    CSurfaceDoc* doc = AddJob(NewProject());
    CTopSurface* top = doc->GetTopSurface();
    CSurface* wall = top->GetFirstChild();
    CSurface* w1 = wall->GetFirstChild();
    CSurface* w2 = w1->GetNextChild();
    doc->AddView(&view);
    CSurfaceDoc::s_surfaceViewFocused = [](const CSurfaceDoc&) { return true; };
    doc->SetShownSurface(wall);
    const struct {
        CSurface* current;
        std::vector<std::string> captions;
        CSurface* text;
    } cases[] = {
        {top, {"Job Surface"}, nullptr},
        {wall, {"Job Surface"}, nullptr},
        {w1, {"Job Wall Surface", "Job Wall Text", "Job Wall Spectrum"}, w2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current->GetName());
        doc->SetCurrentSurface(c.current);
        std::vector<CPrintItem*> items;
        doc->AddPrintItems(items);
        std::vector<std::string> captions;
        CSurface* text = nullptr;
        for (CPrintItem* item : items) {
            captions.push_back(item->GetCaption());
            if (auto* t = dynamic_cast<CPrintSurfaceTextItem*>(item))
                text = t->m_pSurface;
            delete item;
        }
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(text, c.text);
    }
    doc->SetShownSurface(nullptr);
    doc->RemoveView(&view);
}

TEST_F(SurfaceDocTest, PrintItemsShowTheirSurfaceOnlyWhileTheyPrint)
{
    CSurfaceDoc* doc = AddJob(NewProject());
    CTopSurface* top = doc->GetTopSurface();
    CSurface* wall = top->GetFirstChild();
    CSurface* roof = wall->GetNextChild();
    CSurface* w2 = wall->GetFirstChild()->GetNextChild();
    doc->SetCurrentSurface(roof);
    std::vector<CPrintItem*> items;
    SubNode(doc, "Wall")->AddPrintItems(items);
    ASSERT_EQ(items.size(), 3u);
    // The map shows the wall, the text and the spectrum the segment under the cursor.
    const CSurface* shown[] = {wall, w2, w2};
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        items[i]->BeginPrinting();
        EXPECT_EQ(top->GetCurrentSurface(), shown[i]);
        items[i]->EndPrinting();
        EXPECT_EQ(top->GetCurrentSurface(), roof);
        items[i]->EndPrinting(); // a second end changes nothing
        EXPECT_EQ(top->GetCurrentSurface(), roof);
    }
    for (CPrintItem* item : items)
        delete item;

    // A computation that moves the current surface puts it back.
    {
        CCurrentSurfaceScope scope(top, w2);
        EXPECT_EQ(top->GetCurrentSurface(), w2);
    }
    EXPECT_EQ(top->GetCurrentSurface(), roof);
}

TEST_F(SurfaceDocTest, AReopenedProjectSharesItsSurfacesWithTheTree)
{
    CMainDoc* project = NewProject();
    CSurfaceDoc* doc = AddJob(project);
    const fs::path file = m_dir / "job.phn";
    ASSERT_TRUE(project->OnSaveDocument(file.string()));
    GetMainApp().m_pOpenProject = nullptr;
    m_projects.clear();

    m_projects.push_back(std::make_unique<CMainDoc>());
    CMainDoc* reopened = m_projects.back().get();
    reopened->m_bAutoDelete = false;
    ASSERT_TRUE(reopened->OnOpenDocument(file.string()));
    GetMainApp().m_pOpenProject = reopened;
    doc = nullptr;
    CTreeItem::Visit(
        reopened->GetProjectRoot(),
        [&](CTreeItem* node) {
            if (!doc)
                doc = dynamic_cast<CSurfaceDoc*>(node);
            return doc ? 1 : 0;
        },
        1);
    ASSERT_NE(doc, nullptr);
    CTopSurface* top = doc->GetTopSurface();
    ASSERT_NE(top, nullptr);
    CSurface* wall = top->GetFirstChild();
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->GetName(), "Wall");
    EXPECT_EQ(wall->GetNextChild()->GetName(), "Roof");
    CSubSurfaceDoc* wallNode = SubNode(doc, "Wall");
    ASSERT_NE(wallNode, nullptr);
    EXPECT_EQ(wallNode->GetSurface(), wall); // the very node of the loaded tree
    EXPECT_EQ(SubNode(doc, "Roof")->GetSurface(), wall->GetNextChild());

    // Excluding through the node changes what the loaded tree's results read.
    EXPECT_EQ(wall->GetChildCount(), 2);
    EXPECT_EQ(top->SumOverSegments(true), 3.0);
    wallNode->OnExcludeSurface();
    EXPECT_EQ(top->SumOverSegments(true), 0.0);
    wallNode->Open();
    EXPECT_EQ(top->GetCurrentSurface(), wall);
}
