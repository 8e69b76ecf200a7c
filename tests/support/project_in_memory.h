// A fixture for converter tests: a new project held in memory, open as the program's project, with
// its MEASUREMENTS node ready to take conversions and a private folder for the files converted.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/main_app.h"
#include "convert/convert_6150.h"
#include "project/attached_file.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/view_collection.h"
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

    // Converts the bytes, written to a file of that name, as the import does: `convert(collection,
    // info, path)` gives the document, or null or ConvertFormatError when the file is refused (the
    // collection is then gone). `made`, when given, receives the collection of a document made.
    template <class Converter>
    CInstrumentDoc* ConvertFile(const std::string& name, const std::string& bytes, Converter convert,
                                CZRViewCollection** made = nullptr)
    {
        const auto path = m_dir.path() / name;
        testenv::WriteFileBytes(path, bytes);
        auto* collection = new CZRViewCollection(m_bucket, "6150", 307, 307);
        auto* info = new CMeasurementInfo();
        collection->SetMeasurementInfo(info);
        CInstrumentDoc* doc = nullptr;
        try {
            doc = convert(collection, info, path.string());
        } catch (const ConvertFormatError&) {
            doc = nullptr;
        }
        if (!doc) {
            delete collection;
            return nullptr;
        }
        if (made)
            *made = collection;
        return doc;
    }

    testenv::TempDir m_dir;
    std::unique_ptr<CMainDoc> m_project;
    CMeasurementBucket* m_bucket = nullptr;
};
