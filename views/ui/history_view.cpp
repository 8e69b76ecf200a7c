/*
 * Shows a measurement's profile as a graph with a read-out, legend boxes and a scroll bar, and
 * turns mouse, key and menu input into changes of it. The settings live in m_model; SetupGraph
 * makes data sets from them, hands these to the display document and binds the graph. Changes of
 * the display document arrive in OnDisplayUpdate, hints of the measurement and its other views in
 * OnUpdate. Both may mark the cached image stale, and paintEvent then renders it anew and draws
 * selection and cursor on top.
 */
#include "views/ui/history_view.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPrinter>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSvgGenerator>
#include <QToolTip>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/export_to.h"
#include "app/grid_printout.h"
#include "app/main_app.h"
#include "views/ui/print_devices.h"
#include "app/utilities.h"
#include "graph/display_doc.h"
#include "graph/fft_units.h"
#include "graph/graph_history.h"
#include "platform/bulk_memory.h"
#include "platform/key_state.h"
#include "platform/messages.h"
#include "platform/muldiv.h"
#include "platform/prompts.h"
#include "platform/qt/app_printer.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/qt_scroll_bar.h"
#include "platform/qt/resources.h"
#include "platform/sys_colors.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/marker_list.h"
#include "project/marker_map.h"
#include "project/message_text.h"
#include "values/axis.h"
#include "values/zr_data.h"
#include "graph/data_set.h"
#include "views/profile_commands.h"
#include "views/profile_export.h"
#include "views/ui/marker_list_dlg.h"
#include "views/ui/view_ui_helpers.h"

namespace {

constexpr const char* kRecordName = "CHistoryView";
constexpr int kColorButtonFace = 15;
constexpr int kColorActiveCaption = 2;
constexpr unsigned kRemoveSoundMarkers = 33104;
constexpr MarkerID kSoundCategory = 13;

// The lowest byte is red, the next green, the third blue: 0x00FF8000 gives red 0, green 128 and
// blue 255.
QColor ColorOf(std::uint32_t colorref)
{
    return QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

// Writes the Shift and Control bits of a mouse message into the shared key state, so that code
// asking for these keys while the message is handled sees them as they were at the event.
void PinKeys(unsigned flags)
{
    platform::CurrentKeyState().shift = (flags & platform::MK_SHIFT) != 0;
    platform::CurrentKeyState().control = (flags & platform::MK_CONTROL) != 0;
}

// An RGB32 image whose pixels lie in a bulk block (a fresh full-screen image fills quickly).
QImage MakeBulkImage(int width, int height)
{
    // Four bytes a pixel keep every line aligned without padding: a width of 1000 gives lines of
    // 4000 bytes.
    const qsizetype line = qsizetype(width) * 4;
    const std::size_t bytes = std::size_t(line) * std::size_t(height);
    auto* pixels = static_cast<uchar*>(platform::AllocateBulk(bytes));
    // QImage does not own memory passed to it; it calls this when the last copy of the image is
    // gone. The pair carries the block's size, which FreeBulk needs besides the address, and is
    // freed along with it.
    auto release = [](void* info) {
        auto* block = static_cast<std::pair<void*, std::size_t>*>(info);
        platform::FreeBulk(block->first, block->second);
        delete block;
    };
    return QImage(pixels, width, height, line, QImage::Format_RGB32, release,
                  new std::pair<void*, std::size_t>(pixels, bytes));
}

} // namespace

// Opens the menu and returns the command id stored in the chosen action, or 0 when the menu is
// dismissed. As a replaceable function it lets a caller answer the menu without opening it.
std::function<unsigned(QMenu&, QPoint)> CHistoryView::s_runMenu = [](QMenu& menu, QPoint global) -> unsigned {
    QAction* chosen = menu.exec(global);
    return chosen ? chosen->data().toUInt() : 0u;
};

CHistoryView::CHistoryView(QWidget* parent)
    : platform::View(parent), m_pDisplayDoc(std::make_unique<CDisplayDoc>()),
      m_pFFTUnits(std::make_unique<CFFTUnits>())
{
    m_pDisplayDoc->SetGraph(std::make_unique<CGraphHistory>(m_pDisplayDoc.get()));
    m_pDisplayDoc->SetGraphKind(2);
    m_pDisplayDoc->AddView(&m_listener);
    m_pBar = new QScrollBar(Qt::Horizontal, this);
    m_pBar->hide();
    m_pScroll = std::make_unique<platform::QtScrollBar>(m_pBar);
    m_pScroll->OnScroll = [this](int code, int position) { OnHScroll(code, position); };
    // Tells Qt not to clear the widget before a paint; paintEvent has to cover the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);

    const QFont font("Arial", 8);
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(this);
        box->setFont(font);
        // The boxes never take the focus, so key presses keep going to the view.
        box->setFocusPolicy(Qt::NoFocus);
        box->setEnabled(false);
        box->setGeometry(0, 0, 20, 20);
        // The clicked signal comes from the user only. With toggled, the setChecked calls in
        // SetupGraph would run OnLegendClicked while the data sets are still being built.
        QObject::connect(box, &QCheckBox::clicked, box, [this, i] { OnLegendClicked(i); });
        m_boxes[i] = box;
    }
    m_pReadout = new QLabel(this);
    m_pReadout->setFont(font);
    m_pReadout->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pReadout->setWordWrap(false);
    m_pReadout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The cursor follows the mouse over the graph (OnSetCursor); the view's own controls keep the
    // arrow whatever the graph's cursor is.
    setMouseTracking(true);
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_pBar, m_pReadout, m_boxes[0], m_boxes[1], m_boxes[2], m_boxes[3]})
        control->setCursor(Qt::ArrowCursor);
    RegisterCommands();
}

CHistoryView::~CHistoryView()
{
    // Only the view that is playing stops the timer and the sound; closing another view leaves the
    // playback alone.
    if (m_playback.m_bThisViewPlays) {
        KillTimer(kPlayTimer);
        m_playback.m_bThisViewPlays = false;
        playback::CloseSound();
    }
    // A view closed before its document keeps its records; a document destroyed first has
    // already let go of the view.
    if (GetDocument() && m_bSaveOnDestroy)
        SaveViewSettings();
    // The wrapper goes before the scroll bar it points to, which Qt deletes as a child widget
    // after this body. The listener is removed before the data sets, so that emptying the display
    // document does not call back into a view being destroyed.
    m_pScroll.reset();
    m_pDisplayDoc->RemoveView(&m_listener);
    m_pDisplayDoc->RemoveAllDataItems();
}

CGraphHistory* CHistoryView::GetGraph() const
{
    // Null when the display document holds no graph or one of another class, which is why callers
    // test the result.
    return dynamic_cast<CGraphHistory*>(m_pDisplayDoc->GetGraph());
}

CInstrumentDoc* CHistoryView::GetInstrumentDoc() const
{
    return dynamic_cast<CInstrumentDoc*>(GetDocument());
}

