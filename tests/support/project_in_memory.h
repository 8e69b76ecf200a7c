// A fixture for converter tests: a new project held in memory, open as the program's project, with
// its MEASUREMENTS node ready to take conversions and a private folder for the files converted.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/main_app.h"
#include "project/attached_file.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "tests/support/test_env.h"

class ProjectInMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_project = std::make_unique<CMainDoc>();
        m_project->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = m_project.get();
        SetOpenAttachedFileList(m_project.get());
        ASSERT_TRUE(m_project->OnNewDocument());
        m_bucket = m_project->GetProjectRoot()->GetMeasurementBucket();
    }
    void TearDown() override
    {
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
        m_project.reset();
    }

    testenv::TempDir m_dir;
    std::unique_ptr<CMainDoc> m_project;
    CMeasurementBucket* m_bucket = nullptr;
};
