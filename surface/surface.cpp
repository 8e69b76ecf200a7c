#include "surface/surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include "platform/string_table.h"
#include "project/param_desc.h"

IMPLEMENT_ARCHIVE_SERIAL(CSurface, platform::ArchiveObject, platform::kVersionableSchema | CSurface::kSchema)
IMPLEMENT_ARCHIVE_SERIAL(CTopSurface, CSurface, platform::kVersionableSchema | CTopSurface::kSchema)

using namespace surface_codes;

// A surface document keeps its tree as the total of sub-kind 7 of its measurement data.
static const bool g_topSurfaceTotal =
    (CParamDesc::RegisterTotalClass(CParamDesc::pskDirectionNumber, ARCHIVE_CLASS(CTopSurface)), true);

namespace {

std::string ResourceText(unsigned id)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : std::string();
}

// The surfaces whose Serialize is running while an archive is read: a child reference that names
// one of them (or a node that already has a parent) would make the tree a cycle or a graph.
thread_local std::vector<const CSurface*> g_reading;

// References to nodes read before, met in child lists. They are followed only once the outermost
// surface record has been read whole: a reference handed out inside a record that then fails would
// keep the archive from freeing that record.
struct DeferredChild {
    CSurface* parent;
    std::size_t slot;
    std::uint64_t position;
};
thread_local std::vector<DeferredChild> g_deferred;
// The child order of each parent with deferred references (null where a reference goes).
thread_local std::vector<std::pair<CSurface*, std::vector<CSurface*>>> g_order;

struct ReadingGuard {
    explicit ReadingGuard(const CSurface* surface) { g_reading.push_back(surface); }
    ~ReadingGuard()
    {
        g_reading.pop_back();
        if (g_reading.empty()) {
            g_deferred.clear();
            g_order.clear();
        }
    }
};

// Skips an object reference tag (a WORD, or 0x7FFF and a DWORD) without following it.
void SkipReference(platform::Archive& ar)
{
    std::uint16_t tag = 0;
    ar >> tag;
    if (tag == 0x7FFF) {
        std::uint32_t wide = 0;
        ar >> wide;
    }
}

bool IsAncestorOrSelf(const CSurface* node, const CSurface* of)
{
    for (const CSurface* n = of; n; n = n->GetParent())
        if (n == node)
            return true;
    return false;
}

} // namespace

CSurface::CSurface(std::int32_t row, std::int32_t column, std::string name)
    : m_nRow(row), m_nColumn(column), m_strName(std::move(name))
{
}

CSurface::~CSurface()
{
    // Iteratively, so that a deep tree cannot exhaust the stack: children are unlinked and their
    // own children moved up before each is deleted. The first child is taken each time: its
    // predecessor in the ring is the last child, so a wide surface is freed in linear time.
    std::vector<CSurface*> pending;
    while (CSurface* child = RemoveChild(GetFirstChild()))
        pending.push_back(child);
    while (!pending.empty()) {
        CSurface* node = pending.back();
        pending.pop_back();
        while (CSurface* child = node->RemoveChild(node->GetFirstChild()))
            pending.push_back(child);
        delete node;
    }
}

void CSurface::AddChild(CSurface* child)
{
    if (!child)
        return;
    if (m_pLastChild) {
        child->m_pNextSibling = m_pLastChild->m_pNextSibling;
        m_pLastChild->m_pNextSibling = child;
    } else {
        child->m_pNextSibling = child;
    }
    m_pLastChild = child;
    child->m_pParent = this;
}

