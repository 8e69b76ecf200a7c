/*
 * Turns mouse, key and data notifications into changes of one settings block and tells the views
 * with a hint what to refresh. Axis codes are first resolved to an index, so that codes 3 and 4
 * follow the running and the other dimension of the active item. SetActiveData derives point
 * counts, units and display code from the chosen data set, and cursor ranges are clamped against
 * these counts, so an item has to be active before ranges are set. Items are held as plain
 * pointers and hear of joining and leaving through OnAttach and OnDetach.
 */
#include "graph/display_doc.h"

#include <algorithm>
#include <cmath>

#include "graph/graph.h"
#include "graph/graph_nyquist.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/key_state.h"
#include "project/range.h"
#include "values/axis.h"
#include "values/number.h"
#include "values/zr_data.h"
#include "values/zr_data_vector.h"

IMPLEMENT_ARCHIVE_SERIAL(CDisplayDoc, CZRTreeItem, 1)

namespace {

// Index arithmetic on stored counts and ranges: a sum beyond the 32-bit range stops at its end.
std::int32_t Sum(std::int64_t a, std::int64_t b)
{
    // The addition is done in 64 bits, so two 32-bit operands cannot overflow before the clamp:
    // INT32_MAX + 1 gives INT32_MAX.
    return std::int32_t(std::clamp<std::int64_t>(a + b, INT32_MIN, INT32_MAX));
}

} // namespace

CDisplayDoc::CDisplayDoc()
    : m_pGraph(std::make_unique<CGraph>(this)), m_pNyquist(std::make_unique<CGraphNyquist>(this))
{
    // With no item active the title comes from the graph, which the initialiser list has already
    // made.
    UpdateTitle();
}

CDisplayDoc::CDisplayDoc(const CDisplayDoc& source)
{
    m_settings = source.m_settings;
    // The active item belongs to the list of the source. The copy starts without items, so the
    // pointer, the cursor ranges and the point counts are reset together.
    m_settings.activeItem = nullptr;
    for (auto& level : m_settings.ranges)
        for (auto& dim : level)
            dim = {0, 0};
    m_settings.pointCount = {0, 0};
    if (source.m_pGraph)
        m_pGraph = source.m_pGraph->CreateGraph(this);
    if (source.m_pNyquist)
        m_pNyquist = source.m_pNyquist->CreateGraph(this);
    // Each graph was copied into the same slot it had, so the flag must be copied too to tell
    // which slot holds the main graph.
    m_bSwapped = source.m_bSwapped;
    UpdateTitle();
}

CDisplayDoc::~CDisplayDoc() = default;

// ---- axis codes ----

int CDisplayDoc::Dimension(int axis) const
{
    // Codes 0 and 1 name a dimension directly, 3 and 4 stand for the running and the other one.
    // Everything else, also the value axis 2, gives -1, which a caller must test before it indexes
    // an array.
    switch (axis) {
    case 0:
    case 1:
        return axis;
    case 3:
        return m_settings.runningDimension;
    case 4:
        return m_settings.otherDimension;
    default:
        return -1;
    }
}

int CDisplayDoc::AxisIndex(int axis) const
{
    // The value axis 2 has a slot in the per-axis arrays (limits, linear flag, digits) but no
    // cursor ranges, so Dimension refuses it and this lookup lets it through.
    return axis == 2 ? 2 : Dimension(axis);
}

// ---- notifications ----

void CDisplayDoc::OnDataNotify(CZRDocument*, std::int64_t hint, platform::ArchiveObject*)
{
    // Only the low 32 bits of the hint count, and the views are told nothing unless the bit of
    // value 2 is set.
    const auto h = static_cast<std::uint32_t>(hint);
    if ((h & 2u) == 0)
        return;
    // In the top range the non-running axis is rescaled before the views redraw: 0xFFFF0002
    // rescales and sends the shifted hint, 0x00000002 sends just the data hint.
    if (h >= 0xFFFF0000u) {
        AutoScaleOther();
        UpdateAllViews(nullptr, kHintShifted);
    } else {
        UpdateAllViews(nullptr, kHintData);
    }
}

void CDisplayDoc::OnDataDeleted(CZRDataSet* object)
{
    if (std::find(m_items.begin(), m_items.end(), object) != m_items.end())
        RemoveDataItem(object);
}

