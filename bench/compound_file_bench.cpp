// Compound files: reading a 10 MiB stream (of the shared fixture big.cfb, or of a file written here
// when that is not there) against a plain read of 10 MiB of the same file and, where libgsf was found
// at build time, against reading the stream through libgsf's API in the same process; and writing a
// 100 MiB stream with a commit against a plain write of the same 100 MiB. Each benchmark times every
// side in the same iteration and reports them as counters (milliseconds) with their ratios. Writing:
// both sides write the same chunk of 1 MiB from memory a hundred times into a new file beside the
// target and, as a commit does, make it durable (fsync) and rename it over the target; each starts
// with no dirty pages of the other waiting to be written, and both files must be whole afterwards.
// Counters of the writing: the first iteration (cold) and the median of the others with their ratio
// (bench/side_by_side.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(PHONARA_BENCH_GSF)
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#endif

#include "bench/side_by_side.h"
#include "platform/compound_file.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kChunk = 1 << 20;
constexpr std::uint64_t kPayload = 10u << 20;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Without the shared fixture: a compound file written here once, with a stream "Payload" of 10 MiB
// (a byte pattern) beside a small stream and a storage, in a temporary folder removed at exit.
std::string GeneratedFixture()
{
    static const std::string path = []() -> std::string {
        std::string dirTemplate = (std::filesystem::temp_directory_path() / "phonara-bench-XXXXXX").string();
        if (!::mkdtemp(dirTemplate.data()))
            return {};
        static const std::filesystem::path dir = dirTemplate;
        std::atexit([] { std::filesystem::remove_all(dir); });
        const std::string file = (dir / "big.cfb").string();
        const auto rw = platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;
        std::shared_ptr<platform::CompoundStorage> root;
        if (platform::StorageFailed(platform::CreateCompoundFile(
                file, rw | platform::STGM_TRANSACTED | platform::STGM_CREATE, &root)))
            return {};
        std::shared_ptr<platform::CompoundStream> stream;
        if (platform::StorageFailed(root->CreateStream("Note", rw, &stream)))
            return {};
        stream->Write("fixture", 7);
        stream.reset();
        std::shared_ptr<platform::CompoundStorage> inner;
        if (platform::StorageFailed(root->CreateStorage("Inner", rw, &inner)))
            return {};
        inner.reset();
        if (platform::StorageFailed(root->CreateStream("Payload", rw, &stream)))
            return {};
        std::vector<std::uint8_t> chunk(kChunk);
        for (std::uint64_t at = 0; at < kPayload; at += kChunk) {
            for (std::size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = static_cast<std::uint8_t>((at + i) * 31 + 7);
            stream->Write(chunk.data(), chunk.size());
        }
        stream.reset();
        if (platform::StorageFailed(root->Commit()))
            return {};
        return file;
    }();
    return path;
}

// cfb/big.cfb of the shared fixtures: PHONARA_SHARED_FIXTURES, else a folder "shared/fixtures" beside
// the checkout or above it; without them, a file generated here.
std::string BigFixture()
{
    std::filesystem::path root;
    if (const char* given = std::getenv("PHONARA_SHARED_FIXTURES")) {
        root = given;
    } else {
        for (auto dir = std::filesystem::path(PHONARA_SOURCE_DIR); !dir.empty(); dir = dir.parent_path()) {
            if (std::filesystem::is_directory(dir / "shared" / "fixtures")) {
                root = dir / "shared" / "fixtures";
                break;
            }
            if (dir == dir.parent_path())
                break;
        }
    }
    const std::filesystem::path p = root / "cfb" / "big.cfb";
    if (!root.empty() && std::filesystem::exists(p))
        return p.string();
    return GeneratedFixture();
}

std::uint64_t ReadPayload(const std::string& path, std::vector<std::uint8_t>& buffer)
{
    std::shared_ptr<platform::CompoundStorage> root;
    if (platform::StorageFailed(
            platform::OpenCompoundFile(path, platform::STGM_READ | platform::STGM_SHARE_DENY_WRITE, &root)))
        return 0;
    std::shared_ptr<platform::CompoundStream> stream;
    if (platform::StorageFailed(
            root->OpenStream("Payload", platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &stream)))
        return 0;
    std::uint64_t total = 0;
    for (std::size_t n; (n = stream->Read(buffer.data(), buffer.size())) > 0;)
        total += n;
    return total;
}

// The first 10 MiB of the file through read(2), in the same chunks.
std::uint64_t ReadPlain(const std::string& path, std::vector<std::uint8_t>& buffer)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::uint64_t total = 0;
    while (total < kPayload) {
        const ssize_t n = ::read(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), kPayload - total));
        if (n <= 0)
            break;
        total += std::uint64_t(n);
    }
    ::close(fd);
    return total;
}