CSurface* CSurface::RemoveChild(CSurface* child)
{
    if (!child || !m_pLastChild)
        return nullptr;
    CSurface* before = m_pLastChild;
    do {
        if (before->m_pNextSibling == child)
            break;
        before = before->m_pNextSibling;
    } while (before != m_pLastChild);
    if (before->m_pNextSibling != child)
        return nullptr;
    if (child->m_pNextSibling == child) {
        m_pLastChild = nullptr;
    } else {
        before->m_pNextSibling = child->m_pNextSibling;
        if (m_pLastChild == child)
            m_pLastChild = before;
    }
    child->m_pNextSibling = nullptr;
    child->m_pParent = nullptr;
    // The kept lists of this node and of every node above it name the nodes of their subtrees, the
    // removed ones among them, which may be deleted next: they are forgotten, so that no list ever
    // reads a node that is gone.
    for (CSurface* node = this; node; node = node->m_pParent)
        node->m_pSums.reset();
    return child;
}

CSurface* CSurface::GetRoot()
{
    CSurface* node = this;
    while (node->m_pParent)
        node = node->m_pParent;
    return node;
}

CTopSurface* CSurface::GetTopSurface()
{
    // A null answer is not kept: a node asked before it hangs in a tree finds its root later.
    if (!m_pTopSurface)
        m_pTopSurface = dynamic_cast<CTopSurface*>(GetRoot());
    return m_pTopSurface;
}

std::int32_t CSurface::GetChildCount() const
{
    std::int32_t count = 0;
    for (CSurface* child = GetFirstChild(); child; child = child->GetNextChild())
        ++count;
    return count;
}

std::uint32_t CSurface::GetStatusFlags() const
{
    if (!HasChildren())
        return m_nStatus;
    // A child's 0x80 shows as 0x100 in its parent's answer, and a surface answers for its children
    // only: the answer is that of every segment below, each with 0x80 shown as 0x100. Where the
    // subtree is still as last listed, the list gives the segments without a walk.
    if (m_pSums && m_pSums->listed && m_pSums->lastChild == m_pLastChild) {
        const auto& entries = m_pSums->entries;
        const std::size_t count = entries.size();
        std::uint32_t flags = 0;
        std::size_t i = 0;
        for (; i < count; ++i) {
            if (i + 16 < count) {
                __builtin_prefetch(entries[i + 16].node);
                __builtin_prefetch(reinterpret_cast<const char*>(entries[i + 16].node) + 63);
            }
            const auto& e = entries[i];
            const CSurface* node = e.node;
            if (node->m_pParent != e.parent || node->m_pLastChild != e.lastChild ||
                node->m_pNextSibling != e.nextSibling)
                break;
            if (e.lastChild)
                continue;
            std::uint32_t result = node->m_nStatus;
            if (result & kExcluded)
                result = (result & ~kExcluded) | kExcludedBelow;
            flags |= result;
        }
        if (i == count)
            return flags;
    }
    std::uint32_t flags = 0;
    for (CSurface* child = GetFirstChild(); child; child = child->GetNextChild()) {
        std::uint32_t result = child->GetStatusFlags();
        if (result & kExcluded)
            result = (result & ~kExcluded) | kExcludedBelow;
        flags |= result;
    }
    return flags;
}

std::string CSurface::GetStatusText()
{
    std::uint32_t flags = GetStatusFlags();
    const CTopSurface* top = GetTopSurface();
    if (!top || top->m_nStandard < 1 || top->m_nStandard > 4)
        flags &= ~kFromJob;
    return StatusCodesToText(flags, 0);
}

std::int32_t CSurface::GetShapeKind() const
{
    std::int32_t kind = 0;
    std::memcpy(&kind, m_shape.data(), sizeof kind);
    return kind;
}

void CSurface::SetShapeKind(std::int32_t kind)
{
    std::memcpy(m_shape.data(), &kind, sizeof kind);
}

void CSurface::SetShapeSubKind(std::int32_t subKind)
{
    std::memcpy(m_shape.data() + 8, &subKind, sizeof subKind);
}

void CSurface::SetSegmentArea(double area)
{
    std::memcpy(m_shape.data() + 8, &area, sizeof area);
}

double CSurface::GetArea() const
{
    if ((m_nStatus & kNoArea) || GetShapeKind() != kSegment)
        return 0.0;
    double area = 0.0;
    std::memcpy(&area, m_shape.data() + 8, sizeof area);
    return area;
}

