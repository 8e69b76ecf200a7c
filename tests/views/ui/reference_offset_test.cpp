// The reference spectrum's offset ("Offset Level [dB]:" of the spectrum pane's "Scaling" page) belongs to
// the measurement: once set, the reference (parameter 111) moves in the spectrum, the profile, the profile
// export and the text pane alike, while the other levels and the sibling measurements stay; a reference
// added, replaced or removed brings it back to 0 in every pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/main_app.h"
#include "graph/graph.h"
#include "graph/graph_history.h"
#include "platform/locale_record.h"
#include "platform/prompts.h"
#include "project/instrument_doc.h"
#include "project/param_desc.h"
#include "project/tree_item.h"
#include "project/attached_file.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/support/test_env.h"
#include "tests/views/views_test_helpers.h"
#include "values/number.h"
#include "values/spectrum.h"
#include "views/profile_model.h"
#include "views/ui/history_sheet.h"
#include "views/ui/history_view.h"
#include "views/ui/profile_text_view.h"
#include "views/ui/scaling_properties.h"
#include "views/ui/spectrum_view.h"
#include "views/ui/zr_gx_grid_wnd.h"

namespace {

using namespace viewstest;

constexpr std::int32_t kSamples = 20;
constexpr std::intptr_t kHintScaling = CInstrumentDoc::kHintScaling;

// The overall levels the profile and the text pane show: the equivalent level and the reference.
const CParamDef kLeq(15, 1, 1, 2, -327, -327.0, -327.0);
const CParamDef kRef(111, 1, 1, 2, -327, -327.0, -327.0);

CSpectrum Lines(double base)
{
    CSpectrum s(5, 0);
    for (std::int32_t i = 0; i < 429; ++i)
        s.SetAt(i, base + (i % 7));
    return s;
}

// An FFT measurement with a reference spectrum under the collection: the 429-line spectrum of parameter
// 15 and of the reference, and their overall levels logged per sample.
CProfileDoc* NewMeasurement(CTreeItem* collection, const std::string& name)
{
    auto* doc = new CProfileDoc(1, collection, name, 136, 136);
    CInstrumentData* data = doc->GetInstrumentData();
    AddRegularTime(*data, kStart2024, 1.0, kSamples);
    AddTotal(*data, CParamDef(84), 1.0);
    AddTotal(*data, CParamDef(85), 0.0);
    data->AddData(CParamDef(15, 1, 3, 5, -100), CParamDesc::pkTotal, CParamDesc::pskSpectrum,
                  std::make_unique<CSpectrum>(Lines(50.0)));
    data->AddData(CParamDef(111, 1, 1, 5, -327), CParamDesc::pkTotal, CParamDesc::pskSpectrum,
                  std::make_unique<CSpectrum>(Lines(30.0)));
    std::vector<double> leq, ref;
    for (std::int32_t i = 0; i < kSamples; ++i) {
        leq.push_back(60.0 + i % 5);
        ref.push_back(40.0 + i % 3);
    }
    AddSeries(*data, kLeq, leq);
    AddSeries(*data, kRef, ref);
    return doc;
}

struct OffsetHintCounter : platform::DocumentView {
    std::vector<std::intptr_t> hints;
    void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint, platform::ArchiveObject*) override
    {
        hints.push_back(hint);
    }
};

// The three panes of a measurement, in the order its window makes them: the profile first.
struct Panes {
    std::unique_ptr<CHistoryView> profile = std::make_unique<CHistoryView>();
    std::unique_ptr<CSpectrumView> spectrum = std::make_unique<CSpectrumView>();
    std::unique_ptr<CProfileTextView> text = std::make_unique<CProfileTextView>();
    explicit Panes(CProfileDoc& doc)
    {
        profile->resize(900, 400);
        spectrum->resize(900, 400);
        text->resize(700, 200);
        profile->AttachDocument(&doc);
        spectrum->AttachDocument(&doc);
        text->AttachDocument(&doc);
        profile->OnInitialUpdate();
        spectrum->OnInitialUpdate();
        text->OnInitialUpdate();
        profile->show();
        spectrum->show();
        text->show();
        QApplication::processEvents();
    }
};