#if defined(PHONARA_BENCH_GSF)
// The stream through libgsf: open the file, parse the compound file, read the stream in the same chunks.
std::uint64_t ReadGsf(const std::string& path, std::vector<std::uint8_t>& buffer)
{
    GsfInput* input = gsf_input_stdio_new(path.c_str(), nullptr);
    if (!input)
        return 0;
    std::uint64_t total = 0;
    if (GsfInfile* file = gsf_infile_msole_new(input, nullptr)) {
        if (GsfInput* stream = gsf_infile_child_by_name(file, "Payload")) {
            for (gsf_off_t left = gsf_input_size(stream); left > 0;) {
                const std::size_t n = std::size_t(std::min<gsf_off_t>(left, gsf_off_t(buffer.size())));
                if (!gsf_input_read(stream, n, buffer.data()))
                    break;
                total += n;
                left -= gsf_off_t(n);
            }
            g_object_unref(stream);
        }
        g_object_unref(file);
    }
    g_object_unref(input);
    return total;
}
#endif

void BM_ReadBigStream(benchmark::State& state)
{
    const std::string path = BigFixture();
    if (path.empty()) {
        state.SkipWithError("the fixture could neither be found nor written");
        return;
    }
#if defined(PHONARA_BENCH_GSF)
    gsf_init();
#endif
    std::vector<std::uint8_t> buffer(kChunk);
    double ours = 0, plain = 0, gsf = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const std::uint64_t n = ReadPayload(path, buffer);
        const auto t1 = Clock::now();
        const std::uint64_t p = ReadPlain(path, buffer);
        const auto t2 = Clock::now();
        std::uint64_t g = kPayload;
#if defined(PHONARA_BENCH_GSF)
        g = ReadGsf(path, buffer);
#endif
        const auto t3 = Clock::now();
        if (n != kPayload || p != kPayload || g != kPayload) {
            state.SkipWithError("reading the stream failed");
            return;
        }
        ours += Ms(t1 - t0);
        plain += Ms(t2 - t1);
        gsf += Ms(t3 - t2);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double runs = double(state.iterations());
    state.counters["ours_ms"] = ours / runs;
    state.counters["read_ms"] = plain / runs;
    state.counters["ours/read"] = ours / plain;
#if defined(PHONARA_BENCH_GSF)
    state.counters["gsf_ms"] = gsf / runs;
    state.counters["ours/gsf"] = ours / gsf;
#endif
    state.SetBytesProcessed(state.iterations() * std::int64_t(kPayload));
}
BENCHMARK(BM_ReadBigStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The plain write: the chunks written into a new file, made durable and renamed over the target.
bool PlainWrite(const std::filesystem::path& target, const std::vector<char>& chunk, std::size_t size)
{
    const std::string temp = target.string() + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t at = 0; ok && at < size; at += chunk.size())
        ok = ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    return ok && ::rename(temp.c_str(), target.c_str()) == 0;
}

void BM_Write100MiBAndCommitAgainstPlainWrite(benchmark::State& state)
{
    constexpr std::size_t kSize = 100u << 20;
    std::string dirTemplate = (std::filesystem::temp_directory_path() / "phonara-bench-XXXXXX").string();
    if (!::mkdtemp(dirTemplate.data())) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    std::filesystem::path dir = dirTemplate;
    std::vector<char> chunk(kChunk);
    for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>(i * 13 + 5);
    benchside::SideBySide times;
    for (auto _ : state) {
        // Each side starts with no dirty pages of the other waiting to be written.
        ::sync();
        auto t0 = benchside::Now();
        {
            std::shared_ptr<platform::CompoundStorage> root;
            std::shared_ptr<platform::CompoundStream> stream;
            auto rw = platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;
            if (platform::StorageFailed(platform::CreateCompoundFile(
                    (dir / "out.cfb").string(), rw | platform::STGM_TRANSACTED | platform::STGM_CREATE,
                    &root)) ||
                platform::StorageFailed(root->CreateStream("Contents", rw, &stream))) {
                state.SkipWithError("cannot create the file");
                break;
            }
            for (std::size_t at = 0; at < kSize; at += kChunk)
                stream->Write(chunk.data(), chunk.size());
            if (platform::StorageFailed(root->Commit())) {
                state.SkipWithError("commit failed");
                break;
            }
        }
        auto t1 = benchside::Now();
        ::sync();
        auto t2 = benchside::Now();
        const bool written = PlainWrite(dir / "plain.bin", chunk, kSize);
        auto t3 = benchside::Now();
        // Our file holds the stream whole: its size read back through the file.
        std::shared_ptr<platform::CompoundStorage> root;
        std::shared_ptr<platform::CompoundStream> stream;
        std::vector<std::uint8_t> buffer(kChunk);
        std::uint64_t read = 0;
        if (!platform::StorageFailed(platform::OpenCompoundFile(
                (dir / "out.cfb").string(), platform::STGM_READ | platform::STGM_SHARE_DENY_WRITE, &root)) &&
            !platform::StorageFailed(
                root->OpenStream("Contents", platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &stream)))
            for (std::size_t n; (n = stream->Read(buffer.data(), buffer.size())) > 0;)
                read += n;
        stream.reset();
        root.reset();
        if (read != kSize)
            state.SkipWithError("the committed file does not hold the stream whole");
        if (!written || std::filesystem::file_size(dir / "plain.bin") != kSize)
            state.SkipWithError("the plain write failed");
        times.Add(benchside::Ms(t1 - t0), benchside::Ms(t3 - t2));
        state.SetIterationTime((t1 - t0).wallMs / 1000.0);
    }
    times.Report(state, "ours", "plain");
    state.SetBytesProcessed(state.iterations() * kSize);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Write100MiBAndCommitAgainstPlainWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