const CAxis* CHistoryView::GetXAxis() const
{
    CGraphHistory* graph = GetGraph();
    return graph ? graph->GetXAxis() : nullptr;
}

std::int32_t CHistoryView::GetDocKind() const
{
    CInstrumentDoc* doc = GetInstrumentDoc();
    return doc ? doc->GetDocKind() : 0;
}

CInstrumentData* CHistoryView::GetInstrumentData() const
{
    CInstrumentDoc* doc = GetInstrumentDoc();
    return doc ? doc->GetInstrumentData() : nullptr;
}

// ---- commands ----

void CHistoryView::RegisterCommands()
{
    auto active = [this](platform::CmdUI& ui) { ui.Enable(m_pDisplayDoc->GetActiveData() != nullptr); };
    // Makes an update handler from a member function of the graph. The graph is looked up at each
    // call instead of being captured, and without one the state of the command is left as it came.
    auto graphUpdate = [this](void (CGraphHistory::*update)(platform::CmdUI*)) {
        return [this, update](platform::CmdUI& ui) {
            if (CGraphHistory* graph = GetGraph())
                (graph->*update)(&ui);
        };
    };
    HandleCommand(32880, [this] { OnZoomIn(); });
    HandleCommand(32881, [this] { OnZoomOut(); });
    HandleCommand(32882, [this] { OnUnzoom(); });
    HandleCommand(32891, [this] { OnZoomRange(); });
    HandleUpdate(32880, graphUpdate(&CGraphHistory::OnUpdateZoomIn));
    HandleUpdate(32881, graphUpdate(&CGraphHistory::OnUpdateZoomOut));
    HandleUpdate(32882, graphUpdate(&CGraphHistory::OnUpdateUnzoom));
    HandleCommand(32780, [this] { OnProperties(); });
    HandleCommand(32883, [this] { OnMarkers(); });
    HandleUpdate(32883, active);
    HandleCommand(33060, [this] { OnSelection(); });
    HandleUpdate(33060, active);
    HandleCommand(33063, [this] { OnAdjustSelection(); });
    HandleCommand(33061, [this] { OnExportToSpreadsheet(); });
    // Export is offered only when at least one column is listed; whether one of them holds values
    // is checked later, in ExportToFile.
    HandleUpdate(33061, [this](platform::CmdUI& ui) { ui.Enable(!m_model.m_exportList.empty()); });
    HandleCommand(57634, [this] { OnEditCopy(); });
    HandleUpdate(57635, [this](platform::CmdUI& ui) { OnUpdateEditCut(ui); });
    HandleCommand(kRemoveSoundMarkers, [this] { OnRemoveSoundMarkers(kRemoveSoundMarkers); });
    RegisterPlaybackCommands();
}

void CHistoryView::OnZoomIn()
{
    ZoomIn();
}

void CHistoryView::OnZoomOut()
{
    ZoomOut();
}

void CHistoryView::OnUnzoom()
{
    Unzoom();
}

void CHistoryView::OnZoomRange()
{
    ZoomToSelection();
}

void CHistoryView::OnProperties()
{
    ShowProperties(0, 0);
}

void CHistoryView::OnMarkers()
{
    ShowMarkers(nullptr);
}

void CHistoryView::OnSelection()
{
    if (GetGraph())
        GetGraph()->SelectRange(true);
}

void CHistoryView::OnAdjustSelection()
{
    if (GetGraph())
        GetGraph()->SelectRange(false);
}

void CHistoryView::OnExportToSpreadsheet()
{
    // The first character of the answer is a mark and the rest the path: "*out.xls" exports to
    // out.xls and then opens it. Fewer than two characters hold no path, so the command ends.
    const std::string answer = ExportFileDialog(LoadResourceString(337));
    if (answer.size() < 2)
        return;
    std::string upper = answer;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // The last three characters choose the format whatever their case, so "data.Xls" is written as
    // a worksheet.
    const bool worksheet = upper.size() >= 3 && upper.compare(upper.size() - 3, 3, "XLS") == 0;
    if (ExportToFile(answer.substr(1), worksheet) && answer[0] == '*')
        OpenWithShell(answer.substr(1));
}

void CHistoryView::OnUpdateEditCut(platform::CmdUI& ui)
{
    // Without the focus the state is left as it came.
    if (hasFocus())
        ui.Enable(false);
}

void CHistoryView::ZoomIn()
{
    if (GetGraph())
        GetGraph()->ZoomIn();
    ReadBackZoom(CProfileModel::xUser);
}

void CHistoryView::ZoomOut()
{
    if (GetGraph())
        GetGraph()->ZoomOut();
    ReadBackZoom(CProfileModel::xUser);
}

void CHistoryView::Unzoom()
{
    if (GetGraph())
        GetGraph()->Unzoom();
    ReadBackZoom(CProfileModel::xShowAll);
}

void CHistoryView::ZoomToSelection()
{
    if (GetGraph())
        GetGraph()->ZoomToSelection();
    ReadBackZoom(CProfileModel::xUser);
}

// Copies the graph's window into the model after a zoom command, so that the model, from which the
// graph is set up again and the settings are saved, agrees with what is shown. If the graph
// reports no window, the old indices stay, but the mode is still taken.
void CHistoryView::ReadBackZoom(std::int32_t xMode)
{
    std::int32_t first = 0, last = 0;
    if (CGraphHistory* graph = GetGraph(); graph && graph->GetVisibleRange(first, last)) {
        m_model.m_nZoomFirst = first;
        m_model.m_nZoomLast = last;
    }
    m_model.m_nXMode = xMode;
}

// ---- data sets and set-up ----

void CHistoryView::LoadDataSets()
{
    CInstrumentData* data = GetInstrumentData();
    if (!data)
        return;
    if (m_model.LoadDataSets(*data, GetDocKind()))
        if (CInstrumentDoc* doc = GetInstrumentDoc())
            doc->UpdateAllViews(nullptr, kHintSendBand);
}

void CHistoryView::OnInitialUpdate()
{
    // The order matters: the stored settings are restored into a model whose data sets are loaded,
    // and both have to be in place before SetupGraph builds the graph from that model.
    LoadDataSets();
    if (CInstrumentDoc* doc = GetInstrumentDoc())
        m_model.RestoreViewSettings(*doc, kRecordName);
    SetupGraph(-1, -1);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    OnUpdate(nullptr, 0, nullptr);
}

