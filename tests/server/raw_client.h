/*
 * Builds HTTP requests as plain text, sends each over a connection of its own and collects the
 * reply for the server tests. A Req describes the request; call() scrambles its text and writes
 * the headers, rawExchange() carries the bytes, and the resulting Answer gives status, cookie and
 * unframed text. signIn() runs that path once and returns the cookie and id that later requests
 * put back into Req. The functions at the end read a process's figures from /proc instead.
 */
#pragma once
// Requests to a running vantor-server over raw loopback sockets, so each one is exactly what a client (or
// an attacker) sends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "server_fixture.h"
#include "storage/framing.h"
#include "storage/scrambler.h"

using Clock = std::chrono::steady_clock;

// A connection from a chosen loopback source address (any 127.x.y.z binds), or -1.
inline int connectFrom(int port, const std::string& source) {
    if (source.empty()) return connectLoopback(port);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in s{};
    s.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &s.sin_addr);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The source address must be bound before connecting. Its port stays 0 from the zeroed struct,
    // so the kernel picks a free one.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&s), sizeof s) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // A read that waits 5 s returns -1, which ends the loop in rawExchange() with whatever had
    // arrived.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}
inline int connectTo(int port) { return connectLoopback(port); }

struct Answer {
    int status = 0;
    std::string head, body;
    std::string cookie() const {
        auto p = head.find("Set-Cookie: ");
        if (p == std::string::npos) return "";
        // Skips the 12 characters of "Set-Cookie: " and stops before the attributes: "Set-Cookie:
        // k=v1; Path=/" gives "k=v1", ready to send back as a Cookie header.
        return head.substr(p + 12, head.find(';', p) - p - 12);
    }
    // The text of a framed answer, else the body.
    std::string text() const {
        std::string t;
        return xyzframe::unframe(body, t) ? t : body;
    }
};

inline Answer rawExchange(int port, const std::string& raw, const std::string& source = "") {
    Answer a;
    int fd = connectFrom(port, source);
    // A failed connection leaves status 0, as does a reply without a complete head.
    if (fd < 0) return a;
    ::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
    std::string all;
    char buf[65536];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) all.append(buf, std::size_t(n));
    ::close(fd);
    auto end = all.find("\r\n\r\n");
    // Twelve characters are the least that hold "HTTP/1.1 200"; the status digits begin at offset
    // 9.
    if (all.size() < 12 || end == std::string::npos) return a;
    a.status = std::atoi(all.c_str() + 9);
    a.head = all.substr(0, end);
    a.body = all.substr(end + 4);
    return a;
}

struct Req {
    Req(std::string t, std::string sc = "xyz2", std::string ck = "", std::string h = "127.0.0.1", std::string o = "",
        bool p = true)
        : text(std::move(t)), script(std::move(sc)), cookie(std::move(ck)), host(std::move(h)), origin(std::move(o)), post(p) {}
    std::string text, script, cookie, host, origin;
    bool post;
    std::string source;  // the client's loopback address, empty for 127.0.0.1
};

inline Answer call(int port, const Req& r) {
    std::string s = xyzcrypt::CryptString(r.text);
    std::string head = (r.post ? "POST /xyz/" + r.script + ".php" : "GET /xyz/" + r.script + ".php?r=" + s) + " HTTP/1.1\r\n";
    // An empty host, origin or cookie drops its header entirely, so a test can send a request
    // without it.
    if (!r.host.empty()) head += "Host: " + r.host + "\r\n";
    if (!r.origin.empty()) head += "Origin: " + r.origin + "\r\n";
    if (!r.cookie.empty()) head += "Cookie: " + r.cookie + "\r\n";
    std::string body = r.post ? "datas=" + s : "";
    head += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return rawExchange(port, head + body, r.source);
}

inline std::string text(int port, const Req& r) { return call(port, r).text(); }

// A signed-in user: cookie and id.
struct Who {
    std::string cookie, id;
};
inline Who signIn(int port, const std::string& name, const std::string& pw) {
    Answer a = call(port, {"u*" + name + "**" + pw});
    std::string t = a.text();
    Who w;
    if (t.rfind("*OKI*", 0) != 0) return w;
    w.cookie = a.cookie();
    // "*OKI*12*rest" has its next star at 7, so two characters from offset 5 give "12".
    w.id = t.substr(5, t.find('*', 5) - 5);
    return w;
}

inline long procField(pid_t pid, const std::string& key) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

// CPU time (user + system) of a process, in clock ticks.
inline long cpuTicks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or brackets, so counting
    // starts after the last ")", at field 3.
    std::istringstream in(all.substr(all.rfind(')') + 2));
    std::string v;
    long ut = 0, st = 0;
    for (int i = 3; i <= 15 && in >> v; ++i) {
        if (i == 14) ut = std::atol(v.c_str());
        if (i == 15) st = std::atol(v.c_str());
    }
    return ut + st;
}

