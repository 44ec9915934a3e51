// Feeds arbitrary answer bodies to the client: the framing and scrambler, every slot landing, the
// compressed-text and Deflate readers and the byte primitives. Nothing may crash, hang or allocate without
// bound.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "core/vantormain.h"
#include "storage/framing.h"
#include "storage/scrambler.h"
#include "storage/stringcompressor.h"
#include "storage/xyz.h"

namespace {
// Transport that answers at once: start files a completed 200 with the current body under a new
// id, and take hands it over and forgets it, so no network or waiting is involved.
struct OneShot : eng::net::HttpTransport {
    std::map<eng::net::RequestId, eng::net::HttpResponse> r;
    eng::net::RequestId next = 1;
    eng::Bytes body;
    eng::net::RequestId start(eng::net::HttpRequest) override {
        eng::net::HttpResponse x;
        x.completed = true;
        x.status = 200;
        x.body = body;
        r[next] = x;
        return next++;
    }
    void poll() override {}
    bool finished(eng::net::RequestId id) const override { return r.count(id) > 0; }
    std::optional<eng::net::HttpResponse> take(eng::net::RequestId id) override {
        auto it = r.find(id);
        if (it == r.end()) return std::nullopt;
        auto x = it->second;
        r.erase(it);
        return x;
    }
    void cancel(eng::net::RequestId id) override { r.erase(id); }
    float progress(eng::net::RequestId) const override { return 0; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    std::string out;
    xyzframe::unframe(s, out);
    xyzcrypt::DecryptString2(s, out);
    StringCompressor::DecompressString(s);
    eng::Bytes b(data, data + size);
    StringCompressor::Decompress(b, 1 << 20);
    std::int32_t pos = 0;
    std::string text;
    // A successful read consumes at least the 4-byte count, so even a run of empty strings reaches
    // the end and the loop stops.
    while (vantormain::pop(b, pos, text)) {
    }

    // Both live across inputs, and the client is given a pointer to the transport; t is declared
    // first, so it is destroyed after c.
    static OneShot t;
    static xyz c;
    c.settransport(&t);
    // Set before the requests, since start copies body into the answer it stores. The arguments
    // below are fixed: just the answer varies.
    t.body = b;
    c.deletescene("a");
    c.loaduserprog("1", "2");
    c.loadscene("a");
    c.getscenelist("1", true);
    c.getdevicedate("a", -1);
    c.loadsolution("1", "2");
    c.getwrtcidremotesession("1", "1", "1");
    c.createuserxyz("", "a", "b");
    c.pump();
    return 0;
}