// Rebuilds the whole display from the model. The old data sets and the legend are cleared first,
// so without data, without a graph or when the model's Setup fails, the view ends up empty with
// disabled boxes.
void CHistoryView::SetupGraph(std::int32_t first, std::int32_t last)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    CDisplayDoc& doc = *m_pDisplayDoc;
    doc.RemoveAllDataItems();
    for (QCheckBox* box : m_boxes) {
        box->setChecked(false);
        box->setEnabled(false);
        box->setText(QString());
    }
    CInstrumentData* data = GetInstrumentData();
    CGraphHistory* graph = GetGraph();
    if (data && graph && m_model.Setup(*data, first, last)) {
        if (m_model.m_bFFT) {
            // The conversion runs before any data set is made. The same m_pFFTUnits object later
            // goes to the graph in SetFFTDisplay and to the writer in ExportToFile.
            FFTDisplayChoices choices;
            if (CInstrumentDoc* owner = GetInstrumentDoc())
                choices = DocumentFFTChoices(*owner);
            m_model.ApplyFFTConversion(*data, choices, *m_pFFTUnits);
        }
        for (std::int32_t i = 0; i < CProfileModel::kSlots; ++i) {
            std::unique_ptr<CDataSet> set = m_model.MakeDataSet(i);
            if (!set)
                continue;
            CDataSet* raw = set.release(); // the display document owns it from here on
            if (!doc.AddDataItem(raw)) {
                // The display document did not take a refused set over, so it is freed here. Its
                // box stays unchecked and disabled.
                delete raw;
                continue;
            }
            QCheckBox* box = m_boxes[i];
            const DataSetSlot& slot = m_model.m_slots[static_cast<std::size_t>(i)];
            box->setChecked(slot.bShown != 0);
            // An enabled box stands for one item of the display document, in the same order.
            // OnLegendClicked pairs boxes and items by this rule.
            box->setEnabled(true);
            box->setText(QString::fromStdString(slot.def.GetName()));
            OnCtlColor(i);
        }
        if (!doc.GetDataItems().empty())
            doc.SetActiveData(doc.GetDataItems().front());
        if (m_model.m_bFFT)
            SetFFTDisplay(*data, *graph);
        doc.SetGraphKind(2);
        // The data range and the interval mode are set before the data is bound. The x window is
        // applied before the scroll bar is set up, so that the bar starts from the restored zoom.
        graph->SetDataRange(m_model.m_nFullFirst, m_model.m_nFullLast);
        graph->SetIntervalMode(m_model.m_bStep != 0);
        graph->BindData();
        ApplyXRange();
        graph->SetupScrollBar(m_pScroll.get());
        ApplyYRange();
        if (doc.GetActiveData()) {
            doc.ShowCursor(1);
            doc.SetCursorRange(0, 0, m_model.GetCursor(), m_model.GetCursor(), false);
        }
        doc.SetLabelStyle(0);
        doc.SetGrid(m_model.m_bGrid);
        if (platform::Document* owner = GetDocument())
            doc.SetTitle(owner->GetTitle());
        graph->SetMarkerMap(&data->GetMarkerMap());
        // The window stays as ApplyXRange set it: fitting the x range here would lose the zoom.
    }
    // Runs even when nothing was set up, so that the image of the earlier data is not shown again.
    m_bCacheValid = false;
    LayoutBand();
    QGuiApplication::restoreOverrideCursor();
}

void CHistoryView::SetFFTDisplay(const CInstrumentData& data, CGraphHistory& graph)
{
    // A total that is missing, null or not finite reads as 0.0, so the comparisons below need no
    // checks of their own.
    auto total = [&data](std::int32_t id) {
        CNumber* number = nullptr;
        return data.GetTotalNumber(CParamDef(id), number) && number && std::isfinite(number->m_value)
                   ? number->m_value
                   : 0.0;
    };
    graph.SetFFTMode(true);
    graph.SetFFTUnits(m_pFFTUnits.get());
    if (const CInstrumentDoc* owner = GetInstrumentDoc()) {
        graph.SetFFTScaling(owner->GetScaling());
        graph.SetFFTDisplayMode(owner->GetDBEng());
        graph.SetFFTSystem(owner->GetUnit());
        graph.SetFFTData(owner->GetShowDataAs());
    }
    graph.SetRecordLengthFromZoom(total(89) != 0.0);
    graph.SetFFTBaseKind(total(93) == 1.0 ? 1 : 0);
    const double lengthMs = total(90);
    // The fraction is cut off, so 250.7 gives 250. A size of 2e9 or more becomes 0, which keeps
    // the conversion within 32 bits.
    graph.SetRecordLengthMs(std::fabs(lengthMs) < 2e9 ? static_cast<std::int32_t>(lengthMs) : 0);
    // The display document's level axis takes the graph's linear flag, its level flag the inverse.
    const bool linear = graph.IsLinearYAxis();
    m_pDisplayDoc->SetAxisLinear(2, linear ? 1 : 0);
    m_pDisplayDoc->SetLevelFlag(linear ? 0 : 1);
}

void CHistoryView::ApplyXRange()
{
    // Axis 3 is the x axis in these calls and axis 2 the level axis. If the model has no x range,
    // the axis keeps the limits it had.
    double min = 0.0, max = 0.0;
    if (!m_model.GetXRange(min, max))
        return;
    m_pDisplayDoc->SetAxisMin(3, min);
    m_pDisplayDoc->SetAxisMax(3, max);
}

void CHistoryView::ApplyYRange()
{
    const CProfileModel::Range range = m_model.GetYRange();
    m_pDisplayDoc->SetAxisMin(2, range.min);
    m_pDisplayDoc->SetAxisMax(2, range.max);
}

void CHistoryView::SaveViewSettings()
{
    CInstrumentDoc* doc = GetInstrumentDoc();
    if (!doc)
        return;
    std::int32_t first = 0, last = 0;
    // The graph holds the latest window and cursor, so they are copied into the model before it is
    // written. When no window is visible, the values the model already has are saved.
    if (CGraphHistory* graph = GetGraph(); graph && graph->GetVisibleRange(first, last)) {
        m_model.m_nZoomFirst = first;
        m_model.m_nZoomLast = last;
        m_model.m_nCursor = graph->GetCursorIndex();
    }
    m_model.SaveViewSettings(*doc, kRecordName);
}

void CHistoryView::OnDocumentClosing()
{
    // Saved before the base class handles the closing, while the document can still be reached
    // through GetDocument.
    SaveViewSettings();
    platform::View::OnDocumentClosing();
}

