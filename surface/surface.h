// The surface tree of a sound-intensity measurement: a CTopSurface at the root with the settings of
// the whole measurement, surfaces (nodes with children) below it and segments (leaves) carrying the
// measured spectra by spectrum type. The results derived from the stored spectra (spectra of any
// type for any node, band and total status codes, sound reduction index) are computed on request.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "surface/intensity_spectrum.h"
#include "values/zr_time.h"

class CTopSurface;

// A tree whose nodes are of type T. It keeps no links of its own: a node class derived from it keeps
// them and gives these operations.
template <class T> class CZRTree {
public:
    virtual ~CZRTree() = default;
    // Appends the child behind the last child and makes this node its parent; a null child is ignored.
    virtual void AddChild(T child) = 0;
    // Unlinks the child and returns it; null when it is none of this node's children.
    virtual T RemoveChild(T child) = 0;
    // The topmost ancestor (the node itself without a parent).
    virtual T GetRoot() = 0;
    virtual void Serialize(platform::Archive& ar) = 0;
};

class CSurface : public platform::ArchiveObject, public CZRTree<CSurface*> {
    DECLARE_ARCHIVE_SERIAL(CSurface)

public:
    static constexpr std::uint32_t kSchema = 1;
    static constexpr std::size_t kShapeSize = 72;

private:
    // The fields every walk over the tree reads come first, close together: a walk over a large tree
    // then reads few lines of each node.
    CSurface* m_pParent = nullptr;
    CSurface* m_pLastChild = nullptr;
    CSurface* m_pNextSibling = nullptr;

public:
    std::uint32_t m_nStatus = 0;
    std::array<std::uint8_t, kShapeSize> m_shape{};
    double m_dRepeatability = kSurfaceNoValue;

private:
    std::uint64_t m_nSpectraRevision = 0;
    CTopSurface* m_pTopSurface = nullptr;

public:
    // The node's band codes as whole numbers and its total codes (rewritten by every computation).
    CIntensitySpectrum m_bandCodes;

    // Shape kinds.
    enum { kSegment = 0, kGrid = 1, kBox = 2, kEmpty = 3, kSphere = 4, kCylinder = 5 };

    explicit CSurface(std::int32_t row = 0, std::int32_t column = 0, std::string name = {});
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;
    // Deletes the whole subtree.
    ~CSurface() override;

    // The tree. Children form a ring: the last child's next sibling is the first child.
    void AddChild(CSurface* child) override;
    CSurface* RemoveChild(CSurface* child) override;
    CSurface* GetRoot() override;
    CSurface* GetParent() const { return m_pParent; }
    CSurface* GetFirstChild() const { return m_pLastChild ? m_pLastChild->m_pNextSibling : nullptr; }
    // The next child of this node's parent, or null after the last.
    CSurface* GetNextChild() const
    {
        return m_pParent && this != m_pParent->m_pLastChild ? m_pNextSibling : nullptr;
    }
    std::int32_t GetChildCount() const;
    bool HasChildren() const { return m_pLastChild != nullptr; }
    // The root as a top surface (null when it is none); the first answer that finds one is kept.
    CTopSurface* GetTopSurface();

    std::string GetName() const { return m_strName; }
    // The status word for a segment; for a surface the OR of its children's results (0x80 of a
    // child shows as 0x100).
    std::uint32_t GetStatusFlags() const;
    // The letters of GetStatusFlags; "S" only under standard codes 1 to 4.
    std::string GetStatusText();
    // 0 with status bit 0x20 or a shape other than a segment; else the segment's area.
    double GetArea() const;
    // The area of a segment (0 with bit 0x40 when only measured ones count), or the sum over the
    // included children.
    double SumOverSegments(bool measuredOnly) const;
    // A segment's start time; for a surface the earliest non-zero time among its children.
    CZRTime GetMeasurementTime() const;
    std::string GetShapeText() const;
    std::int32_t GetShapeKind() const;
    void SetShapeKind(std::int32_t kind);
    void SetShapeSubKind(std::int32_t subKind);
    void SetSegmentArea(double area);

    // The stored spectra of a segment by spectrum type.
    void SetSpectrum(std::int32_t type, const CSpectrum& spectrum);
    const CSpectrum* FindSpectrum(std::int32_t type) const;

    // Results (recomputed on every call).
    bool ComputeSpectrum(std::int32_t type, CIntensitySpectrum& out, bool isSigned);
    bool GetSegmentSpectrum(std::int32_t type, CIntensitySpectrum& out);
    bool SumSpectrumOverSegments(std::int32_t type, CIntensitySpectrum& out, bool isSigned);
    void ComputeTotals(const CIntensitySpectrum& spectrum, double& totalA, double& totalLinear,
                       std::uint32_t& codesA, std::uint32_t& codesLinear);
    void EvaluateFieldIndicators(std::int32_t type, const CIntensitySpectrum& spectrum, double& total,
                                 std::uint32_t& codes);
    bool ComputeBandFlags();
    bool ComputeBandFlagsWithConvergence(CIntensitySpectrum* convergence);
    // Band codes and convergence spectrum of a segment from its stored spectra (run once on import).
    void CalculateFromSegments();
    bool PressureIntensityIndex(CIntensitySpectrum& intensity, CIntensitySpectrum& pressure);
    std::uint32_t GetBandIndicator(std::int32_t band);
    std::uint32_t GetSpectrumFlags(std::int32_t weighting);
    bool ComputeReductionIndex(std::int32_t type, const CIntensitySpectrum& intensity, CIntensitySpectrum& out);
    double ComputeWeightedIndex(const CIntensitySpectrum& spectrum);