double CSurface::SumOverSegments(bool measuredOnly) const
{
    if (!HasChildren())
        return measuredOnly && (m_nStatus & kNoData) ? 0.0 : GetArea();
    double sum = 0.0;
    for (CSurface* child = GetFirstChild(); child; child = child->GetNextChild())
        if (!(child->m_nStatus & kExcluded))
            sum += child->SumOverSegments(measuredOnly);
    return sum;
}

CZRTime CSurface::GetMeasurementTime() const
{
    if (!HasChildren())
        return m_startTime;
    CZRTime earliest;
    for (CSurface* child = GetFirstChild(); child; child = child->GetNextChild()) {
        const CZRTime time = child->GetMeasurementTime();
        if (time != CZRTime() && (earliest == CZRTime() || time < earliest))
            earliest = time;
    }
    return earliest;
}

std::string CSurface::GetShapeText() const
{
    const std::int32_t kind = GetShapeKind();
    std::int32_t subKind = 0;
    std::memcpy(&subKind, m_shape.data() + 8, sizeof subKind);
    if (kind >= kSegment && kind <= kEmpty)
        return ResourceText(800u + static_cast<unsigned>(kind));
    if (kind == kSphere && subKind >= 0 && subKind <= 3)
        return ResourceText(804u + static_cast<unsigned>(subKind));
    if (kind == kCylinder && subKind >= 0 && subKind <= 2)
        return ResourceText(808u + static_cast<unsigned>(subKind));
    return {};
}

void CSurface::SetSpectrum(std::int32_t type, const CSpectrum& spectrum)
{
    // Numbered across all nodes: a node made where another was deleted never repeats its number.
    static std::atomic<std::uint64_t> revisions{0};
    m_nSpectraRevision = revisions.fetch_add(1, std::memory_order_relaxed) + 1;
    auto it = m_spectra.find(type);
    if (it != m_spectra.end()) {
        it->second.spectrum = spectrum;
        return;
    }
    m_spectra.emplace(type, StoredSpectrum{spectrum, m_nextOrder++});
}

const CSpectrum* CSurface::FindSpectrum(std::int32_t type) const
{
    auto it = m_spectra.find(type);
    return it == m_spectra.end() ? nullptr : &it->second.spectrum;
}

bool CSurface::IsListedSpectrumType(std::int32_t type)
{
    static constexpr std::int32_t kListed[] = {1, 4, 5, 6, 8, 9, 11, 15, 19, 20, 21, 25, 26, 27, 28, 33};
    return std::find(std::begin(kListed), std::end(kListed), type) != std::end(kListed);
}

