// vantor-scene: reads, checks and rewrites stored scenes, programs, solutions and object streams.
//   info FILE [--json]                 what the file holds, defaults filled, and the reader's code
//   roundtrip FILE [--out OUT] [--json] read, write, read, write: "identical" or "upgraded vN -> v16"
//   device FILE [--json]               the objects an object stream builds, as a tree
//   load FILE [--devices DIR] [--frames N] [--save OUT] [--run] [--screenshot PNG] [--json]
//                                      both passes into a headless world with a main camera, custom
//                                      devices from DIR/<id>.bin as the service stores them
//                                      (--hover: every cable drawn hovered)
//   upload NAME FILE, download NAME OUT  a scene (or a device stream) through the local web service with
//                                      the local account; prints the stored name
//   pupil NAME CODE                    adds a pupil (class code CODE) to the local account's class, as the
//                                      pupils screen does; prints "pupil ID NAME"
//   group NAME SCENES                  adds a group of the local account's class whose pupils may open the
//                                      scenes named by the ";"-separated prefixes SCENES; prints "group NAME"
//   package DESC.json OUT              a shipped scene (its devices, programs, rights and camera described in
//                                      DESC) as a package for vantor-server --import-global
// Exit codes: 0 ok, 1 refused (code and text printed), 2 usage, 3 the round trip differs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/msystem.h"
#include "core/vantormain.h"
#include "components/wire.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/rendersystem.h"
#include "python/ipython.h"
#include "blocks/interpretor.h"
#include "blocks/zeravuratext.h"
#include "core/msubsystem.h"
#include "storage/framing.h"
#include "storage/lands.h"
#include "storage/landscodec.h"
#include "storage/scenecodec.h"
#include "storage/scenejson.h"
#include "storage/stringcompressor.h"
#include "storage/scrambler.h"
#include "storage/xyz.h"
#include "engine/net/http.h"
#include "engine/core/text.h"

#include <chrono>
#include <unistd.h>

using namespace scenecodec;

namespace {

// Goes to the error stream, so a script reading standard output sees no usage text as a result.
int usage() {
    std::cerr << "usage: vantor-scene info FILE [--json]\n"
                 "       vantor-scene roundtrip FILE [--out OUT] [--json]\n"
                 "       vantor-scene device FILE [--json]\n"
                 "       vantor-scene upload NAME FILE | download NAME OUT\n"
                 "       vantor-scene package DESC.json OUT\n"
                 "       vantor-scene pupil NAME CODE | group NAME SCENES\n"
                 "       vantor-scene load FILE [--devices DIR] [--frames N] [--save OUT] [--run [--hover]] [--screenshot PNG] [--json]\n";
    return 2;
}

// No value means the file could not be opened. An empty file is a valid, empty result, which
// classify then passes on as a scene without bytes.
std::optional<eng::Bytes> readfile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    return eng::Bytes(std::istreambuf_iterator<char>(f), {});
}

// The marker is read as a C string, so it cannot contain a zero byte; the stream header, which
// does, has its own test in classify. The size is compared first so that std::equal never reads
// past the end.
bool starts(const eng::Bytes& b, const char* m) {
    std::string s(m);
    return b.size() >= s.size() && std::equal(s.begin(), s.end(), b.begin());
}

// The file's format and its inflated bytes (solutions and raw streams are stored as they are).
struct input {
    // "scene", "program", "solution" or "stream". decode picks its reader by this word and takes
    // anything unknown as a stream.
    std::string format;
    eng::Bytes bytes;
    bool compressed = false;
};

// Plain markers are tried before inflating, so a file that is already readable is not run through
// Deflate. Whatever inflates but shows neither a program marker nor a stream header is handed to
// the scene reader, which then decides.
input classify(const eng::Bytes& file) {
    if (starts(file, "VSO1:")) return {"solution", file, false};
    eng::Bytes stream = {0x00, 0x07, 0x00, 0x00, 0x00, '*', 0};
    // The 7 must match the length of the header above, as std::equal takes its length from that
    // header.
    auto isstream = [&](const eng::Bytes& b) { return b.size() >= 7 && std::equal(stream.begin(), stream.end(), b.begin()); };
    if (starts(file, "VNT1:")) return {"scene", file, false};
    if (starts(file, "VNT2:")) return {"program", file, false};
    if (isstream(file)) return {"stream", file, false};
    if (auto in = StringCompressor::Decompress(file)) {
        if (starts(*in, "VNT2:")) return {"program", *in, true};
        if (isstream(*in)) return {"stream", *in, true};
        return {"scene", *in, true};
    }
    return {"scene", {}, false};  // no Deflate stream: the scene reader says -1
}