bool CHistoryView::ExportToFile(const std::string& path, bool worksheet)
{
    // The new file first, so that a path that cannot be written is said before anything else; it
    // takes the path's place only once it is written whole.
    std::unique_ptr<CExportTo> writer = OpenProfileExport(path, worksheet);
    if (!writer)
        return false;
    CInstrumentData* data = GetInstrumentData();
    CGraphHistory* graph = GetGraph();
    std::int32_t first = 0, last = 0;
    if (!data || !graph || !graph->GetVisibleRange(first, last)) {
        // No data set shown: no window of samples to write rows for. The new file is given up.
        writer->Discard();
        platform::CurrentPrompts().MessageBox(
            FormatMessageText(
                "Nothing was exported to %1: the profile shows no data set, so it has no samples to "
                "export. Choose the data sets to show on the Legend page of the profile's Properties, "
                "and the columns to export on its Export page.",
                path),
            "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    if (!ProfileExportHasValueColumn(m_model.m_exportList)) {
        // Times alone are no export of the profile's values: the Export page decides the columns.
        writer->Discard();
        platform::CurrentPrompts().MessageBox(
            FormatMessageText("Nothing was exported to %1: the Export page of the profile's Properties "
                              "lists no column of values, only times. Choose the columns to export there.",
                              path),
            "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ProfileExportOptions options;
    options.worksheet = worksheet;
    options.fft = m_model.m_bFFT != 0;
    options.dBOffset = m_model.m_dDBOffset;
    if (options.fft) {
        options.units = m_pFFTUnits.get();
        options.lineCorrection = m_model.GetLineCorrection();
        if (const CInstrumentDoc* owner = GetInstrumentDoc())
            options.referenceOffset = owner->GetReferenceOffset();
    }
    // first and last are the visible window, so a zoomed profile exports only the part on show.
    const ProfileExportResult result = FinishProfileExport(*writer, *data, data->GetMeasurementInfo(),
                                                           m_model.m_exportList, first, last, path, options);
    QGuiApplication::restoreOverrideCursor();
    return result == ProfileExportResult::written;
}

int CHistoryView::CopyResolution()
{
    // The application's printer is the default CUPS printer unless the user chose another.
    const QPrinter& application = platform::ApplicationPrinter();
    // At 254 pixels per inch one pixel is a tenth of a millimetre. This resolution also serves
    // when the printer reports none.
    if (!IsUsablePrinter(application))
        return 254;
    // A printer object of its own, bound to the same device by name, is asked for the high
    // resolution, so the application's printer keeps its settings.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(application.printerName());
    return printer.resolution() > 0 ? printer.resolution() : 254;
}

bool CHistoryView::RenderMetafile(platform::Picture& picture, platform::Size size)
{
    // The reference page: the application printer's, else an A4 page at 254 pixels per inch, with the
    // stored print margins, measured at the picture's resolution.
    const int resolution = CopyResolution();
    PictureLayout layout = ComputePictureLayout(size.cx, size.cy, resolution, resolution);
    // A size of 0 by 0 asks for a picture that fits the reference page; for other sizes the layout
    // computed above stands.
    if (size.cx == 0 && size.cy == 0) {
        InstallPrintDevices();
        // The printer page is tried first. If no maker is set or it returns nothing, a screen page
        // at the same resolution takes its place, and without either there is no picture.
        std::unique_ptr<platform::DrawingContext> page =
            CPrintout::s_printerDevice ? CPrintout::s_printerDevice() : nullptr;
        if (!page && CPrintout::s_screenDevice)
            page = CPrintout::s_screenDevice(resolution);
        if (!page)
            return false;
        const platform::Size printable = CGridPrintout().GetPrintableSize(*page);
        // Converts from pixels of the page to pixels of the picture: 4800 pixels at 600 per inch
        // are 8 inches, which at 254 per inch make 2032.
        layout.width = platform::MulDiv(printable.cx, resolution, page->GetDeviceCaps(platform::LOGPIXELSX));
        layout.height = platform::MulDiv(printable.cy, resolution, page->GetDeviceCaps(platform::LOGPIXELSY));
        // The height is limited to 0.6 of the width, so a width of 2032 allows at most 1219.
        layout.height = std::min(layout.height, static_cast<std::int32_t>(layout.width * 0.6));
        // About one point of type per 0.833 inch of width.
        const double points = std::trunc(layout.width / (resolution * 0.833));
        // A width of 2032 at 254 per inch gives 2032 / 211.582 = 9.6, cut to 9 points; 254 * 9 /
        // 72 = 31.75 then makes the height -31. As in Windows fonts, the negative sign asks for
        // the height of the characters, not of the cell.
        layout.fontHeight = -static_cast<std::int32_t>(resolution * points / 72);
    }
    if (layout.width <= 0 || layout.height <= 0)
        return false;
    // A setup still waiting for the next paint is done now, else the picture would show the state
    // before it.
    if (m_bSetupPending) {
        m_bSetupPending = false;
        SetupGraph(-1, -1);
    }
    platform::PictureRecorder recorder(layout.width, layout.height, resolution, resolution);
    recorder.SelectFont(platform::Font(layout.fontHeight, platform::FW_NORMAL, false, "Arial"));
    RenderGraph(recorder, {0, 0, layout.width, layout.height});
    picture = recorder.Close();
    m_bCacheValid = false; // the graph laid itself out for the picture
    return !picture.IsEmpty();
}

bool CHistoryView::OnEditCopy()
{
    m_pDisplayDoc->SetColourOutput(1);
    platform::Picture picture;
    if (!RenderMetafile(picture, {16000, 11000}))
        return false;
    const platform::Size frame = picture.GetFrameSize();
    const platform::Rect whole{0, 0, frame.cx, frame.cy};
    const auto white = platform::Brush::Solid(platform::RGB(255, 255, 255));
    // A new RGB32 image has undefined pixels, so the whole frame is painted white before the
    // picture is played.
    QImage image(frame.cx, frame.cy, QImage::Format_RGB32);
    {
        platform::PainterContext dc(image);
        dc.FillRect(whole, white);
        dc.PlayPicture(picture, whole);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return false;
    // The same picture played into an SVG of the same size.
    QByteArray svg;
    {
        // The order of these objects matters. At the end of the block the painter context goes
        // first, then the generator, then the buffer, so the SVG text is finished before it is put
        // on the clipboard.
        QBuffer out(&svg);
        out.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&out);
        generator.setSize(QSize(frame.cx, frame.cy));
        generator.setViewBox(QRect(0, 0, frame.cx, frame.cy));
        generator.setResolution(picture.GetResolutionX());
        generator.setTitle(QString::fromStdString(m_pDisplayDoc->GetTitle()));
        platform::PainterContext dc(generator);
        dc.FillRect(whole, white);
        dc.PlayPicture(picture, whole);
    }
    // The same picture is offered as PNG, as SVG and as a plain image, and the receiving program
    // takes the form it knows. The clipboard becomes the owner of mime, so it is not deleted here.
    auto* mime = new QMimeData;
    mime->setData("image/png", png);
    mime->setData("image/svg+xml", svg);
    mime->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(mime);
    // RenderMetafile left the graph laid out for the picture and the cache stale; this repaint
    // lays it out for the window again.
    OnUpdate(this, 0, nullptr);
    return true;
}

// ---- drawing ----

platform::Rect CHistoryView::GraphRect() const
{
    // The graph gets the height left above the band and a visible scroll bar, but at least its
    // margins plus 10 pixels each way. With margins of 80 it stays 90 high in a window of 60, and
    // the rest lies outside the window.
    const int barHeight = m_pBar->isVisible() ? m_pBar->sizeHint().height() : 0;
    std::int32_t w = width(), h = std::max(height() - kBandHeight - barHeight, 0);
    if (CGraphHistory* graph = GetGraph()) {
        std::int32_t mw = 0, mh = 0;
        graph->GetMarginTotals(mw, mh);
        w = std::max(w, mw + 10);
        h = std::max(h, mh + 10);
    }
    return {0, 0, w, h};
}

void CHistoryView::PlaceScrollBar()
{
    LayoutBand();
}

void CHistoryView::LayoutBand()
{
    const platform::Rect graph = GraphRect();
    // If the graph's least height exceeds the window, the bar and the band are placed from the
    // window's lower edge instead of the graph's.
    int top = std::min(graph.bottom, height());
    if (m_pBar->isVisible()) {
        const int h = m_pBar->sizeHint().height();
        m_pScroll->MoveWindow({0, top, width(), top + h});
        top += h;
    }
    const int bottom = top + kBandHeight;
    m_pReadout->setGeometry(2, top + 3, std::max(width() - 4, 0), 17);
    // The boxes stand side by side, each 120 wide, on the last 16 pixels of the band; box 2 starts
    // at 2 + 240 = 242.
    for (int i = 0; i < 4; ++i)
        m_boxes[i]->setGeometry(2 + 120 * i, bottom - 16, 120, 16);
}

void CHistoryView::RenderGraph(platform::DrawingContext& dc, const platform::Rect& rect)
{
    CGraphHistory* graph = GetGraph();
    if (!graph)
        return;
    graph->FillBackground(dc, rect);
    graph->Draw(dc, rect);
    // Lifts whatever clip region the drawing has left, so that the selection and the cursor are
    // not cut by it.
    dc.SelectClipRect(nullptr);
    // The last argument is true only on a screen device; printouts and recorded pictures pass
    // false.
    graph->DrawSelectionAndCursor(dc, rect, !dc.IsPrinting() && !dc.IsMetafile());
}

platform::Picture CHistoryView::RenderPicture(int width, int height)
{
    platform::PictureRecorder recorder(width, height);
    RenderGraph(recorder, {0, 0, width, height});
    return recorder.Close();
}

void CHistoryView::RenderCache()
{
    const platform::Rect r = GraphRect();
    // An area without size counts as rendered and leaves a null image, which Compose skips.
    // Otherwise each paint would try to render it again.
    if (r.right <= 0 || r.bottom <= 0) {
        m_cache = QImage();
        m_bCacheValid = true;
        return;
    }
    // A new block is taken only when the size changes; a redraw at the same size reuses the image.
    if (m_cache.width() != r.right || m_cache.height() != r.bottom)
        m_cache = MakeBulkImage(r.right, r.bottom);
    {
        platform::PainterContext dc(m_cache);
        // Selection and cursor are left out of the cached image on purpose. Compose draws them
        // over it at each paint, so moving the cursor does not cost a new drawing of the graph.
        if (CGraphHistory* graph = GetGraph()) {
            graph->FillBackground(dc, r);
            graph->Draw(dc, r);
        }
    }
    ++m_nCacheRenders;
    m_bCacheValid = true;
}

void CHistoryView::Compose(platform::DrawingContext& dc)
{
    if (!m_bCacheValid)
        RenderCache();
    if (m_cache.isNull())
        return;
    const auto source = platform::PainterContext::CreateImageSource(m_cache);
    dc.BitBlt(0, 0, m_cache.width(), m_cache.height(), *source, 0, 0, platform::SRCCOPY);
    if (CGraphHistory* graph = GetGraph())
        graph->DrawSelectionAndCursor(dc, GraphRect(), true);
}

void CHistoryView::paintEvent(QPaintEvent* e)
{
    // Setups asked for by hints are done here, once for however many hints came since the last
    // paint. The flag is cleared before the call, so a request made during the setup is kept for
    // the next paint.
    if (m_bSetupPending) {
        m_bSetupPending = false;
        SetupGraph(-1, -1);
    }
    // The scroll bar, the read-out and the legend boxes are placed anew at every paint: a size
    // taken while the window was hidden did not see the scroll bar.
    LayoutBand();
    QPainter painter(this);
    // The band below the graph (and the corner beside a scroll bar) in the button face colour.
    const QColor face = ColorOf(platform::GetSysColor(kColorButtonFace));
    const platform::Rect graph = GraphRect();
    // The fill starts at the graph's lower edge and is held at zero height when the graph reaches
    // past the window.
    painter.fillRect(QRect(0, graph.bottom, width(), std::max(height() - graph.bottom, 0)), face);
    {
        platform::PainterContext dc(painter, platform::DeviceKind::Display);
        Compose(dc);
    }
    // The active view carries a coloured strip along its top edge. Only the part from the top of
    // the painted area downwards is filled, and none when the paint starts below the strip.
    if (m_bHighlight) {
        const int strip = CGraphHistory::kDialogFrame;
        const int top = e->rect().top();
        if (top < strip)
            painter.fillRect(QRect(0, top, graph.right, strip - top),
                             ColorOf(platform::GetSysColor(kColorActiveCaption)));
    }
    std::string readout;
    if (CGraphHistory* history = GetGraph())
        history->GetReadout(readout);
    const QString text = QString::fromStdString(readout);
    // The label is touched only when its text differs, because setting it asks for another
    // repaint.
    if (m_pReadout->text() != text)
        m_pReadout->setText(text);
}

void CHistoryView::resizeEvent(QResizeEvent* e)
{
    platform::View::resizeEvent(e);
    LayoutBand();
    m_bCacheValid = false;
}

void CHistoryView::Redraw()
{
    update(QRect(0, 0, width(), height()));
}

// ---- hints ----

void CHistoryView::MarkCursorModified()
{
    // A moved cursor counts as a change of the document unless SaveCursorSettings is 0; the
    // default passed here is 1.
    if (GetMainApp().GetProfileInt("General", "SaveCursorSettings", 1, false, true) != 0)
        if (CInstrumentDoc* doc = GetInstrumentDoc())
            doc->SetModifiedFlag(true);
}

void CHistoryView::OnDisplayUpdate(std::intptr_t hint, platform::ArchiveObject* object)
{
    // Handles changes reported by the display document. A new window or new data makes the cached
    // image stale, while a cursor move usually needs only the overlay drawn again.
    CGraphHistory* graph = GetGraph();
    switch (hint) {
    case CDisplayDoc::kHintRedraw:
    case CDisplayDoc::kHintData:
        m_bCacheValid = false;
        break;
    case CDisplayDoc::kHintShifted:
    case CDisplayDoc::kHintWindow:
        if (graph) {
            // Setting up the bar can show or hide it, and that changes the height left for the
            // graph, so the band is then placed anew.
            const bool wasVisible = m_pBar->isVisible();
            graph->SetupScrollBar(m_pScroll.get());
            if (wasVisible != m_pBar->isVisible())
                LayoutBand();
            // The window is read back so that the model keeps the zoom for a later save.
            graph->GetVisibleRange(m_model.m_nZoomFirst, m_model.m_nZoomLast);
        }
        m_bCacheValid = false;
        break;
    case CDisplayDoc::kHintSelection:
        // During a drag the selection is only remembered. The menu opens for a selection that
        // arrives when no drag is running, as it does after OnLButtonUp has cleared m_bTracking.
        if (auto* range = dynamic_cast<CRange*>(object); range && !m_bTracking)
            ShowSelectionMenu(*range, QCursor::pos());
        else if (range)
            m_selection = *range;
        break;
    case CDisplayDoc::kHintCursor: {
        // The cached image becomes stale only when the window had to move to keep the cursor in
        // sight.
        if (graph && graph->KeepCursorVisible(m_pScroll.get()))
            m_bCacheValid = false;
        update();
        // While a cursor from another view is being taken over, the handling ends here, so the
        // move is not sent out again.
        if (!graph || m_bReceivingCursor)
            return;
        OnCursorMoved(graph->GetCursorIndex());
        return;
    }
    default:
        return;
    }
    update();
}

void CHistoryView::OnCursorMoved(std::int32_t cursor)
{
    // The user moved this view's cursor: every other view of the measurement follows.
    m_model.m_nCursor = cursor;
    if (CInstrumentDoc* doc = GetInstrumentDoc()) {
        // A range whose start and end are both the cursor carries the position. It lives only
        // until UpdateAllViews returns, so a receiver has to copy what it keeps.
        CRange range(cursor, cursor);
        doc->UpdateAllViews(this, kHintCursor, &range);
        MarkCursorModified();
    }
}

void CHistoryView::OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object)
{
    CGraphHistory* graph = GetGraph();
    switch (hint) {
    case 1:
    case 2:
        m_bCacheValid = false;
        break;
    case 4:
        m_bCacheValid = false;
        if (graph)
            graph->SetupScrollBar(m_pScroll.get());
        LayoutBand();
        break;
    case 16: // a selection was made: its menu at the mouse, no redraw
        // As in OnDisplayUpdate, no menu opens while a drag is running.
        if (auto* range = dynamic_cast<CRange*>(object); range && !m_bTracking)
            ShowSelectionMenu(*range, QCursor::pos());
        return;
    case kHintCursor: {
        auto* range = dynamic_cast<CRange*>(object);
        if (auto* from = dynamic_cast<CHistoryView*>(sender); from && from->IsSpectrumView()) {
            // A spectrum view's band: only the data sets that follow its cursor change.
            const std::int32_t kind = GetDocKind();
            if (range && (kind == 14 || kind == 16) &&
                m_model.TakeSpectrumBand(range->start, from->GetCursorBandFrequency())) {
                m_bCacheValid = false;
                // The setup waits for the next paint, so a quick run of cursor moves in the
                // spectrum view leads to one rebuild, not to one per move.
                m_bSetupPending = true;
            }
            break;
        }
        if (!range || !graph || !m_pDisplayDoc->GetActiveData())
            break;
        // Another view moved the cursor: this view takes it over. The sender told every view, so
        // the hint is not sent on (two profile views would pass it back and forth for ever).
        m_bReceivingCursor = true;
        // The display document reports this change through OnDisplayUpdate, which sees
        // m_bReceivingCursor and does not pass it on. The flag therefore has to be set before the
        // call and cleared after it.
        m_pDisplayDoc->SetIndexRange(0, 0, range->start, range->start);
        // Read back from the graph instead of copied from the hint, so the model holds the index
        // the graph really has.
        m_model.m_nCursor = graph->GetCursorIndex();
        if (graph->KeepCursorVisible(m_pScroll.get()))
            m_bCacheValid = false;
        m_bReceivingCursor = false;
        MarkCursorModified();
        break;
    }
    case kHintSetup:
        m_bCacheValid = false;
        m_bSetupPending = true;
        break;
    case kHintUnhighlight:
        m_bHighlight = false;
        break;
    case kHintTitle:
        if (platform::Document* doc = GetDocument())
            m_pDisplayDoc->SetTitle(doc->GetTitle());
        break;
    case kHintSaveSettings:
        SaveViewSettings();
        break;
    case kHintScaling:
        m_bCacheValid = false;
        // Unlike the setup hint, which waits for a paint, a change of scaling rebuilds the graph
        // at once, and the scroll bar is then fitted to the result.
        SetupGraph(-1, -1);
        if (graph)
            graph->SetupScrollBar(m_pScroll.get());
        break;
    default:
        break;
    }
    // Unknown hints end here as well and cause a repaint from the cache; only the selection hint
    // returns earlier.
    Redraw();
}

void CHistoryView::OnActivateView(bool activate)
{
    m_bHighlight = activate;
    // A view that loses activation drops its selection; the update below then repaints it without
    // the selection and the strip.
    if (!activate)
        if (CGraphHistory* graph = GetGraph())
            graph->ClearSelection();
    OnUpdate(this, 0, nullptr);
}

// ---- legend, menus, markers ----

void CHistoryView::OnLegendClicked(int)
{
    // The display document holds items only for enabled boxes, in the same order, so the iterator
    // moves on only at those. With slots 0 and 2 filled, the first item belongs to box 0 and the
    // second to box 2. All four boxes are read again whichever was clicked.
    auto item = m_pDisplayDoc->GetDataItems().begin();
    for (int i = 0; i < 4; ++i) {
        const bool shown = m_boxes[i]->isChecked();
        m_model.m_slots[static_cast<std::size_t>(i)].bShown = shown ? 1 : 0;
        if (!m_boxes[i]->isEnabled())
            continue;
        if (item != m_pDisplayDoc->GetDataItems().end()) {
            if (auto* set = dynamic_cast<CDataSet*>(*item))
                set->m_bShown = shown ? 1 : 0;
            ++item;
        }
    }
    // Hint 1 marks the cached image stale, since hiding a data set changes the graph itself and
    // not just its overlay.
    OnUpdate(this, 1, nullptr);
    setFocus();
}

void CHistoryView::ShowContextMenu(QPoint point)
{
    QMenu menu;
    if (!LoadPopupMenu(menu, 187, 0))
        return;
    const platform::Rect r = GraphRect();
    CGraphHistory* graph = GetGraph();
    // Over a marker, its range is handed to m_playback; everywhere else the earlier range is
    // cleared. This happens before the commands are asked for their state below, so they do not
    // see the marker of an earlier menu.
    if (graph && graph->HitTest(point.x(), point.y(), r) == CGraphHistory::regionMarkerBand) {
        CRange range;
        platform::Rect box{};
        bool hit = false;
        graph->HitTestMarker({point.x(), point.y()}, range, box, &hit);
        // For a marker with a sound file, the entry with command 33495 gets the text of string
        // 158.
        if (hit && range.HasSoundFile())
            for (QAction* action : menu.actions())
                if (action->data().toUInt() == 33495)
                    action->setText(QString::fromStdString(LoadResourceString(158)));
        if (hit)
            m_playback.TakeRange(range);
        else
            m_playback.Clear();
    } else {
        m_playback.Clear();
    }
    // The popup's entries get their state here, through the same routing that later carries out
    // the chosen command. Entries without an id, such as separators, are passed over.
    for (QAction* action : menu.actions()) {
        const unsigned id = action->data().toUInt();
        if (id == 0)
            continue;
        platform::CmdUI ui(id);
        OnCmdMsg(id, platform::CN_UPDATE_COMMAND_UI, &ui);
        action->setEnabled(ui.m_bEnabled);
    }
    if (const unsigned id = s_runMenu(menu, mapToGlobal(point)))
        OnCmdMsg(id, platform::CN_COMMAND, nullptr);
}

void CHistoryView::ShowSelectionMenu(const CRange& selection, QPoint global)
{
    // Kept before anything can return, because OnRemoveSoundMarkers works on m_selection after the
    // menu has closed.
    m_selection = selection;
    auto* profile = dynamic_cast<CProfileDoc*>(GetDocument());
    if (!profile)
        return;
    QMenu menu;
    if (!LoadPopupMenu(menu, 187, 1))
        return;
    CInstrumentData* data = GetInstrumentData();
    CMarkerList* sound = nullptr;
    if (data && data->LookupMarkerList(kSoundCategory, sound) && sound) {
        bool overlaps = false;
        // Both ends belong to a range, so one shared sample is enough: 10 to 20 and 20 to 30
        // overlap, 10 to 19 and 20 to 30 do not.
        for (const auto& range : *sound)
            overlaps = overlaps || (range.start <= selection.end && range.end >= selection.start);
        if (overlaps) {
            menu.addSeparator();
            QMenu* remove = menu.addMenu(QString::fromStdString(LoadResourceString(380)));
            remove->addAction(QString::fromStdString(sound->GetSettings().GetName()))
                ->setData(kRemoveSoundMarkers);
        }
    }
    // The measurements and totals the selection can be inserted into (their commands go to the
    // document through the view's routing).
    std::vector<CMenuItemEntry> targets;
    if (profile->BuildRatingTargetMenu(targets, &selection, false, 0) > 0) {
        menu.addSeparator();
        QMenu* insert = menu.addMenu(QString::fromStdString(LoadResourceString(205)));
        for (const CMenuItemEntry& target : targets)
            insert->addAction(QString::fromStdString(target.text))->setData(target.command);
    }
    if (const unsigned id = s_runMenu(menu, global))
        OnCmdMsg(id, platform::CN_COMMAND, nullptr);
}

void CHistoryView::OnRemoveSoundMarkers(unsigned id)
{
    CInstrumentData* data = GetInstrumentData();
    CMarkerList* list = nullptr;
    // The command id carries the category: 33104 - 33091 = 13, which is kSoundCategory.
    const MarkerID category = static_cast<MarkerID>(id - 33091);
    if (!data || !data->LookupMarkerList(category, list) || !list)
        return;
    // Sound markers go through RemoveOverlappingRanges, in line with the overlap test that offered
    // the command; other categories use the list's own RemoveRange.
    if (category == kSoundCategory)
        RemoveOverlappingRanges(*list, m_selection);
    else
        list->RemoveRange(m_selection);
    OnMarkersChanged();
    // Hint 1 makes a profile view discard its cached image, which shows the markers as they were
    // before.
    if (CInstrumentDoc* doc = GetInstrumentDoc())
        doc->UpdateAllViews(nullptr, 1);
}

void CHistoryView::ShowMarkers(const CRange* marker)
{
    CMarkerDialog dialog(this, this);
    if (marker) {
        // The given marker only selects the row the dialog starts on. A negative row means it is
        // not in the list, and the dialog keeps its own starting row.
        const int row = dialog.RowOfRange(*marker);
        if (row >= 0)
            dialog.m_nCurrentRow = row;
    }
    if (dialog.DoModal() != platform::IDOK)
        return;
    OnMarkersChanged();
    if (CInstrumentDoc* doc = GetInstrumentDoc())
        doc->UpdateAllViews(nullptr, 1);
}

std::string CHistoryView::OnToolHitTest(QPoint point)
{
    CGraphHistory* graph = GetGraph();
    // An empty text means that no marker is under the mouse; event() then hides a tip that is
    // still open.
    if (!graph || graph->HitTest(point.x(), point.y(), GraphRect()) != CGraphHistory::regionMarkerBand)
        return {};
    CRange range;
    platform::Rect box{};
    bool hit = false;
    graph->HitTestMarker({point.x(), point.y()}, range, box, &hit);
    return hit ? MarkerTooltipText(range.GetName()) : std::string();
}

bool CHistoryView::event(QEvent* e)
{
    // The tip depends on the mouse position, so it is worked out at each request instead of being
    // set once for the widget. Returning true keeps Qt from handling the request itself.
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const std::string text = OnToolHitTest(help->pos());
        if (text.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), QString::fromStdString(text), this);
        return true;
    }
    return platform::View::event(e);
}