void CDisplayDoc::OnLButtonDown(std::uint32_t flags, int x, int y, const platform::Rect& client)
{
    if (!m_pGraph)
        return;
    // The graph translates the position into a region code; codes not listed here do nothing and
    // send no hint.
    switch (m_pGraph->HitTest(x, y, client)) {
    case 1:
        m_pGraph->OnLButtonDown(flags, x, y, client);
        UpdateAllViews(nullptr, kHintCursor);
        break;
    case 2:
        // Both branches end at dimension 0: when dimension 1 is running, the other one is 0, and
        // otherwise the running one is 0.
        if (m_settings.runningDimension != 0)
            AutoScaleOther();
        else
            AutoScaleRunning();
        UpdateAllViews(nullptr, kHintRedraw);
        break;
    case 3:
        AutoScaleLevel(true);
        UpdateAllViews(nullptr, kHintRedraw);
        break;
    case 4:
    case 5:
    case 6:
        // The mirror of region 2: here it is dimension 1 that is rescaled, as the running or as
        // the other dimension.
        if (m_settings.runningDimension == 1)
            AutoScaleRunning();
        else
            AutoScaleOther();
        UpdateAllViews(nullptr, kHintRedraw);
        break;
    case 7: {
        if (m_items.empty())
            break;
        // Steps to the item after the active one and wraps round to the first, also when the
        // active item is not found. The list is not empty here, so the iterator can be
        // dereferenced.
        auto it = std::find(m_items.begin(), m_items.end(), GetActiveData());
        if (it == m_items.end() || ++it == m_items.end())
            it = m_items.begin();
        SetActiveData(*it);
        UpdateAllViews(nullptr, kHintRedraw);
        break;
    }
    default:
        break;
    }
}

void CDisplayDoc::OnSecondaryClick(std::uint32_t flags, int x, int y, const platform::Rect& client)
{
    if (!m_pGraph)
        return;
    const int region = m_pGraph->HitTest(x, y, client);
    // In region 3 this button rounds the level limit up to a step, whereas the left button takes
    // the exact maximum.
    if (region == 1)
        m_pGraph->OnSecondaryClick(flags, x, y, client);
    else if (region == 3)
        AutoScaleLevel(false);
    else
        return;
    UpdateAllViews(nullptr, kHintRedraw);
}

bool CDisplayDoc::OnLButtonUp(std::uint32_t flags, int x, int y, const platform::Rect& client)
{
    return m_pGraph ? m_pGraph->OnLButtonUp(flags, x, y, client) : false;
}

int CDisplayDoc::SetMouseCursor(std::uint32_t flags, int x, int y, const platform::Rect& client)
{
    return m_pGraph ? m_pGraph->SetMouseCursor(flags, x, y, client) : -1;
}