// What each pane shows of the two levels, and the profile's export.
struct Seen {
    std::vector<double> profileLeq, profileRef; // the profile's data sets
    std::vector<double> spectrumRef;            // the spectrum's reference set
    double textLeq = 0.0, textRef = 0.0;        // the text pane's "Value" cells
    std::vector<double> exportLeq, exportRef;   // the export's columns
};

std::vector<double> SlotValues(const CProfileModel& model, std::int32_t id)
{
    for (std::int32_t i = 0; i < CProfileModel::kSlots; ++i)
        if (model.m_slots[std::size_t(i)].def.ParamID == id && model.GetValues(i)) {
            const auto* v = model.GetValues(i);
            return std::vector<double>(v->GetData(), v->GetData() + v->GetSize());
        }
    return {};
}

std::vector<std::vector<std::string>> ReadTable(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> cells;
        std::stringstream cut(line);
        std::string cell;
        while (std::getline(cut, cell, '\t'))
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// The numbers of the column whose header starts with the name, below the header row.
std::vector<double> Column(const std::vector<std::vector<std::string>>& rows, const std::string& name)
{
    std::vector<double> values;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c].rfind(name, 0) == 0) {
                for (std::size_t k = r + 1; k < rows.size(); ++k)
                    values.push_back(c < rows[k].size() ? std::stod(rows[k][c]) : -1000.0);
                return values;
            }
    return values;
}

Seen Look(Panes& panes, const std::string& exportPath)
{
    // A rebind asked for is done when the pane paints.
    panes.profile->repaint();
    panes.spectrum->repaint();
    Seen seen;
    seen.profileLeq = SlotValues(panes.profile->GetModel(), 15);
    seen.profileRef = SlotValues(panes.profile->GetModel(), 111);
    const CSpectrumModel& spec = panes.spectrum->GetSpectrumModel();
    for (std::int32_t j = 0; j < CSpectrumModel::kSlots; ++j)
        if (spec.m_slots[std::size_t(j)].def.ParamID == 111 && spec.IsSlotActive(j))
            seen.spectrumRef = spec.GetValues(j);
    // The text pane: the label column, then parameter 15 and the reference.
    CZRGXGridWnd& grid = panes.text->GetGridWnd();
    seen.textLeq = std::stod(grid.LookupStyleRowCol(1, 2).GetValue());
    seen.textRef = std::stod(grid.LookupStyleRowCol(1, 3).GetValue());
    EXPECT_TRUE(panes.profile->ExportToFile(exportPath, false));
    const auto table = ReadTable(exportPath);
    seen.exportLeq = Column(table, kLeq.GetName());
    seen.exportRef = Column(table, kRef.GetName());
    return seen;
}

void ExpectMoved(const std::vector<double>& before, const std::vector<double>& after, double by,
                 const char* what)
{
    ASSERT_FALSE(before.empty()) << what;
    ASSERT_EQ(before.size(), after.size()) << what;
    for (std::size_t i = 0; i < before.size(); ++i)
        ASSERT_NEAR(after[i], before[i] + by, 0.011) << what << " at " << i;
}

// Everything moved by `by` dB on the reference, nothing on parameter 15.
void ExpectReferenceMoved(const Seen& before, const Seen& after, double by)
{
    ExpectMoved(before.profileRef, after.profileRef, by, "profile reference");
    ExpectMoved(before.spectrumRef, after.spectrumRef, by, "spectrum reference");
    ExpectMoved({before.textRef}, {after.textRef}, by, "text reference");
    ExpectMoved(before.exportRef, after.exportRef, by, "exported reference");
    ExpectMoved(before.profileLeq, after.profileLeq, 0.0, "profile Leq");
    ExpectMoved({before.textLeq}, {after.textLeq}, 0.0, "text Leq");
    ExpectMoved(before.exportLeq, after.exportLeq, 0.0, "exported Leq");
}

