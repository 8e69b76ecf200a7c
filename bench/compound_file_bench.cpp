// Compound files: reading a 10 MiB stream (of the shared fixture big.cfb, or of a file written here
// when that is not there) against a plain read of 10 MiB of the same file and, where libgsf was found
// at build time, against reading the stream through libgsf's API in the same process; and writing a
// 100 MiB stream with a commit against a plain write of the same 100 MiB. Each benchmark times every
// side in the same iteration, in alternating order, and reports them as counters (milliseconds) with
// their ratios, ours over the other side's (suffix _gsf for libgsf). Reading: every side reads into
// its own 10 MiB output; our stream must hold the bytes libgsf reads (or the bytes written, for the
// generated file), the plain read the file's first 10 MiB as read once before. Writing:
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
#include <optional>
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

constexpr std::size_t kChunk = 1 << 20;
constexpr std::uint64_t kPayload = 10u << 20;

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

std::uint64_t ReadPayload(const std::string& path, std::vector<std::uint8_t>& out)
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
    for (std::size_t n;
         total < out.size() &&
         (n = stream->Read(out.data() + total, std::min<std::size_t>(kChunk, out.size() - total))) > 0;)
        total += n;
    return total;
}

// The first 10 MiB of the file through read(2), in the same chunks.
std::uint64_t ReadPlain(const std::string& path, std::vector<std::uint8_t>& out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::uint64_t total = 0;
    while (total < kPayload) {
        const ssize_t n = ::read(fd, out.data() + total, std::min<std::uint64_t>(kChunk, kPayload - total));
        if (n <= 0)
            break;
        total += std::uint64_t(n);
    }
    ::close(fd);
    return total;
}

