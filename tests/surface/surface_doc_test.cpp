#include <gtest/gtest.h>

#include <memory>

#include "app/main_app.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/main_doc.h"
#include "project/project_root.h"
#include "project/measurement_bucket.h"
#include "project/view_collection.h"
#include "surface/surface.h"
#include "surface/surface_doc.h"

namespace {

TEST(SurfaceDocTest, TheCurrentSurfaceIsTheOneGivenOrTheTop)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts(prompts);
    CMainDoc project;
    project.m_bAutoDelete = false;
    GetMainApp().m_pOpenProject = &project;
    ASSERT_TRUE(project.OnNewDocument());
    auto* collection =
        new CZRViewCollection(project.GetProjectRoot()->GetMeasurementBucket(), "Building", 307, 307);
    auto* doc = new CSurfaceDoc(collection, "Wall test");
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
    GetMainApp().m_pOpenProject = nullptr;
}

} // namespace