    // The spectrum types whose values carry a direction (band code bit 0x1000): intensity, power, the
    // p-I index and the other signed quantities; the mapping export writes their negative values so.
    static bool IsListedSpectrumType(std::int32_t type);

    void Serialize(platform::Archive& ar) override;
    // Loading: once the outermost surface record is read, links the children that were references.
    static void ResolveDeferredChildren(platform::Archive& ar);

    std::int32_t m_nRow = 0;
    std::int32_t m_nColumn = 0;
    std::int32_t m_nCursorRow = 0;
    std::int32_t m_nCursorColumn = 0;
    std::array<std::int32_t, 4> m_zoom{-1, -1, -1, -1};
    std::string m_strName;
    double m_dCalibration1 = kSurfaceNoValue;
    double m_dCalibration2 = kSurfaceNoValue;
    double m_dOverload = kSurfaceNoValue;
    CZRTime m_calibrationTime;
    CZRTime m_startTime;
    double m_dScanTime = kSurfaceNoValue;
    std::int32_t m_nScans = -326;

private:
    struct StoredSpectrum {
        CSpectrum spectrum;
        std::uint64_t order = 0; // insertion order (the archive writes newest first within a bucket)
    };
    void ReadChildren(platform::Archive& ar);
    void SetBandCode(std::int32_t index, std::uint32_t code);
    std::uint32_t BandCode(std::int32_t index) const;
    // dB conversion of a linear sum.
    bool SumToLevels(std::int32_t type, CIntensitySpectrum& out, bool isSigned, double reference,
                     std::int32_t label);
    bool CombineSpectrum(std::int32_t type, CIntensitySpectrum& out, bool isSigned, double kFactor,
                         const CIntensitySpectrum* h, CIntensitySpectrum& convergence);

    // The linear sums over the segments of a node with children, by spectrum type and sign, kept for
    // as long as everything they read is unchanged (the signature of the subtree and the top).
    struct SegmentSums;
    bool SumOverSegmentsCached(std::int32_t type, CIntensitySpectrum& out, bool isSigned);
    // The signed and the unsigned sum in one pass over the segments (each one's spectrum is made once).
    void SumBothSignsOverSegments(std::int32_t type, CIntensitySpectrum& outSigned, bool& anySigned,
                                  CIntensitySpectrum& outUnsigned, bool& anyUnsigned);
    bool SumKeptOverSegments(std::int32_t type, CIntensitySpectrum& out, bool isSigned);
    // The sum of the type over the listed segments into out, and with a second target its unsigned
    // sum there too.
    void SumSegmentRows(std::int32_t type, CIntensitySpectrum& out, bool isSigned, bool& any,
                        CIntensitySpectrum* unsignedOut, bool& anyUnsigned);
    // Brings the kept list of the subtree up to date with the tree (links, exclusions, every
    // segment's signature) and drops the sums when anything they read has changed.
    void CheckSegmentSums();
    std::uint64_t SegmentSignature(std::uint64_t topPart) const;
    void ListSegments(std::uint64_t topPart);
    void SumSegmentsFromList();
    // What making a segment's spectrum does to its status word, for the segments summed.
    void ClearJobCodesOfSummedSegments();
    std::unique_ptr<SegmentSums> m_pSums;
    // While a result is computed nothing a sum reads changes: the tree is checked once per result.
    struct SumsPin;
    int m_nSumsPins = 0;
    bool m_bSumsChecked = false;
    bool m_bJobCodesCleared = false;
    // The measured area (SumOverSegments(true)); for a surface taken from the checked list while a
    // result is computed.
    double MeasuredArea();

    std::map<std::int32_t, StoredSpectrum> m_spectra;
    std::uint64_t m_nextOrder = 0;
};

