/*
 * Works out what follows from a status answer or a data frame and leaves carrying it out to the
 * caller. masterstatus compares the answer with the state kept in the view, updates that state and
 * returns the actions in order; clientstatus only copies names and statuses. Both split the text
 * after "*OKI*" at "$" into one piece per client index, and each piece at "*" into fields.
 */
#include "classroom/session/sessionrules.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/text.h"

namespace rf = remoteframes;

namespace sessionrules {

namespace {

// Text that is not wholly a number, or is longer than 18 characters, counts as 0; 18 digits still
// fit a long long.
std::int64_t decimal(const std::string& s) {
    if (s.empty() || s.size() > 18) return 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    return *end == '\0' ? v : 0;
}

bool oki(const std::string& a, std::string& rest) {
    if (a.size() < 5 || a.compare(0, 5, "*OKI*") != 0) return false;
    rest = a.substr(5);
    return true;
}

}  // namespace

std::vector<Action> masterstatus(MasterView& v, const std::string& answer) {
    std::vector<Action> out;
    std::string rest;
    if (!oki(answer, rest)) return out;
    // New statuses start at 0, so a first answer with status 0 is no change and gives neither
    // Initial nor Left.
    v.status.resize(v.clients.size(), 0);
    v.names.resize(v.clients.size());
    v.progchanged.resize(rf::kMaxClients, 0);
    auto pieces = eng::text::split(rest, '$');
    const std::size_t n = std::min<std::size_t>(rf::kMaxClients, pieces.size());
    for (std::size_t c = 0; c < n; ++c) {
        auto f = eng::text::split(pieces[c], '*');
        // A short piece is skipped, but c still advances, so later pieces keep their client index.
        if (f.size() < 3) continue;
        const std::int32_t s = std::int32_t(decimal(f[0]));
        bool left = false;
        for (std::size_t j = 0; j < v.clients.size(); ++j) {
            if (v.clients[j] != std::int32_t(c)) continue;
            v.names[j] = f[2];
            out.push_back({Action::Name, std::int32_t(j), f[2]});
            // The name is reported with every answer, the actions below only on a change. A status
            // without a branch, such as 2, is stored silently.
            if (s == v.status[j]) continue;
            if (s == 0) {
                out.push_back({Action::Initial, std::int32_t(j), ""});
                left = true;
            } else if (s == 1 || s == 3) {
                out.push_back({Action::Restore, std::int32_t(j), ""});
                if (s == 3) out.push_back({Action::Run, std::int32_t(j), ""});
            } else if (s == 4) {
                out.push_back({Action::Stop, std::int32_t(j), ""});
            }
            v.status[j] = s;
        }
        if (left) out.push_back({Action::Left, std::int32_t(c), ""});
        const std::int32_t counter = std::int32_t(decimal(f[1]));
        // With one fetch in flight a second risen counter is not stored, so it still counts as
        // risen in a later answer. Counters 3 and 1 against stored 2 and 0 fetch client 0 and
        // leave client 1 at 0. The caller has to clear the flag.
        if (counter > v.progchanged[c] && !v.solutioninflight) {
            v.progchanged[c] = counter;
            v.solutioninflight = true;
            out.push_back({Action::Fetch, std::int32_t(c), ""});
        }
    }
    return out;
}

bool clientstatus(ClientView& v, const std::string& answer) {
    std::string rest;
    if (!oki(answer, rest)) return false;
    v.names.resize(v.clients.size());
    v.status.resize(v.clients.size(), 0);
    auto pieces = eng::text::split(rest, '$');
    const std::size_t n = std::min<std::size_t>(rf::kMaxClients, pieces.size());
    for (std::size_t j = 0; j < n; ++j) {
        auto f = eng::text::split(pieces[j], '*');
        if (f.size() < 2) continue;
        for (std::size_t i = 0; i < v.clients.size(); ++i)
            if (v.clients[i] == std::int32_t(j)) {
                v.names[i] = f[1];
                v.status[i] = std::int32_t(decimal(f[0]));
            }
    }
    return true;
}

std::vector<Delivery> replay(const rf::Bytes& frame, std::size_t count) {
    std::vector<Delivery> out;
    rf::forEachRecord(frame, [&](const rf::Record& r) {
        // A cut record is refused whole. With count 3, k 0 goes to system 2 and k 2 to system 0.
        if (r.length < 1 || r.k < 0 || std::size_t(r.k) >= count || r.present < std::size_t(r.length)) return;
        out.push_back({count - 1 - std::size_t(r.k), rf::Bytes(r.data, r.data + r.present)});
    });
    return out;
}

}  // namespace sessionrules
