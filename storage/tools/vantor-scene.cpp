// vantor-scene: reads, checks and rewrites stored scenes, programs, solutions and object streams.
//   info FILE [--json]                 what the file holds, defaults filled, and the reader's code
//   roundtrip FILE [--out OUT] [--json] read, write, read, write: "identical" or "upgraded vN -> v16"
//   device FILE [--json]               an object stream's records as a tree
// Exit codes: 0 ok, 1 refused (code and text printed), 2 usage, 3 the round trip differs.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/landscodec.h"
#include "storage/scenecodec.h"
#include "storage/scenejson.h"
#include "storage/stringcompressor.h"

using namespace scenecodec;

namespace {

int usage() {
    std::cerr << "usage: vantor-scene info FILE [--json]\n"
                 "       vantor-scene roundtrip FILE [--out OUT] [--json]\n"
                 "       vantor-scene device FILE [--json]\n";
    return 2;
}

std::optional<eng::Bytes> readfile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    return eng::Bytes(std::istreambuf_iterator<char>(f), {});
}

bool starts(const eng::Bytes& b, const char* m) {
    std::string s(m);
    return b.size() >= s.size() && std::equal(s.begin(), s.end(), b.begin());
}

// The file's format and its inflated bytes (solutions and raw streams are stored as they are).
struct input {
    std::string format;
    eng::Bytes bytes;
    bool compressed = false;
};

input classify(const eng::Bytes& file) {
    if (starts(file, "VSO1:")) return {"solution", file, false};
    eng::Bytes stream = {0x00, 0x07, 0x00, 0x00, 0x00, '*', 0};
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

struct decoded {
    std::int32_t code = 0;
    nlohmann::json json;
    eng::Bytes rewritten;
    std::int32_t version = 0;
    std::vector<std::string> log;
};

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
        d.code = landscodec::decodestream(in.bytes, s, d.log) && s.haslist ? 0 : -1;
        d.json = tojson(s);
        d.version = s.version;
        d.rewritten = landscodec::encodestream(s);
        d.json["log"] = d.log;
    }
    d.json["code"] = d.code;
    d.json["error"] = in.format == "stream" ? (d.log.empty() || !d.code ? "" : d.log.back()) : codetext(in.format, d.code);
    return d;
}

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

int refused(const decoded& d, bool json) {
    if (json) std::cout << d.json.dump() << "\n";
    else std::cout << "refused: code " << d.code << ": " << d.json["error"].get<std::string>() << "\n";
    return 1;
}

bool writefile(const std::string& path, const eng::Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1], path = argv[2], out;
    bool json = false;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--json") json = true;
        else if (a == "--out" && i + 1 < argc) out = argv[++i];
        else return usage();
    }
    if (cmd != "info" && cmd != "roundtrip" && cmd != "device") return usage();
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
        if (cmd == "device" && d.code == 0) {
            landscodec::streamrecord s;
            std::vector<std::string> log;
            landscodec::decodestream(in.bytes, s, log);
            nlohmann::json objs = nlohmann::json::array();
            for (auto& o : s.objects) {
                nlohmann::json comps = nlohmann::json::object();
                for (auto& g : o.groups) {
                    nlohmann::json recs = nlohmann::json::array();
                    for (auto& r : g.records) {
                        nlohmann::json rec = nlohmann::json::array();
                        for (auto& e : r) rec.push_back({{"row", e.row}, {"value", tojson(e.v)}});
                        recs.push_back(rec);
                    }
                    comps[g.kind] = recs;
                }
                nlohmann::json ents = nlohmann::json::array();
                for (auto& e : o.entries) ents.push_back({{"row", e.row}, {"value", tojson(e.v)}});
                objs.push_back({{"parent", o.parent}, {"internalname", o.internalname}, {"entries", ents},
                                {"components", comps}, {"children", o.children}});
            }
            d.json["objects"] = objs;
        }
        if (d.code) return refused(d, json);
        if (json) std::cout << d.json.dump() << "\n";
        else if (cmd == "device") std::cout << d.json["objects"].dump(2) << "\n";
        else std::cout << summary(in.format, d.json) << "\n";
        return 0;
    }
    // roundtrip
    if (d.code) return refused(d, json);
    input again{in.format, d.rewritten, in.compressed};
    decoded d2 = decode(again);
    if (!out.empty()) {
        eng::Bytes stored = in.compressed ? StringCompressor::Compress(d2.rewritten) : d2.rewritten;
        if (!writefile(out, stored)) {
            std::cerr << "cannot write " << out << "\n";
            return 2;
        }
    }
    std::string verdict;
    int rc = 0;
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
