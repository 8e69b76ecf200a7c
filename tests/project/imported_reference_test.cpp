// A reference spectrum taken from FFT measurements the import made of FFT files written as the analyser
// writes them: the target list of the spectrum's menu finds the measurements of the same band kind and
// start frequency, and the chosen one receives the source's spectrum line by line. The header's
// information rows show what the import stored.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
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
#include "tests/support/imported_measurements.h"
#include "tests/support/test_env.h"
#include "tests/tools/fft_file.h"
#include "values/number.h"

namespace {

class ImportedReferenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetCurrentPrompts(&m_prompts);
        m_project = std::make_unique<CMainDoc>();
        m_project->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = m_project.get();
        SetOpenAttachedFileList(m_project.get());
        ASSERT_TRUE(m_project->OnNewDocument());
    }
    void TearDown() override
    {
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
        m_project.reset();
        platform::SetCurrentPrompts(nullptr);
    }
    CMeasurementBucket* Bucket() { return m_project->GetProjectRoot()->GetMeasurementBucket(); }
    void Import(const std::string& name, const fftfile::Options& options)
    {
        ASSERT_TRUE(testenv::ImportFile(Bucket(), m_dir.path(), name, fftfile::Write(options)));
    }
    std::vector<CInstrumentDoc*> Measurements() { return testenv::MeasurementsUnder(Bucket()); }

    platform::ScriptedPrompts m_prompts;
    testenv::TempDir m_dir;
    std::unique_ptr<CMainDoc> m_project;
};

double Total(const CInstrumentData& data, const CParamDef& def)
{
    CNumber* number = nullptr;
    return data.GetTotalNumber(def, number) && number ? number->m_value : -999.0;
}

} // namespace

TEST_F(ImportedReferenceTest, AnFftSpectrumBecomesTheReferenceOfAnotherFftMeasurement)
{
    fftfile::Options fft;
    fft.loggingSwitch = 0; // a single spectrum
    Import("LOG20.FFT", fft);
    fft.start += 3600;
    Import("LOG21.FFT", fft);
    const std::vector<CInstrumentDoc*> docs = Measurements();
    ASSERT_EQ(docs.size(), 2u);
    auto* source = dynamic_cast<CTotalDoc*>(docs[0]);
    ASSERT_NE(source, nullptr);
    const CInstrumentData& from = *source->GetInstrumentData();
    const CInstrumentData& to = *docs[1]->GetInstrumentData();

    // The spectrum's menu lists both measurements (the source too), in tree order.
    std::vector<CMenuItemEntry> menu;
    ASSERT_EQ(source->BuildRatingTargetMenu(menu, true, 6), 2); // the linear spectrum shown
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].text, docs[0]->GetName());
    EXPECT_EQ(menu[1].text, docs[1]->GetName());
    source->OnRatingTarget(menu[1].command);

    // The band kind and start frequency of the reference are the source's (parameters 85 and 86).
    const std::int32_t bandType = static_cast<std::int32_t>(Total(from, CParamDef(85)) + 5.0);
    const double start = Total(from, CParamDef(86));
    EXPECT_EQ(bandType, 5);
    ASSERT_NE(to.FindParam(CParamDef(111, 1, 1, bandType, -327, -327.0, -327.0), CParamDesc::pkTotal,
                           CParamDesc::pskSpectrum),
              nullptr)
        << "no reference spectrum";
    int lines = 0;
    for (std::int32_t i = 0; i < 400; ++i) {
        const double measured = Total(from, CParamDef(15, 6, 1, bandType, i, -327.0, start));
        if (measured == -999.0)
            break;
        ++lines;
        EXPECT_EQ(Total(to, CParamDef(111, 1, 1, bandType, i, -327.0, start)), measured) << "line " << i;
    }
    EXPECT_GT(lines, 100);
    EXPECT_NE(Total(to, CParamDef(111, 1, 1, 2, -327, -327.0, -327.0)), -999.0) << "no overall reference level";
    EXPECT_EQ(from.FindParam(CParamDef(111), CParamDesc::pkTotal, CParamDesc::pskNumber), nullptr);
}

// The information rows of an FFT measurement's header as the import fills it: every row of the FFT
// layout shows a value (the analyser's file holds each of them).
TEST_F(ImportedReferenceTest, TheFftHeaderShowsAValueInEveryRow)
{
    fftfile::Options fft;
    fft.loggingSwitch = 0;
    Import("LOG20.FFT", fft);
    const std::vector<CInstrumentDoc*> docs = Measurements();
    ASSERT_FALSE(docs.empty());
    const CMeasurementInfo* header = docs.front()->GetMeasurementInfo();
    ASSERT_NE(header, nullptr);
    std::vector<std::string> rows;
    std::vector<std::int32_t> columns;
    header->GetInfoRows(rows, columns);
    int shown = 0;
    for (const std::string& row : rows) {
        const std::size_t tabs = row.find("\t\t");
        if (row.empty() || tabs == std::string::npos)
            continue;
        ++shown;
        EXPECT_NE(row.find_first_not_of(' ', tabs + 2), std::string::npos) << "no value: " << row;
    }
    EXPECT_GE(shown, 25);
}