void CSurface::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << std::int32_t{2} << m_nRow << m_nColumn << m_nCursorRow << m_nCursorColumn << m_strName
           << m_dCalibration1 << m_dCalibration2 << m_dOverload << m_calibrationTime << m_startTime
           << m_dScanTime << m_nScans << m_dRepeatability << m_nStatus;
        ar.Write(m_shape.data(), m_shape.size());
        for (std::int32_t z : m_zoom)
            ar << z;
        m_bandCodes.Serialize(ar);
        // Bucket by bucket (type / 16 modulo 17), newest entry first within a bucket.
        std::vector<std::pair<std::int32_t, const StoredSpectrum*>> entries;
        for (const auto& [type, stored] : m_spectra)
            entries.emplace_back(type, &stored);
        auto bucket = [](std::int32_t type) { return (static_cast<std::uint32_t>(type) >> 4) % 17u; };
        std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
            if (bucket(a.first) != bucket(b.first))
                return bucket(a.first) < bucket(b.first);
            return a.second->order > b.second->order;
        });
        ar.WriteCount(static_cast<std::uint32_t>(entries.size()));
        for (const auto& [type, stored] : entries) {
            ar << type;
            const_cast<CSpectrum&>(stored->spectrum).Serialize(ar);
        }
        ar << static_cast<std::uint16_t>(GetChildCount());
        for (CSurface* child = GetFirstChild(); child; child = child->GetNextChild())
            ar.WriteObject(child);
        return;
    }
    ReadingGuard guard(this);
    std::int32_t version = 0;
    ar >> version >> m_nRow >> m_nColumn >> m_nCursorRow >> m_nCursorColumn >> m_strName >> m_dCalibration1 >>
        m_dCalibration2 >> m_dOverload >> m_calibrationTime >> m_startTime >> m_dScanTime >> m_nScans >>
        m_dRepeatability;
    if (version < 2) {
        std::uint16_t status = 0;
        ar >> status;
        m_nStatus = status;
    } else {
        ar >> m_nStatus;
    }
    ar.Read(m_shape.data(), m_shape.size());
    for (std::int32_t& z : m_zoom)
        ar >> z;
    if (version == 1) {
        CSpectrum plain;
        plain.Serialize(ar);
        m_bandCodes = CIntensitySpectrum(plain);
        m_bandCodes.m_bandCodes.clear();
    } else {
        m_bandCodes.Serialize(ar);
    }
    const std::uint32_t count = ar.ReadCount();
    ar.CheckCount(count, 4 + CSpectrum::kStoredMinSize);
    m_spectra.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t type = 0;
        ar >> type;
        CSpectrum spectrum;
        spectrum.Serialize(ar);
        SetSpectrum(type, spectrum);
    }
    ReadChildren(ar);
    ResolveDeferredChildren(ar);
}

void CSurface::ReadChildren(platform::Archive& ar)
{
    std::uint16_t count = 0;
    ar >> count;
    ar.CheckCount(count, 2);
    std::vector<CSurface*> order;
    bool anyDeferred = false;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (ar.PeekObject() == platform::Archive::ObjectRef::backReference) {
            g_deferred.push_back({this, order.size(), ar.GetStream().GetPosition()});
            order.push_back(nullptr);
            anyDeferred = true;
            SkipReference(ar);
            continue;
        }
        auto* child = static_cast<CSurface*>(ar.ReadObject(ARCHIVE_CLASS(CSurface),
                                                           platform::Archive::FailedRead::discard));
        if (!child)
            continue;
        AddChild(child);
        order.push_back(child);
    }
    if (anyDeferred)
        g_order.emplace_back(this, std::move(order));
}

void CSurface::ResolveDeferredChildren(platform::Archive& ar)
{
    if (g_reading.size() != 1 || g_deferred.empty())
        return;
    platform::ByteStream& stream = ar.GetStream();
    const std::uint64_t end = stream.GetPosition();
    const std::vector<DeferredChild> deferred = std::move(g_deferred);
    g_deferred.clear();
    // A reference that names nothing, no surface, a node that already hangs somewhere, or one that
    // would make a cycle is damage: the whole read fails, and the nodes placed so far go back to where
    // they were. Nothing holds a reference refused here.
    const std::uint32_t mark = ar.ReferenceMark();
    std::vector<CSurface*> placed;
    try {
        for (const DeferredChild& d : deferred) {
            stream.Seek(d.position);
            // A node read before (by a sub-surface record) joins the tree here.
            auto* child = static_cast<CSurface*>(ar.ReadObject(ARCHIVE_CLASS(CSurface)));
            if (!child || child->m_pParent || IsAncestorOrSelf(child, d.parent))
                throw platform::ArchiveException(platform::ArchiveException::badIndex);
            for (auto& [parent, order] : g_order)
                if (parent == d.parent && d.slot < order.size())
                    order[d.slot] = child;
            child->m_pParent = d.parent; // placed; linked in order below
            placed.push_back(child);
        }
    } catch (...) {
        for (CSurface* child : placed)
            child->m_pParent = nullptr;
        g_order.clear();
        ar.ReturnToReferenceMark(mark);
        throw;
    }
    stream.Seek(end);
    for (auto& [parent, order] : g_order) {
        while (parent->RemoveChild(parent->m_pLastChild)) {
        }
        for (CSurface* child : order)
            if (child)
                parent->AddChild(child);
    }
    g_order.clear();
}