#if defined(PHONARA_BENCH_GSF)
// The stream through libgsf: open the file, parse the compound file, read the stream in the same chunks.
std::uint64_t ReadGsf(const std::string& path, std::vector<std::uint8_t>& out)
{
    GsfInput* input = gsf_input_stdio_new(path.c_str(), nullptr);
    if (!input)
        return 0;
    std::uint64_t total = 0;
    if (GsfInfile* file = gsf_infile_msole_new(input, nullptr)) {
        if (GsfInput* stream = gsf_infile_child_by_name(file, "Payload")) {
            for (gsf_off_t left = gsf_input_size(stream); left > 0;) {
                const std::size_t n = std::size_t(
                    std::min<gsf_off_t>({left, gsf_off_t(kChunk), gsf_off_t(out.size() - total)}));
                if (n == 0 || !gsf_input_read(stream, n, out.data() + total))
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
    auto digest = [](const std::vector<std::uint8_t>& v) {
        return benchside::Digest().Bytes(v.data(), v.size());
    };
    // What the plain read must give: the file's first 10 MiB, read once here.
    std::vector<std::uint8_t> expected(kPayload);
    if (ReadPlain(path, expected) != kPayload) {
        state.SkipWithError("the fixture is shorter than its stream");
        return;
    }
    const benchside::Digest fileDigest = digest(expected);
    // Reading 10 MiB from the page cache.
    benchside::SideBySide plainTimes(benchside::FloorMs(10 * 1048576.0)), gsfTimes(benchside::FloorMs(10 * 1048576.0));
    benchside::Digest oursDigest;
    auto ours = [&](benchside::Run& r) {
        std::vector<std::uint8_t> out(kPayload);
        r.Start();
        const std::uint64_t n = ReadPayload(path, out);
        r.Stop();
        oursDigest = digest(out);
        if (n != kPayload)
            r.Fail("the stream was not read whole");
    };
    auto plain = [&](benchside::Run& r) {
        std::vector<std::uint8_t> out(kPayload);
        r.Start();
        const std::uint64_t n = ReadPlain(path, out);
        r.Stop();
        if (n != kPayload || digest(out) != fileDigest)
            r.Fail("the plain read did not give the file's bytes");
    };
#if defined(PHONARA_BENCH_GSF)
    gsf_init();
    benchside::Digest gsfDigest;
    auto gsf = [&](benchside::Run& r) {
        std::vector<std::uint8_t> out(kPayload);
        r.Start();
        const std::uint64_t n = ReadGsf(path, out);
        r.Stop();
        gsfDigest = digest(out);
        if (n != kPayload)
            r.Fail("libgsf did not read the stream whole");
    };
#endif
    // The generated file's stream holds the pattern written.
    std::optional<benchside::Digest> written;
    if (path == GeneratedFixture()) {
        std::vector<std::uint8_t> bytes(kPayload);
        for (std::uint64_t i = 0; i < kPayload; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
        written = digest(bytes);
    }
    for (auto _ : state) {
        benchside::Run o, p;
        benchside::Span so, sp;
        if (plainTimes.OursFirst()) {
            so = benchside::TimeSide(ours, o);
            sp = benchside::TimeSide(plain, p);
        } else {
            sp = benchside::TimeSide(plain, p);
            so = benchside::TimeSide(ours, o);
        }
        std::string error = o.Error() + p.Error();
        if (written && oursDigest != *written)
            error += "the stream does not hold the bytes written";
#if defined(PHONARA_BENCH_GSF)
        benchside::Run g;
        const benchside::Span sg = benchside::TimeSide(gsf, g);
        error += g.Error();
        if (gsfDigest != oursDigest)
            error += "libgsf and our side read different bytes";
        gsfTimes.Add(so, sg);
#endif
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        plainTimes.Add(so, sp);
    }
#if defined(PHONARA_BENCH_GSF)
    gsfTimes.Report(state, "_gsf");
#endif
    plainTimes.Report(state);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kPayload));
}
BENCHMARK(BM_ReadBigStream)->Unit(benchmark::kMillisecond)->Iterations(15);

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
    // 100 MiB written.
    benchside::SideBySide times(benchside::FloorMs(100 * 1048576.0));
    // The digest of what both files must hold: the chunk a hundred times.
    benchside::Digest expected;
    for (std::size_t at = 0; at < kSize; at += kChunk)
        expected.Bytes(chunk.data(), chunk.size());
    // Each side starts with no dirty pages of the other waiting to be written (sync before its timer),
    // and is read back whole after it.
    auto ours = [&](benchside::Run& r) {
        ::sync();
        r.Start();
        {
            std::shared_ptr<platform::CompoundStorage> root;
            std::shared_ptr<platform::CompoundStream> stream;
            auto rw = platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;
            if (platform::StorageFailed(platform::CreateCompoundFile(
                    (dir / "out.cfb").string(), rw | platform::STGM_TRANSACTED | platform::STGM_CREATE,
                    &root)) ||
                platform::StorageFailed(root->CreateStream("Contents", rw, &stream)))
                return r.Fail("cannot create the file");
            for (std::size_t at = 0; at < kSize; at += kChunk)
                stream->Write(chunk.data(), chunk.size());
            if (platform::StorageFailed(root->Commit()))
                return r.Fail("commit failed");
        }
        r.Stop();
        std::shared_ptr<platform::CompoundStorage> root;
        std::shared_ptr<platform::CompoundStream> stream;
        std::vector<std::uint8_t> buffer(kChunk);
        std::uint64_t read = 0;
        benchside::Digest got;
        if (!platform::StorageFailed(platform::OpenCompoundFile(
                (dir / "out.cfb").string(), platform::STGM_READ | platform::STGM_SHARE_DENY_WRITE, &root)) &&
            !platform::StorageFailed(
                root->OpenStream("Contents", platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &stream)))
            for (std::size_t n; (n = stream->Read(buffer.data(), buffer.size())) > 0;) {
                read += n;
                got.Bytes(buffer.data(), n);
            }
        if (read != kSize || got != expected)
            r.Fail("the committed file does not hold the stream whole");
    };
    auto plain = [&](benchside::Run& r) {
        ::sync();
        r.Start();
        const bool written = PlainWrite(dir / "plain.bin", chunk, kSize);
        r.Stop();
        std::vector<std::uint8_t> bytes(kSize);
        const int fd = ::open((dir / "plain.bin").c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t read = 0;
        for (ssize_t n; fd >= 0 && read < kSize && (n = ::read(fd, bytes.data() + read, kSize - read)) > 0;)
            read += std::size_t(n);
        if (fd >= 0)
            ::close(fd);
        if (!written || read != kSize || benchside::Digest().Bytes(bytes.data(), read) != expected)
            r.Fail("the plain write did not write the whole file");
    };
    benchside::Compare(state, times, ours, plain);
    times.Report(state);
    state.SetBytesProcessed(state.iterations() * kSize);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Write100MiBAndCommitAgainstPlainWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
