/*
 * Turns the display settings into a fixed 416-byte little-endian image and back. Serialize moves
 * the image through the archive, while Store and Load walk it field by field, each with a small
 * helper that advances a pointer. The image holds no tags or lengths, so the order of the calls is
 * the format: both must name the same fields in the same order and width. Load also replaces
 * values outside the accepted ranges, and it leaves the run-time fields, such as the active item,
 * as they were.
 */
#include "graph/display_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/archive.h"

namespace {

// The most harmonic or sideband lines a count asks for.
constexpr std::int32_t kMaxCursorLines = 100;

// Shifts the low byte out first, so the image does not depend on the byte order of the machine.
// The pointer just advances, so the buffer must have room for everything written.
class Writer {
public:
    explicit Writer(std::uint8_t* p) : m_p(p) {}
    void Int(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            *m_p++ = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void Double(double d)
    {
        std::uint64_t v;
        // Copies the bit pattern instead of converting the value, so 0.8 comes back as exactly the
        // same double.
        std::memcpy(&v, &d, 8);
        for (int i = 0; i < 8; ++i)
            *m_p++ = static_cast<std::uint8_t>(v >> (8 * i));
    }

private:
    std::uint8_t* m_p;
};

class Reader {
public:
    explicit Reader(const std::uint8_t* p) : m_p(p) {}
    std::uint32_t U32()
    {
        // Each byte is widened to unsigned before the shift, because a byte of 0x80 or more moved
        // up by 24 would not fit a signed int. The bytes 01 02 00 00 give 513.
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(*m_p++) << (8 * i);
        return v;
    }
    std::int32_t Int() { return static_cast<std::int32_t>(U32()); }
    double Double()
    {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t(*m_p++) << (8 * i);
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    }
    // A word in lo..hi, else def.
    std::int32_t Int(std::int32_t lo, std::int32_t hi, std::int32_t def)
    {
        // The word is consumed before it is tested, so a rejected value still moves the pointer
        // and the next field stays aligned. A stored digits word of 40 fails 1..17 and becomes 3.
        const std::int32_t v = Int();
        return v >= lo && v <= hi ? v : def;
    }
    double Finite(double def)
    {
        const double d = Double();
        return std::isfinite(d) ? d : def;
    }

private:
    const std::uint8_t* m_p;
};

} // namespace

// The buffer must hold kStoredSize bytes. A field added, dropped or moved here needs the same
// change in Load.
void CDisplaySettings::Store(std::uint8_t* bytes) const
{
    Writer w(bytes);
    w.Int(deltaBandSymmetric);
    w.Int(reservedFlag);
    for (auto v : cursorMode)
        w.Int(v);
    for (auto& level : levelWords)
        for (auto v : level)
            w.Int(v);
    for (auto& level : ranges)
        for (auto& dim : level)
            for (auto v : dim)
                w.Int(v);
    for (auto v : harmonicCount)
        w.Int(v);
    for (auto v : sidebandCount)
        w.Int(v);
    for (auto v : pointCount)
        w.Int(v);
    for (auto v : colors)
        w.U32(v);
    for (auto v : axisMin)
        w.Double(v);
    for (auto v : axisMax)
        w.Double(v);
    for (auto v : linear)
        w.Int(v);
    for (auto v : numberStyle)
        w.Int(v);
    for (auto v : digits)
        w.Int(v);
    w.Int(levelIndB);
    w.Double(dBReference);
    w.Double(levelRangeRatio);
    w.Int(unitMode);
    // Keeps the next double at byte 328; Load reads this word and drops it.
    w.Int(0);
    w.Double(depthFactorX);
    w.Double(depthFactorY);
    w.Int(reservedFlag3);
    w.Int(depthDirection);
    w.Int(gridLines);
    w.Int(minorGridLines);
    w.Int(reservedFlag2);
    w.Int(nyquistPoints);
    w.Int(nyquistBandHide);
    w.Int(displayKind);
    w.Int(reservedWord);
    w.Int(colorOutput);
    w.Int(reservedWord2);
    w.Int(runningDimension);
    w.Int(otherDimension);
    for (auto v : reservedRect)
        w.Int(v);
    w.Int(0);
}

void CDisplaySettings::Load(const std::uint8_t* bytes)
{
    // A default-constructed object supplies the fallbacks, so they follow the initialisers in the
    // header.
    const CDisplaySettings def;
    Reader r(bytes);
    deltaBandSymmetric = r.Int();
    reservedFlag = r.Int();
    for (std::size_t d = 0; d < 2; ++d)
        cursorMode[d] = r.Int(0, 5, 0);
    for (auto& level : levelWords)
        for (auto& v : level)
            v = r.Int();
    for (auto& level : ranges)
        for (auto& dim : level)
            for (auto& v : dim)
                v = r.Int();
    // Counts below 1 draw no lines; a count above 100 is one the cursor page never gives.
    for (auto& v : harmonicCount)
        v = std::min(r.Int(), kMaxCursorLines);
    for (auto& v : sidebandCount)
        v = std::min(r.Int(), kMaxCursorLines);
    // A negative count becomes 0, for which GetDisplayVectors hands out null arrays.
    for (auto& v : pointCount)
        v = std::max(r.Int(), 0);
    for (auto& v : colors)
        v = r.U32();
    for (std::size_t i = 0; i < 3; ++i)
        axisMin[i] = r.Finite(def.axisMin[i]);
    for (std::size_t i = 0; i < 3; ++i)
        axisMax[i] = r.Finite(def.axisMax[i]);
    for (auto& v : linear)
        v = r.Int();
    for (std::size_t i = 0; i < 3; ++i)
        numberStyle[i] = r.Int(0, 2, def.numberStyle[i]);
    for (std::size_t i = 0; i < 3; ++i)
        digits[i] = r.Int(1, 17, def.digits[i]);
    levelIndB = r.Int();
    dBReference = r.Finite(def.dBReference);
    if (!(dBReference > 0.0))
        dBReference = def.dBReference;
    levelRangeRatio = r.Finite(def.levelRangeRatio);
    // A ratio of exactly 1 is refused too and becomes 10.
    if (!(levelRangeRatio > 1.0))
        levelRangeRatio = def.levelRangeRatio;
    // Any unit mode is kept: one outside 0..4 shows no unit text and keeps the dB factor.
    unitMode = r.Int();
    (void)r.Int();
    depthFactorX = r.Finite(def.depthFactorX);
    if (!(depthFactorX >= 0.0 && depthFactorX <= 1.0))
        depthFactorX = def.depthFactorX;
    depthFactorY = r.Finite(def.depthFactorY);
    if (!(depthFactorY >= 0.0 && depthFactorY <= 1.0))
        depthFactorY = def.depthFactorY;
    reservedFlag3 = r.Int();
    depthDirection = r.Int(0, 1, def.depthDirection);
    gridLines = r.Int();
    minorGridLines = r.Int();
    reservedFlag2 = r.Int();
    nyquistPoints = r.Int();
    nyquistBandHide = r.Int();
    // The kind is one part of the selector kind + 5 * code in GetDisplayVectors, which has room
    // for 0..4.
    displayKind = r.Int(0, 4, def.displayKind);
    reservedWord = r.Int();
    colorOutput = r.Int();
    reservedWord2 = r.Int();
    // These words stand for axis codes 3 and 4 and number one of two dimensions, so just 0 and 1
    // are accepted.
    runningDimension = r.Int(0, 1, def.runningDimension);
    otherDimension = r.Int(0, 1, def.otherDimension);
    for (auto& v : reservedRect)
        v = r.Int();
    (void)r.Int();
}

void CDisplaySettings::Serialize(platform::Archive& ar)
{
    std::uint8_t bytes[kStoredSize] = {};
    if (ar.IsStoring()) {
        Store(bytes);
        ar.Write(bytes, sizeof bytes);
    } else {
        // The whole image is read before Load touches a field, so a short stream, which raises the
        // archive exception, leaves the settings unchanged.
        ar.Read(bytes, sizeof bytes);
        Load(bytes);
    }
}