// The result of one read and one rewrite. code 0 means the input was accepted; version stays 0 for
// solutions, and log is filled by the stream reader alone.
struct decoded {
    std::int32_t code = 0;
    nlohmann::json json;
    eng::Bytes rewritten;
    std::int32_t version = 0;
    std::vector<std::string> log;
};

// Reads a record, describes it as JSON and writes it again. The rewrite happens even when the
// reader refused the input, so callers must look at code before using rewritten.
decoded decode(const input& in) {
    decoded d;
    if (in.format == "scene") {
        scenerecord s;
        d.code = decodescene(in.bytes, s);
        d.json = tojson(s);
        d.version = s.version;
        d.rewritten = encodescene(s);
    } else if (in.format == "program") {
        programrecord p;
        d.code = decodeprogram(in.bytes, p);
        d.json = tojson(p);
        d.version = p.version;
        d.rewritten = encodeprogram(p);
    } else if (in.format == "solution") {
        solutionrecord s;
        d.code = decodesolution(in.bytes, s);
        d.json = tojson(s);
        d.rewritten = encodesolution(s);
    } else {
        landscodec::streamrecord s;
        // The condition covers both parts: a stream that decodes but has no object list is refused
        // with -1 as well.
        d.code = landscodec::decodestream(in.bytes, s, d.log) && s.haslist ? 0 : -1;
        d.json = tojson(s);
        d.version = s.version;
        d.rewritten = landscodec::encodestream(s);
        d.json["log"] = d.log;
    }
    // Added last, because the assignments from tojson above replace the whole JSON value.
    d.json["code"] = d.code;
    // Streams have no table of error texts, so the last log line serves as the reason, or an empty
    // text when nothing was logged.
    d.json["error"] = in.format == "stream" ? (d.log.empty() || !d.code ? "" : d.log.back()) : codetext(in.format, d.code);
    return d;
}

// Builds one line such as "scene v16, 3 systems, 2 cables, code 0". The version is left out when
// the record's JSON has none, and a null cable list counts as 0.
std::string summary(const std::string& format, const nlohmann::json& j) {
    std::string s = format;
    if (j.contains("version")) s += " v" + std::to_string(j["version"].get<int>());
    if (format == "scene") {
        s += ", " + std::to_string(j["systems"].size()) + " systems, " +
             std::to_string(j["cables"].is_null() ? 0 : j["cables"].size()) + " cables";
    } else if (format == "program") {
        s += ", " + j["internalname"].get<std::string>() + ", kind " + std::to_string(j["kind"].get<int>());
    } else if (format == "solution") {
        s += ", count " + std::to_string(j["count"].get<int>()) + ", " + std::to_string(j["entries"].size()) + " entries" +
             (j["marker"].get<bool>() ? ", cables " + std::to_string(j["cables"].size()) : "");
    } else {
        s += ", " + std::to_string(j["objects"].size()) + " objects";
    }
    return s + ", code " + std::to_string(j["code"].get<int>());
}

// The refusal goes to standard output in both forms, since it is the answer to the command and not
// a failure of the tool.
int refused(const decoded& d, bool json) {
    if (json) std::cout << d.json.dump() << "\n";
    else std::cout << "refused: code " << d.code << ": " << d.json["error"].get<std::string>() << "\n";
    return 1;
}

// A file that could not be opened leaves the stream failed, so one test at the end covers opening
// and writing.
bool writefile(const std::string& path, const eng::Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(f);
}

// Path of names from the device root down to o ("" for the root).
std::string anchorpath(eng::Object* o, eng::Object* root) {
    // Built from the leaf upwards: for "pin" inside "board" the text is first "pin", then
    // "board/pin". If root is not above o, the walk ends at the topmost object, so callers make
    // sure of it first.
    std::string p;
    for (eng::Object* a = o; a && a != root; a = a->parent()) p = a->name() + (p.empty() ? "" : "/" + p);
    return p;
}

