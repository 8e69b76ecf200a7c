/*
 * Plays a stretch of a wave file through Qt's audio sink, which pulls the bytes from a sequential
 * device. PlaybackFormat picks the output format and OpenPlaybackStream builds the device: a
 * FileWindow alone when the samples go out unchanged, or a WideningStream reading through one when
 * they must be converted. QtAudioPlayer keeps the path and wave info from Open, and each Play
 * makes a new device and sink from them. The device must outlive the sink that reads it, so Stop
 * drops the sink first.
 */
#include "platform/qt/qt_audio_player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// The bytes [begin, end) of a file as a sequential device.
class FileWindow : public QIODevice {
public:
    FileWindow(const QString& path, qint64 begin, qint64 end) : m_file(path), m_begin(begin), m_end(end) {}

    // Must succeed before the first read. m_pos counts from the start of the file, so it begins at
    // m_begin, not at 0.
    bool Start()
    {
        if (!m_file.open(QIODevice::ReadOnly) || !m_file.seek(m_begin))
            return false;
        m_pos = m_begin;
        return open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // The base class buffers what readData delivers, so m_pos can reach m_end while bytes still
    // wait to be read. Both functions count that buffer: 100 bytes left in the file and 20
    // buffered make 120.
    bool atEnd() const override { return m_pos >= m_end && QIODevice::bytesAvailable() == 0; }
    qint64 bytesAvailable() const override { return (m_end - m_pos) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = std::min(max, m_end - m_pos);
        if (n <= 0)
            return 0;
        const qint64 got = m_file.read(data, n);
        if (got <= 0) { // the file shrank: its data end here
            // Pulling the end in makes atEnd() true, so playback can finish instead of waiting for
            // bytes that never come.
            m_end = m_pos;
            return 0;
        }
        m_pos += got;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_begin, m_end, m_pos = 0;
};

// One sample of the file as a 32-bit value at full scale (integer PCM of 8, 16, 24 or 32 bits).
std::int32_t ReadSample(const unsigned char* p, int bytes)
{
    // The sample's top byte lands in bits 24 to 31, so all widths share one scale and the sign
    // falls into place: the 24-bit bytes 01 02 03 give 0x03020100. For 8 bits the top bit is
    // flipped first, which turns the unsigned midpoint 0x80 into 0.
    switch (bytes) {
    case 1:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] ^ 0x80u) << 24); // unsigned
    case 2:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 16 |
                                         static_cast<std::uint32_t>(p[1]) << 24);
    case 3:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                         static_cast<std::uint32_t>(p[1]) << 16 |
                                         static_cast<std::uint32_t>(p[2]) << 24);
    default:
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    }
}

// The file's samples in a wider format: reads whole frames from the file's window and writes each
// sample in the output's format (in the machine's byte order, as the output takes them).
class WideningStream : public QIODevice {
public:
    // The source must already be started. With floatingIn the input must be 4 bytes wide and the
    // output Float, since Write copies such samples unconverted.
    WideningStream(std::unique_ptr<FileWindow> source, int inBytes, bool floatingIn,
                   QAudioFormat::SampleFormat out)
        : m_source(std::move(source)), m_inBytes(inBytes), m_floatingIn(floatingIn), m_out(out),
          m_outBytes(out == QAudioFormat::UInt8   ? 1
                     : out == QAudioFormat::Int16 ? 2
                                                  : 4)
    {
    }