void CHistoryView::contextMenuEvent(QContextMenuEvent* e)
{
    // Menus asked for with the mouse open in OnRButtonUp, so only the keyboard request is served
    // here; otherwise a right click could open two. Accepting the event keeps it from going on to
    // the parent widget.
    if (e->reason() == QContextMenuEvent::Keyboard)
        OnContextMenu(QPoint(0, 0), true);
    e->accept();
}

void CHistoryView::OnContextMenu(QPoint point, bool fromKeyboard)
{
    ShowContextMenu(fromKeyboard ? QPoint(0, 0) : point);
}

void CHistoryView::OnCtlColor(int i)
{
    // The mask keeps the index within the four slots: 4 would become 0.
    QCheckBox* box = m_boxes[static_cast<std::size_t>(i & 3)];
    QPalette palette = box->palette();
    palette.setColor(QPalette::WindowText, ColorOf(m_model.m_slots[static_cast<std::size_t>(i & 3)].color));
    box->setPalette(palette);
}

bool CHistoryView::OnSysChar(unsigned character)
{
    // Only Enter (0x0D) is taken; OnKeyDown calls this when Alt is held.
    if (character != 0x0D)
        return false;
    ShowProperties(0, 0);
    return true;
}

// ---- mouse and keys ----

void CHistoryView::OnHScroll(int code, int position)
{
    if (CGraphHistory* graph = GetGraph()) {
        // The graph moves the window and the bar; the new window is then copied into the model for
        // saving.
        graph->OnHScroll(code, position, m_pScroll.get());
        graph->GetVisibleRange(m_model.m_nZoomFirst, m_model.m_nZoomLast);
    }
}

