// The project root's print item: the project properties, first of a print job from the root.
#include <gtest/gtest.h>

#include <memory>

#include "app/main_app.h"
#include "platform/prompts.h"
#include "project/main_doc.h"
#include "project/print_summary_info_item.h"
#include "project/project_root.h"
#include "project/summary_info.h"

namespace {

// Walks a new document from its root to the one print item it offers, and checks that the item
// refers to the root's own summary info.
TEST(PrintItemsTest, TheRootOffersTheProjectProperties)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped(prompts);
    CMainApp app;
    auto doc = std::make_unique<CMainDoc>();
    // The unique_ptr owns the document, so closing it below must not make it delete itself as
    // well.
    doc->m_bAutoDelete = false;
    ASSERT_TRUE(doc->OnNewDocument());
    CProjectRoot* root = doc->GetProjectRoot();
    std::vector<CPrintItem*> items;
    root->AddPrintItems(items);
    ASSERT_EQ(items.size(), 1u);
    auto* item = dynamic_cast<CPrintSummaryInfoItem*>(items[0]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetCaption(), "Project Properties");
    EXPECT_EQ(item->GetSummaryInfo(), root->GetSummaryInfo());
    EXPECT_EQ(item->GetDocument(), root);
    EXPECT_TRUE(item->IsSelected());
    // The items are handed over as raw pointers, and the caller deletes them.
    delete item;
    doc->OnCloseDocument();
}

} // namespace