// What a run needs to show cables: a light, the cable list and its rope template.
wire* cablescene(eng::World& world) {
    // Returns the component that load uses both to create the live cables and to remove them at
    // the end.
    auto* light = world.create("light");
    light->add<eng::Light>()->type = eng::LightType::Directional;
    light->transform().setRotation(glm::angleAxis(glm::radians(50.0f), eng::vec3(1, 0, 0)));
    auto* wr = world.create("wires")->add<wire>();
    wr->ropemodel = wire::makeropemodel(world)->ref();
    return wr;
}

// What an object stream builds without a library template: per object in pre-order its name, parent,
// component kinds and, for every table row naming a member of one of its components, that member's value.
nlohmann::json builtdevice(const eng::Bytes& bytes) {
    // The world is local and ends with this call, so the result must be plain JSON with no
    // pointers into it.
    eng::World world;
    world.setAutoSimulation(false);
    lands::registertypes();
    std::vector<std::string> log;
    auto roots = lands::bytestoobjects(world, bytes, false, &log);
    const auto& rows = lands::fieldstobesaved();
    nlohmann::json objs = nlohmann::json::array();
    std::vector<std::pair<eng::Object*, int>> stack;
    // A stack hands out the last entry first, so roots, and children below, are pushed in reverse
    // to come out in their stored order.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, -1});
    while (!stack.empty()) {
        // The entry is copied out before pop_back removes it.
        auto [o, parent] = stack.back();
        stack.pop_back();
        // The index this object's record is about to get. Its children carry it as their parent,
        // so a parent's record always stands before those of its children.
        int self = int(objs.size());
        nlohmann::json kinds = nlohmann::json::array(), members = nlohmann::json::object();
        for (auto* c : o->components()) {
            const eng::reflect::Type* t = c->reflectType();
            if (!t) continue;
            kinds.push_back(t->fullName);
            for (const auto& row : rows) {
                // Rows are matched by the component's exact full type name. A row whose member is
                // unknown or unreadable adds nothing rather than an empty value.
                if (t->fullName != row.kind) continue;
                const eng::reflect::Member* m = t->member(row.member, true);
                if (!m || !m->readable) continue;
                members[t->fullName + "." + m->name] = tojson(lands::tovalue(m->get(c), *m->type, nullptr));
            }
        }
        objs.push_back({{"name", o->name()}, {"parent", parent}, {"components", kinds}, {"members", members}});
        for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back({o->child(i), self});
    }
    return {{"objects", objs}, {"log", log}};
}

// The built objects as an indented tree: name and component kinds.
std::string devicetree(const nlohmann::json& objs) {
    // One pass is enough, because builtdevice lists parents before children and the depth of p is
    // already known. A root has parent -1 and depth 0; its child gets depth 1 and two spaces.
    std::string out;
    std::vector<int> depth;
    for (auto& o : objs) {
        int p = o["parent"].get<int>();
        int d = p < 0 ? 0 : depth[std::size_t(p)] + 1;
        depth.push_back(d);
        out += std::string(2 * std::size_t(d), ' ') + o["name"].get<std::string>() + " (";
        bool first = true;
        for (auto& k : o["components"]) {
            out += (first ? "" : ", ") + k.get<std::string>();
            first = false;
        }
        out += ")\n";
    }
    return out;
}

// An empty path means the step was not asked for. With frames at 0 the world still gets its one
// starting frame, and hover has no effect without run.
struct loadoptions {
    std::string devices, save, screenshot;
    int frames = 0;
    bool run = false, json = false, hover = false;
};

