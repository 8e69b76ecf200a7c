// Compound files: reading a 10 MiB stream against `gsf cat` of the same stream, and writing a 100 MiB
// stream with a commit against copying a 100 MiB file. Each benchmark times both sides in the same
// iteration and reports them as counters (milliseconds) with their ratio. A commit makes its file
// durable (fsync) before it renames it, so the copy is timed with an fsync too (copy_fsync) and
// without (copy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/compound_file.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kChunk = 1 << 20;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string BigFixture()
{
    const char* root = std::getenv("PHONARA_SHARED_FIXTURES");
    std::filesystem::path p = std::filesystem::path(root ? root : "../shared/fixtures") / "cfb" / "big.cfb";
    return std::filesystem::exists(p) ? p.string() : std::string();
}

// Runs a program and reads everything it writes to standard output; returns the byte count or -1.
long long RunAndDrain(const std::vector<std::string>& args)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return -1;
    }
    std::vector<char> buffer(kChunk);
    long long total = 0;
    for (ssize_t n; (n = ::read(fds[0], buffer.data(), buffer.size())) > 0;)
        total += n;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? total : -1;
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

void BM_ReadBigStreamAgainstGsfCat(benchmark::State& state)
{
    std::string path = BigFixture();
    if (path.empty()) {
        state.SkipWithError("big.cfb not found (set PHONARA_SHARED_FIXTURES)");
        return;
    }
    std::vector<std::uint8_t> buffer(kChunk);
    double ours = 0, gsf = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::uint64_t n = ReadPayload(path, buffer);
        auto t1 = Clock::now();
        long long m = RunAndDrain({"gsf", "cat", path, "Payload"});
        auto t2 = Clock::now();
        if (n != (10u << 20) || m != (10 << 20)) {
            state.SkipWithError("reading the stream failed (is gsf installed?)");
            return;
        }
        ours += Ms(t1 - t0);
        gsf += Ms(t2 - t1);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["ours_ms"] = ours / state.iterations();
    state.counters["gsf_cat_ms"] = gsf / state.iterations();
    state.counters["ours/gsf"] = ours / gsf;
    state.SetBytesProcessed(state.iterations() * (10 << 20));
}
BENCHMARK(BM_ReadBigStreamAgainstGsfCat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Copies a file through a buffer and makes it durable, as a commit does with the file it writes.
void CopyFile(const std::string& from, const std::string& to, bool sync)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    std::vector<char> buffer(kChunk);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
        if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n)
            break;
    if (sync)
        ::fsync(out);
    ::close(in);
    ::close(out);
}

void BM_Write100MiBAndCommitAgainstCopy(benchmark::State& state)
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
    {
        // The file that is copied: 100 MiB of the same bytes.
        CopyFile("/dev/null", (dir / "source.bin").string(), false);
        int fd = ::open((dir / "source.bin").c_str(), O_WRONLY | O_CLOEXEC);
        for (std::size_t at = 0; at < kSize; at += kChunk)
            if (::write(fd, chunk.data(), chunk.size()) < 0)
                break;
        ::close(fd);
    }
    double ours = 0, copySync = 0, copyPlain = 0;
    for (auto _ : state) {
        // Each side starts with no dirty pages of the others waiting to be written.
        ::sync();
        auto t0 = Clock::now();
        {
            std::shared_ptr<platform::CompoundStorage> root;
            std::shared_ptr<platform::CompoundStream> stream;
            auto rw = platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;
            if (platform::StorageFailed(platform::CreateCompoundFile(
                    (dir / "out.cfb").string(), rw | platform::STGM_TRANSACTED | platform::STGM_CREATE,
                    &root)) ||
                platform::StorageFailed(root->CreateStream("Contents", rw, &stream))) {
                state.SkipWithError("cannot create the file");
                return;
            }
            for (std::size_t at = 0; at < kSize; at += kChunk)
                stream->Write(chunk.data(), chunk.size());
            if (platform::StorageFailed(root->Commit())) {
                state.SkipWithError("commit failed");
                return;
            }
        }
        auto t1 = Clock::now();
        ::sync();
        auto t2 = Clock::now();
        CopyFile((dir / "source.bin").string(), (dir / "copy.bin").string(), true);
        auto t3 = Clock::now();
        ::sync();
        auto t4 = Clock::now();
        CopyFile((dir / "source.bin").string(), (dir / "copy2.bin").string(), false);
        auto t5 = Clock::now();
        ours += Ms(t1 - t0);
        copySync += Ms(t3 - t2);
        copyPlain += Ms(t5 - t4);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["ours_ms"] = ours / state.iterations();
    state.counters["copy_fsync_ms"] = copySync / state.iterations();
    state.counters["copy_ms"] = copyPlain / state.iterations();
    state.counters["ours/copy_fsync"] = ours / copySync;
    state.counters["ours/copy"] = ours / copyPlain;
    state.SetBytesProcessed(state.iterations() * kSize);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Write100MiBAndCommitAgainstCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
