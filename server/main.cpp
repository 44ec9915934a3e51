// vantor-server: the local web service.
//   vantor-server --port N --data-dir DIR [settings]  serve on 127.0.0.1:N (0 picks a free port)
//   vantor-server --data-dir DIR --create-account NAME   (the password is read from stdin, one line)
//   vantor-server --data-dir DIR --import-global FILE...  global devices, scenes and bundles, offline
#include <fcntl.h>
#include <sys/file.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "server/httpserver.h"
#include "server/relay.h"
#include "server/service.h"
#include "server/store.h"

namespace {

// A signal handler gets no context argument, so it reaches the server through this pointer, which
// main sets before it installs onSignal.
vsrv::HttpServer* gServer = nullptr;
// stop() does no more than set an atomic flag, which a signal handler may do; run() then returns
// and main ends normally with 0.
void onSignal(int) {
    if (gServer) gServer->stop();
}

const char* kUsage =
    "usage: vantor-server --port N --data-dir DIR [settings]\n"
    "       vantor-server --data-dir DIR --create-account NAME   (password on stdin)\n"
    "       vantor-server --data-dir DIR --import-global FILE...  (device and scene packages, content bundles)\n"
    "settings (defaults in brackets; see server/README.md):\n"
    "  --max-memory MIB        bytes held for all connections together [256]\n"
    "  --max-body KIB          body of one request from a signed-in client [65536]\n"
    "  --max-connections N     open connections [open-file limit less 64]\n"
    "  --progress-window S     seconds in which a request must move 16 KiB or finish [10]\n"
    "  --session-idle S        seconds after which an unused sign-in session ends [43200]\n"
    "  --quota MIB             stored content per account, 0 for none [1024]\n"
    "  --max-sessions N        sign-in sessions of each kind (password, connection code) [50000]\n"
    "  --code-sign-ins N       connection-code sign-ins a minute, per code and per address [60]\n"
    "  --host NAME             a Host name accepted besides 127.0.0.1, localhost and [::1] (repeatable)\n"
    "  --relay-max-frame KIB   largest frame on the multi-user relay [1024]\n"
    "  --relay-connections N   open relay connections [512]\n"
    "  --slot-idle S           seconds after which a silent multi-user pupil leaves its slot [10]\n";

// Help that was asked for goes to stdout with exit code 0; a wrong command line goes to stderr
// with 2, which keeps it apart from the 1 that main returns for failures at work.
int usage(bool asked = false) {
    std::fputs(kUsage, asked ? stdout : stderr);
    return asked ? 0 : 2;
}

// A whole non-negative number within [0, max]; false for anything else ("abc", "12x", "-1", "").
bool number(const char* s, long long max, long long& out) {
    if (!s || !*s) return false;
    long long v = 0;
    for (const char* p = s; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        // The limit is tested after each digit, so v is at most max before the next
        // multiplication. With main's max of 2^40 the largest intermediate value is about 1.1e13,
        // far inside long long.
        v = v * 10 + (*p - '0');
        if (v > max) return false;
    }
    out = v;
    return true;
}

// The key that seals pupils' class codes: made once, kept in the data folder readable by its owner only.
bool loadKey(const std::string& path, vsrv::Bytes& key) {
    // Sized before use, because read and randombytes_buf both take their length from key.size().
    key.assign(crypto_secretbox_KEYBYTES, 0);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A key file that opens is final: a short one makes the start fail instead of being replaced,
    // since a new key could not open what the old one sealed.
    if (fd >= 0) {
        ssize_t n = ::read(fd, key.data(), key.size());
        ::close(fd);
        return n == ssize_t(key.size());
    }
    randombytes_buf(key.data(), key.size());
    // O_EXCL makes this fail if the file exists after all, because another process has just made
    // it or because it could not be opened for reading, so an existing key is not overwritten. The
    // mode is given at creation, so the file is at no moment readable by others.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, key.data(), key.size()) == ssize_t(key.size());
    ::close(fd);
    return ok;
}

}  // namespace

