// Arbitrary bytes as frames arriving on a session: the transport's receive handler (replies, the data
// buffer, key rows), the record reader of the replay and the key frame reader, a pupil's WebRTC peer;
// and as texts: the service's status answers and a peer's candidate list. Nothing may crash or read past
// the bytes; the buffer stays bounded.
#include <cstddef>
#include <cstdint>

#include "classroom/session/orbeckwebrtc.h"
#include "classroom/session/remote.h"
#include "classroom/session/sessionrules.h"
#include "classroom/session/remoteframes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static remote r;
    r.gnremote = 8;
    remoteframes::Bytes f(data, data + size);
    r.receive(f);
    if (r.frames.size() > remote::maxheldframes) __builtin_trap();
    std::size_t total = 0;
    remoteframes::forEachRecord(f, [&](const remoteframes::Record& rec) {
        if (rec.present > 0) total += rec.data[rec.present - 1];
    });
    (void)remoteframes::readKeys(f, 8);
    for (const auto& d : sessionrules::replay(f, 5))
        if (d.system >= 5) __builtin_trap();
    static orbeckwebrtc peer;
    peer.owner = &r;
    peer.datahandler(f);
    if (r.frames.size() > remote::maxheldframes) __builtin_trap();
    const std::string text(f.begin(), f.end());
    static sessionrules::MasterView master{{0, 1, 1, -1, 7}, {}, {}, {}, false};
    master.solutioninflight = false;
    for (const auto& x : sessionrules::masterstatus(master, "*OKI*" + text))
        if (x.index < 0 || x.index >= 8) __builtin_trap();
    static sessionrules::ClientView client{{-1, 0, 7}, {}, {}};
    sessionrules::clientstatus(client, "*OKI*" + text);
    total += orbeckwebrtc::readcandidates(text).size();
    return int(total & 0);
}
