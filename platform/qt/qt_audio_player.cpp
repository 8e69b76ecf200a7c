#include "platform/qt/qt_audio_player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {

// The bytes [begin, end) of a file as a sequential device.
class FileWindow : public QIODevice {
public:
    FileWindow(const QString& path, qint64 begin, qint64 end) : m_file(path), m_begin(begin), m_end(end) {}

    bool Start()
    {
        if (!m_file.open(QIODevice::ReadOnly) || !m_file.seek(m_begin))
            return false;
        m_pos = m_begin;
        return open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_pos >= m_end; }
    qint64 bytesAvailable() const override { return (m_end - m_pos) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = std::min(max, m_end - m_pos);
        if (n <= 0)
            return 0;
        const qint64 got = m_file.read(data, n);
        if (got <= 0) { // the file shrank: its data end here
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

class QtAudioPlayer : public AudioPlayer {
public:
    ~QtAudioPlayer() override { Close(); }

    WaveError Open(const std::string& path) override
    {
        Close();
        WaveError error = ReadWaveInfo(path, m_info);
        if (error != WaveError::none)
            return error;
        if (m_info.format == 1 && m_info.bitsPerSample == 24)
            return WaveError::badFormat; // no 24-bit samples on this output
        m_path = path;
        return WaveError::none;
    }

    const WaveInfo& Info() const override { return m_info; }

    bool Play(std::int64_t fromMs, std::int64_t toMs, std::function<void()> ended) override
    {
        Stop();
        if (m_path.empty())
            return false;
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (output.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(static_cast<int>(m_info.sampleRate));
        format.setChannelCount(m_info.channels);
        switch (m_info.bitsPerSample) {
        case 8: format.setSampleFormat(QAudioFormat::UInt8); break;
        case 16: format.setSampleFormat(QAudioFormat::Int16); break;
        case 32: format.setSampleFormat(m_info.format == 3 ? QAudioFormat::Float : QAudioFormat::Int32); break;
        default: return false;
        }
        const std::int64_t length = m_info.LengthMs();
        fromMs = std::clamp<std::int64_t>(fromMs, 0, length);
        toMs = toMs < 0 ? length : std::clamp<std::int64_t>(toMs, fromMs, length);
        const qint64 begin = static_cast<qint64>(m_info.dataOffset + m_info.ByteAtMs(fromMs));
        const qint64 end = toMs >= length ? static_cast<qint64>(m_info.dataOffset + m_info.dataBytes)
                                          : static_cast<qint64>(m_info.dataOffset + m_info.ByteAtMs(toMs));
        auto window = std::make_unique<FileWindow>(QString::fromStdString(m_path), begin, end);
        if (!window->Start())
            return false;
        auto sink = std::make_unique<QAudioSink>(output, format);
        m_ended = std::move(ended);
        QAudioSink* raw = sink.get();
        QObject::connect(raw, &QAudioSink::stateChanged, raw, [this, raw](QAudio::State state) {
            if (raw != m_sink.get())
                return;
            const bool finished = (state == QAudio::IdleState && m_window && m_window->atEnd()) ||
                                  (state == QAudio::StoppedState && raw->error() != QAudio::NoError);
            if (finished && m_ended) {
                auto ended = std::move(m_ended);
                m_ended = nullptr;
                // Not from inside the sink's own signal: the receiver may close this player.
                QTimer::singleShot(0, [ended] { ended(); });
            }
        });
        sink->start(window.get());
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
        m_ended = nullptr;
        if (m_sink) {
            std::unique_ptr<QAudioSink> sink = std::move(m_sink);
            sink->stop();
        }
        m_window.reset();
    }

    std::string m_path;
    WaveInfo m_info;
    std::unique_ptr<FileWindow> m_window;
    std::unique_ptr<QAudioSink> m_sink;
    std::function<void()> m_ended;
};

} // namespace

std::unique_ptr<AudioPlayer> MakeQtAudioPlayer() { return std::make_unique<QtAudioPlayer>(); }

bool QtAudioOutputAvailable() { return !QMediaDevices::audioOutputs().isEmpty(); }

void InstallQtAudioPlayer() { SetAudioPlayerFactory(&MakeQtAudioPlayer, &QtAudioOutputAvailable); }

} // namespace platform