// Options are read first; then the folder, the key and the database are opened in that order for
// all three modes. Each mode returns from its own branch, so creating an account wins over
// importing, and importing over serving. Failures at work return 1.
int main(int argc, char** argv) {
    // -1 stands for "not given", because 0 is a valid request for a free port.
    int port = -1;
    std::string dataDir, createName;
    std::vector<std::string> imports;
    vsrv::HttpLimits limits;
    vsrv::ServiceSettings settings;
    vsrv::RelayLimits relayLimits;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        long long v = 0;
        // Null for the last argument, so a trailing "--port" without a value ends in the
        // whole-number message below.
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--help" || a == "-h") return usage(true);
        if (a == "--data-dir" && next) dataDir = argv[++i];
        else if (a == "--create-account" && next) createName = argv[++i];
        else if (a == "--import-global" && next) {
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) imports.push_back(argv[++i]);
        } else if (a == "--host" && next) settings.hosts.push_back(argv[++i]);
        else if (!next || !number(next, 1LL << 40, v)) {
            std::fprintf(stderr, "vantor-server: %s needs a whole number\n", a.c_str());
            return usage();
        } else {
            // Steps over the value just parsed. The 2^40 cap keeps the conversions below in range:
            // v << 20 gives at most 2^60, and v * 1000 about 1.1e15.
            ++i;
            // A value out of range fails its own test and matches no later name, so "--port 70000"
            // falls through the chain to usage().
            if (a == "--port" && v <= 65535) port = int(v);
            else if (a == "--max-memory" && v >= 1) limits.maxHeld = std::size_t(v) << 20;
            else if (a == "--max-body" && v >= 1) limits.maxBody = std::size_t(v) << 10;
            else if (a == "--max-connections" && v >= 1) limits.maxConnections = std::size_t(v);
            else if (a == "--progress-window" && v >= 1) limits.windowMs = v * 1000;
            else if (a == "--session-idle" && v >= 1) settings.sessionIdleMs = v * 1000;
            else if (a == "--quota") settings.quotaBytes = v << 20;
            else if (a == "--max-sessions" && v >= 1) settings.maxSessionsPerKind = std::size_t(v);
            else if (a == "--code-sign-ins" && v >= 1 && v <= 1000000) settings.codeSignInsPerMinute = int(v);
            else if (a == "--relay-max-frame" && v >= 1 && v <= (1 << 20)) relayLimits.maxFrame = std::size_t(v) << 10;
            else if (a == "--relay-connections" && v >= 1) relayLimits.maxConnections = std::size_t(v);
            else if (a == "--slot-idle" && v >= 1) settings.slotIdleMs = v * 1000;
            else return usage();
        }
    }
    // The data folder is needed in every mode, the port just when there is neither an account to
    // create nor a file to import.
    if (dataDir.empty() || (createName.empty() && imports.empty() && port < 0)) return usage();
    // Must come before loadKey, which may draw random bytes. A repeated sodium_init returns 1, so
    // a negative result alone means failure.
    if (sodium_init() < 0) {
        std::fprintf(stderr, "vantor-server: libsodium did not start\n");
        return 1;
    }
    std::error_code ec;
    // With ec the call does not throw; a folder that could not be made shows when loadKey fails to
    // create its file. The folder is narrowed to its owner before the database is made in it, as
    // vantor.db gets its own mode after opening.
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
    settings.bundleDir = dataDir + "/bundles";
    // Declared after store, so it is destroyed first and the reference to the store stays valid
    // for its whole life.
    vsrv::Service service(*store, key, settings);

    if (!createName.empty()) {
        std::string password;
        std::getline(std::cin, password);
        // getline removes the "\n" but leaves the "\r" of a CRLF line: "abc\r\n" arrives as
        // "abc\r" and becomes "abc". back() on an empty string is undefined, hence the first test.
        if (!password.empty() && password.back() == '\r') password.pop_back();
        if (!service.createAccount(createName, password, error)) {
            std::fprintf(stderr, "vantor-server: %s\n", error.c_str());
            return 1;
        }
        std::printf("account %s created\n", createName.c_str());
        return 0;
    }

    if (!imports.empty()) {
        // Offline, beside a running server or not (SQLite serialises the writes); a package that does not
        // read stops the import with its reason, the ones before it kept.
        for (const auto& file : imports) {
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "vantor-server: %s: cannot read\n", file.c_str());
                return 1;
            }
            // The extra parentheses around the first iterator keep this from being parsed as a
            // function declaration.
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The package's kind by its first bytes: a device, a scene or a content bundle.
            const char* kind = text.rfind("vantor-global-scene ", 0) == 0 ? "scene"
                               : text.rfind("VNTBUNDL", 0) == 0          ? "bundle"
                                                                         : "device";
            std::optional<std::string> name;
            // The three kinds start with different letters, so one character decides. A bundle is
            // also given its base name: "/tmp/a.bin" gives "a.bin", and without a slash rfind
            // returns npos, npos + 1 is 0 and the whole name is kept.
            if (kind[0] == 's') name = service.importGlobalScene(text, error);
            else if (kind[0] == 'b') name = service.importGlobalBundle(file.substr(file.rfind('/') + 1), text, error);
            else name = service.importGlobalDevice(text, error);
            if (!name) {
                std::fprintf(stderr, "vantor-server: %s: %s\n", file.c_str(), error.c_str());
                return 1;
            }
            std::printf("global %s %s imported\n", kind, name->c_str());
        }
        return 0;
    }

    // One server per data folder: a second one refuses to start rather than share the database (adding
    // an account beside a running server is fine: SQLite serialises the write).
    int lockFd = ::open((dataDir + "/server.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The lock belongs to the open descriptor, which is kept until the process ends, so the kernel
    // frees it even after a crash; the file left behind means nothing by itself. LOCK_NB makes a
    // second server fail at once instead of waiting.
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "vantor-server: another server is using %s\n", dataDir.c_str());
        return 1;
    }
    // The handler needs the server that is still being constructed, so it goes through this
    // pointer, filled in right after and before run() can call the handler.
    vsrv::HttpServer* serving = nullptr;
    vsrv::HttpServer server(
        [&](const vsrv::HttpRequest& r) {
            // Taken while the handler runs, as current() belongs to the request being handled; the
            // callback keeps its own copy for an answer that comes later.
            std::uint64_t ticket = serving->current();
            return service.handle(r, [&serving, ticket](vsrv::HttpResponse a) { serving->finish(ticket, a); });
        },
        limits);
    serving = &server;
    server.setTick([&] { return service.poll(); });
    server.setAdmit([&](const vsrv::HttpRequest& head) { return service.signedIn(head); });
    // The multi-user relay: WebSocket upgrades on /relay, from a signed-in client of our own pages.
    vsrv::RelayGrants grants;
    vsrv::Relay relay(grants, relayLimits);
    service.setRelayGrants(&grants);
    // On 0 the socket belongs to the relay. A 503 comes from adopt() returning false before it has
    // touched fd, so the HTTP server still owns the socket and can send the refusal.
    server.setUpgrade([&](const vsrv::HttpRequest& r, int fd) {
        if (r.path != "/relay") return -1;
        auto who = service.relayCaller(r);
        if (!who) return 403;
        return relay.adopt(fd, r, who->sidHash, who->password) ? 0 : 503;
    });
    relay.start();
    int bound = server.listen(port);
    if (bound < 0) {
        std::fprintf(stderr, "vantor-server: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return 1;
    }
    gServer = &server;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Writing to a socket whose client has gone then returns an error instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("vantor-server listening on 127.0.0.1:%d\n", bound);
    // stdout to a pipe is block buffered, so without the flush a program waiting to learn the port
    // chosen for 0 would not see this line.
    std::fflush(stdout);
    server.run();
    return 0;
}