class ReferenceOffset : public ::testing::Test {
protected:
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    testenv::TempDir dir;
    // A project with a collection of two measurements.
    std::unique_ptr<CMainDoc> project = std::make_unique<CMainDoc>();
    CProfileDoc* night = nullptr;
    CProfileDoc* day = nullptr;
    std::unique_ptr<Panes> nightPanes, dayPanes;

    void SetUp() override
    {
        Clear();
        project->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = project.get();
        SetOpenAttachedFileList(project.get());
        ASSERT_TRUE(project->OnNewDocument());
        auto* collection =
            new CZRViewCollection(project->GetProjectRoot()->GetMeasurementBucket(), "Harbour", 307, 307);
        night = NewMeasurement(collection, "Night");
        day = NewMeasurement(collection, "Day");
        platform::LocaleRecord record;
        record.decimalSeparator = ".";
        platform::PinLocaleRecord(record);
        // The profile and the text pane show the equivalent level and the reference.
        const std::vector<std::uint8_t> list = WriteParamDefList({kLeq, kRef});
        const std::string section = DocSection(night->GetDocKind());
        for (const char* entry : {"FFT History PDefs", "FFT TextView PDefs"})
            GetMainApp().WriteProfileBinary(section, entry, list.data(), std::uint32_t(list.size()), false,
                                            true);
        nightPanes = std::make_unique<Panes>(*night);
        dayPanes = std::make_unique<Panes>(*day);
    }
    void TearDown() override
    {
        CHistorySheet::s_whileOpen = nullptr;
        nightPanes.reset();
        dayPanes.reset();
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
        project.reset();
        platform::UnpinLocaleRecord();
        Clear();
    }
    static void Clear()
    {
        for (const char* section : {"Doc0", "Doc1", "General", "Graphs", "Spectrum", "CURSORS", "ScalingDoc"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, false, true);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }

    // A double click on the spectrum's plot opens its properties; on the "Scaling" page the user types
    // the offset over the one shown and presses OK. Answers the offset the page showed.
    QString SetOffsetOnTheScalingPage(const QString& typed)
    {
        QString shown;
        bool opened = false;
        CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
            opened = true;
            CScalingProperties* scaling = nullptr;
            for (int i = 0; i < sheet.GetPageCount() && !scaling; ++i)
                if ((scaling = dynamic_cast<CScalingProperties*>(sheet.GetPage(i))))
                    sheet.SetActivePage(i);
            ASSERT_NE(scaling, nullptr);
            auto* edit = qobject_cast<QLineEdit*>(scaling->GetDlgItem(1803));
            ASSERT_NE(edit, nullptr);
            ASSERT_TRUE(edit->isVisibleTo(scaling)) << "the reference spectrum is shown";
            shown = edit->text();
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, typed);
            sheet.Button(platform::IDOK)->click();
        };
        CSpectrumView& view = *nightPanes->spectrum;
        const platform::Rect r = view.GetGraphRect();
        QPoint plot(-1, -1);
        for (int y = r.top + 2; y < r.bottom - 2 && plot.x() < 0; y += 5)
            for (int x = r.left + 2; x < r.right - 2 && plot.x() < 0; x += 5)
                if (view.GetGraph()->HitTest(x, y, r) == CGraph::regionPlot)
                    plot = QPoint(x, y);
        EXPECT_GE(plot.x(), 0);
        QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, plot);
        CHistorySheet::s_whileOpen = nullptr;
        EXPECT_TRUE(opened);
        QApplication::processEvents();
        return shown;
    }
};