void CDisplayDoc::OnKeyDown(int key)
{
    const bool shift = platform::IsShiftDown();
    const bool ctrl = platform::IsControlDown();
    if (shift && m_pGraph)
        m_pGraph->OnShiftKey(true);

    int d = -1;
    std::int32_t s = 0;
    // The step grows while a key is held: the first two key events move by 1, the next two by 2,
    // and from the 199th on the step stays at 100 until OnKeyUp sets the count back to 0.
    auto repeat = [&] {
        ++m_nKeyRepeat;
        return std::min<std::int32_t>((m_nKeyRepeat + 1) / 2, 100);
    };
    switch (key) {
    case VK_LEFT:
        d = 0;
        s = -repeat();
        break;
    case VK_RIGHT:
        d = 0;
        s = repeat();
        break;
    case VK_UP:
        d = 1;
        s = repeat();
        break;
    case VK_DOWN:
        d = 1;
        s = -repeat();
        break;
    case VK_END:
        d = 0;
        // End and Home step by the whole length and leave it to SetIndexRange to stop at the edge:
        // with 100 points the step is +99 or -99, which reaches the last or first point from
        // anywhere.
        s = Sum(m_settings.pointCount[0], -1);
        break;
    case VK_HOME:
        d = 0;
        s = Sum(1, -std::int64_t(m_settings.pointCount[0]));
        break;
    default:
        break;
    }

    // Passed to the views as a plain pointer at the end and freed when this method returns.
    std::unique_ptr<CNumber> number;
    if (d >= 0) {
        std::int32_t f = 0, l = 0;
        // Moves the first index of level 0. Modes 1 to 5 fall back to it when neither shift nor
        // ctrl is down; the ctrl test matters for mode 0, where ctrl blocks the move.
        auto mode0 = [&] {
            if (ctrl)
                return;
            GetIndexRange(d, 0, f, l);
            SetIndexRange(d, 0, Sum(f, s), l);
        };
        switch (m_settings.cursorMode[std::size_t(d)]) {
        case 0:
            mode0();
            break;
        case 1:
            if (shift || ctrl) {
                GetIndexRange(d, 1, f, l);
                // Both ends take the same step, so the band keeps its width until one end is
                // clamped at the edge of the data.
                SetIndexRange(d, 1, Sum(f, s), Sum(l, s));
            } else {
                mode0();
            }
            break;
        case 2:
            GetIndexRange(d, 2, f, l);
            if (shift) {
                // Shift moves the first end; with the symmetric flag the last end goes along, so
                // the band travels as a whole.
                SetIndexRange(d, 2, Sum(f, s), m_settings.deltaBandSymmetric ? Sum(l, s) : l);
            } else if (ctrl && m_settings.deltaBandSymmetric) {
                // Ctrl resizes the symmetric band about its middle by sharing the step between
                // both ends. A step that would bring the last end down to the first or below it is
                // dropped.
                if (f < Sum(l, s)) {
                    const std::int32_t h = s / 2;
                    f = Sum(f, -std::int64_t(h));
                    l = Sum(l, h);
                    // Halving an odd step leaves one point over, and the parity of f + l decides
                    // which end gets it, so that single steps alternate between the ends. From
                    // 10..20 a step of +1 gives 9..20, the next one 9..21; two steps of -1 lead
                    // back over 9..20 to 10..20.
                    if (s % 2 != 0) {
                        const bool odd = ((std::int64_t(f) + l) % 2) != 0;
                        if (s > 0) {
                            if (odd)
                                l = Sum(l, 1);
                            else
                                f = Sum(f, -1);
                        } else {
                            if (odd)
                                f = Sum(f, 1);
                            else
                                l = Sum(l, -1);
                        }
                    }
                    SetIndexRange(d, 2, f, l);
                }
            } else if (ctrl) {
                SetIndexRange(d, 2, f, Sum(l, s));
            } else {
                mode0();
            }
            break;
        case 3:
        case 5: {
            const int level = m_settings.cursorMode[std::size_t(d)];
            GetIndexRange(d, level, f, l);
            // At level 3 either key moves the whole range; at level 5 shift moves it and ctrl
            // moves just the last end.
            if (shift || (ctrl && level == 3))
                SetIndexRange(d, level, Sum(f, s), Sum(l, s));
            else if (ctrl)
                SetIndexRange(d, level, f, Sum(l, s));
            else
                mode0();
            break;
        }
        case 4:
            if (shift || ctrl) {
                // Mode 4 changes no range here. The direction goes to the views with the cursor
                // hint, as 1.0 for a positive step and 0.0 for a negative one.
                if (s != 0)
                    number = std::make_unique<CNumber>(s > 0 ? 1.0 : 0.0);
            } else {
                mode0();
            }
            break;
        default:
            break;
        }
        if (shift && m_pGraph)
            m_pGraph->OnShiftKey(true);
    }
    // Every key ends with the cursor hint, also one that moved nothing (the shift key itself).
    UpdateAllViews(nullptr, kHintCursor, number.get());
}

void CDisplayDoc::OnKeyUp(int key)
{
    m_nKeyRepeat = 0;
    if (key == VK_SHIFT && m_pGraph)
        m_pGraph->OnShiftKey(false);
}

bool CDisplayDoc::QueryGraphInput()
{
    return m_pGraph ? m_pGraph->WantsInput() : false;
}

void CDisplayDoc::UpdateTitle()
{
    std::string title;
    // The graph's name stands in only when no item is active; an active item without a title does
    // not fall back to it.
    if (const CZRDataSet* active = GetActiveData())
        active->GetStringAttribute("KEY_Title", title);
    else if (m_pGraph)
        m_pGraph->GetName(title);
    SetTitle(title);
    SetModifiedFlag();
}

// ---- setters ----

void CDisplayDoc::SetDeltaBandSymmetric(std::int32_t flag)
{
    m_settings.deltaBandSymmetric = flag;
    SetModifiedFlag();
}

void CDisplayDoc::SetReservedFlag(std::int32_t flag)
{
    m_settings.reservedFlag = flag;
    SetModifiedFlag();
}

void CDisplayDoc::SetIndexRange(int axis, int level, std::int32_t first, std::int32_t last)
{
    const int d = Dimension(axis);
    if (d < 0 || level < 0 || level >= CDisplaySettings::kLevels)
        return;
    // The range is kept within 0 to count - 1 with first <= last. With 10 points, (12, 3) becomes
    // (9, 9). Without points top is -1 and the result is (0, 0), because the lower bound is
    // applied after the upper one.
    const std::int32_t top = Sum(m_settings.pointCount[std::size_t(d)], -1);
    first = std::min(first, top);
    if (first <= 0)
        first = 0;
    last = std::min(last, top);
    if (last < first)
        last = first;
    m_settings.ranges[std::size_t(level)][std::size_t(d)] = {first, last};
    SetModifiedFlag();
}

void CDisplayDoc::SetIndexRange(int axis, int level, std::int32_t first, std::int32_t last, bool redraw)
{
    SetIndexRange(axis, level, first, last);
    if (redraw)
        UpdateAllViews(nullptr, kHintRedraw);
}

