// Starting playback of a 1-hour embedded recording half an hour in: the marker's file found through
// the project's attached-file list, the wave header walked and the stream opened at that place (as the Qt
// player opens it, without a sound card), the program's sound registered and closed again. Beside it, in the
// same run, a player's own open of the same file on disk: open, read the 44-byte header, seek to the same
// byte. Both alternate in the same iterations and must open the file at the same byte.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/side_by_side.h"

#include "platform/audio_player.h"
#include "platform/paths.h"
#include "project/attached_file.h"
#include "project/range.h"
#include "views/sound_playback.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace {

constexpr std::uint32_t kRate = 44100, kChannels = 2, kBytesPerFrame = 4, kSeconds = 3600;
constexpr std::int64_t kFromMs = 1800 * 1000 + 250; // the cursor half an hour into the marker

const std::string& RecordingPath()
{
    static const std::string path = [] {
        const std::filesystem::path folder = platform::MakeTempFolder("playback-bench") / "site1.EMB";
        std::filesystem::create_directories(folder);
        const std::string file = (folder / "ZR20240301120000.wav").string();
        const std::uint32_t bytes = kRate * kBytesPerFrame * kSeconds;
        std::string h = "RIFF";
        auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                h += static_cast<char>(v >> (8 * i));
        };
        auto u16 = [&](std::uint16_t v) {
            h += static_cast<char>(v);
            h += static_cast<char>(v >> 8);
        };
        u32(36 + bytes);
        h += "WAVEfmt ";
        u32(16);
        u16(1);
        u16(kChannels);
        u32(kRate);
        u32(kRate * kBytesPerFrame);
        u16(kBytesPerFrame);
        u16(16);
        h += "data";
        u32(bytes);
        {
            std::ofstream out(file, std::ios::binary);
            out.write(h.data(), static_cast<std::streamsize>(h.size()));
        }
        std::filesystem::resize_file(file, 44 + static_cast<std::uint64_t>(bytes)); // 635 MB, sparse
        return file;
    }();
    return path;
}

// The project's attached-file list, as the open project keeps it.
struct Files : CAttachedFileList {
    std::map<std::int32_t, CAttachedFile> files;
    std::int32_t AddAttachedFile(const CAttachedFile& file) override
    {
        for (auto& [id, f] : files)
            if (f == file) {
                f.SetRefCount(f.GetRefCount() + 1);
                return id;
            }
        const std::int32_t id = static_cast<std::int32_t>(files.size()) + 1;
        files[id] = file;
        files[id].SetId(id);
        files[id].SetRefCount(1);
        return id;
    }
    bool AddAttachedFileReference(std::int32_t id) override { return files.count(id) != 0; }
    void ReleaseAttachedFile(std::int32_t) override {}
    CAttachedFile* FindAttachedFile(std::int32_t id) override
    {
        auto it = files.find(id);
        return it == files.end() ? nullptr : &it->second;
    }
};

// The Qt player's work without a sound card: the header, then the stream opened at the start byte.
class StreamOpeningPlayer : public platform::AudioPlayer {
public:
    ~StreamOpeningPlayer() override { Close(); }
    platform::WaveError Open(const std::string& path) override
    {
        m_path = path;
        return platform::ReadWaveInfo(path, m_info);
    }
    const platform::WaveInfo& Info() const override { return m_info; }
    bool Play(std::int64_t fromMs, std::int64_t, std::function<void()>) override
    {
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        s_at = m_fd >= 0
                   ? ::lseek(m_fd, static_cast<off_t>(m_info.dataOffset + m_info.ByteAtMs(fromMs)), SEEK_SET)
                   : -1;
        return s_at >= 0;
    }
    static inline off_t s_at = -1; // where the last stream was opened
    void Close() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    std::string m_path;
    platform::WaveInfo m_info;
    int m_fd = -1;
};

// Our start beside the player's own open, 100 times each, in alternating order (bench/side_by_side.h);
// both must open the file at the same byte.
void BM_StartEmbeddedRecordingAgainstPlayersOwnOpen(benchmark::State& state)
{
    constexpr int kStarts = 100;
    Files files;
    SetOpenAttachedFileList(&files);
    CViewPlayback view;
    const CRange marker(100, 100 + kSeconds - 1, "Sound", "ZR20240301120000.wav", 0, 1, RecordingPath());
    auto previous = platform::SetAudioPlayerFactory([] { return std::make_unique<StreamOpeningPlayer>(); });
    const std::string& path = RecordingPath();
    long plainAt = -1;
    // 100 opens, reads and seeks of a file, a step each.
    benchside::SideBySide times(benchside::FloorMs(0, 3 * 100.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            StreamOpeningPlayer::s_at = -1;
            r.Start();
            for (int i = 0; i < kStarts; ++i) {
                view.TakeRange(marker);
                platform::WaveError error = platform::WaveError::none;
                const std::uint32_t device =
                    playback::StartSound(view.m_strPath, view.m_nFileOffset + kFromMs, -1, {}, error);
                if (!device)
                    return r.Fail("the recording did not start");
                playback::CloseSound();
            }
            r.Stop();
        },
        [&](benchside::Run& r) {
            plainAt = -1;
            r.Start();
            for (int i = 0; i < kStarts; ++i) {
                std::FILE* f = std::fopen(path.c_str(), "rb");
                unsigned char header[44];
                if (!f || std::fread(header, 1, sizeof header, f) != sizeof header) {
                    if (f)
                        std::fclose(f);
                    return r.Fail("cannot read the recording");
                }
                const std::uint64_t byteRate =
                    header[28] | header[29] << 8 | header[30] << 16 | std::uint64_t(header[31]) << 24;
                const std::uint64_t block = header[32] | header[33] << 8;
                const std::uint64_t at = 44 + kFromMs * byteRate / 1000 / block * block;
                std::fseek(f, static_cast<long>(at), SEEK_SET);
                plainAt = std::ftell(f);
                benchmark::DoNotOptimize(plainAt);
                std::fclose(f);
            }
            r.Stop();
        },
        [&] {
            return StreamOpeningPlayer::s_at > 44 && StreamOpeningPlayer::s_at == plainAt
                       ? std::string()
                       : std::string("the stream was not opened at the player's byte");
        });
    platform::SetAudioPlayerFactory(previous);
    SetOpenAttachedFileList(nullptr);
    times.Report(state);
}
BENCHMARK(BM_StartEmbeddedRecordingAgainstPlayersOwnOpen)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
