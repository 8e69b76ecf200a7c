// The reference spectrum: inserted into total and profile documents, replaced, removed, averaged over
// marked ranges with the elapsed time as weight.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/main_app.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "values/level_code.h"
#include "values/number.h"
#include "values/spectrum.h"

namespace {

// The hints the target's views receive.
class HintView : public platform::DocumentView {
public:
    // Records the number sent with each scaling hint and ignores other hints. A null object or one
    // that is not a CNumber is stored as -1.0, so a wrong argument shows up in the comparison
    // instead of being lost.
    void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint,
                          platform::ArchiveObject* object) override
    {
        if (hint != CInstrumentDoc::kHintScaling)
            return;
        auto* number = dynamic_cast<CNumber*>(object);
        values.push_back(number ? number->m_value : -1.0);
    }
    std::vector<double> values;
};

constexpr std::int32_t kReferenceBandType = 5; // parameter 85 = 0

// Bands are numbered from 0 in the order of the list. An empty list gives a spectrum without
// bands, which one test relies on.
CSpectrum Spectrum(std::initializer_list<double> levels)
{
    CSpectrum spectrum(kReferenceBandType, 0);
    int i = 0;
    for (double level : levels)
        spectrum.SetAt(i++, level);
    return spectrum;
}

// The key under which the tests store the source's spectrum, both as one total and as a history
// with a spectrum per sample.
const CParamDef kLeq(15, 2, 1, kReferenceBandType, -327, -327.0, -327.0);

// Reads one band's total. The fallback -999.0 differs from -326.0 and -327.0, which are levels the
// tests expect to find stored, so a missing entry cannot pass for one of them.
double Band(CInstrumentData& data, std::int32_t band)
{
    CNumber* number = nullptr;
    return data.GetTotalNumber(CParamDef(111, 1, 1, kReferenceBandType, band, -327.0, -1.0), number)
               ? number->m_value
               : -999.0;
}

// The overall level shares parameter 111 with the bands but is stored under band type 2 and
// without a band number.
double Overall(CInstrumentData& data)
{
    CNumber* number = nullptr;
    return data.GetTotalNumber(CParamDef(111, 1, 1, 2, -327, -327.0, -327.0), number) ? number->m_value
                                                                                      : -999.0;
}

class ReferenceSpectrumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetCurrentPrompts(&m_prompts);
        m_project = std::make_unique<CMainDoc>();
        m_project->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = m_project.get();
        SetOpenAttachedFileList(m_project.get());
        ASSERT_TRUE(m_project->OnNewDocument());
        m_collection =
            new CZRViewCollection(m_project->GetProjectRoot()->GetMeasurementBucket(), "Site", 307, 307);
        m_source = new CProfileDoc(1, m_collection, "Source", 136, 136);
        SourceData().AddTotalNumber(CParamDef(85), std::make_unique<CNumber>(0.0));
        SourceData().AddTotalNumber(CParamDef(86), std::make_unique<CNumber>(-1.0));
    }
    // The global pointers are cleared before the project is destroyed, and the prompts stay
    // installed until that is done.
    void TearDown() override
    {
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
        m_project.reset();
        platform::SetCurrentPrompts(nullptr);
    }
    CInstrumentData& SourceData() { return *m_source->GetInstrumentData(); }
    void SetSourceTotal(std::initializer_list<double> levels)
    {
        SourceData().AddData(kLeq, CParamDesc::pkTotal, CParamDesc::pskSpectrum,
                             std::make_unique<CSpectrum>(Spectrum(levels)));
    }

    platform::ScriptedPrompts m_prompts;
    std::unique_ptr<CMainDoc> m_project;
    CZRViewCollection* m_collection = nullptr;
    CProfileDoc* m_source = nullptr;
};

} // namespace