void CDisplayDoc::SetCursorRange(int axis, int cursor, std::int32_t first, std::int32_t last, bool notify)
{
    SetIndexRange(axis, cursor, first, last);
    if (notify)
        UpdateAllViews(nullptr, kHintCursor);
}

void CDisplayDoc::SetSpectrumMode(std::int32_t flag)
{
    // This flag is handed to the graph and not kept in the settings, so without a graph it has no
    // effect.
    if (m_pGraph)
        m_pGraph->SetSpectrumFlag(flag != 0);
    SetModifiedFlag();
}

void CDisplayDoc::GetIndexRange(int axis, int level, std::int32_t& first, std::int32_t& last) const
{
    const int d = Dimension(axis);
    // An axis or level out of range leaves first and last untouched, so callers should initialise
    // them.
    if (d < 0 || level < 0 || level >= CDisplaySettings::kLevels)
        return;
    first = m_settings.ranges[std::size_t(level)][std::size_t(d)][0];
    last = m_settings.ranges[std::size_t(level)][std::size_t(d)][1];
}

void CDisplayDoc::SetCursorMode(int axis, std::int32_t mode)
{
    if (const int d = Dimension(axis); d >= 0)
        m_settings.cursorMode[std::size_t(d)] = mode;
    SetModifiedFlag();
}

void CDisplayDoc::SetLevelWord(int axis, int level, std::int32_t value)
{
    const int d = Dimension(axis);
    if (d >= 0 && level >= 0 && level < CDisplaySettings::kLevels)
        m_settings.levelWords[std::size_t(level)][std::size_t(d)] = value;
    SetModifiedFlag();
}

void CDisplayDoc::SetHarmonicCount(int axis, std::int32_t count)
{
    if (const int d = Dimension(axis); d >= 0)
        m_settings.harmonicCount[std::size_t(d)] = count;
    SetModifiedFlag();
}

void CDisplayDoc::SetSidebandCount(int axis, std::int32_t count)
{
    if (const int d = Dimension(axis); d >= 0)
        m_settings.sidebandCount[std::size_t(d)] = count;
    SetModifiedFlag();
}

void CDisplayDoc::AddString(const std::string& s)
{
    m_strings.push_back(s);
    SetModifiedFlag();
}

void CDisplayDoc::RemoveString(const std::string& s)
{
    // Removes the first equal string only; AddString accepts duplicates, and further ones stay
    // listed.
    if (auto it = std::find(m_strings.begin(), m_strings.end(), s); it != m_strings.end())
        m_strings.erase(it);
    SetModifiedFlag();
}

void CDisplayDoc::RemoveAllStrings()
{
    m_strings.clear();
    SetModifiedFlag();
}

void CDisplayDoc::SetDisplayKind(std::int32_t kind)
{
    // Kind 4 puts the Nyquist graph into m_pGraph, the slot that receives the input and drawing
    // calls. The slots are exchanged only when the flag changes, so setting the same kind twice
    // does not swap them back.
    const bool wantSwapped = kind == 4;
    if (wantSwapped != (m_bSwapped != 0)) {
        std::swap(m_pGraph, m_pNyquist);
        m_bSwapped = wantSwapped ? 1 : 0;
    }
    m_settings.displayKind = kind;
    SetModifiedFlag();
}

void CDisplayDoc::AutoScaleRunning()
{
    AutoScaleDimension(3);
}

void CDisplayDoc::AutoScaleOther()
{
    AutoScaleDimension(4);
}

void CDisplayDoc::AutoScaleDimension(int axis)
{
    const CZRDataSet* active = GetActiveData();
    if (!active)
        return;
    const int t = Dimension(axis);
    const CAxis* a = nullptr;
    // Dimension 1 counts the elements of the set and uses the set's own axis. Dimension 0 runs
    // within an element, and the axis of the first element stands for the others.
    if (t == 1) {
        a = active->GetAxis();
    } else if (active->GetCount() > 0 && active->GetAt(0)) {
        a = active->GetAt(0)->GetAxis();
    }
    if (!a || a->GetCount() <= 0)
        return;
    double lo = 0.0, hi = 0.0;
    a->GetRange(lo, hi);
    // With the linear flag clear the lower limit must be positive, as a logarithm needs it. The
    // first positive axis value replaces it: values 0, 10, 20 give limits 10 and 20. If there is
    // none, the old limits stay.
    if (m_settings.linear[std::size_t(t)] == 0 && !(lo > 0.0)) {
        bool found = false;
        for (std::int32_t i = 1; i < a->GetCount(); ++i) {
            const double v = a->GetValue(i);
            if (v > 0.0) {
                lo = v;
                found = true;
                break;
            }
        }
        if (!found)
            return;
    }
    // A single point would give an axis of no length, so 50..50 becomes 50..51.
    if (lo == hi)
        hi = hi + 1.0;
    SetAxisMin(axis, lo);
    SetAxisMax(axis, hi);
    SetModifiedFlag();
}

