/*
 * Runs the real server binary as a child process and gives tests its port and URL. start() clears
 * the data folder and calls launch(), which forks, then waits for the server's first output line
 * to learn the port. createAccount() runs the same binary a second time on that folder, so start()
 * has to come first to set it. stop() ends the child, and the destructor then removes the folder.
 */
#pragma once
// Starts vantor-server on a free loopback port with an empty data folder, and stops it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// A blocking connection to 127.0.0.1:port (5 s receive timeout), or -1.
inline int connectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // Set once connected, so it bounds later reads and not the connect itself.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

struct LiveServer {
    std::string dir, root;
    pid_t pid = -1;
    int port = 0;
    std::vector<std::string> args;  // settings passed to every start
    int nofile = 0;                 // when set, the server's open-file limit (soft and hard)

    static std::string binary() { return std::string(VANTOR_BINARY_DIR) + "/bin/vantor-server"; }

    bool createAccount(const std::string& name, const std::string& password) {
        // The shell sees each value in single quotes, so names must not contain one. The password
        // goes through standard input and stays out of the command line.
        std::string cmd = "'" + binary() + "' --data-dir '" + dir + "' --create-account '" + name + "' >/dev/null";
        FILE* p = popen(cmd.c_str(), "w");
        if (!p) return false;
        std::fputs((password + "\n").c_str(), p);
        return pclose(p) == 0;
    }

    bool start(const std::string& tag) {
        // Tag and process id keep the folders of different tests and parallel runs apart.
        dir = std::filesystem::temp_directory_path().string() + "/vantor_server_" + tag + "_" + std::to_string(::getpid());
        std::filesystem::remove_all(dir);
        return launch();
    }
    // Stops the server and starts it again on the same data folder (a new port).
    bool restart() {
        stop();
        return launch();
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        // With no pid left, a second stop(), such as the destructor's, does nothing.
        pid = -1;
    }
    bool launch() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        // Port 0 lets the system choose, so servers running side by side do not collide.
        std::vector<std::string> argv = {"vantor-server", "--port", "0", "--data-dir", dir};
        argv.insert(argv.end(), args.begin(), args.end());
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            if (nofile > 0) {
                rlimit rl{rlim_t(nofile), rlim_t(nofile)};
                setrlimit(RLIMIT_NOFILE, &rl);
            }
            std::vector<char*> a;
            for (std::string& s : argv) a.push_back(s.data());
            a.push_back(nullptr);
            execv(binary().c_str(), a.data());
            _exit(127);
        }
        // Without closing this end, the read below would never see end of file when the child
        // exits before printing.
        close(fds[1]);
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        close(fds[0]);
        // The port follows the last colon: a line ending in ":41234" gives 41234. No colon, as
        // after a failed exec, means the start failed.
        auto colon = line.rfind(':');
        if (colon == std::string::npos) return false;
        port = std::atoi(line.c_str() + colon + 1);
        root = "http://127.0.0.1:" + std::to_string(port);
        return port > 0;
    }

    // With WNOHANG, 0 means the child is still running; an ended child is reaped here and gives
    // its pid.
    bool alive() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

    ~LiveServer() {
        stop();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};
