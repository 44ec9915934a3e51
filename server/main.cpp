// vantor-server: the local web service.
//   vantor-server --port N --data-dir DIR            serve on 127.0.0.1:N (0 picks a free port)
//   vantor-server --data-dir DIR --create-account NAME   (the password is read from stdin, one line)
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "server/httpserver.h"
#include "server/service.h"
#include "server/store.h"

namespace {

vsrv::HttpServer* gServer = nullptr;
void onSignal(int) {
    if (gServer) gServer->stop();
}

int usage() {
    std::fprintf(stderr,
                 "usage: vantor-server --port N --data-dir DIR\n"
                 "       vantor-server --data-dir DIR --create-account NAME   (password on stdin)\n");
    return 2;
}

// The key that seals pupils' class codes: made once, kept in the data folder readable by its owner only.
bool loadKey(const std::string& path, vsrv::Bytes& key) {
    key.assign(crypto_secretbox_KEYBYTES, 0);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t n = ::read(fd, key.data(), key.size());
        ::close(fd);
        return n == ssize_t(key.size());
    }
    randombytes_buf(key.data(), key.size());
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, key.data(), key.size()) == ssize_t(key.size());
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int port = -1;
    std::string dataDir, createName;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
        else if (a == "--data-dir" && i + 1 < argc) dataDir = argv[++i];
        else if (a == "--create-account" && i + 1 < argc) createName = argv[++i];
        else return usage();
    }
    if (dataDir.empty() || (createName.empty() && (port < 0 || port > 65535))) return usage();
    if (sodium_init() < 0) {
        std::fprintf(stderr, "vantor-server: libsodium did not start\n");
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    ::chmod(dataDir.c_str(), 0700);
    vsrv::Bytes key;
    if (!loadKey(dataDir + "/secret.key", key)) {
        std::fprintf(stderr, "vantor-server: cannot read or make %s/secret.key\n", dataDir.c_str());
        return 1;
    }
    std::string error;
    auto store = vsrv::openSqliteStore(dataDir + "/vantor.db", error);
    if (!store) {
        std::fprintf(stderr, "vantor-server: cannot open the database: %s\n", error.c_str());
        return 1;
    }
    ::chmod((dataDir + "/vantor.db").c_str(), 0600);
    vsrv::Service service(*store, key);

    if (!createName.empty()) {
        std::string password;
        std::getline(std::cin, password);
        if (!password.empty() && password.back() == '\r') password.pop_back();
        if (!service.createAccount(createName, password, error)) {
            std::fprintf(stderr, "vantor-server: %s\n", error.c_str());
            return 1;
        }
        std::printf("account %s created\n", createName.c_str());
        return 0;
    }

    vsrv::HttpServer server([&](const vsrv::HttpRequest& r) { return service.handle(r); });
    int bound = server.listen(port);
    if (bound < 0) {
        std::fprintf(stderr, "vantor-server: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return 1;
    }
    gServer = &server;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("vantor-server listening on 127.0.0.1:%d\n", bound);
    std::fflush(stdout);
    server.run();
    return 0;
}
