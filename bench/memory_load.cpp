// The loaded condition of `make bench BENCH_LOAD=memory`: a load that reads and writes memory on every
// core the measurement does not use, as a build or a test run beside it does (a busy loop loads the
// cores but neither the memory bus nor the shared cache).
//
//   memory_load [--cache-bytes N] [--ready FILE]
//
// Started pinned as the measurement is (taskset -c 1 ...), it runs one worker on each online core
// outside the set it was started on, each pinned to its core. Each worker holds a region four times
// the size of the shared cache (the last-level cache the system reports, or N bytes) and copies its
// first half onto its second and back, over and over, so that every copy streams through memory and
// out of the cache. Once every region has been touched it prints a line saying so and creates FILE
// (the measurement waits for it); on SIGTERM or SIGINT, or when its parent ends, it stops and prints
// how much the workers copied. It refuses, saying why, to start on every core or to take more than
// three quarters of the memory the system reports available.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> g_stop{false};

struct Worker {
    int core = -1;
    std::size_t bytes = 0;
    unsigned char* region = nullptr;
    std::atomic<std::uint64_t> copied{0};
    std::atomic<bool> ready{false};
    std::string error;
};

void Work(Worker& w)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(w.core, &set);
    if (const int e = pthread_setaffinity_np(pthread_self(), sizeof set, &set); e != 0) {
        w.error = "cannot run on core " + std::to_string(w.core) + ": " + std::strerror(e);
        w.ready.store(true);
        return;
    }
    void* p = mmap(nullptr, w.bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        w.error = "cannot map " + std::to_string(w.bytes) + " bytes: " + std::strerror(errno);
        w.ready.store(true);
        return;
    }
    w.region = static_cast<unsigned char*>(p);
    std::memset(w.region, 0x5a, w.bytes);
    w.ready.store(true);
    const std::size_t half = w.bytes / 2;
    unsigned char* a = w.region;
    unsigned char* b = w.region + half;
    // Copies in blocks, so that a stop is heard within a block's time.
    constexpr std::size_t kBlock = 1 << 20;
    while (!g_stop.load(std::memory_order_relaxed)) {
        for (std::size_t at = 0; at < half && !g_stop.load(std::memory_order_relaxed); at += kBlock) {
            const std::size_t n = std::min(kBlock, half - at);
            std::memcpy(b + at, a + at, n);
            w.copied.fetch_add(n, std::memory_order_relaxed);
        }
        std::swap(a, b);
    }
    munmap(w.region, w.bytes);
}

std::size_t SharedCacheBytes()
{
    for (int name : {_SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE}) {
        const long v = sysconf(name);
        if (v > 0)
            return static_cast<std::size_t>(v);
    }
    return 0;
}

std::size_t AvailableBytes()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::size_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:")
            return kib * 1024;
    return 0;
}

int Usage(const char* why)
{
    std::fprintf(stderr, "memory_load: %s\nusage: memory_load [--cache-bytes N] [--ready FILE]\n", why);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t cache = 0;
    std::string readyFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--cache-bytes" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long long v = std::strtoull(argv[++i], &end, 10);
            if (!end || *end || v == 0)
                return Usage("--cache-bytes takes a number of bytes above 0");
            cache = static_cast<std::size_t>(v);
        } else if (arg == "--ready" && i + 1 < argc) {
            readyFile = argv[++i];
        } else {
            return Usage(("unknown argument " + arg).c_str());
        }
    }
    if (!cache)
        cache = SharedCacheBytes();
    if (!cache)
        return Usage("the system reports no cache size: give --cache-bytes");

    // The stop signals are taken by the main thread alone, when it waits for them; it ends with the
    // measurement that started it.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1)
        return 0;
    const timespec tick{0, 10'000'000};

    cpu_set_t measured;
    CPU_ZERO(&measured);
    if (sched_getaffinity(0, sizeof measured, &measured) != 0) {
        std::fprintf(stderr, "memory_load: cannot read the cores it was started on: %s\n",
                     std::strerror(errno));
        return 1;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    std::vector<int> cores;
    for (int c = 0; c < online && c < CPU_SETSIZE; ++c)
        if (!CPU_ISSET(c, &measured))
            cores.push_back(c);
    if (cores.empty()) {
        std::fprintf(stderr, "memory_load: started on every core, so no core is left for the load: pin the "
                             "measurement first (taskset -c 1 make bench BENCH_LOAD=memory)\n");
        return 1;
    }
    const std::size_t region = 4 * cache;
    const std::size_t total = region * cores.size();
    const std::size_t available = AvailableBytes();
    if (available && total > available / 4 * 3) {
        std::fprintf(stderr,
                     "memory_load: %zu workers of %zu MiB (four times a cache of %zu KiB) need %zu MiB, more "
                     "than three quarters of the %zu MiB available: give a smaller --cache-bytes\n",
                     cores.size(), region >> 20, cache >> 10, total >> 20, available >> 20);
        return 1;
    }

    std::vector<Worker> workers(cores.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < cores.size(); ++i) {
        workers[i].core = cores[i];
        workers[i].bytes = region;
        threads.emplace_back(Work, std::ref(workers[i]));
    }
    const auto start = std::chrono::steady_clock::now();
    bool failed = false;
    for (Worker& w : workers) {
        while (!w.ready.load() && !g_stop.load())
            if (sigtimedwait(&stops, nullptr, &tick) > 0)
                g_stop.store(true);
        // A worker that has not said it is ready has written nothing yet (a stop came first).
        if (w.ready.load() && !w.error.empty()) {
            std::fprintf(stderr, "memory_load: %s\n", w.error.c_str());
            failed = true;
        }
    }
    if (failed)
        g_stop.store(true);
    if (!g_stop.load()) {
        std::string list;
        for (int c : cores)
            list += (list.empty() ? "" : ",") + std::to_string(c);
        std::printf(
            "memory_load: %zu workers on cores %s copy %zu MiB each (four times a cache of %zu KiB)\n",
            cores.size(), list.c_str(), region >> 20, cache >> 10);
        std::fflush(stdout);
        if (!readyFile.empty()) {
            std::FILE* f = std::fopen(readyFile.c_str(), "w");
            if (!f) {
                std::fprintf(stderr, "memory_load: cannot create %s: %s\n", readyFile.c_str(),
                             std::strerror(errno));
                g_stop.store(true);
                failed = true;
            } else {
                std::fclose(f);
            }
        }
    }
    const auto loaded = std::chrono::steady_clock::now();
    std::uint64_t copiedBefore = 0;
    for (const Worker& w : workers)
        copiedBefore += w.copied.load();
    int signal = 0;
    while (!g_stop.load())
        if (sigwait(&stops, &signal) == 0)
            g_stop.store(true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loaded).count();
    std::uint64_t copied = 0;
    for (const Worker& w : workers)
        copied += w.copied.load();
    copied -= copiedBefore;
    for (std::thread& t : threads)
        t.join();
    const double touched = std::chrono::duration<double>(loaded - start).count();
    if (!failed)
        std::printf(
            "memory_load: copied %.1f GiB in %.1f s after %.1f s of touching (%.2f GB/s over %zu workers)\n",
            static_cast<double>(copied) / (1 << 30), seconds, touched,
            seconds > 0 ? static_cast<double>(copied) / seconds / 1e9 : 0.0, workers.size());
    return failed ? 1 : 0;
}