void CDisplayDoc::AutoScaleLevel(bool exact)
{
    if (!GetActiveData() || !m_pGraph)
        return;
    double lo = 0.0, hi = 0.0;
    if (!m_pGraph->GetValueRange(lo, hi, m_settings.pointCount[0]))
        return;
    // Data that are zero throughout still need an axis of some height.
    if (hi == 0.0)
        hi = 1.0;
    // The limit is rounded up to 3 or 10 times the power of ten: a maximum split into 2.5 and 10
    // gives 30, one split into 4.5 and 10 gives 100. For a level in dB the middle step is the
    // square root of 10, so that the steps are equally far apart: 5 dB with the factor 10, 10 dB
    // with the factor 20.
    if (!exact) {
        double m = 0.0, p = 1.0;
        SplitMantissa(hi, m, p);
        if (m_settings.linear[2] != 0 && m_settings.levelIndB != 0)
            hi = m > 3.1622776601683795 ? 10.0 * p : 3.1622776601683795 * p;
        else
            hi = m > 3.0 ? 10.0 * p : 3.0 * p;
    }
    m_settings.axisMax[2] = hi;
    // Bipolar quantities get limits symmetric about zero, so that both signs have the same room.
    m_settings.axisMin[2] = m_settings.bipolar ? -hi : 0.0;
    SetModifiedFlag();
}

void CDisplayDoc::SetGraph(std::unique_ptr<CGraph> graph)
{
    // The main graph is replaced wherever it stands: in the other slot while the Nyquist graph is shown.
    (m_bSwapped ? m_pNyquist : m_pGraph) = std::move(graph);
    // While no item is active the title is the graph's name, which may have changed with the
    // graph.
    UpdateTitle();
}

void CDisplayDoc::SetColor(int index, std::uint32_t color)
{
    if (index >= 0 && index < CDisplaySettings::kColors)
        m_settings.colors[std::size_t(index)] = color;
    SetModifiedFlag();
}

std::uint32_t CDisplayDoc::GetColor(int index) const
{
    return index >= 0 && index < CDisplaySettings::kColors ? m_settings.colors[std::size_t(index)] : 0;
}

// Each use expands to a setter that stores the value as given and marks the document modified. A
// setter that needs a check or a side effect has to be written out instead.
#define SIMPLE_SETTER(name, field, type)                                                                     \
    void CDisplayDoc::name(type value)                                                                       \
    {                                                                                                        \
        m_settings.field = value;                                                                            \
        SetModifiedFlag();                                                                                   \
    }
SIMPLE_SETTER(SetGridLines, gridLines, std::int32_t)
SIMPLE_SETTER(SetMinorGridLines, minorGridLines, std::int32_t)
SIMPLE_SETTER(SetReservedFlag2, reservedFlag2, std::int32_t)
SIMPLE_SETTER(SetNyquistPoints, nyquistPoints, std::int32_t)
SIMPLE_SETTER(SetNyquistBandHide, nyquistBandHide, std::int32_t)
SIMPLE_SETTER(SetColorOutput, colorOutput, std::int32_t)
SIMPLE_SETTER(SetReservedWord2, reservedWord2, std::int32_t)
SIMPLE_SETTER(SetReservedWord, reservedWord, std::int32_t)
SIMPLE_SETTER(SetLevelIndB, levelIndB, std::int32_t)
SIMPLE_SETTER(SetReservedFlag3, reservedFlag3, std::int32_t)
#undef SIMPLE_SETTER

void CDisplayDoc::SetLinear(int axis, std::int32_t flag)
{
    if (const int i = AxisIndex(axis); i >= 0)
        m_settings.linear[std::size_t(i)] = flag;
    SetModifiedFlag();
}

void CDisplayDoc::SetAxisMin(int axis, double value)
{
    if (const int i = AxisIndex(axis); i >= 0)
        m_settings.axisMin[std::size_t(i)] = value;
    SetModifiedFlag();
}

void CDisplayDoc::SetAxisMax(int axis, double value)
{
    if (const int i = AxisIndex(axis); i >= 0)
        m_settings.axisMax[std::size_t(i)] = value;
    SetModifiedFlag();
}

void CDisplayDoc::SetdBReference(double value)
{
    // Zero and negative values are dropped, and so is NaN, which fails the comparison too; the
    // former reference then stays.
    if (value > 0.0)
        m_settings.dBReference = value;
    SetModifiedFlag();
}

void CDisplayDoc::SetLevelRangeRatio(double value)
{
    // The ratio has to be above 1; 1.0 itself and NaN leave the old value in place.
    if (value > 1.0)
        m_settings.levelRangeRatio = value;
    SetModifiedFlag();
}

