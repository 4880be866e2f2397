#pragma once
// wompy-collector run by a test as the studio runs it: its own process on a
// free port of this machine (it binds port 0 and says which it got, so tests
// running at the same time never meet), stopped with SIGTERM at the end.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace collector_test {

class CollectorProcess {
public:
    CollectorProcess(const std::string& exe, const std::filesystem::path& db) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {exe, "--db", db.string(), "--port", "0"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        stdoutFd = out[0];
        if (pid > 0) ReadAddress();
    }
    ~CollectorProcess() {
        Stop();
        if (stdoutFd >= 0) ::close(stdoutFd);
    }
    CollectorProcess(const CollectorProcess&) = delete;
    CollectorProcess& operator=(const CollectorProcess&) = delete;

    bool running() const { return pid > 0 && !endpoint.empty(); }
    /// Stops it (SIGTERM) and waits; its exit status, or -1.
    int Stop() {
        if (pid <= 0) return -1;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    /// "http://127.0.0.1:<port>/v1/logs", empty if it did not start.
    std::string endpoint;
    int port = 0;
    /// What it printed first.
    std::string firstLine;

private:
    void ReadAddress() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (firstLine.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{stdoutFd, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char c[256];
            ssize_t n = ::read(stdoutFd, c, sizeof c);
            if (n <= 0) break;
            firstLine.append(c, static_cast<size_t>(n));
        }
        const std::string marker = "listening on http://127.0.0.1:";
        size_t at = firstLine.find(marker);
        if (at == std::string::npos) return;
        port = std::stoi(firstLine.substr(at + marker.size()));
        endpoint = "http://127.0.0.1:" + std::to_string(port) + "/v1/logs";
    }
    pid_t pid = -1;
    int stdoutFd = -1;
};

}  // namespace collector_test
