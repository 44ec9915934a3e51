// Arbitrary bytes as frames arriving on a session: the transport's receive handler (replies, the data
// buffer, key rows), the record reader of the replay and the key frame reader. Nothing may crash or read
// past the bytes; the buffer stays bounded.
#include <cstddef>
#include <cstdint>

#include "classroom/session/remote.h"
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
    return int(total & 0);
}