void CDisplayDoc::SetUnitMode(std::int32_t mode)
{
    m_settings.unitMode = mode;
    // Without an active item only the mode is kept. Text and factor are worked out when
    // SetActiveData calls this again with the stored mode.
    if (const CZRDataSet* active = GetActiveData()) {
        std::string& text = m_settings.unitText;
        text.clear();
        switch (mode) {
        case 0:
            active->GetStringAttribute("KEY_PowerUnit", text);
            // Powers use the factor 10 and amplitudes 20, so both give the same level: an
            // amplitude of 10 and its square 100 are each 20 dB above a reference of 1.
            m_settings.dBFactor = 10.0;
            break;
        case 1:
            active->GetStringAttribute("KEY_AmplitudeUnit", text);
            m_settings.dBFactor = 20.0;
            break;
        case 2:
            active->GetStringAttribute("KEY_PowerUnit", text);
            text += "/Hz";
            m_settings.dBFactor = 10.0;
            break;
        case 3:
            active->GetStringAttribute("KEY_AmplitudeUnit", text);
            // The two bytes are the UTF-8 form of the one-half sign, since an amplitude density is
            // per root hertz.
            text += "/Hz^\xC2\xBD";
            m_settings.dBFactor = 20.0;
            break;
        case 4:
            active->GetStringAttribute("KEY_PowerUnit", text);
            text += " s/Hz";
            m_settings.dBFactor = 10.0;
            break;
        // An unknown mode ends with an empty unit text and keeps the previous dB factor.
        default:
            break;
        }
    }
    SetModifiedFlag();
}

void CDisplayDoc::SetNumberStyle(int axis, std::int32_t style)
{
    if (const int i = AxisIndex(axis); i >= 0)
        m_settings.numberStyle[std::size_t(i)] = style;
    SetModifiedFlag();
}

void CDisplayDoc::SetDigits(int axis, std::int32_t digits)
{
    if (const int i = AxisIndex(axis); i >= 0)
        m_settings.digits[std::size_t(i)] = digits;
    SetModifiedFlag();
}

// Limits a value to 0..1. NaN fails both comparisons and is returned unchanged, so the callers
// filter it out first.
static double ClampUnit(double v)
{
    if (v > 1.0)
        return 1.0;
    if (v < 0.0)
        return 0.0;
    return v;
}

void CDisplayDoc::SetDepthFactorX(double value)
{
    if (!std::isnan(value))
        m_settings.depthFactorX = ClampUnit(value);
    SetModifiedFlag();
}

void CDisplayDoc::SetDepthFactorY(double value)
{
    if (!std::isnan(value))
        m_settings.depthFactorY = ClampUnit(value);
    SetModifiedFlag();
}

void CDisplayDoc::SetDepthDirection(std::int32_t flag)
{
    m_settings.depthDirection = flag;
    if (m_pGraph)
        m_pGraph->OnDepthDirection(flag);
    SetModifiedFlag();
}

// ---- getters ----

std::int32_t CDisplayDoc::GetCursorMode(int axis) const
{
    const int d = Dimension(axis);
    return d >= 0 ? m_settings.cursorMode[std::size_t(d)] : 0;
}

std::int32_t CDisplayDoc::GetHarmonicCount(int axis) const
{
    const int d = Dimension(axis);
    return d >= 0 ? m_settings.harmonicCount[std::size_t(d)] : 0;
}

std::int32_t CDisplayDoc::GetSidebandCount(int axis) const
{
    const int d = Dimension(axis);
    return d >= 0 ? m_settings.sidebandCount[std::size_t(d)] : 0;
}

std::int32_t CDisplayDoc::GetLinear(int axis) const
{
    const int i = AxisIndex(axis);
    return i >= 0 ? m_settings.linear[std::size_t(i)] : 1;
}

double CDisplayDoc::GetAxisMin(int axis) const
{
    const int i = AxisIndex(axis);
    // For an unknown axis code this getter and GetAxisMax give 0 and 1, a range that is not empty.
    return i >= 0 ? m_settings.axisMin[std::size_t(i)] : 0.0;
}

double CDisplayDoc::GetAxisMax(int axis) const
{
    const int i = AxisIndex(axis);
    return i >= 0 ? m_settings.axisMax[std::size_t(i)] : 1.0;
}

std::int32_t CDisplayDoc::GetNumberStyle(int axis) const
{
    const int i = AxisIndex(axis);
    return i >= 0 ? m_settings.numberStyle[std::size_t(i)] : 0;
}

std::int32_t CDisplayDoc::GetDigits(int axis) const
{
    const int i = AxisIndex(axis);
    return i >= 0 ? m_settings.digits[std::size_t(i)] : 3;
}

