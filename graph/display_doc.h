// The model behind one graph view: the data sets it shows, which one is active, and the display
// settings. It owns a main graph and a Nyquist graph and swaps them for the Nyquist display kind.
// Views change the settings only through the operations here; every setter marks the document
// modified, and the document tells its views through update hints:
//   0 redraw, 1 data changed, 2 data shifted or window scrolled, 4 visible window changed,
//   16 selection made (CRange), 32 cursor moved (CRange, CNumber or none).
//
// Axis codes: 0 dimension 0, 1 dimension 1, 2 level axis (where a field has three entries), 3 the
// running dimension of the settings, 4 the other one. A code or colour index out of range is ignored.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "graph/display_settings.h"
#include "platform/gdi.h"
#include "values/complex.h"
#include "values/zr_document.h"

class CGraph;
class CZRDataSet;

class CDisplayDoc : public CZRTreeItem {
    DECLARE_ARCHIVE_SERIAL(CDisplayDoc)
public:
    // Hints.
    static constexpr std::intptr_t kHintRedraw = 0;
    static constexpr std::intptr_t kHintData = 1;
    static constexpr std::intptr_t kHintShifted = 2;
    static constexpr std::intptr_t kHintWindow = 4;
    static constexpr std::intptr_t kHintSelection = 16;
    static constexpr std::intptr_t kHintCursor = 32;

    // Virtual keys the keyboard handling knows.
    static constexpr int VK_SHIFT = 0x10;
    static constexpr int VK_END = 0x23;
    static constexpr int VK_HOME = 0x24;
    static constexpr int VK_LEFT = 0x25;
    static constexpr int VK_UP = 0x26;
    static constexpr int VK_RIGHT = 0x27;
    static constexpr int VK_DOWN = 0x28;

    // Default settings, a new CGraph and a new CGraphNyquist.
    CDisplayDoc();
    // A copy of the source's settings and units (no items shown, cursor ranges and counts 0) with
    // clones of both graphs.
    explicit CDisplayDoc(const CDisplayDoc& source);
    ~CDisplayDoc() override;

    // ---- notifications and input ----
    virtual void OnDataNotify(CZRDocument* sender, std::int64_t hint, platform::ArchiveObject* object);
    virtual void OnDataDeleted(CZRDataSet* object);
    virtual void OnLButtonDown(std::uint32_t flags, int x, int y, const platform::Rect& client);
    virtual void OnSecondaryClick(std::uint32_t flags, int x, int y, const platform::Rect& client);
    virtual bool OnLButtonUp(std::uint32_t flags, int x, int y, const platform::Rect& client);
    virtual int SetMouseCursor(std::uint32_t flags, int x, int y, const platform::Rect& client);
    virtual void OnKeyDown(int key);
    virtual void OnKeyUp(int key);
    virtual bool QueryGraphInput();
    virtual void UpdateTitle();

    // ---- setters ----
    virtual void SetDeltaBandSymmetric(std::int32_t flag);
    virtual void SetReservedFlag(std::int32_t flag);
    virtual void SetIndexRange(int axis, int level, std::int32_t first, std::int32_t last);
    virtual void SetCursorMode(int axis, std::int32_t mode);
    virtual void SetLevelWord(int axis, int level, std::int32_t value);
    virtual void SetHarmonicCount(int axis, std::int32_t count);
    virtual void SetSidebandCount(int axis, std::int32_t count);
    virtual void AddString(const std::string& s);
    virtual void RemoveString(const std::string& s);
    virtual void RemoveAllStrings();
    virtual void SetDisplayKind(std::int32_t kind);
    virtual void AutoScaleRunning();
    virtual void AutoScaleLevel(bool exact);
    virtual void AutoScaleOther();
    // Replaces the main graph (in the other slot while the Nyquist graph is shown) and deletes the old
    // one; the document owns the graph from now on.
    virtual void SetGraph(std::unique_ptr<CGraph> graph);
    virtual void SetColor(int index, std::uint32_t color);
    virtual void SetGridLines(std::int32_t flag);
    virtual void SetMinorGridLines(std::int32_t flag);
    virtual void SetReservedFlag2(std::int32_t flag);
    virtual void SetNyquistPoints(std::int32_t flag);
    virtual void SetNyquistBandHide(std::int32_t flag);
    virtual void SetColorOutput(std::int32_t flag);
    virtual void SetReservedWord2(std::int32_t value);
    virtual void SetReservedWord(std::int32_t value);
    virtual void SetLinear(int axis, std::int32_t flag);
    virtual void SetAxisMin(int axis, double value);
    virtual void SetAxisMax(int axis, double value);
    virtual void SetLevelIndB(std::int32_t flag);
    virtual void SetdBReference(double value);
    virtual void SetLevelRangeRatio(double value);
    virtual void SetUnitMode(std::int32_t mode);
    virtual void SetNumberStyle(int axis, std::int32_t style);
    virtual void SetDigits(int axis, std::int32_t digits);
    virtual void SetDepthFactorX(double value);
    virtual void SetDepthFactorY(double value);
    virtual void SetReservedFlag3(std::int32_t value);
    virtual void SetDepthDirection(std::int32_t flag);

