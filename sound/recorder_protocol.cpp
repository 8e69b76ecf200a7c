/*
 * Turns frames into bytes and a byte stream back into frames, and builds the header and name of a
 * recording file. FrameReader keeps unread bytes between calls: Feed appends, Next takes one frame
 * at a time until it returns nothing, and then Bad tells a broken stream from an incomplete one.
 */
#include "sound/recorder_protocol.h"

#include <cstring>

namespace recorder {

namespace {
void Put16(std::string& out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint32_t Get32(const unsigned char* p)
{
    // The top byte is widened to unsigned first, since shifting a promoted int by 24 could reach
    // the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
bool KnownKind(std::uint16_t kind)
{
    // Accepts 3 to 16 except 6, and 100 to 102.
    return (kind >= kSoundFileExtension && kind <= kSetErrorWindow && kind != 6) || kind == kReply ||
           kind == kPost || kind == kHello;
}
} // namespace

std::string EncodeFrame(const Frame& frame)
{
    std::string out;
    Put16(out, frame.kind);
    Put16(out, static_cast<std::uint16_t>(frame.ints.size()));
    Put32(out, static_cast<std::uint32_t>(frame.text.size()));
    for (std::int32_t v : frame.ints)
        Put32(out, static_cast<std::uint32_t>(v));
    out += frame.text;
    return out;
}

void FrameReader::Feed(const char* bytes, std::size_t count)
{
    if (m_bad)
        return;
    if (m_pos > 0 && m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    m_buffer.append(bytes, count);
}

std::optional<Frame> FrameReader::Next()
{
    // m_pos never passes the buffer's end, so the subtraction cannot wrap.
    if (m_bad || m_buffer.size() - m_pos < kHeaderSize)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_pos);
    const std::uint16_t kind = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    const std::size_t ints = p[2] | (p[3] << 8);
    const std::uint32_t textSize = Get32(p + 4);
    // Checked before waiting for the body, so a bogus length cannot make the buffer grow while
    // Next waits for it.
    if (!KnownKind(kind) || ints > kMaxInts || textSize > kMaxString) {
        m_bad = true;
        return std::nullopt;
    }
    // A post with four integers and no text takes 8 + 16 + 0 = 24 bytes. Until all have arrived
    // nothing is consumed, and the header is read again next time.
    const std::size_t whole = kHeaderSize + ints * 4 + textSize;
    if (m_buffer.size() - m_pos < whole)
        return std::nullopt;
    Frame frame;
    frame.kind = kind;
    for (std::size_t i = 0; i < ints; ++i)
        frame.ints.push_back(static_cast<std::int32_t>(Get32(p + kHeaderSize + 4 * i)));
    frame.text.assign(m_buffer, m_pos + kHeaderSize + ints * 4, textSize);
    m_pos += whole;
    // Erasing only after 64 KiB avoids moving the remaining bytes for every frame.
    if (m_pos > 65536) {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
    return frame;
}

std::string WaveHeader(int samplesPerSecond, int bitsPerSample, int channels, std::uint32_t dataBytes)
{
    // Stereo at 16 bits gives 2 * 16 / 8 = 4 bytes per sample frame; at 44100 Hz that is 176400
    // bytes per second.
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(channels * bitsPerSample / 8);
    std::string h = "RIFF";
    // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36, plus the data.
    Put32(h, 36 + dataBytes);
    h += "WAVEfmt ";
    Put32(h, 16);
    Put16(h, 1);
    Put16(h, static_cast<std::uint16_t>(channels));
    Put32(h, static_cast<std::uint32_t>(samplesPerSecond));
    Put32(h, static_cast<std::uint32_t>(samplesPerSecond) * blockAlign);
    Put16(h, static_cast<std::uint16_t>(blockAlign));
    Put16(h, static_cast<std::uint16_t>(bitsPerSample));
    h += "data";
    Put32(h, dataBytes);
    return h;
}

std::string RecordingFileName(std::time_t t, const std::string& extension)
{
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    return std::string("ZR") + stamp + "." + extension;
}

} // namespace recorder