double CDisplayDoc::GetdBReference() const
{
    // The stored reference belongs to powers, and the amplitude modes 1 and 3 need its root to
    // show the same level. A power reference of 4e-10 is read as 2e-5 there: 10 lg(a²/4e-10)
    // equals 20 lg(a/2e-5).
    if (m_settings.unitMode == 1 || m_settings.unitMode == 3)
        return std::sqrt(m_settings.dBReference);
    return m_settings.dBReference;
}

std::int32_t CDisplayDoc::GetLabelDigits(int axis) const
{
    const int i = AxisIndex(axis);
    if (i < 0)
        return 3;
    const double lo = m_settings.axisMin[std::size_t(i)];
    const double hi = m_settings.axisMax[std::size_t(i)];
    double span = std::fabs(hi - lo);
    // An empty or non-finite span is replaced, so the division below has a usable divisor.
    if (!(span > 0.0) || !std::isfinite(span))
        span = 1.0;
    // Counts how many decades the values lie above the span, because labels on a narrow range at
    // large values would otherwise look alike. Limits 1000 and 1001 have a span of 1 and give 3
    // more digits; 0 to 100 gives none.
    const double e = std::trunc(std::log10(std::max(std::fabs(lo), std::fabs(hi)) / span));
    // If both limits are 0 the logarithm is minus infinity and adds nothing; the cap of 30 bounds
    // the value before it is converted to an integer.
    const std::int32_t extra =
        (e > 0.0 && std::isfinite(e)) ? static_cast<std::int32_t>(std::min(e, 30.0)) : 0;
    return m_settings.digits[std::size_t(i)] + extra;
}

// ---- data items ----

void CDisplayDoc::ResetCursors()
{
    for (auto& level : m_settings.ranges)
        for (auto& dim : level)
            dim = {0, 0};
    m_settings.pointCount = {0, 0};
}

bool CDisplayDoc::AddDataItem(CZRDataSet* set)
{
    if (!set)
        return false;
    // The first item is accepted whatever it holds; later ones must match the active item in the
    // sense of IsEqual. A refused set is neither listed nor attached, and stays the caller's
    // concern.
    if (const CZRDataSet* active = GetActiveData(); active && !active->IsEqual(*set))
        return false;
    if (std::find(m_items.begin(), m_items.end(), set) != m_items.end())
        return false;
    // Listing comes first, because SetActiveData does not activate a set that it cannot find in
    // the list.
    m_items.push_back(set);
    SetActiveData(set);
    set->OnAttach(this);
    SetModifiedFlag();
    return true;
}

bool CDisplayDoc::RemoveDataItem(CZRDataSet* set)
{
    auto it = std::find(m_items.begin(), m_items.end(), set);
    if (it == m_items.end())
        return false;
    // Asked before OnDetach, because afterwards the pointer may name a deleted object.
    const bool wasActive = set == GetActiveData();
    // The item hears of its removal while it is still listed. The view's data sets delete themselves
    // here: nothing may touch `set` afterwards.
    set->OnDetach(this);
    // Erased through the iterator, so the pointer to the detached item is not needed again.
    m_items.erase(it);
    if (wasActive)
        SetActiveData(m_items.empty() ? nullptr : m_items.front());
    // SetActiveData(nullptr) clears the point counts but not the cursor ranges, so these are reset
    // here.
    if (m_items.empty())
        ResetCursors();
    SetModifiedFlag();
    return true;
}

void CDisplayDoc::RemoveAllDataItems()
{
    // Every item hears of its removal while the list still holds them all; the list is emptied after.
    for (CZRDataSet* set : m_items)
        set->OnDetach(this);
    m_items.clear();
    // The former active item may have deleted itself in the loop above; the null branch just
    // overwrites the pointer and never reads through it.
    SetActiveData(nullptr);
    ResetCursors();
    SetModifiedFlag();
}