CTopSurface::CTopSurface(std::int32_t row, std::int32_t column, std::string name)
    : CSurface(row, column, std::move(name))
{
}

CTopSurface::~CTopSurface() = default;

double CTopSurface::GetKFactor() const
{
    if (m_nStandard == 1)
        return m_nGrade == 1 ? 7.0 : 10.0;
    if (m_nStandard == 2 || m_nStandard == 4)
        return 10.0;
    return m_dKValue;
}

void CTopSurface::Serialize(platform::Archive& ar)
{
    // Loading, the whole record counts as one surface record: references met in the child lists
    // are followed at its end.
    std::optional<ReadingGuard> guard;
    if (ar.IsLoading())
        guard.emplace(this);
    CSurface::Serialize(ar);
    if (ar.IsStoring()) {
        ar << std::int32_t{2} << m_dKValue << static_cast<std::uint16_t>(m_nStandard)
           << static_cast<std::uint16_t>(m_nGrade);
        ar.WriteObject(m_pCurrent);
        ar << static_cast<std::uint16_t>(m_nApplication) << m_dRoomArea << m_dRoomSurface << m_dRoomVolume;
        ar.WriteObject(m_pSourceRoomPressure.get());
        m_bandMask.Serialize(ar);
        m_residualIndex.Serialize(ar);
        m_bandStatus.Serialize(ar);
        return;
    }
    std::int32_t version = 0;
    std::uint16_t standard = 0, grade = 0;
    ar >> version >> m_dKValue >> standard >> grade;
    m_nStandard = standard;
    m_nGrade = grade;
    // The current surface must be a node of this tree (all of them are read by now); anything else
    // leaves the top current, and a new object here belongs to nothing, so the archive drops it. A
    // reference to a node is taken only once the rest of the record has been read: a reference
    // handed out inside a record that then fails would keep the archive from freeing the record.
    m_pCurrent = this;
    std::uint64_t currentTag = 0;
    bool deferred = false;
    switch (ar.PeekObject()) {
    case platform::Archive::ObjectRef::newObject:
        ar.ReadAndDropObject();
        break;
    case platform::Archive::ObjectRef::null:
        ar.ReadObject();
        break;
    case platform::Archive::ObjectRef::backReference: {
        currentTag = ar.GetStream().GetPosition();
        deferred = true;
        SkipReference(ar);
        break;
    }
    }
    if (version >= 2) {
        std::uint16_t application = 0;
        ar >> application >> m_dRoomArea >> m_dRoomSurface >> m_dRoomVolume;
        m_nApplication = application;
        m_pSourceRoomPressure = ar.ReadOwnedObject<CSpectrum>();
    }
    m_bandMask.Serialize(ar);
    m_residualIndex.Serialize(ar);
    m_bandStatus.Serialize(ar);
    ResolveDeferredChildren(ar);
    // A top surface met inside another tree's record is only a node of that tree: its own current
    // surface is not followed (a reference to a node of the outer record would keep the archive from
    // freeing that record should it fail later).
    if (deferred && g_reading.size() == 1) {
        platform::ByteStream& stream = ar.GetStream();
        const std::uint64_t end = stream.GetPosition();
        stream.Seek(currentTag);
        // A reference that names nothing or no surface is damage; one to a surface of another tree
        // leaves the top current.
        const std::uint32_t mark = ar.ReferenceMark();
        CSurface* current = nullptr;
        try {
            current = static_cast<CSurface*>(ar.ReadObject(ARCHIVE_CLASS(CSurface)));
        } catch (...) {
            ar.ReturnToReferenceMark(mark);
            throw;
        }
        stream.Seek(end);
        if (current && current->GetRoot() == this)
            m_pCurrent = current;
        else
            ar.ReturnToReferenceMark(mark);
    }
}
