// vantor-session: the frames of a multi-user session and its codes, from the command line.
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "classroom/friendlycode.h"
#include "classroom/session/orbeckwebrtc.h"
#include "classroom/session/remote.h"
#include "classroom/session/remoteframes.h"
#include "classroom/session/sessionrules.h"

namespace rf = remoteframes;

namespace {

// A new command or frame kind needs its line here as well as its branch in main or frameCommand.
const char* kUsage =
    "usage: vantor-session frame KIND ARGS... [--number N]   print a frame as hex\n"
    "         open SLOTS | close | join RELAYID SLOT | leave RELAYID SLOT | probe TICK\n"
    "         keys RELAYID SLOT [41 digits 0/1] | data STAMP [K:HEX]... | reply KIND VALUE\n"
    "       vantor-session receive [--gnremote N] [--webrtc] HEX...   feed frames to a transport (--webrtc: to a\n"
    "                                               pupil's peer), print its state\n"
    "       vantor-session status MASTERSYSTEMS ANSWER...   what the master does for each pupils' status answer\n"
    "       vantor-session clientstatus SYSTEMS ANSWER...   a pupil's names and statuses after each answer\n"
    "         (SYSTEMS: each system's client index, comma-separated, -1 for the teacher's)\n"
    "       vantor-session replay COUNT FRAMEFILE            which of COUNT client systems gets which bytes\n"
    "         (FRAMEFILE: one frame in hex a line)\n"
    "       vantor-session code N                           the session code of a number\n"
    "       vantor-session decode TEXT                      the number of a session code\n";

// Help that was asked for is normal output with status 0. After a mistake it goes to stderr with
// status 2, so it never mixes with hex that a script reads from stdout.
int usage(bool asked = false) {
    std::fputs(kUsage, asked ? stdout : stderr);
    return asked ? 0 : 2;
}

// Accepts a decimal number only when the whole text is used and it lies within lo to hi. out is
// written on success alone, so a caller's default survives a failure. Twelve characters are enough
// for the limits used here ("-2147483648" has 11) and too few to overflow strtoll.
bool whole(const std::string& s, long long lo, long long hi, long long& out) {
    if (s.empty() || s.size() > 12) return false;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (*end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Hands back the exit status, so a command can report and leave in one return statement.
int bad(const std::string& what) {
    std::fprintf(stderr, "vantor-session: %s\n", what.c_str());
    return 2;
}

// Takes the arguments by value because it removes the option from them before looking at the rest.
int frameCommand(std::vector<std::string> a) {
    long long number = 0;
    // The option may stand anywhere. It has to go before the kind is read, since the branches
    // below test the exact argument count. Only the first one is taken; a second stays behind as
    // an ordinary argument.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] == "--number") {
            if (i + 1 >= a.size() || !whole(a[i + 1], INT32_MIN, INT32_MAX, number)) return bad("--number needs a number");
            a.erase(a.begin() + long(i), a.begin() + long(i) + 2);
            // The erase has shifted the elements, so the loop must not go on with its old index.
            break;
        }
    if (a.empty()) return usage();
    const std::string kind = a[0];
    // The range spans signed and unsigned 32-bit values, so a relay id can be typed either way:
    // 4294967295 and -1 both end up as ff ff ff ff in the frame.
    auto arg = [&](std::size_t i, long long& v) {
        return i < a.size() && whole(a[i], INT32_MIN, UINT32_MAX, v);
    };
    long long x = 0, y = 0;
    rf::Bytes payload;
    // Each branch checks its argument count and numbers in the condition itself, so a wrong count
    // or an unreadable number falls through to the usage text at the end.
    if (kind == "open" && a.size() == 2 && arg(1, x)) payload = rf::openPayload(std::int32_t(x));
    else if (kind == "close" && a.size() == 1) payload = rf::closePayload();
    else if ((kind == "join" || kind == "leave") && a.size() == 3 && arg(1, x) && arg(2, y))
        payload = kind == "join" ? rf::joinPayload(std::int32_t(x), std::int32_t(y)) : rf::leavePayload(std::int32_t(x), std::int32_t(y));
    else if (kind == "probe" && a.size() == 2 && arg(1, x)) payload = rf::probePayload(std::int32_t(x));
    else if (kind == "keys" && (a.size() == 3 || a.size() == 4) && arg(1, x) && arg(2, y)) {
        rf::KeyRow keys{};
        if (a.size() == 4) {
            if (a[3].size() != rf::kKeyCount || a[3].find_first_not_of("01") != std::string::npos)
                return bad("keys: 41 digits 0 or 1");
            // The frame carries the values 0 and 1, not the characters, hence the subtraction.
            for (int i = 0; i < rf::kKeyCount; ++i) keys[std::size_t(i)] = std::uint8_t(a[3][std::size_t(i)] - '0');
        }
        payload = rf::keysPayload(std::int32_t(x), std::int32_t(y), keys);
    } else if (kind == "data" && a.size() >= 2 && arg(1, x)) {
        rf::DataPayload d{std::int32_t(x)};
        for (std::size_t i = 2; i < a.size(); ++i) {
            auto colon = a[i].find(':');
            long long k = 0;
            // Without a colon this is empty and the test below stops before it uses the position.
            // "3:0aff" gives k 3 with the bytes 0a ff; "3:" decodes to no bytes, and add() then
            // leaves the record out.
            auto bytes = colon == std::string::npos ? std::nullopt : rf::fromHex(a[i].substr(colon + 1));
            if (!bytes || !whole(a[i].substr(0, colon), INT32_MIN, INT32_MAX, k)) return bad("data: records are K:HEX");
            d.add(std::int32_t(k), *bytes);
        }
        payload = d.bytes();
    } else if (kind == "reply" && a.size() == 3 && rf::kindByName(a[1]) && arg(2, x)) {
        // The condition has already found the name, so the second lookup holds a value. "reply
        // open 4294967295" builds the relay's refusal.
        payload = rf::replyPayload(*rf::kindByName(a[1]), std::uint32_t(x));
    } else {
        return usage();
    }
    // The header is added last, for all kinds alike. "frame close" prints 08000000 00000000
    // 66332211 00000000 without the spaces: length 8, number 0, the kind and a zero word.
    std::printf("%s\n", rf::toHex(rf::frame(std::int32_t(number), payload)).c_str());
    return 0;
}

void printState(const remote& r) {
    std::printf("connected %d sessionopening %d sessionopened %d clientsessionopening %d clientsessionopened %d "
                "wssessionid %u lastframe %d buffer %zu\n",
                int(r.connected), int(r.sessionopening), int(r.sessionopened), int(r.clientsessionopening),
                int(r.clientsessionopened), unsigned(r.wssessionid), int(r.wslastintramenum), r.frames.size());
    // Rows count from 0 and slots from 1, hence s + 1. A row without a held key prints nothing,
    // and a nonzero key byte shows as 1.
    for (std::size_t s = 0; s < r.remotekeystats.size(); ++s) {
        const auto& row = r.remotekeystats[s];
        bool any = false;
        std::string digits;
        for (auto k : row) digits += char('0' + (k ? 1 : 0)), any = any || k;
        if (any) std::printf("keys %zu %s\n", s + 1, digits.c_str());
    }
}

// Reads all arguments before delivering a frame, so a bad one ends the command with no partial
// state printed. Options may therefore also follow the frames they apply to.
int receiveCommand(std::vector<std::string> a) {
    remote r;
    // Starts with all eight slots, so key frames are not dropped for their slot unless --gnremote
    // lowers the number.
    r.gnremote = rf::kMaxClients;
    bool webrtc = false;
    std::vector<rf::Bytes> frames;
    for (std::size_t i = 0; i < a.size(); ++i) {
        long long n = 0;
        if (a[i] == "--gnremote") {
            // The bounds test must come first, because the increment inside whole() steps onto the
            // value and the loop then continues behind it.
            if (i + 1 >= a.size() || !whole(a[++i], 0, rf::kMaxClients, n)) return bad("--gnremote needs 0 to 8");
            r.gnremote = int(n);
        } else if (a[i] == "--webrtc") {
            webrtc = true;
        } else if (auto b = rf::fromHex(a[i])) {
            frames.push_back(std::move(*b));
        } else {
            return bad("not a frame in hex: " + a[i]);
        }
    }
    if (frames.empty()) return usage();
    // The session's flags as they stand once the master or client asked (the replies clear them).
    r.sessionopening = r.clientsessionopening = true;
    if (webrtc) {
        // As a pupil's peer receives them on its channel: data frames only.
        orbeckwebrtc peer;
        // The owner links the peer to r, whose state is printed at the end. The link is taken away
        // again before the peer is destroyed at the end of this block.
        peer.owner = &r;
        for (const auto& f : frames) peer.datahandler(f);
        peer.owner = nullptr;
    } else {
        for (const auto& f : frames) r.receive(f);
    }
    printState(r);
    return 0;
}

// Reads a list such as "0,0,-1": systems 0 and 1 belong to client 0 and system 2 to the teacher.
// On failure out may already hold the entries before the bad one, so the caller must not use it.
bool systemsList(const std::string& text, std::vector<std::int32_t>& out) {
    std::size_t at = 0;
    // Equality is let in so that the empty text after a trailing comma is still read, and refused
    // by whole(). After the last entry at is one past the size, which ends the loop.
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        long long v = 0;
        if (!whole(text.substr(at, comma - at), -1, rf::kMaxClients - 1, v)) return false;
        out.push_back(std::int32_t(v));
        at = comma + 1;
    }
    return !out.empty();
}

int statusCommand(const std::vector<std::string>& a) {
    // One view serves all answers, so each is compared with the ones before it. For system list
    // "0", the answer "*OKI*1*0*A" prints the name and a reset; "*OKI*3*0*A" after it prints the
    // name, a reset and a program run.
    sessionrules::MasterView v;
    if (a.size() < 2 || !systemsList(a[0], v.clients)) return bad("status: MASTERSYSTEMS (client indexes, -1 to 7) and answers");
    for (std::size_t i = 1; i < a.size(); ++i) {
        std::printf("answer %zu\n", i);
        // The program asked for with this answer has come back before the next.
        v.solutioninflight = false;
        for (const auto& x : sessionrules::masterstatus(v, a[i])) {
            switch (x.kind) {
                case sessionrules::Action::Name: std::printf("system %d name %s\n", x.index, x.text.c_str()); break;
                case sessionrules::Action::Initial: std::printf("system %d initial program\n", x.index); break;
                case sessionrules::Action::Restore: std::printf("system %d reset\n", x.index); break;
                case sessionrules::Action::Run: std::printf("system %d run program\n", x.index); break;
                case sessionrules::Action::Stop: std::printf("system %d stop\n", x.index); break;
                case sessionrules::Action::Left: std::printf("client %d left\n", x.index); break;
                case sessionrules::Action::Fetch: std::printf("client %d fetch program\n", x.index); break;
            }
        }
    }
    return 0;
}

int clientStatusCommand(const std::vector<std::string>& a) {
    // The view is carried from answer to answer, so a system whose client is missing from a later
    // answer keeps the name and status it had.
    sessionrules::ClientView v;
    if (a.size() < 2 || !systemsList(a[0], v.clients)) return bad("clientstatus: SYSTEMS (client indexes, -1 to 7) and answers");
    for (std::size_t i = 1; i < a.size(); ++i) {
        const bool ok = sessionrules::clientstatus(v, a[i]);
        std::printf("answer %zu%s\n", i, ok ? "" : " ignored");
        for (std::size_t j = 0; j < v.clients.size(); ++j)
            if (v.clients[j] >= 0)
                std::printf("system %zu client %d status %d name %s\n", j, v.clients[j], v.status[j],
                            v.names[j].empty() ? "-" : v.names[j].c_str());
    }
    return 0;
}

int replayCommand(const std::vector<std::string>& a) {
    long long count = 0;
    if (a.size() != 2 || !whole(a[0], 0, 100000, count)) return bad("replay: COUNT FRAMEFILE");
    std::ifstream in(a[1]);
    if (!in) return bad("replay: cannot read " + a[1]);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a file with CRLF line ends, and fromHex would
        // refuse the line for it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Counts frame lines only, including those reported as not hex or not data. Blank lines
        // and lines starting with # do not shift the numbers.
        ++n;
        auto f = rf::fromHex(line);
        if (!f) {
            std::printf("frame %d not hex\n", n);
            continue;
        }
        // kindOf is content with 12 bytes, but the stamp takes bytes 12 to 15, so the size needs
        // its own test before the read below.
        if (rf::kindOf(*f) != std::optional<std::uint32_t>(rf::Data) || f->size() < 16) {
            std::printf("frame %d not data\n", n);
            continue;
        }
        std::printf("frame %d stamp %d\n", n, *rf::i32At(*f, 12));
        // A frame whose records all fall outside COUNT, or are cut short, prints its stamp line
        // and nothing else.
        for (const auto& d : sessionrules::replay(*f, std::size_t(count)))
            std::printf("system %zu %s\n", d.system, rf::toHex(d.bytes).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) return usage();
    if (a[0] == "--help" || a[0] == "-h") return usage(true);
    // Copied, not referenced, because the erase below moves the next argument into a[0].
    const std::string cmd = a[0];
    a.erase(a.begin());
    if (cmd == "frame") return frameCommand(a);
    if (cmd == "receive") return receiveCommand(a);
    if (cmd == "status") return statusCommand(a);
    if (cmd == "clientstatus") return clientStatusCommand(a);
    if (cmd == "replay") return replayCommand(a);
    // The count is part of the condition, so "code" with no number or with two ends at the usage
    // text.
    if (cmd == "code" && a.size() == 1) {
        long long n = 0;
        if (!whole(a[0], 0, UINT32_MAX, n)) return bad("code: a number from 0 to 4294967295");
        std::printf("%s\n", friendlycode::utofc(std::uint32_t(n)).c_str());
        return 0;
    }
    if (cmd == "decode" && a.size() == 1) {
        std::uint32_t n = 0;
        // Text that is no session code is a result and not a misuse: it prints "invalid" on stdout
        // and returns 1, which a script can tell from the 2 for bad arguments.
        if (a[0].empty() || !friendlycode::fctou(a[0], n)) {
            std::printf("invalid\n");
            return 1;
        }
        std::printf("%u\n", unsigned(n));
        return 0;
    }
    return usage();
}