    // ---- the views' names for the setters above ----
    // The index range of one level, then, with redraw, hint 0 to the views.
    void SetIndexRange(int axis, int level, std::int32_t first, std::int32_t last, bool redraw);
    // The cursor pair of a cursor level (clamped as SetIndexRange), then, with notify, hint 32.
    void SetCursorRange(int axis, int cursor, std::int32_t first, std::int32_t last, bool notify);
    // 1 when the view has bound data to show its cursor (the first reserved flag).
    void ShowCursor(std::int32_t flag) { SetReservedFlag(flag); }
    void SetAxisLinear(int axis, std::int32_t flag) { SetLinear(axis, flag); }
    // 1 for a logarithmic (dB) level axis.
    void SetLevelFlag(std::int32_t flag) { SetLevelIndB(flag); }
    void SetAxisStyle(int axis, std::int32_t style) { SetNumberStyle(axis, style); }
    void SetGrid(std::int32_t flag) { SetGridLines(flag); }
    // The label number style of the level axis (0 SI prefix, 1 plain, 2 exponent).
    void SetLabelStyle(std::int32_t style) { SetNumberStyle(2, style); }
    // 2 for the profile.
    void SetGraphKind(std::int32_t kind) { SetDisplayKind(kind); }
    void SetColourOutput(std::int32_t flag) { SetColorOutput(flag); }
    void SetCursorKind(int axis, std::int32_t kind) { SetCursorMode(axis, kind); }
    // 1: the delta cursor is given by its centre and width.
    void SetDeltaCentreWidth(std::int32_t flag) { SetDeltaBandSymmetric(flag); }
    // The x range fitted to the data (the running dimension rescaled).
    void FitXRange() { AutoScaleRunning(); }
    // The main graph's spectrum flag (the spectrum views set 1).
    void SetSpectrumMode(std::int32_t flag);

