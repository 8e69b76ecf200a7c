// What the program and its recorder process (phonara-recorder) say to each other over their local
// socket, and the recording file's own layout. Every frame is a header of three little-endian words
// (kind as 16 bits, the count of integers as 16 bits, the string's length as 32 bits), then the
// 32-bit signed integers, then the string. Kinds 3 to 16 are the recorder's members by number; the
// recorder answers with kReply, posts window messages with kPost and greets once with kHello.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace recorder {

enum Member : std::uint16_t {
    kSoundFileExtension = 3,
    kStartRecorder = 4,
    kSetOptions = 5,
    kSetUpdateSize = 7,
    kStopRecorder = 8,
    kSetDataWindow = 9,
    kReleaseWindow = 10,
    kCloseFile = 11,
    kOpenFile = 12,
    kAppendSecond = 13,
    kCanRelease = 14,
    kRecordingPath = 15,
    kSetErrorWindow = 16,
    kReply = 100,
    kPost = 101,
    kHello = 102,
};

// A file may start at most kLongestPreRecord seconds behind the newest second captured; the recorder
// keeps twice that behind it, for the time the program may take to ask.
inline constexpr int kLongestPreRecord = 20;
inline constexpr std::int64_t kKeptSeconds = 2 * kLongestPreRecord;

// Messages the recorder posts.
inline constexpr unsigned WM_NEWDATA = 0x812C;
inline constexpr unsigned WM_NEWFILENAME = 0x812D;
inline constexpr unsigned WM_FATALERROR = 0x812E;

// Fatal error codes: 1 format not supported, 2 input device cannot be opened or failed, 3 and 4 not
// enough memory, 5 the recording file could not be written, 6 the recorder process was lost, 7 the
// recording file's name was taken (nothing was written).
inline constexpr int kFormatNotSupported = 1;
inline constexpr int kDeviceFailed = 2;
inline constexpr int kNoMemory = 3;
inline constexpr int kFileNotWritten = 5;
inline constexpr int kRecorderLost = 6;
inline constexpr int kFileExists = 7;

inline constexpr std::size_t kMaxInts = 8;
inline constexpr std::size_t kMaxString = 4096;
inline constexpr std::size_t kHeaderSize = 8;

struct Frame {
    std::uint16_t kind = 0;
    std::vector<std::int32_t> ints;
    std::string text;
};

std::string EncodeFrame(const Frame& frame);

// Collects bytes and hands out whole frames; a header with more integers or a longer string than
// allowed, or a kind no side sends, makes the stream bad for good.
class FrameReader {
public:
    void Feed(const char* bytes, std::size_t count);
    // The next whole frame, if there is one.
    std::optional<Frame> Next();
    bool Bad() const { return m_bad; }

private:
    std::string m_buffer;
    std::size_t m_pos = 0;
    bool m_bad = false;
};

// The canonical 44-byte RIFF/WAVE header of PCM data of dataBytes bytes.
std::string WaveHeader(int samplesPerSecond, int bitsPerSample, int channels, std::uint32_t dataBytes);

// "ZR" + the local time of t as %Y%m%d%H%M%S + "." + the extension.
std::string RecordingFileName(std::time_t t, const std::string& extension);

} // namespace recorder