// The order is fixed: a first pass for the custom device ids, the devices themselves, a second
// pass that places everything, one starting frame, then the optional run, screenshot, stop and
// save. The report comes last and so describes the state after the stop.
int load(const eng::Bytes& file, const loadoptions& opt) {
    eng::World world;
    world.setAutoSimulation(false);
    lands::registertypes();
    // The renderer is started only for a screenshot, so other loads also work on a machine without
    // off-screen rendering.
    if (!opt.screenshot.empty()) {
        std::string why;
        if (!world.service<eng::RenderSystem>().start(eng::RenderBackendKind::Headless, 640, 480, "vantor-scene", &why)) {
            std::cerr << "no off-screen rendering: " << why << "\n";
            return 1;
        }
    }
    auto* cam = world.create("Main Camera");
    cam->add<eng::Camera>();
    cam->setTag("MainCamera");
    // Remembers where the log stands, so the report holds just the lines that this load adds.
    std::size_t logstart = eng::Log::recent().size();
    std::vector<std::int32_t> ids, media;
    // This pass fills ids. A non-zero code ends the command here, before any device file is read.
    std::int32_t code = vantormain::bytestoproject(file, ids, media, true);
    // Prints a refusal in the chosen form and gives the exit code, so that each caller can return
    // it directly.
    auto fail = [&](std::int32_t c, const std::string& text) {
        nlohmann::json j = {{"format", "scene"}, {"code", c}, {"error", text}};
        if (opt.json) std::cout << j.dump() << "\n";
        else std::cout << "refused: code " << c << ": " << text << "\n";
        return 1;
    };
    if (code) return fail(code, codetext("scene", code));
    for (auto id : ids) {
        auto bytes = readfile(opt.devices + "/" + std::to_string(id) + ".bin");
        if (!bytes) return fail(-1, "custom device " + std::to_string(id) + " not found: the load is abandoned");
        // Device files may be Deflate or plain streams; bytes that do not inflate are tried as
        // they are.
        auto raw = StringCompressor::Decompress(*bytes);
        auto objs = lands::bytestoobjects(world, raw ? *raw : *bytes, true);
        if (objs.empty()) return fail(-1, "custom device " + std::to_string(id) + " unreadable: the load is abandoned");
        // The id is taken from the scene's list, which also named the file, and not from the
        // stream's contents.
        if (auto* d = objs[0]->get<midevice>()) d->deviceid = id;
        objs[0]->setActive(false);
        vantormain::loadedcustomdevices.emplace_back(objs[0]);
    }
    code = vantormain::bytestoproject(file, ids, media, false);
    // The loaded devices serve the second pass alone. They are destroyed before the first frame,
    // so they never run beside the placed ones, and the shared list is emptied because it outlives
    // this call.
    for (auto& t : vantormain::loadedcustomdevices)
        if (t) world.destroy(t.get());
    vantormain::loadedcustomdevices.clear();
    world.frame(0.0);  // devices start and record their initial state
    // Stays null without a run; each later use stands under the same condition.
    wire* wires = opt.run ? cablescene(world) : nullptr;
    if (opt.run) {
        // A static flag, so it outlives this world and is set back when the run stops.
        vantormain::globalrun = true;
        world.setAutoSimulation(true);
        wires->createfrominitial();
        if (opt.hover)
            for (std::size_t i = 0; i < wire::thewires.size(); ++i) wires->setropehighlight(std::int32_t(i), 1);
    }
    // Each frame stands for 0.02 seconds, so 50 frames make one second. Without --run the frames
    // still pass, but automatic simulation stays off.
    for (int i = 0; i < opt.frames; ++i) world.frame(0.02);
    // Taken before the stop below, while the live cables still exist and can be seen.
    if (!opt.screenshot.empty() && !world.service<eng::RenderSystem>().saveScreenshot(opt.screenshot)) {
        std::cerr << "cannot write " << opt.screenshot << "\n";
        return 2;
    }
    if (opt.run) {  // Stop: the live cables are kept as the stored ones
        // Must come before removeall, which takes away the live cables whose state is kept here.
        wire::savetoinitial();
        wires->removeall();
        vantormain::globalrun = false;
        world.setAutoSimulation(false);
        world.frame(0.0);
    }
    // Written after the stop, so a run's final cables are what the saved scene contains.
    if (!opt.save.empty() && !writefile(opt.save, vantormain::projecttobytes())) {
        std::cerr << "cannot write " << opt.save << "\n";
        return 2;
    }
    // Unlike the first pass, a non-zero code from the second does not end the command: what was
    // placed is still saved and reported, and the exit code becomes 1.
    nlohmann::json j = {{"format", "scene"}, {"code", code}, {"error", codetext("scene", code)}};
    j["placed"] = nlohmann::json::array();
    std::int32_t record = 0;
    // When there is a list of placed devices it is preferred, because it may hold empty entries.
    // These keep each position in devices equal to the record number used in the report.
    const auto* placed = vantormain::placeddevices();
    std::vector<eng::Object*> devices;
    if (placed)
        for (auto& r : *placed) devices.push_back(r.get());
    else
        devices = vantormain::systems();
    for (eng::Object* o : devices) {
        if (!o) {
            // A record that placed nothing is shown as null and still counted, so the numbers
            // after it do not shift.
            j["placed"].push_back(nullptr);
            ++record;
            continue;
        }
        auto* m = o->get<msystem>();
        std::string blocks;
        if (auto* vm = o->get<interpretor>()) zeravuratext::iS_save(vm->myiS, blocks);
        auto* py = o->get<ipython>();
        auto* d = o->get<midevice>();
        // Each part is optional: without an msystem the names are empty and all rights false,
        // without a midevice the id is -1.
        j["placed"].push_back({{"record", record++}, {"name", o->name()}, {"internalname", m ? m->internalname : ""},
                               {"displayname", m ? m->displayname : ""}, {"deviceid", d ? d->deviceid : -1},
                               {"rights", {{"blocks", m && m->playercanusescratch}, {"python", m && m->playercanusepython},
                                           {"select", m && m->playercanselect}, {"move", m && m->playercanmove},
                                           {"camera", m && m->playercanattachcamera}}},
                               {"blocks", blocks}, {"python", py ? py->prog : ""}});
    }
    // Names a cable end by the record of the device it sits in and the path below that device. An
    // end outside every listed device, or one that is gone, gives record -1 and an empty anchor.
    auto endjson = [&](const eng::Ref<eng::Object>& a) {
        std::int32_t rec = -1;
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (devices[i] && a && a->isChildOf(*devices[i])) rec = std::int32_t(i);
        return nlohmann::json{{"record", rec}, {"anchor", rec >= 0 ? anchorpath(a.get(), devices[std::size_t(rec)]) : ""}};
    };
    j["initialwires"] = nlohmann::json::array();
    for (auto& w : wire::initialwires)
        j["initialwires"].push_back({{"start", endjson(w.start)}, {"end", endjson(w.end)},
                                     {"colour", {w.col.r, w.col.g, w.col.b, w.col.a}}, {"radius", floatjson(w.radius)}});
    j["log"] = nlohmann::json::array();
    auto logs = eng::Log::recent();
    // If the kept log is now shorter than it was at the start, the index is cut to its size and no
    // line is printed.
    for (std::size_t i = std::min(logstart, logs.size()); i < logs.size(); ++i) j["log"].push_back(logs[i].text);
    if (opt.json) {
        std::cout << j.dump() << "\n";
    } else {
        for (auto& p : j["placed"]) std::cout << (p.is_null() ? std::string("(nothing placed)") : p["name"].get<std::string>() + " [" + p["internalname"].get<std::string>() + "]") << "\n";
        std::cout << j["initialwires"].size() << " cables waiting\n";
        for (auto& l : j["log"]) std::cout << "log: " << l.get<std::string>() << "\n";
        if (code) std::cout << "code " << code << ": " << j["error"].get<std::string>() << "\n";
    }
    return code ? 1 : 0;
}