    // ---- getters ----
    CDisplaySettings& GetSettings() { return m_settings; }
    const CDisplaySettings& GetSettings() const { return m_settings; }
    void GetIndexRange(int axis, int level, std::int32_t& first, std::int32_t& last) const;
    std::int32_t GetCursorMode(int axis) const;
    std::int32_t GetHarmonicCount(int axis) const;
    std::int32_t GetSidebandCount(int axis) const;
    std::int32_t GetDeltaBandSymmetric() const { return m_settings.deltaBandSymmetric; }
    std::int32_t GetLinear(int axis) const;
    double GetAxisMin(int axis) const;
    double GetAxisMax(int axis) const;
    std::int32_t GetNumberStyle(int axis) const;
    std::int32_t GetDigits(int axis) const;
    std::int32_t GetLevelIndB() const { return m_settings.levelIndB; }
    std::uint32_t GetColor(int index) const;
    std::int32_t GetGridLines() const { return m_settings.gridLines; }
    std::int32_t GetMinorGridLines() const { return m_settings.minorGridLines; }
    std::int32_t GetNyquistPoints() const { return m_settings.nyquistPoints; }
    std::int32_t GetNyquistBandHide() const { return m_settings.nyquistBandHide; }
    std::int32_t GetColorOutput() const { return m_settings.colorOutput; }
    double GetDepthFactorX() const { return m_settings.depthFactorX; }
    double GetDepthFactorY() const { return m_settings.depthFactorY; }
    std::int32_t GetDepthDirection() const { return m_settings.depthDirection; }
    std::int32_t GetUnitMode() const { return m_settings.unitMode; }
    std::int32_t GetDisplayKind() const { return m_settings.displayKind; }
    std::int32_t GetDisplayCode() const { return m_settings.displayCode; }
    double GetdBFactor() const { return m_settings.dBFactor; }
    std::int32_t GetBipolar() const { return m_settings.bipolar; }
    const std::string& GetUnitText() const { return m_settings.unitText; }
    // The stored reference; its square root for the amplitude unit modes 1 and 3.
    double GetdBReference() const;
    double GetLevelRangeRatio() const { return m_settings.levelRangeRatio; }
    // digits of the axis + max(0, trunc(log10(max(|min|, |max|) / |max - min|))); a zero span
    // counts as 1.
    std::int32_t GetLabelDigits(int axis) const;
    const std::list<std::string>& GetStrings() const { return m_strings; }
    CGraph* GetGraph() const { return m_pGraph.get(); }
    CGraph* GetNyquistGraph() const { return m_pNyquist.get(); }
    bool IsSwapped() const { return m_bSwapped != 0; }
    std::int32_t GetKeyRepeatCount() const { return m_nKeyRepeat; }
    std::int32_t GetHarmonicCursor() const { return m_nHarmonicCursor; }
    void SetHarmonicCursor(std::int32_t n) { m_nHarmonicCursor = n; }
    std::int32_t GetCorrectedFrequency() const { return m_bCorrectedFrequency; }
    void SetCorrectedFrequency(std::int32_t f) { m_bCorrectedFrequency = f; }

    // ---- data items ----
    bool AddDataItem(CZRDataSet* set);
    bool RemoveDataItem(CZRDataSet* set);
    void RemoveAllDataItems();
    using Position = std::list<CZRDataSet*>::const_iterator;
    Position GetFirstDataPosition() const { return m_items.begin(); }
    bool IsEnd(Position pos) const { return pos == m_items.end(); }
    CZRDataSet* GetNextDataItem(Position& pos) const { return *pos++; }
    const std::list<CZRDataSet*>& GetDataItems() const { return m_items; }
    CZRDataSet* GetActiveData() const { return static_cast<CZRDataSet*>(m_settings.activeItem); }
    void SetActiveData(CZRDataSet* set);

    // The values of one element converted for the display code, kind and unit mode. owned 1: the
    // arrays were made for the caller (delete[]); 0: the element's own. Outputs untouched for a
    // selector outside 0..79 or an element that is not a data vector.
    void GetDisplayVectors(std::int32_t element, CZRDataSet* set, double*& real, CComplex*& complex,
                           std::int32_t& owned) const;
    void GetActiveDisplayVectors(double*& real, CComplex*& complex, std::int32_t& owned) const;

    // The string list, the 416 settings bytes, the two graphs, the swapped flag. Anything but a graph
    // in a graph slot raises the archive exception.
    void Serialize(platform::Archive& ar) override;

private:
    // Dimension 0..1 of an axis code, or -1.
    int Dimension(int axis) const;
    // Index 0..2 of an axis code (2 the level axis), or -1.
    int AxisIndex(int axis) const;
    void AutoScaleDimension(int axis);
    void ResetCursors();

    CDisplaySettings m_settings;
    std::list<std::string> m_strings;
    // The graph in the main position and the other one (exchanged while swapped).
    std::unique_ptr<CGraph> m_pGraph;
    std::unique_ptr<CGraph> m_pNyquist;
    std::int32_t m_bSwapped = 0;
    std::list<CZRDataSet*> m_items;
    std::int32_t m_nKeyRepeat = 0;
    std::int32_t m_nHarmonicCursor = 1;
    std::int32_t m_bCorrectedFrequency = 0;
};
