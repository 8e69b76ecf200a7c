// A private sound server for tests that capture for real: pulseaudio with one null sink ("rec", paced
// by its own clock) whose monitor is the default source, in its own runtime folder, with no system
// daemon. The process's environment points ALSA's pulse plugin at it (PULSE_SERVER), and the
// recorder process captures from the "pulse" device. Play() sends a wave file into the sink in real
// time. Every wait is bounded.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>


extern char** environ;

namespace testenv {

// A private folder removed with everything in it at the end.
class SoundServerFolder {
public:
    SoundServerFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "phonara-sound-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~SoundServerFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

class PrivateSoundServer {
public:
    explicit PrivateSoundServer(int rate = 22050)
    {
        const auto root = m_dir.path();
        std::filesystem::create_directories(root / "run");
        std::filesystem::create_directories(root / "home");
        m_socket = (root / "run" / "native").string();
        std::ofstream(root / "server.pa") << "load-module module-null-sink sink_name=rec rate=" << rate
                                          << " channels=2 format=s16le\n"
                                          << "load-module module-native-protocol-unix socket=" << m_socket
                                          << " auth-anonymous=1\n"
                                          << "set-default-source rec.monitor\n";
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", (root / "run").c_str(), 1);
        setenv("PULSE_STATE_PATH", (root / "home").c_str(), 1);
        setenv("PULSE_CONFIG_PATH", (root / "home").c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + m_socket).c_str(), 1);
        setenv("PHONARA_RECORDER_DEVICE", "pulse", 1);
        const std::string config = (root / "server.pa").string();
        m_server = Spawn({"pulseaudio", "-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1",
                          "--use-pid-file=no", "--system=no", "--disable-shm=yes", "--log-target=stderr",
                          "--log-level=error"},
                         (root / "server.log").string());
        if (m_server <= 0)
            return;
        // Ready when a client gets an answer; at most 10 s.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (std::filesystem::exists(m_socket) && RunBounded({"pactl", "info"}, 3) == 0) {
                m_ready = true;
                break;
            }
            if (::waitpid(m_server, nullptr, WNOHANG) == m_server) {
                m_server = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~PrivateSoundServer()
    {
        for (pid_t p : m_players)
            Stop(p);
        if (m_server > 0)
            Stop(m_server);
        unsetenv("PULSE_SERVER");
        unsetenv("PHONARA_RECORDER_DEVICE");
    }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool Ready() const { return m_ready; }
    std::string Log() const
    {
        std::ifstream in(m_dir.path() / "server.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    const std::filesystem::path& Dir() const { return m_dir.path(); }

    // Plays the wave file into the sink in real time (in the background).
    void Play(const std::filesystem::path& wave)
    {
        pid_t p = Spawn({"paplay", "-d", "rec", wave.string()}, (m_dir.path() / "play.log").string());
        if (p > 0)
            m_players.push_back(p);
    }

    // Runs a program to its end within seconds (killed after); its exit status, or -1.
    static int RunBounded(const std::vector<std::string>& args, int seconds, const std::string& out = "/dev/null")
    {
        pid_t p = Spawn(args, out);
        if (p <= 0)
            return -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            if (::waitpid(p, &status, WNOHANG) == p)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(p, SIGKILL);
        ::waitpid(p, nullptr, 0);
        return -1;
    }

private:
    static pid_t Spawn(const std::vector<std::string>& args, const std::string& out)
    {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }
    static void Stop(pid_t p)
    {
        ::kill(p, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(p, nullptr, WNOHANG) == p)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(p, SIGKILL);
        ::waitpid(p, nullptr, 0);
    }

    SoundServerFolder m_dir;
    std::string m_socket;
    pid_t m_server = -1;
    std::vector<pid_t> m_players;
    bool m_ready = false;
};

} // namespace testenv