// The local account's session on the local web service.
struct session {
    // Declared before the client, which holds its address: members are destroyed in reverse order,
    // so the transport outlives its user.
    eng::net::HttpClient http;
    xyz c;
    session() { c.settransport(&http); }
    // Waits for the answer in one slot, pumping the client itself as nothing else does here. The
    // phase is put back to 0 so the slot is ready for another request. After 20 seconds the text
    // is "<timeout>", which no caller can take for an accepted answer, since those begin with
    // "*OKI".
    std::string text(int slot) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            c.pump();
            if (c.phaseref(slot) >= 3) {
                c.phaseref(slot) = 0;
                return c.answerref(slot);
            }
            usleep(2000);
        }
        return "<timeout>";
    }
    // Needs an answer that splits into exactly seven parts. It begins with "*", so part 0 is the
    // text before that star and the mark is part 1. The user id is kept in a static member, from
    // which the later requests read it.
    bool signin() {
        if (c.signinlocal() < 0) return false;
        auto parts = eng::text::split(text(13), '*');
        if (parts.size() != 7 || parts[1] != "OKI") return false;
        xyz::userid = parts[2];
        xyz::username = parts[3];
        return true;
    }
};

// A request of the administration screens: scrambled, POSTed to the main script, a framed answer.
std::string adminrequest(session& s, const std::string& text) {
    eng::net::HttpRequest r;
    r.method = eng::net::HttpRequest::Method::Post;
    r.url = s.c.endpoint;
    // The argument 1 selects the fixed key, so the same request is scrambled to the same text each
    // time.
    r.fields.emplace_back("datas", xyzcrypt::CryptString(text, 1));
    auto id = s.http.start(std::move(r));
    if (!s.http.wait(id, 20000)) return "<timeout>";
    auto a = s.http.take(id);
    std::string out;
    if (!a || !a->ok() || !xyzframe::unframe(a->text(), out)) return "<no answer>";
    return out;
}

