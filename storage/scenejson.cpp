// JSON views of the stored-format records.
#include "storage/scenejson.h"

#include <charconv>
#include <cmath>
#include <map>

#include "engine/core/text.h"
#include "storage/scrambler.h"

namespace scenecodec {
namespace {

// A braced list of plain numbers becomes a JSON array; the lists further down become objects
// because each element is a pair that starts with a string.
nlohmann::json vec(const eng::vec3& v) { return {floatjson(v.x), floatjson(v.y), floatjson(v.z)}; }
// The scalar part w comes last, after x, y and z.
nlohmann::json quatjson(const eng::quat& q) { return {floatjson(q.x), floatjson(q.y), floatjson(q.z), floatjson(q.w)}; }
std::string hex(const eng::Bytes& b) { return eng::text::toLower(xyzcrypt::toHex(b)); }

nlohmann::json end(const cableend& e) {
    return {{"system", e.system}, {"connector", e.connector}, {"name", e.name}, {"offset", vec(e.offset)}};
}

}  // namespace

// Converts through the shortest decimal text that still reads back as the same float. A direct
// cast would show the float's rounding error: 0.1f would appear as 0.10000000149011612, while this
// way it gives 0.1. NaN and the infinities have no JSON number and become null.
nlohmann::json floatjson(float f) {
    if (!std::isfinite(f)) return nullptr;
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    // to_chars writes no terminating zero, so the end it returned bounds the parse.
    std::from_chars(buf, r.ptr, d);
    return d;
}

// The format has to be given because the codes overlap: -7 is a missing initial scale in a scene,
// an unknown kind in a program and a missing count in a solution. The tables must follow the codes
// returned by the decoders.
std::string codetext(const std::string& format, std::int32_t code) {
    if (code == 0) return "";
    static const std::map<std::int32_t, const char*> scene = {
        {-1, "not a scene file (no data, no Deflate stream, or another magic)"},
        {-2, "version missing"}, {-100, "unsupported version"}, {-101, "camera position missing"},
        {-102, "camera rotation missing"}, {-3, "system count missing"}, {-4, "system name missing"},
        {-104, "internal name missing"}, {-5, "initial position missing"}, {-6, "initial rotation missing"},
        {-7, "initial scale missing"}, {-8, "mass missing"}, {-113, "static friction missing"},
        {-114, "dynamic friction missing"}, {-115, "bounciness missing"}, {-108, "blocks right missing"},
        {-109, "Python right missing"}, {-110, "select right missing"}, {-1110, "move right missing"},
        {-111, "attach-camera right missing"}, {-112, "device id missing"}, {-9, "block program missing"},
        {-10, "Python program missing"}, {-11, "display name missing"},
        {-12, "payload length missing or past the end"}, {-13, "cable count missing"},
        {-14, "cable colour, radius or start missing"}, {-15, "start connector name missing"},
        {-16, "start offset or end missing"}, {-17, "end connector name missing"}, {-18, "end offset missing"}};
    static const std::map<std::int32_t, const char*> program = {
        {-1, "not a program file (no data, no Deflate stream, or another magic)"},
        {-2, "version missing"}, {-100, "unsupported version"}, {-6, "internal name missing"},
        {-3, "kind missing"}, {-4, "block text missing"}, {-5, "Python text missing"},
        {-7, "unknown program kind"}};
    static const std::map<std::int32_t, const char*> solution = {
        {-1, "fewer than 5 bytes"}, {-2, "magic byte 1 differs"}, {-3, "magic byte 2 differs"},
        {-4, "magic byte 3 differs"}, {-5, "magic byte 4 differs"}, {-6, "magic byte 5 differs"},
        {-7, "count missing"}, {-8, "count differs from the scene's programmable devices"},
        {-9, "entry length missing or past the end"}};
    // Any format name other than "scene" and "program" is looked up in the solution table.
    const auto& m = format == "scene" ? scene : format == "program" ? program : solution;
    auto it = m.find(code);
    // A code without an entry still gives a usable text, for example "error -42".
    return it == m.end() ? "error " + std::to_string(code) : it->second;
}

nlohmann::json tojson(const cablerecord& c) {
    // Alpha comes first here, unlike in the colours of the stream values below: opaque red is 255,
    // 255, 0, 0 in a cable and 255, 0, 0, 255 there.
    return {{"colour", {c.colour.a, c.colour.r, c.colour.g, c.colour.b}},
            {"radius", floatjson(c.radius)},
            {"start", end(c.start)},
            {"end", end(c.end)}};
}

nlohmann::json tojson(const scenerecord& s) {
    nlohmann::json j = {{"format", "scene"}, {"version", s.version}, {"customids", s.customids}, {"mediaids", s.mediaids}};
    // Null says that the scene's version stores no camera, which a reader could not tell from a
    // camera at the origin if the default values were written.
    j["camera"] = s.hascamera ? nlohmann::json{{"position", vec(s.camerapos)}, {"rotation", quatjson(s.camerarot)}}
                              : nlohmann::json(nullptr);
    j["systems"] = nlohmann::json::array();
    for (const auto& d : s.systems) {
        nlohmann::json o = {{"name", d.name}, {"internalname", d.internalname}, {"ipos", vec(d.ipos)},
                            {"irot", quatjson(d.irot)}, {"iscale", vec(d.iscale)}, {"mass", floatjson(d.mass)}};
        // The same distinction applies to the three friction values: null for a version that lacks
        // them, 0 for a stored zero.
        o["staticfriction"] = d.hasfrictions ? floatjson(d.staticfriction) : nlohmann::json(nullptr);
        o["dynamicfriction"] = d.hasfrictions ? floatjson(d.dynamicfriction) : nlohmann::json(nullptr);
        o["bounciness"] = d.hasfrictions ? floatjson(d.bounciness) : nlohmann::json(nullptr);
        o["rights"] = {{"blocks", d.canscratch}, {"python", d.canpython}, {"select", d.canselect},
                       {"move", d.canmove}, {"camera", d.cancamera}};
        o["deviceid"] = d.deviceid;
        o["blocks"] = d.blocks;
        o["python"] = d.python;
        o["displayname"] = d.displayname;
        o["payload"] = hex(d.payload);
        j["systems"].push_back(std::move(o));
    }
    if (s.hascables) {
        j["cables"] = nlohmann::json::array();
        for (const auto& c : s.cables) j["cables"].push_back(tojson(c));
    } else {
        // Null stands for a version without a cable block, an empty array for a block that holds
        // no cables.
        j["cables"] = nullptr;
    }
    return j;
}

nlohmann::json tojson(const programrecord& p) {
    return {{"format", "program"}, {"version", p.version}, {"internalname", p.internalname}, {"kind", p.kind}, {"text", p.text}};
}

// Shows a solution with its programs opened: each entry is inflated and decoded again here, so the
// cost grows with the size of the programs.
nlohmann::json tojson(const solutionrecord& s) {
    nlohmann::json j = {{"format", "solution"}, {"count", s.count}, {"marker", s.hasmarker}};
    j["entries"] = nlohmann::json::array();
    for (const auto& e : s.entries) {
        programrecord p;
        nlohmann::json prog = nullptr;
        // An empty entry and one that fails to decode both show a null program; the length beside
        // it tells them apart, being 0 only for the empty one.
        if (!e.empty() && decodeprogramfile(e, p) == 0) prog = tojson(p);
        j["entries"].push_back({{"length", e.size()}, {"program", prog}});
    }
    if (s.hasmarker) {
        j["cables"] = nlohmann::json::array();
        for (const auto& c : s.cables) j["cables"].push_back(tojson(c));
    } else {
        j["cables"] = nullptr;
    }
    return j;
}

// Gives the structure of a stream and not its data: entries and records appear only as counts. The
// index is written out so that an object can be identified without counting array positions.
nlohmann::json tojson(const landscodec::streamrecord& s) {
    nlohmann::json j = {{"format", "stream"}, {"version", s.version}};
    j["objects"] = nlohmann::json::array();
    for (std::size_t i = 0; i < s.objects.size(); ++i) {
        const auto& o = s.objects[i];
        nlohmann::json comps = nlohmann::json::array();
        for (const auto& g : o.groups) comps.push_back({{"kind", g.kind.str()}, {"records", g.records.size()}});
        j["objects"].push_back({{"index", i}, {"parent", o.parent}, {"internalname", o.internalname},
                                {"entries", o.entries.size()}, {"components", comps}, {"children", o.children}});
    }
    return j;
}

// Converts one value by its code. Simple values and lists return from inside the switch; only
// vstruct leaves it by break and goes on to the part below, which calls this function again for
// nested values. An unknown code gives null.
nlohmann::json tojson(const landscodec::value& v) {
    using namespace landscodec;
    auto colour = [](eng::Color32 c) { return nlohmann::json{c.r, c.g, c.b, c.a}; };
    switch (v.code) {
        case vtext: return v.text;
        case vint: return v.i;
        case vbool: return v.b;
        case vfloat: return floatjson(v.f);
        case vcolour: return colour(v.colour);
        case vtexts: return v.more().texts;
        case vints: return v.more().ints;
        case vfloats: {
            nlohmann::json a = nlohmann::json::array();
            // Each float goes through floatjson, so a NaN in the list becomes a null at its place
            // and the positions after it do not shift.
            for (float f : v.floats) a.push_back(floatjson(f));
            return a;
        }
        case vcolours: {
            nlohmann::json a = nlohmann::json::array();
            for (auto c : v.more().colours) a.push_back(colour(c));
            return a;
        }
        case vbytes: return hex(v.more().bytes);
        case vindexlists: return v.more().indexlists;
        case vpixels: {
            nlohmann::json a = nlohmann::json::array();
            for (auto c : v.more().colours) a.push_back(colour(c));
            // The pixels are one flat list in stored order, so the width is needed to find the
            // rows.
            return {{"width", v.more().width}, {"height", v.more().height}, {"pixels", a}};
        }
        case vstruct: break;
        default: return nullptr;
    }
    nlohmann::json j = {{"kind", v.kind.str()}};
    if (v.isarray) {
        nlohmann::json a = nlohmann::json::array();
        // An array's floats and its elements end up in the same list, floats first.
        if (!v.floats.empty())
            for (float f : v.floats) a.push_back(floatjson(f));
        for (const auto& e : v.more().elements) a.push_back(tojson(e));
        j["elements"] = a;
        // This is the count held in the record, not the length of the list just built.
        j["count"] = v.count;
    } else {
        nlohmann::json m = nlohmann::json::object();
        // The JSON object sorts its keys, so members appear by name and not in stored order, and
        // if a name occurs twice the later value stays.
        for (const auto& [k, x] : v.members) m[k] = tojson(x);
        j["members"] = m;
    }
    return j;
}

}  // namespace scenecodec