TEST_F(ReferenceSpectrumTest, ATotalTargetGetsBandTotalsASpectrumAndAnOverallLevelAndReplacesThem)
{
    SetSourceTotal({60.0, 63.0, 66.0});
    auto* target = new CTotalDoc(3, m_collection, "Target");
    HintView view;
    target->AddView(&view);
    CInstrumentData& data = *target->GetInstrumentData();

    // With neither a range nor a list of ranges the source's total spectrum is used. The last
    // argument chooses between inserting (false) and removing (true).
    m_source->InsertReference(target, nullptr, nullptr, 2, false);
    EXPECT_EQ(data.GetParams().size(), 5u); // three bands, the spectrum function, the overall level
    EXPECT_EQ(Band(data, 0), 60.0);
    EXPECT_EQ(Band(data, 2), 66.0);
    // Level codes are hundredths, so 60.0 is 6000. The overall level adds powers, not levels: 10^6
    // + 10^6.3 + 10^6.6 is about 6.98 million, which gives about 68.44.
    const double power = LevelCodeToRatio(6000) + LevelCodeToRatio(6300) + LevelCodeToRatio(6600);
    EXPECT_DOUBLE_EQ(Overall(data), (1000.0 * std::log10(power)) * 0.01);
    CSpectrum* spectrum = nullptr;
    ASSERT_NE(data.GetTotalSpectrum(CParamDef(111, 1, 1, kReferenceBandType, -327, -327.0, -327.0), spectrum),
              nullptr);
    EXPECT_EQ(spectrum->GetSize(), 3);
    EXPECT_EQ(spectrum->GetAt(1), 63.0);

    m_source->InsertReference(target, nullptr, nullptr, 2, false);
    // The second insertion replaces the first: still five parameters, not ten.
    EXPECT_EQ(data.GetParams().size(), 5u);
    m_source->InsertReference(target, nullptr, nullptr, 0, true);
    EXPECT_TRUE(data.GetParams().empty());
    m_source->InsertReference(target, nullptr, nullptr, 0, true);
    // The views hear 0 for the first insertion, 1 for the replacement and 2 for a removal.
    // Removing again when nothing is left still sends 2.
    EXPECT_EQ(view.values, (std::vector<double>{0.0, 1.0, 2.0, 2.0}));
    // The view is local to the test while the target lives until TearDown, so it must be detached
    // before it goes out of scope.
    target->RemoveView(&view);
}

TEST_F(ReferenceSpectrumTest, TheWindowAndUndefinedFlagsSetTheOverallLevel)
{
    SetSourceTotal({70.0});
    auto* target = new CTotalDoc(3, m_collection, "Target");
    // With parameter 93 set, 176 codes are taken off the overall level: 70.0 becomes 68.24.
    SourceData().AddTotalNumber(CParamDef(93), std::make_unique<CNumber>(1.0));
    m_source->InsertReference(target, nullptr, nullptr, 2, false);
    EXPECT_DOUBLE_EQ(Overall(*target->GetInstrumentData()),
                     (1000.0 * std::log10(LevelCodeToRatio(7000)) - 176.0) * 0.01);
    SourceData().AddTotalNumber(CParamDef(87), std::make_unique<CNumber>(1.0));
    m_source->InsertReference(target, nullptr, nullptr, 2, false);
    // Parameter 87 overrides the sum and the correction: parameter 93 is still set, yet the result
    // is exactly -326.0.
    EXPECT_EQ(Overall(*target->GetInstrumentData()), -326.0);
}

TEST_F(ReferenceSpectrumTest, ASpectrumWithoutBandsGivesAnOverallLevelThatCannotBeFormed)
{
    SetSourceTotal({});
    auto* total = new CTotalDoc(3, m_collection, "Total");
    m_source->InsertReference(total, nullptr, nullptr, 2, false);
    // No bands means no power to take a logarithm of, so a fixed -327.0 is stored. It differs from
    // the -326.0 that parameter 87 gives.
    EXPECT_EQ(Overall(*total->GetInstrumentData()), -327.0);

    auto* profile = new CProfileDoc(1, m_collection, "Profile", 136, 136);
    CInstrumentData& data = *profile->GetInstrumentData();
    // The profile's sample count, which sets the length of the history written into it.
    data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(3.0));
    m_source->InsertReference(profile, nullptr, nullptr, 2, false);
    CHistory<CNumber>* overall = nullptr;
    ASSERT_NE(data.GetHistoryNumber(CParamDef(111, 1, 1, 2, -327, -327.0, -327.0), overall), nullptr);
    ASSERT_EQ(overall->GetSize(), 3);
    for (std::int32_t k = 0; k < 3; ++k)
        EXPECT_EQ((*overall)[k], -327.0);
}

