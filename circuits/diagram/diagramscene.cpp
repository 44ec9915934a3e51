/*
 * Lays the cables listed in a scene's JSON text between objects found by path, as ropes on a wire
 * layer or as plain records in wire::thewires. Entries are handled in order and the first bad one
 * ends the call with an error; cables laid before it remain, and the circuits are then not
 * rebuilt.
 */
#include "circuits/diagram/diagramscene.h"

#include <nlohmann/json.hpp>

#include "components/wire.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/core/text.h"

namespace diagramscene {

namespace {

// "a/b/c" looks for a top object "a", then "b/c" below it. When several tops share the name, the
// search goes on until one holds the rest.
eng::Object* find(const std::vector<eng::Object*>& tops, const std::string& path) {
    auto slash = path.find('/');
    std::string first = path.substr(0, slash);
    for (eng::Object* t : tops) {
        if (!t || t->name() != first) continue;
        if (slash == std::string::npos) return t;
        if (eng::Object* o = t->findPath(path.substr(slash + 1))) return o;
    }
    return nullptr;
}

// Alpha comes first: "#80FF0000" is red at 128 / 255, about half opaque. On false the colour is
// left as it was.
bool colour(const std::string& s, eng::Color& c) {
    if (s.size() != 9 || s[0] != '#') return false;
    auto v = eng::text::parseHex(s.substr(1));
    if (!v) return false;
    c = {float((*v >> 16) & 0xFF) / 255, float((*v >> 8) & 0xFF) / 255, float(*v & 0xFF) / 255, float(*v >> 24) / 255};
    return true;
}

// A scene without a cable layer (the plain device scene) gets one with the rope template, so its cables show
// as ropes.
wire* cablelayer(eng::World& w) {
    for (wire* c : w.allOfType<wire>())
        if (c->ropemodel) return c;
    auto* layer = w.create("wires")->add<wire>();
    layer->ropemodel = wire::makeropemodel(w)->ref();
    return layer;
}

}  // namespace

bool laycables(eng::World& w, const std::vector<eng::Object*>& tops, const std::string& json, std::string& error,
               bool ropes) {
    // Exceptions are off, so malformed text comes back as a discarded value.
    auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "the scene is not a JSON object";
        return false;
    }
    if (!doc.contains("cables")) return true;
    const auto& list = doc["cables"];
    if (!list.is_array()) {
        error = "cables is not a list";
        return false;
    }
    // An empty list creates no layer.
    wire* live = !ropes || list.empty() ? nullptr : cablelayer(w);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& c = list[i];
        auto fail = [&](const std::string& why) {
            error = "cable " + std::to_string(i) + ": " + why;
            return false;
        };
        if (!c.is_object() || !c.contains("from") || !c.contains("to") || !c["from"].is_string() || !c["to"].is_string())
            return fail("needs the texts from and to");
        eng::Object* a = find(tops, c["from"].get<std::string>());
        eng::Object* b = find(tops, c["to"].get<std::string>());
        if (!a) return fail("no object " + c["from"].get<std::string>());
        if (!b) return fail("no object " + c["to"].get<std::string>());
        eng::Color col{1, 1, 1, 1};
        if (c.contains("color") && (!c["color"].is_string() || !colour(c["color"].get<std::string>(), col)))
            return fail("color is \"#AARRGGBB\"");
        // If no rope could be made, the cable is still recorded below, so the circuit keeps the
        // connection.
        if (live && live->createwire(a, {0, 0, 0}, b, {0, 0, 0}, col, 0.01f)) continue;
        wire::awire r;
        r.start = a->ref(), r.end = b->ref(), r.col = col;
        wire::thewires.push_back(r);
    }
    // Done once after the loop, since each call converts every playing engine. The hook is empty
    // until a diagram has installed it.
    if (wire::rebuildcircuits) wire::rebuildcircuits();
    return true;
}

}  // namespace diagramscene