// The meaning of path depends on the command: the class code for "pupil", the scene prefixes for
// "group", a file name otherwise. Every command signs in first and makes its requests in that
// session.
int service(const std::string& cmd, const std::string& name, const std::string& path) {
    session s;
    if (!s.signin()) {
        std::cerr << "cannot sign in with the local account\n";
        return 1;
    }
    if (cmd == "pupil") {
        const std::string added = adminrequest(s, "t*" + xyz::userid + "*" + name + "*" + path);
        // rfind with position 0 can match only at the beginning, so this asks whether the answer
        // starts with the mark.
        if (added.rfind("*OKI", 0) != 0) {
            std::cout << "refused: " << added << "\n";
            return 1;
        }
        // Its id from the class list: "key^name^class code^pupil id^^^" records.
        const std::string list = adminrequest(s, "J*" + xyz::userid);
        // The mark "*OKI*" is five characters long. An answer without it is read as an empty list,
        // which ends in the refusal below.
        for (const std::string& rec : eng::text::split(list.rfind("*OKI*", 0) == 0 ? list.substr(5) : "", '%')) {
            auto f = eng::text::split(rec, '^');
            // The size is tested before f[3] is used, so short or empty records are passed over.
            // The first record with this name decides the id.
            if (f.size() >= 4 && f[1] == name) {
                std::cout << "pupil " << f[3] << " " << name << "\n";
                return 0;
            }
        }
        std::cout << "refused: the pupil is not in the class list\n";
        return 1;
    }
    if (cmd == "group") {
        const std::string added = adminrequest(s, "7*" + xyz::userid + "*" + name + "*" + path + "*0*0");
        if (added.rfind("*OKI", 0) != 0) {
            std::cout << "refused: " << added << "\n";
            return 1;
        }
        std::cout << "group " << name << "\n";
        return 0;
    }
    if (cmd == "upload") {
        auto f = readfile(path);
        if (!f) {
            std::cerr << "cannot read " << path << "\n";
            return 2;
        }
        input in = classify(*f);
        std::string answer;
        // An object stream is sent as a device, compressed anew from its inflated bytes so that
        // plain and compressed files are stored alike. Everything else is sent as a scene, byte
        // for byte as read.
        if (in.format == "stream") {
            s.c.savedevice(name, "", StringCompressor::CompressString(""), StringCompressor::Compress(in.bytes));
            // The slot must be the one its request answers in: 18 for a device, 7 for a scene, 8
            // for the download below.
            answer = s.text(18);
        } else {
            s.c.savescene(name, *f);
            answer = s.text(7);
        }
        if (answer.rfind("*OKI", 0) != 0) {
            std::cout << "refused: " << answer << "\n";
            return 1;
        }
        std::cout << name << "\n";
        return 0;
    }
    // main lets four commands in and three have returned by now, so this is the download.
    s.c.loadscene(name);
    std::string answer = s.text(8);
    // The scene travels as hex after the five characters of the mark. A missing mark and malformed
    // hex both leave bytes empty and end in the same refusal.
    auto bytes = answer.rfind("*OKI*", 0) == 0 ? xyzcrypt::fromHex(answer.substr(5)) : std::nullopt;
    if (!bytes) {
        std::cout << "refused: " << answer << "\n";
        return 1;
    }
    if (!writefile(path, *bytes)) {
        std::cerr << "cannot write " << path << "\n";
        return 2;
    }
    std::cout << name << "\n";
    return 0;
}