void CHistoryView::OnLButtonDown(unsigned flags, QPoint point)
{
    if (m_bTracking)
        return;
    PinKeys(flags);
    const platform::Rect r = GraphRect();
    // A drag starts only in the plot. The capture brings its moves and the release to this view
    // even when the mouse has left it.
    if (GetGraph() && GetGraph()->HitTest(point.x(), point.y(), r) == CGraph::regionPlot) {
        m_pDisplayDoc->OnLButtonDown(flags, point.x(), point.y(), r);
        m_bTracking = true;
        SetCapture();
    }
}

void CHistoryView::OnSetCursor(QPoint point)
{
    CGraphHistory* graph = GetGraph();
    if (rect().contains(point) && graph &&
        graph->HitTest(point.x(), point.y(), GraphRect()) == CGraph::regionPlot)
        setCursor(Qt::CrossCursor);
    else
        unsetCursor();
}

void CHistoryView::OnMouseMove(unsigned flags, QPoint point)
{
    if (!m_bTracking) {
        // While the graph tracks the mouse the cursor stays as it was when the button went down.
        if (!GetCapture())
            OnSetCursor(point);
        return;
    }
    PinKeys(flags);
    if (CGraphHistory* graph = GetGraph())
        graph->OnMouseMove(point.x(), point.y(), GraphRect());
}

