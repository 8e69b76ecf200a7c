// A baseline in numpy: one python3 process (Debian's /usr/bin/python3) kept for the run, asked for one
// timing at a time, so that its runs alternate with ours in the same iterations (bench/side_by_side.h).
// The script given defines WORK, a dict of a name to a function of no arguments returning an array (or
// a list of numbers); asked for a name and a count of calls, the process runs the function that many
// times and answers with the processor time of its thread and the wall time per call (milliseconds)
// and the last call's result, every value as a double (complex values as their real and imaginary
// parts), so that our side's result can be checked against it whole. No shell is started.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/side_by_side.h"

extern char** environ;

namespace benchside {

class PythonSide {
public:
    explicit PythonSide(const std::string& setup)
    {
        const std::string script =
            "import sys, time, struct\n"
            "import numpy as np\n" +
            setup +
            "\n"
            "out = sys.stdout.buffer\n"
            "for line in sys.stdin:\n"
            "    name, calls = line.split()\n"
            "    f = WORK[name]\n"
            "    c0, w0 = time.thread_time(), time.perf_counter()\n"
            "    for _ in range(int(calls)):\n"
            "        r = f()\n"
            "    c1, w1 = time.thread_time(), time.perf_counter()\n"
            "    a = np.asarray(r)\n"
            "    if np.iscomplexobj(a):\n"
            "        a = np.ascontiguousarray(a.astype(np.complex128)).view(np.float64)\n"
            "    a = np.ascontiguousarray(a.astype('<f8').ravel())\n"
            "    n = int(calls)\n"
            "    out.write(struct.pack('<ddq', (w1 - w0) * 1000 / n, (c1 - c0) * 1000 / n, a.size))\n"
            "    out.write(a.tobytes())\n"
            "    out.flush()\n";
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string python = "/usr/bin/python3", dashC = "-c";
        std::string text = script;
        char* argv[] = {python.data(), dashC.data(), text.data(), nullptr};
        const bool spawned = posix_spawn(&m_pid, python.c_str(), &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_to = in[1];
        m_from = out[0];
        if (!spawned)
            m_pid = -1;
    }
    ~PythonSide()
    {
        if (m_to >= 0)
            ::close(m_to);
        if (m_from >= 0)
            ::close(m_from);
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    PythonSide(const PythonSide&) = delete;
    PythonSide& operator=(const PythonSide&) = delete;

    // Runs NAME CALLS times; false when the process is not there or did not answer.
    bool Run(const std::string& name, int calls, Span& perCall, std::vector<double>& result)
    {
        if (m_pid <= 0)
            return false;
        const std::string line = name + " " + std::to_string(calls) + "\n";
        if (::write(m_to, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return Broken();
        double head[2];
        std::int64_t count = 0;
        if (!ReadAll(head, sizeof head) || !ReadAll(&count, sizeof count) || count < 0 || count > (1 << 26))
            return Broken();
        result.resize(static_cast<std::size_t>(count));
        if (!ReadAll(result.data(), result.size() * sizeof(double)))
            return Broken();
        perCall = {head[0], head[1]};
        return true;
    }

private:
    bool ReadAll(void* to, std::size_t n)
    {
        auto* p = static_cast<char*>(to);
        while (n > 0) {
            const ssize_t got = ::read(m_from, p, n);
            if (got <= 0)
                return false;
            p += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }
    bool Broken()
    {
        ::close(m_to);
        m_to = -1;
        return false;
    }

    pid_t m_pid = -1;
    int m_to = -1, m_from = -1;
};

} // namespace benchside