// A shipped scene from its description: the global devices it is made of ("devices", by name; the stored
// scene names them -2, -3, ... and the import puts their ids in), its systems (a library object or one of
// those devices, with pose, name, rights and programs read from files beside the description) and its
// camera. Written as the package the service imports.
int package(const std::string& descpath, const std::string& out) {
    auto text = readfile(descpath);
    nlohmann::json d;
    try {
        // A file that could not be read is parsed as empty text, which is not valid JSON, so it
        // takes the same way out as a broken description.
        d = nlohmann::json::parse(text ? std::string(text->begin(), text->end()) : std::string());
    } catch (const std::exception& e) {
        std::cerr << descpath << ": " << e.what() << "\n";
        return 2;
    }
    // "scenes/a.json" gives "scenes", a bare "a.json" gives ".", and "/a.json" gives an empty
    // text, which still works because a "/" is put after it.
    const std::string dir = descpath.find('/') == std::string::npos ? "." : descpath.substr(0, descpath.rfind('/'));
    // Anything but an array of three gives the default, so a wrongly sized position is not
    // reported.
    auto vec = [](const nlohmann::json& j, eng::vec3 def) {
        return j.is_array() && j.size() == 3 ? eng::vec3(j[0].get<float>(), j[1].get<float>(), j[2].get<float>()) : def;
    };
    // Angles are given in degrees; a missing rotation means no turn.
    auto euler = [&](const nlohmann::json& j) { return eng::quat(glm::radians(vec(j, eng::vec3(0)))); };
    // A program that is not mentioned is fine and leaves the text as it is. One that is named but
    // cannot be read is reported here, and false makes the caller stop.
    auto program = [&](const nlohmann::json& j, const char* key, std::string& to) {
        if (!j.contains(key)) return true;
        auto f = readfile(dir + "/" + j[key].get<std::string>());
        if (!f) std::cerr << "cannot read " << dir << "/" << j[key].get<std::string>() << "\n";
        if (f) to.assign(f->begin(), f->end());
        return f.has_value();
    };
    try {
        scenerecord s;
        const std::vector<std::string> devices = d.value("devices", std::vector<std::string>{});
        // Placeholder ids count down from -2: the first device is -2, the second -3. The systems
        // below use the same formula, and the "devices" line lists the names in the same order, so
        // all three must change together.
        for (std::size_t i = 0; i < devices.size(); ++i) s.customids.push_back(-2 - std::int32_t(i));
        s.hascamera = true;
        s.camerapos = vec(d["camera"]["position"], eng::vec3(0, 4, -8));
        s.camerarot = euler(d["camera"]["rotation"]);
        for (const auto& j : d["systems"]) {
            systemrecord r;
            if (j.contains("device")) {
                const std::size_t k = j["device"].get<std::size_t>();
                // The index counts from 0 and is checked before use; the exception ends in the
                // handler below with exit code 2.
                if (k >= devices.size()) throw std::runtime_error("device " + std::to_string(k) + " is not listed");
                r.deviceid = -2 - std::int32_t(k);
                r.name = r.internalname = devices[k];
            } else {
                r.name = r.internalname = j["library"].get<std::string>();
            }
            // Without a name of its own, a system is displayed under its library or device name.
            r.displayname = j.value("name", r.name);
            r.ipos = vec(j["position"], eng::vec3(0));
            r.irot = euler(j["rotation"]);
            r.iscale = vec(j["scale"], eng::vec3(1));
            r.mass = j.value("mass", 1.0f);
            r.hasfrictions = true;
            r.staticfriction = r.dynamicfriction = 0.6f;
            const auto rights = j.value("rights", std::vector<std::string>{});
            auto has = [&](const char* x) { return std::find(rights.begin(), rights.end(), x) != rights.end(); };
            r.canscratch = has("blocks"), r.canpython = has("python"), r.canselect = has("select");
            r.canmove = has("move"), r.cancamera = has("camera");
            if (!program(j, "python", r.python) || !program(j, "blocks", r.blocks)) return 2;
            while (!r.blocks.empty() && (r.blocks.back() == '\n' || r.blocks.back() == '\r')) r.blocks.pop_back();
            // Tested after trailing line ends are cut, so a file with nothing but newlines counts
            // as having no blocks.
            if (r.blocks.empty()) zeravuratext::iS_save(_iS{}, r.blocks);  // no blocks, as a save writes it
            s.systems.push_back(std::move(r));
        }
        // The scene is marked as having a cable list although no cable is added to it.
        s.hascables = true;
        std::string name = d["name"].get<std::string>(), list;
        for (const auto& n : devices) list += (list.empty() ? "" : ";") + n;
        // Opened only once the description has been read through, so one refused above leaves an
        // existing output file as it was.
        std::ofstream f(out, std::ios::binary);
        f << "vantor-global-scene 1\nname " << name << "\ndevices " << list << "\ndata "
          << xyzcrypt::toHex(encodescenefile(s)) << "\n";
        // One check after the last write covers opening and writing.
        if (!f) {
            std::cerr << "cannot write " << out << "\n";
            return 2;
        }
        std::cout << name << ": " << s.systems.size() << " systems\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << descpath << ": " << e.what() << "\n";
        return 2;
    }
}

}  // namespace