    bool Start() { return open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    // What is left over is less than one sample: the end has come once the file's window is read.
    bool atEnd() const override { return m_source->atEnd() && QIODevice::bytesAvailable() == 0; }
    qint64 bytesAvailable() const override
    {
        // Counted in output bytes, whole samples only: from 24-bit to 32-bit, 10 bytes in the
        // window and 2 pending make 4 samples, so 16 bytes.
        return (m_source->bytesAvailable() + m_pending.size()) / m_inBytes * m_outBytes +
               QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 samples = max / m_outBytes;
        if (samples <= 0)
            return 0;
        // The file's bytes for that many samples, after what a short read left over.
        QByteArray in = m_pending;
        m_pending.clear();
        // For 1024 samples of 24 bits this is 3072 bytes, or 3070 when 2 are pending.
        const qint64 want = samples * m_inBytes - in.size();
        if (want > 0) {
            const qsizetype had = in.size();
            in.resize(had + want);
            const qint64 got = m_source->read(in.data() + had, want);
            in.resize(had + std::max<qint64>(got, 0));
        }
        const qint64 whole = in.size() / m_inBytes;
        // A sample cut off by a short read waits here for its remaining bytes: 3071 bytes of
        // 24-bit input give 1023 samples and leave 2 bytes.
        m_pending = in.mid(whole * m_inBytes);
        const auto* p = reinterpret_cast<const unsigned char*>(in.constData());
        for (qint64 i = 0; i < whole; ++i, p += m_inBytes)
            Write(p, data + i * m_outBytes);
        return whole * m_outBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void Write(const unsigned char* in, char* out) const
    {
        if (m_floatingIn) { // only to floating point: the bytes as they are
            std::memcpy(out, in, 4);
            return;
        }
        // Integer samples all pass through full-scale 32 bits, so a narrower output just keeps the
        // top bits. Floating point is the value divided by 2 to the power 31: 0x40000000 becomes
        // 0.5 and the lowest value -1.0.
        const std::int32_t v = ReadSample(in, m_inBytes);
        switch (m_out) {
        case QAudioFormat::UInt8:
            *reinterpret_cast<unsigned char*>(out) = static_cast<unsigned char>((v >> 24) + 128);
            break;
        case QAudioFormat::Int16: {
            const auto s = static_cast<std::int16_t>(v >> 16);
            std::memcpy(out, &s, 2);
            break;
        }
        case QAudioFormat::Int32:
            std::memcpy(out, &v, 4);
            break;
        default: {
            const float f = static_cast<float>(static_cast<double>(v) / 2147483648.0);
            std::memcpy(out, &f, 4);
            break;
        }
        }
    }

    std::unique_ptr<FileWindow> m_source;
    int m_inBytes;
    bool m_floatingIn;
    QAudioFormat::SampleFormat m_out;
    int m_outBytes;
    QByteArray m_pending;
};

// The sample format of the file's own samples; Unknown for 24-bit ones, which have none.
QAudioFormat::SampleFormat OwnSampleFormat(const WaveInfo& info)
{
    if (info.format == 3)
        return info.bitsPerSample == 32 ? QAudioFormat::Float : QAudioFormat::Unknown;
    switch (info.bitsPerSample) {
    case 8:
        return QAudioFormat::UInt8;
    case 16:
        return QAudioFormat::Int16;
    case 32:
        return QAudioFormat::Int32;
    default:
        return QAudioFormat::Unknown;
    }
}

// Lets through only samples of 1 to 4 whole bytes, which ReadSample relies on, and floating point
// only at the 4 bytes that Write copies.
bool Playable(const WaveInfo& info)
{
    return (info.format == 1 && (info.bitsPerSample == 8 || info.bitsPerSample == 16 ||
                                 info.bitsPerSample == 24 || info.bitsPerSample == 32)) ||
           (info.format == 3 && info.bitsPerSample == 32);
}

} // namespace

std::optional<QAudioFormat> PlaybackFormat(const WaveInfo& info,
                                           const std::function<bool(const QAudioFormat&)>& takes)
{
    if (!Playable(info) || info.channels == 0 || info.sampleRate == 0)
        return std::nullopt;
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(info.sampleRate));
    format.setChannelCount(info.channels);
    // The file's own format, then the wider ones; floating-point samples go out as they are.
    const QAudioFormat::SampleFormat order[] = {QAudioFormat::UInt8, QAudioFormat::Int16, QAudioFormat::Int32,
                                                QAudioFormat::Float};
    // The 33 only ranks floating point after 32-bit integers, so a format 3 file skips the integer
    // formats. A 24-bit file skips 8 and 16 and tries 32 first.
    const int bits = info.format == 3 ? 33 : info.bitsPerSample; // floating point: wider than any integer
    const int widths[] = {8, 16, 32, 33};
    for (int i = 0; i < 4; ++i) {
        if (widths[i] < bits)
            continue;
        format.setSampleFormat(order[i]);
        if (takes(format))
            return format;
    }
    return std::nullopt;
}

std::unique_ptr<QIODevice> OpenPlaybackStream(const std::string& path, const WaveInfo& info, qint64 begin,
                                              qint64 end, const QAudioFormat& format)
{
    if (!Playable(info))
        return nullptr;
    auto window = std::make_unique<FileWindow>(QString::fromStdString(path), begin, end);
    if (!window->Start())
        return nullptr;
    // 24-bit samples give Unknown here, which PlaybackFormat never returns, so they take the
    // widening path below.
    if (format.sampleFormat() == OwnSampleFormat(info))
        return window; // the samples as the file holds them
    auto widened = std::make_unique<WideningStream>(std::move(window), info.bitsPerSample / 8,
                                                    info.format == 3, format.sampleFormat());
    if (!widened->Start())
        return nullptr;
    return widened;
}

namespace {

class QtAudioPlayer : public AudioPlayer {
public:
    ~QtAudioPlayer() override { Close(); }