struct CSurface::SegmentSums {
    struct Sum {
        bool any = false;
        CIntensitySpectrum spectrum;
    };
    // A node of the subtree (the node itself not counted), in the order a walk meets them, with
    // what the last check saw of it.
    struct Entry {
        CSurface* node = nullptr;
        CSurface* parent = nullptr;
        CSurface* lastChild = nullptr;
        CSurface* nextSibling = nullptr;
        const void* codes = nullptr;  // where a segment's band codes were (to read them ahead)
        std::uint64_t signature = 0;  // a segment's own part
        double area = 0.0;            // a segment's measured area
        std::uint32_t excluded = 0;   // the exclusion bit
        std::uint32_t end = 0;        // the entry after the node's subtree
    };
    bool listed = false;
    CSurface* lastChild = nullptr;
    std::uint64_t topPart = 0;
    std::vector<Entry> entries;
    // The sums below, the measured area and the segments summed (entry indexes, in order) are
    // those of the entries as listed.
    bool summed = false;
    double measuredArea = 0.0;
    std::vector<std::uint32_t> summedSegments;
    std::map<std::pair<std::int32_t, bool>, Sum> sums;
    // Each segment's spectrum of a type on the linear scale (its part of a sum), kept in rows in
    // list order so that a sum reads them one after the other: the band values, each band code's
    // negative bit and the A-weighted total with its codes (all that adding it to a sum reads). A
    // row holds while the segment's signature is the one it was made at; rows are forgotten when
    // the list is made afresh.
    struct Row {
        std::uint64_t signature = 0;
        bool known = false;
        bool stored = false; // its band values take room in the rows' values
        std::int32_t bandType = 0;
        std::int32_t firstBand = 0;
        std::int32_t size = 0;
        std::int32_t scale = 0;
        std::int32_t weighting = 0;
        std::int32_t spectrumType = 0;
    };
    // What a sum reads of a row, close together; the state says whether the row holds for the
    // segment as the last check saw it.
    enum class RowState : std::uint8_t { unknown, made, none };
    struct Hot {
        std::size_t values = 0; // where its band values and negative bits start
        double totalA = 0.0;
        std::uint32_t totalCodesA = 0;
        RowState state = RowState::unknown;
        bool commonLayout = false; // the layout of the rows' first made row
        bool noValues = false;     // no band has a value: none is kept
        bool allValues = false;    // every band has a value
    };
    struct Rows {
        std::vector<Row> byEntry;
        std::vector<Hot> hot;
        std::uint64_t generation = 0; // the segments' generation the states were set for
        Row layout;                   // the first made row's layout
        bool hasLayout = false;
        std::vector<double> values;
        std::vector<std::uint8_t> negatives;
        std::size_t used = 0; // band values of rows in use
    };
    std::map<std::int32_t, Rows> rowsByType;
    // Counts the checks that found a segment changed: rows of other generations are looked at again.
    std::uint64_t generation = 1;
};

class CTopSurface : public CSurface {
    DECLARE_ARCHIVE_SERIAL(CTopSurface)

public:
    static constexpr std::uint32_t kSchema = 1;

    explicit CTopSurface(std::int32_t row = 0, std::int32_t column = 0, std::string name = {});
    ~CTopSurface() override;

    CSurface* GetCurrentSurface() const { return m_pCurrent; }
    void SetCurrentSurface(CSurface* surface) { m_pCurrent = surface ? surface : this; }
    // 7 for standard 1 with grade 1; 10 for standard 1 otherwise, 2 or 4; else the stored K value.
    double GetKFactor() const;

    void Serialize(platform::Archive& ar) override;

    double m_dRoomArea = 0.0;
    double m_dRoomSurface = 0.0;
    double m_dRoomVolume = 0.0;
    double m_dKValue = 0.0;
    std::int32_t m_nApplication = 0;
    std::int32_t m_nStandard = 0;
    std::int32_t m_nGrade = 0;
    CSpectrum m_bandMask{1, -1};
    CSpectrum m_residualIndex{1, -1};
    CSpectrum m_bandStatus{1, -1};
    std::unique_ptr<CSpectrum> m_pSourceRoomPressure;

    // Band layout of the measurement (the band mask's).
    std::int32_t GetBandType() const { return m_bandMask.GetType(); }
    std::int32_t GetFirstBand() const { return m_bandMask.GetFirstBand(); }
    std::int32_t GetBandCount() const { return m_bandMask.GetSize(); }
    // True when the band mask excludes band position i.
    bool IsBandExcluded(std::int32_t i) const { return i >= 0 && i < m_bandMask.GetSize() && m_bandMask.GetAt(i) != 0.0; }
    double GetResidual(std::int32_t i) const
    {
        return i >= 0 && i < m_residualIndex.GetSize() ? m_residualIndex.GetAt(i) : kSurfaceNoValue;
    }

private:
    CSurface* m_pCurrent = this;
};

// Makes a surface the top surface's current one for as long as the object lives, then the surface
// current before: for computations that read a surface's results through the current surface (the
// map, the exports) without moving what the views show.
class CCurrentSurfaceScope {
public:
    CCurrentSurfaceScope(CTopSurface* top, CSurface* surface)
        : m_pTop(top), m_pBefore(top ? top->GetCurrentSurface() : nullptr)
    {
        if (m_pTop)
            m_pTop->SetCurrentSurface(surface);
    }
    ~CCurrentSurfaceScope()
    {
        if (m_pTop)
            m_pTop->SetCurrentSurface(m_pBefore);
    }
    CCurrentSurfaceScope(const CCurrentSurfaceScope&) = delete;
    CCurrentSurfaceScope& operator=(const CCurrentSurfaceScope&) = delete;

private:
    CTopSurface* m_pTop;
    CSurface* m_pBefore;
};