TEST_F(ReferenceOffset, TheScalingPageMovesTheReferenceInEveryPaneOfItsMeasurementOnly)
{
    const Seen nightBefore = Look(*nightPanes, Path("night0.txt"));
    const Seen dayBefore = Look(*dayPanes, Path("day0.txt"));
    ASSERT_FALSE(nightBefore.exportRef.empty());
    ASSERT_EQ(nightBefore.exportRef.size(), std::size_t(kSamples));

    OffsetHintCounter dayHints;
    day->AddView(&dayHints);
    EXPECT_EQ(SetOffsetOnTheScalingPage("10").toDouble(), 0.0);
    day->RemoveView(&dayHints);
    EXPECT_EQ(std::count(dayHints.hints.begin(), dayHints.hints.end(), kHintScaling), 1)
        << "the sibling heard";
    EXPECT_DOUBLE_EQ(night->GetReferenceOffset(), 10.0);
    ExpectReferenceMoved(nightBefore, Look(*nightPanes, Path("night1.txt")), 10.0);

    // The sibling took the scaling choices, not the offset.
    EXPECT_EQ(day->GetReferenceOffset(), 0.0);
    ExpectReferenceMoved(dayBefore, Look(*dayPanes, Path("day1.txt")), 0.0);

    // The page shows the measurement's offset when it opens again.
    EXPECT_EQ(SetOffsetOnTheScalingPage("-2.5").toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(night->GetReferenceOffset(), -2.5);
    ExpectReferenceMoved(nightBefore, Look(*nightPanes, Path("night2.txt")), -2.5);
}

// A reference added (0), replaced (1) or removed (2) reaches the views as hint 0x10000000 with a number;
// the spectrum pane has the measurement drop the offset, and the panes that heard of it first (the
// profile and the text pane) show the reference without it too.
TEST_F(ReferenceOffset, AReferenceHintWithANumberBringsTheOffsetBackToZero)
{
    const Seen before = Look(*nightPanes, Path("before.txt"));
    for (double v : {0.0, 1.0, 2.0}) {
        night->SetReferenceOffset(10.0);
        night->UpdateAllViews(nullptr, kHintScaling);
        ExpectReferenceMoved(before, Look(*nightPanes, Path("moved.txt")), 10.0);
        CNumber hint(v);
        night->UpdateAllViews(nullptr, kHintScaling, &hint);
        EXPECT_EQ(night->GetReferenceOffset(), 0.0) << v;
        Seen after = Look(*nightPanes, Path("after.txt"));
        if (v == 2.0)
            after.spectrumRef = before.spectrumRef; // the spectrum pane let the reference go
        ExpectReferenceMoved(before, after, 0.0);
    }
    // Without a number (new scaling choices) the offset stays.
    night->SetReferenceOffset(10.0);
    night->UpdateAllViews(nullptr, kHintScaling);
    EXPECT_EQ(night->GetReferenceOffset(), 10.0);
}

TEST(ReferenceOffsetValue, OnlyFiniteOffsetsWithinTheLevelsReach)
{
    CProfileDoc doc;
    EXPECT_EQ(doc.GetReferenceOffset(), 0.0);
    const std::vector<std::pair<double, double>> cases = {{10.0, 10.0},
                                                          {-3.5, -3.5},
                                                          {1e300, 1000.0},
                                                          {-1e300, -1000.0},
                                                          {std::numeric_limits<double>::quiet_NaN(), 0.0},
                                                          {std::numeric_limits<double>::infinity(), 0.0}};
    for (const auto& [given, kept] : cases) {
        doc.SetReferenceOffset(given);
        EXPECT_EQ(doc.GetReferenceOffset(), kept) << given;
    }
    doc.SetReferenceOffset(4.0);
    EXPECT_TRUE(doc.ResetReferenceOffset());
    EXPECT_FALSE(doc.ResetReferenceOffset());
    EXPECT_EQ(doc.GetReferenceOffset(), 0.0);
}

} // namespace