    WaveError Open(const std::string& path) override
    {
        // The path is set again only on success, so after a failed Open there is nothing to play
        // and Play returns false.
        Close();
        WaveError error = ReadWaveInfo(path, m_info);
        if (error != WaveError::none)
            return error;
        // An output that takes none of the formats the samples can be widened to cannot play them.
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        // With no output at all the check is skipped: the file still opens and its Info can be
        // read.
        if (!output.isNull() &&
            !PlaybackFormat(m_info, [&](const QAudioFormat& f) { return output.isFormatSupported(f); })) {
            m_info = WaveInfo{};
            return WaveError::badFormat;
        }
        m_path = path;
        return WaveError::none;
    }

    const WaveInfo& Info() const override { return m_info; }

    bool Play(std::int64_t fromMs, std::int64_t toMs, std::function<void()> ended) override
    {
        Stop();
        if (m_path.empty())
            return false;
        // Looked up again for each Play, as the default output may have changed since Open; the
        // format is chosen anew to match.
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (output.isNull())
            return false;
        const std::optional<QAudioFormat> format =
            PlaybackFormat(m_info, [&](const QAudioFormat& f) { return output.isFormatSupported(f); });
        if (!format)
            return false;
        const std::int64_t length = m_info.LengthMs();
        // The times are forced into range and order, and a negative toMs means the end. In a file
        // of 5000 ms, a toMs of 2000 after a fromMs of 3000 becomes 3000, an empty stretch.
        fromMs = std::clamp<std::int64_t>(fromMs, 0, length);
        toMs = toMs < 0 ? length : std::clamp<std::int64_t>(toMs, fromMs, length);
        const qint64 begin = static_cast<qint64>(m_info.dataOffset + m_info.ByteAtMs(fromMs));
        // Playing to the end uses the data's exact size, so converting from milliseconds cannot
        // cut off the last bytes.
        const qint64 end = toMs >= length ? static_cast<qint64>(m_info.dataOffset + m_info.dataBytes)
                                          : static_cast<qint64>(m_info.dataOffset + m_info.ByteAtMs(toMs));
        std::unique_ptr<QIODevice> window = OpenPlaybackStream(m_path, m_info, begin, end, *format);
        if (!window)
            return false;
        auto sink = std::make_unique<QAudioSink>(output, *format);
        m_ended = std::move(ended);
        QAudioSink* raw = sink.get();
        QObject::connect(raw, &QAudioSink::stateChanged, raw, [this, raw](QAudio::State state) {
            // Skips signals sent before Play has stored the sink in m_sink, and those sent after
            // Stop has moved it out, so a deliberate stop is not reported as an end.
            if (raw != m_sink.get())
                return;
            // Idle alone is not the end, since the sink also goes idle when it runs short of data;
            // the device must be read out too. A stop counts only when it comes with an error.
            const bool finished = (state == QAudio::IdleState && m_window && m_window->atEnd()) ||
                                  (state == QAudio::StoppedState && raw->error() != QAudio::NoError);
            if (finished && m_ended) {
                // Taken out of m_ended first, so a further state change finds nothing and the
                // callback runs at most once per Play.
                auto ended = std::move(m_ended);
                m_ended = nullptr;
                // Not from inside the sink's own signal: the receiver may close this player.
                QTimer::singleShot(0, [ended] { ended(); });
            }
        });
        sink->start(window.get());
        // A failed start is told by the return value alone, and the callback is dropped. The local
        // sink is destroyed before the device it reads, being declared after it.
        if (sink->error() != QAudio::NoError && sink->state() == QAudio::StoppedState) {
            m_ended = nullptr;
            return false;
        }
        m_window = std::move(window);
        m_sink = std::move(sink);
        return true;
    }

    void Close() override
    {
        Stop();
        m_path.clear();
        m_info = WaveInfo{};
    }

private:
    void Stop()
    {
        // The callback goes first and the sink leaves m_sink before stop(), so the state changes
        // that stopping causes report nothing. The device is released only once the sink is gone.
        m_ended = nullptr;
        if (m_sink) {
            std::unique_ptr<QAudioSink> sink = std::move(m_sink);
            sink->stop();
        }
        m_window.reset();
    }

    std::string m_path;
    WaveInfo m_info;
    std::unique_ptr<QIODevice> m_window;
    std::unique_ptr<QAudioSink> m_sink;
    std::function<void()> m_ended;
};

} // namespace

std::unique_ptr<AudioPlayer> MakeQtAudioPlayer() { return std::make_unique<QtAudioPlayer>(); }

bool QtAudioOutputAvailable() { return !QMediaDevices::audioOutputs().isEmpty(); }

void InstallQtAudioPlayer() { SetAudioPlayerFactory(&MakeQtAudioPlayer, &QtAudioOutputAvailable); }

} // namespace platform