void CHistoryView::OnLButtonUp(unsigned flags, QPoint point)
{
    if (!m_bTracking)
        return;
    // Cleared before both calls for a reason: a capture change caused by the release then does not
    // count as a broken drag in OnCaptureChanged, and a selection reported by the display document
    // may open its menu.
    m_bTracking = false;
    ReleaseCapture();
    m_pDisplayDoc->OnLButtonUp(flags, point.x(), point.y(), GraphRect());
}

void CHistoryView::OnCaptureChanged()
{
    // Still tracking at this point means that the capture was lost in the middle of a drag, so the
    // unfinished selection is dropped.
    if (!m_bTracking)
        return;
    m_bTracking = false;
    if (CGraphHistory* graph = GetGraph())
        graph->ClearSelection();
    update();
}

int CHistoryView::HitTestRegion(QPoint point) const
{
    // Without a graph nothing is hit.
    const CGraphHistory* graph = GetGraph();
    return graph ? graph->HitTest(point.x(), point.y(), GraphRect()) : -1;
}

void CHistoryView::OnLButtonDblClk(unsigned flags, QPoint point)
{
    // A drag still running is finished first, so that no dialog opens while the view holds the
    // capture.
    if (m_bTracking)
        OnLButtonUp(flags, point);
    CGraphHistory* graph = GetGraph();
    switch (HitTestRegion(point)) {
    case CGraph::regionNone:
    case CGraph::regionPlot:
        ShowProperties(1, 0);
        break;
    case CGraph::regionBottomAxis:
        ShowProperties(0, 0);
        break;
    case CGraph::regionLeftAxis:
        ShowProperties(0, 1);
        break;
    case CGraph::regionTopMargin:
        ShowMarkers(nullptr);
        break;
    case CGraphHistory::regionMarkerBand:
        if (graph && m_pDisplayDoc->GetActiveData()) {
            CRange range;
            platform::Rect box{};
            bool hit = false;
            graph->HitTestMarker({point.x(), point.y()}, range, box, &hit);
            // A double click beside the markers of the band still opens the list, just without a
            // chosen row. The range is a local copy, used only while the modal dialog runs.
            ShowMarkers(hit ? &range : nullptr);
        }
        break;
    default:
        break;
    }
}