void CDisplayDoc::SetActiveData(CZRDataSet* set)
{
    CDisplaySettings& s = m_settings;
    // Values that were read from an item go back to neutral ones, while axis limits, cursor modes
    // and the unit mode stay as set.
    if (!set) {
        s.activeItem = nullptr;
        s.pointCount = {0, 0};
        s.runningDimension = 0;
        s.otherDimension = 1;
        s.unitText.clear();
        s.amplitudeUnit.clear();
        s.powerUnit.clear();
        s.dBFactor = 10.0;
        // No item can produce -1, as the codes worked out below run from 0 to 15.
        s.displayCode = -1;
        s.noiseBandwidth = 1.0;
        s.recordLength = 1.0;
        s.dBReference = 1.0;
    } else if (std::find(m_items.begin(), m_items.end(), set) != m_items.end()) {
        s.activeItem = set;
        // A nonzero tag makes dimension 1, the one across the elements, the running dimension. The
        // two fields have to stay a pair of 0 and 1, since the mouse handling relies on it.
        if (set->GetTag() != 0) {
            s.runningDimension = 1;
            s.otherDimension = 0;
        } else {
            s.runningDimension = 0;
            s.otherDimension = 1;
        }
        // An empty set has no first element, and the count of dimension 0 is then 0. Otherwise the
        // length of the first element is taken for all of them.
        const CZRData* first = set->GetCount() > 0 ? set->GetAt(0) : nullptr;
        s.pointCount[1] = set->GetCount();
        s.pointCount[0] = first ? first->GetCount() : 0;

        std::int32_t power = 0, ratio = 0, domain = 0;
        // Cleared before the lookup, so that the flag of the previous item cannot remain.
        s.bipolar = 0;
        set->GetIntAttribute("KEY_Bipolar", s.bipolar);
        set->GetIntAttribute("KEY_Power", power);
        set->GetIntAttribute("KEY_Ratio", ratio);
        // A set that does not state its domain gets it from the axis unit of its first element:
        // Hz, RPM and order count as 1, other units as 0.
        if (!set->GetIntAttribute("KEY_Domain", domain)) {
            const std::int32_t unit = first && first->GetAxis() ? first->GetAxis()->GetUnitKind() : 0;
            domain = (unit == CAxis::unitHz || unit == CAxis::unitRPM || unit == CAxis::unitOrder) ? 1 : 0;
        }
        // The cast rests on the data type being 1; other elements leave the pointer null and count
        // as not complex.
        const auto* vector =
            first && first->GetDataType() == 1 ? static_cast<const CZRDataVector*>(first) : nullptr;
        // The code is a sum of independent bits: 1 for complex values, 2 for no ratio, 4 for no
        // power, 8 for a nonzero domain. Real power values over Hz that are no ratio give 8 + 2 =
        // 10.
        std::int32_t code = 0;
        if (power == 0)
            code += 4;
        if (vector && vector->IsComplex())
            code += 1;
        if (domain != 0)
            code += 8;
        if (ratio == 0)
            code += 2;
        s.displayCode = code;
        // The mode is unchanged, but its unit text and dB factor depend on the item. The call must
        // follow the assignment of activeItem, because it reads the attributes from there.
        SetUnitMode(s.unitMode);
        set->GetStringAttribute("KEY_AmplitudeUnit", s.amplitudeUnit);
        set->GetStringAttribute("KEY_PowerUnit", s.powerUnit);
        // Writes 1.0 before the lookup, so a missing attribute cannot leave the value of the
        // previous item behind.
        auto dbl = [&](const char* name, double& out) {
            out = 1.0;
            set->GetDoubleAttribute(name, out);
        };
        dbl("KEY_NBW", s.noiseBandwidth);
        dbl("KEY_RecordLength", s.recordLength);
        dbl("KEY_dBReference", s.dBReference);
    }
    UpdateTitle();
    SetModifiedFlag();
}

// ---- archive ----

void CDisplayDoc::Serialize(platform::Archive& ar)
{
    // Reading must follow the order of writing: base class, strings, settings, the two graph
    // slots, swap flag. The data items are not part of the archive.
    CZRTreeItem::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<std::uint32_t>(m_strings.size()));
        for (const auto& s : m_strings)
            ar << s;
        m_settings.Serialize(ar);
        ar.WriteObject(m_pGraph.get());
        ar.WriteObject(m_pNyquist.get());
        ar << m_bSwapped;
        return;
    }
    const std::uint32_t count = ar.ReadCount();
    ar.CheckCount(count, 1);
    // The strings are collected aside and swapped in after the last one was read, so a read that
    // throws leaves the old list whole.
    std::list<std::string> strings;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string s;
        ar >> s;
        strings.push_back(std::move(s));
    }
    m_strings.swap(strings);
    // A separate block takes the input, and just its kStoredSize bytes are then carried over into
    // the live settings.
    CDisplaySettings settings;
    settings.Serialize(ar);
    // The run-time part stays as it is.
    std::uint8_t bytes[CDisplaySettings::kStoredSize];
    settings.Store(bytes);
    m_settings.Load(bytes);
    m_pGraph.reset();
    m_pNyquist.reset();
    m_pGraph = ar.ReadOwnedObject<CGraph>();
    m_pNyquist = ar.ReadOwnedObject<CGraph>();
    ar >> m_bSwapped;
    // Brought to 0 or 1, the two values that SetDisplayKind writes.
    m_bSwapped = m_bSwapped != 0 ? 1 : 0;
    // Graphs made by the constructors get their document there; those read from an archive are
    // bound here. Both slots need it, as SetDisplayKind can bring either one into use, and either
    // may be empty.
    for (CGraph* g : {m_pGraph.get(), m_pNyquist.get()})
        if (g)
            g->SetDisplayDoc(this);
}