TEST_F(ReferenceSpectrumTest, AveragingWeighsEachSampleByItsElapsedTime)
{
    auto spectra = std::make_unique<CHistory<CSpectrum>>();
    spectra->Add(Spectrum({60.0, -327.0}));
    spectra->Add(Spectrum({70.0, -327.0}));
    SourceData().AddData(kLeq, CParamDesc::pkHistory, CParamDesc::pskSpectrum, std::move(spectra));
    CParamDesc* elapsed = SourceData().AddParam(CParamDef(28), CParamDesc::pkHistory, CParamDesc::pskNumber);
    // Index -1 appends a value; further down, indices 0 and 1 overwrite the two added here.
    SourceData().SetHistoryNumber(elapsed, 1.0, -1);
    SourceData().SetHistoryNumber(elapsed, 3.0, -1);
    auto* target = new CTotalDoc(3, m_collection, "Target");
    CMarkerList ranges;
    ranges.AddTail(CRange(0, 1));

    m_source->InsertReference(target, nullptr, &ranges, 2, false);
    // The mean is taken over powers with the times 1 and 3 as weights: (10^6 + 3 * 10^7) / 4 =
    // 7.75 million, or 68.89. Averaging the levels themselves would give 67.5.
    const double expected = RatioToLevelCode((1e6 + 3 * 1e7) / 4) * 0.01;
    // Checks the expected value against one worked out by hand, so the exact comparison below does
    // not rest on the conversion function alone.
    EXPECT_NEAR(expected, 68.89, 0.005);
    EXPECT_EQ(Band(*target->GetInstrumentData(), 0), expected);
    // The averaged spectrum has a fixed size of 429, whatever the number of bands in the source,
    // here two.
    EXPECT_EQ(m_source->GetRangeSpectrum().GetSize(), 429);
    // A band that received nothing gets the lowest code.
    EXPECT_EQ(Band(*target->GetInstrumentData(), 1), RatioToLevelCode(0.0) * 0.01);

    // All weights 0: no reference, and the old one is gone.
    SourceData().SetHistoryNumber(elapsed, 0.0, 0);
    // With both weights 0 the sum to divide by is 0, so no mean exists.
    SourceData().SetHistoryNumber(elapsed, 0.0, 1);
    HintView view;
    target->AddView(&view);
    m_source->InsertReference(target, nullptr, &ranges, 2, false);
    EXPECT_TRUE(target->GetInstrumentData()->GetParams().empty());
    // The old reference is removed without a scaling hint, unlike an explicit removal, which sends
    // 2.
    EXPECT_TRUE(view.values.empty());
    target->RemoveView(&view);

    // A range picks the spectrum at its start.
    CRange second(1, 1);
    // A single range without a list does no averaging, so the zero weights do not matter: sample 1
    // is taken as it is, 70.0.
    m_source->InsertReference(target, &second, nullptr, 2, false);
    EXPECT_EQ(Band(*target->GetInstrumentData(), 0), 70.0);
}

TEST_F(ReferenceSpectrumTest, AProfileTargetGetsTheSameValueAtEverySample)
{
    SetSourceTotal({55.0, 65.0});
    auto* target = new CProfileDoc(1, m_collection, "Target", 136, 136);
    CInstrumentData& data = *target->GetInstrumentData();
    // The target's own sample count decides how often each value is repeated; the source has only
    // a total here.
    data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(100.0));
    m_source->InsertReference(target, nullptr, nullptr, 2, false);
    for (std::int32_t band : {0, 1}) {
        CHistory<CNumber>* history = nullptr;
        ASSERT_NE(
            data.GetHistoryNumber(CParamDef(111, 1, 1, kReferenceBandType, band, -327.0, -1.0), history),
            nullptr);
        ASSERT_EQ(history->GetSize(), 100);
        // ASSERT stops at the first wrong sample instead of reporting up to a hundred failures.
        for (std::int32_t k = 0; k < 100; ++k)
            ASSERT_EQ((*history)[k], band == 0 ? 55.0 : 65.0);
    }
    // The spectra read through the function, and a second insertion replaces everything.
    platform::ArchiveObject* spectra = nullptr;
    // The result is received as a general archive object, not as a CHistory of spectra, because a
    // function supplies these spectra.
    ASSERT_NE(
        data.GetHistorySpectrum(CParamDef(111, 1, 1, kReferenceBandType, -327, -327.0, -327.0), spectra),
        nullptr);
    const std::size_t count = data.GetParams().size();
    m_source->InsertReference(target, nullptr, nullptr, 2, false);
    EXPECT_EQ(data.GetParams().size(), count);
}
