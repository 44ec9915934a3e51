#pragma once
// Outside input into every ready robot: any bytes as a peer's packet, a stored payload and a tool's serial
// frame, any values into every function of its Python module. Nothing may crash; a call raises only the
// module's TypeErrors; the robot's pose stays finite. Shared by the sweep test and the fuzz target.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include "python/value.h"
#include "python/vm.h"
#include "robots/aandd.h"
#include "robots/codey.h"
#include "robots/dash.h"
#include "robots/mbot.h"
#include "robots/ruveviz.h"
#include "robots/tello.h"

namespace robotinputs {

// A value made from the next bytes: a number, a text, a bool or None.
inline Quenlet::Value value(const std::uint8_t*& p, const std::uint8_t* end) {
    if (p >= end) return Quenlet::Value();
    const std::uint8_t kind = *p++;
    if (kind % 4 == 0 && end - p >= 8) {
        double d;
        std::memcpy(&d, p, 8);
        p += 8;
        return Quenlet::Value::real(d);
    }
    if (kind % 4 == 1) {
        std::string s;
        while (p < end && *p != 0 && s.size() < 24) s += char(*p++);
        return Quenlet::Value::str8(s);
    }
    if (kind % 4 == 2) return Quenlet::Value::boolean(kind & 0x80);
    return Quenlet::Value::int32(std::int32_t(kind) - 128);
}

template <class R>
void calls(R& r, const std::uint8_t* data, std::size_t size) {
    static Quenlet::Machine machine;
    const std::uint8_t* p = data;
    const std::uint8_t* end = data + size;
    r._importloaded.assign(r._importloaded.size(), 1);
    while (p < end) {
        const auto& fns = R::functions();
        const auto& f = fns[*p++ % fns.size()];
        Quenlet::Args args;
        const std::size_t n = p < end ? *p++ % 5 : 0;
        for (std::size_t i = 0; i < n; ++i) args.push_back(value(p, end));
        Quenlet::Kwargs named;
        if (p < end && *p++ % 7 == 0) named.emplace_back(0, Quenlet::Value::int32(1));
        try {
            r.Apply(f.call, machine, nullptr, &args, named.empty() ? nullptr : &named);
        } catch (const Quenlet::PyError& e) {
            // Only the count errors: the module counts as imported here.
            if (e.kind != "TypeError" || e.message.find(" expect ") == std::string::npos) std::abort();
        }
    }
}

inline bool finite(const eng::Object& o) {
    const eng::vec3 p = o.transform().position();
    const eng::quat q = o.transform().rotation();
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(q.x) &&
           std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The mBot: its packet receiver, payload loader and serial answer.
inline void bytes(mbot& m, const std::uint8_t* data, std::size_t size) {
    eng::Bytes b(data, data + size);
    m.receivenetworkpacket(b);
    // The packet's own size with these bytes in it: past the length test, into the pose readers.
    eng::Bytes framed(96, 0);
    framed[0] = 96;
    std::copy_n(b.begin(), std::min<std::size_t>(b.size(), 92), framed.begin() + 4);
    m.receivenetworkpacket(framed);
    std::int32_t pos = 0;
    m.load(b, pos);
    m.externalexchange(b);
    if (!finite(m.object())) std::abort();
}

// The Codey: its stored payload (the sensor dial).
inline void bytes(codeyrocky& c, const std::uint8_t* data, std::size_t size) {
    eng::Bytes b(data, data + size);
    std::int32_t pos = 0;
    c.load(b, pos);
    if (!finite(c.object())) std::abort();
}

// The game robot: a peer's packet as it comes and framed with a size that passes the length test for the
// count it announces, so the pose and projectile readers see the bytes; never more than 64 projectiles.
inline void bytes(angelanddemon& g, const std::uint8_t* data, std::size_t size) {
    eng::Bytes b(data, data + size);
    g.receivenetworkpacket(b);
    const std::int32_t n = size > 0 ? std::int32_t(data[0] % 4) : 0;
    eng::Bytes framed(std::size_t(180 + 28 * n), 0);
    const std::int32_t len = std::int32_t(framed.size());
    std::memcpy(framed.data(), &len, 4);
    std::copy_n(b.begin(), std::min(b.size(), framed.size() - 4), framed.begin() + 4);
    std::memcpy(framed.data() + 176, &n, 4);
    g.receivenetworkpacket(framed);
    if (!finite(g.object()) || g.projectiles() > 64) std::abort();
}

}  // namespace robotinputs