// Commands with a fixed form leave first; the others share the option loop and then work on one
// file. Exit codes from the helpers are passed on unchanged.
int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1], path = argv[2], out;
    // These commands take exactly two arguments and no options, so an extra word leads to the
    // usage text.
    if (cmd == "upload" || cmd == "download") return argc == 4 ? service(cmd, argv[2], argv[3]) : usage();
    if (cmd == "pupil" || cmd == "group") return argc == 4 ? service(cmd, argv[2], argv[3]) : usage();
    if (cmd == "package") return argc == 4 ? package(argv[2], argv[3]) : usage();
    bool json = false;
    loadoptions lo;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        // An option that needs a value but stands last matches none of the branches and falls
        // through to the usage text. Counts given to --frames that are negative or not numbers
        // become 0.
        bool more = i + 1 < argc;
        if (a == "--json") json = lo.json = true;
        else if (a == "--out" && more) out = argv[++i];
        else if (cmd == "load" && a == "--devices" && more) lo.devices = argv[++i];
        else if (cmd == "load" && a == "--save" && more) lo.save = argv[++i];
        else if (cmd == "load" && a == "--screenshot" && more) lo.screenshot = argv[++i];
        else if (cmd == "load" && a == "--frames" && more) lo.frames = std::max(0, std::atoi(argv[++i]));
        else if (cmd == "load" && a == "--run") lo.run = true;
        else if (cmd == "load" && a == "--hover") lo.hover = true;
        else return usage();
    }
    if (cmd != "info" && cmd != "roundtrip" && cmd != "device" && cmd != "load") return usage();
    if (cmd == "load") {
        auto f = readfile(path);
        if (!f) {
            std::cerr << "cannot read " << path << "\n";
            return 2;
        }
        // The bytes go in as stored, without classify; the project reader gets the file's own
        // form.
        return load(*f, lo);
    }
    auto file = readfile(path);
    if (!file) {
        std::cerr << "cannot read " << path << "\n";
        return 2;
    }
    input in = classify(*file);
    if (cmd == "device" && in.format != "stream") {
        std::cerr << path << " is no object stream\n";
        return 1;
    }
    decoded d = decode(in);
    if (cmd == "info" || cmd == "device") {
        // Replaces the records read from the stream with the objects really built from them, so
        // the tree and the JSON show names, parents and members as they stand in a world. A
        // refused stream is not built.
        if (cmd == "device" && d.code == 0) {
            nlohmann::json built = builtdevice(in.bytes);
            d.json["objects"] = built["objects"];
            d.json["log"] = built["log"];
        }
        if (d.code) return refused(d, json);
        if (json) std::cout << d.json.dump() << "\n";
        else if (cmd == "device") std::cout << devicetree(d.json["objects"]);
        else std::cout << summary(in.format, d.json) << "\n";
        return 0;
    }
    // roundtrip
    if (d.code) return refused(d, json);
    // The format is carried over instead of being detected again, because rewritten holds inflated
    // bytes whatever form the file had.
    input again{in.format, d.rewritten, in.compressed};
    decoded d2 = decode(again);
    if (!out.empty()) {
        // Compressed again only if the input was, so the output keeps the input's form. It is
        // written before the verdict, and so exists even when the round trip differs.
        eng::Bytes stored = in.compressed ? StringCompressor::Compress(d2.rewritten) : d2.rewritten;
        if (!writefile(out, stored)) {
            std::cerr << "cannot write " << out << "\n";
            return 2;
        }
    }
    std::string verdict;
    int rc = 0;
    // The second write must equal the first before anything else counts: a rewrite that changes
    // again when read back is wrong even for an old version.
    if (d2.code || d2.rewritten != d.rewritten) {
        verdict = "differs: the second write is not the first";
        rc = 3;
    } else if (d.rewritten == in.bytes) {
        verdict = "identical";
    } else if ((in.format == "scene" && d.version < sceneversion)) {
        verdict = "upgraded v" + std::to_string(d.version) + " \u2192 v" + std::to_string(sceneversion);
    } else {
        verdict = "differs: the rewrite is not the input";
        rc = 3;
    }
    if (json) {
        nlohmann::json j = {{"format", in.format}, {"code", 0}, {"error", ""}, {"result", verdict}};
        std::cout << j.dump() << "\n";
    } else {
        std::cout << verdict << "\n";
    }
    return rc;
}