void CHistoryView::OnRButtonUp(unsigned, QPoint point)
{
    // The right button does nothing during a drag with the left one.
    if (!m_bTracking)
        ShowContextMenu(point);
}

void CHistoryView::MoveToNextPane()
{
    if (CGraphHistory* graph = GetGraph())
        graph->ClearSelection();
    FocusNextShownPane(*this);
}

bool CHistoryView::OnKeyDown(unsigned vk, unsigned, unsigned flags)
{
    // Keys are swallowed during a drag, so they cannot move the cursor while the mouse is making a
    // selection.
    if (m_bTracking)
        return true;
    // Alt comes as the key's context bit, or held while the key went down.
    const bool alt = (flags & 0x2000) != 0 || (QApplication::keyboardModifiers() & Qt::AltModifier) != 0;
    if (alt && OnSysChar(vk)) // Alt+Enter: the properties
        return true;
    if (vk == 0x09) { // Tab
        MoveToNextPane();
        return true;
    }
    if (vk == kSpaceKey && PreTranslateMessage(platform::WM_KEYDOWN, kSpaceKey, 0))
        return true;
    if (vk == CDisplayDoc::VK_SHIFT)
        platform::CurrentKeyState().shift = true;
    // In the order of the virtual key codes, End to Down covers End, Home and the four arrow keys.
    // Other keys are reported as not handled.
    if (vk == CDisplayDoc::VK_SHIFT || (vk >= CDisplayDoc::VK_END && vk <= CDisplayDoc::VK_DOWN)) {
        m_pDisplayDoc->OnKeyDown(int(vk));
        return true;
    }
    return false;
}

bool CHistoryView::OnKeyUp(unsigned vk, unsigned, unsigned)
{
    if (m_bTracking)
        return true;
    if (vk == CDisplayDoc::VK_SHIFT)
        platform::CurrentKeyState().shift = false;
    m_pDisplayDoc->OnKeyUp(int(vk));
    // The display document hears of every release outside a drag, but only that of Shift counts as
    // handled here.
    return vk == CDisplayDoc::VK_SHIFT;
}

// Shows data sets made by the caller, without going through the model. The view takes them over:
// accepted sets belong to the display document and refused ones are deleted at once, so the caller
// must not free them or rely on them afterwards.
void CHistoryView::ShowHistory(const std::vector<CDataSet*>& sets, CMarkerMap* markers)
{
    CDisplayDoc& doc = *m_pDisplayDoc;
    doc.RemoveAllDataItems();
    std::int32_t count = 0;
    for (CDataSet* set : sets) {
        if (!doc.AddDataItem(set)) {
            delete set;
            continue;
        }
        // The longest axis sets the range of the graph: axes of 100 and 250 samples give 0 to 249.
        // Without any samples the range is 0 to 0.
        if (set->GetCount() > 0 && set->GetAt(0) && set->GetAt(0)->GetAxis())
            count = std::max(count, set->GetAt(0)->GetAxis()->GetCount());
    }
    if (!sets.empty() && !doc.GetDataItems().empty())
        doc.SetActiveData(doc.GetDataItems().front());
    doc.SetGraphKind(2);
    if (CGraphHistory* graph = GetGraph()) {
        graph->SetMarkerMap(markers);
        graph->SetDataRange(0, std::max(count - 1, 0));
        graph->BindData();
        graph->SetupScrollBar(nullptr);
        graph->Unzoom();
        graph->ClearSelection();
        doc.AutoScaleLevel(false);
        // The view's own bar is set up last, after Unzoom has settled the window it has to show.
        graph->SetupScrollBar(m_pScroll.get());
        LayoutBand();
    }
    m_bCacheValid = false;
    update();
}
