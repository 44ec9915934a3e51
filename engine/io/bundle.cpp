/*
 * Parses a length-prefixed binary bundle, checks it, and can build one. read() moves a
 * bounds-checked cursor over signature, version, manifest and blobs, and parses the manifest as
 * JSON only once the bytes end exactly after the last blob. A single Check then walks the
 * top-level objects and the objects of every scene, adding to one shared count, and accepted lists
 * are dumped back to text for the result. A failed check leaves its reason in error and yields no
 * bundle.
 */
#include "engine/io/bundle.h"

#include <cstring>
#include <set>

#include <nlohmann/json.hpp>

namespace eng::bundle {

namespace {

// There is no terminating zero, so this must be compared by length with memcmp and not as a C
// string.
constexpr char magic[8] = {'V', 'N', 'T', 'B', 'U', 'N', 'D', 'L'};

// Cursor over borrowed bytes, which must outlive it. It relies on pos never exceeding b.size(),
// because the remaining length is an unsigned subtraction; a failed read leaves pos where it was.
struct Reader {
    const Bytes& b;
    std::size_t pos = 0;
    bool u32(std::uint32_t& v) {
        if (b.size() - pos < 4) return false;
        // Lowest byte first: 01 02 00 00 gives 1 + 2 * 256 = 513.
        v = std::uint32_t(b[pos]) | std::uint32_t(b[pos + 1]) << 8 | std::uint32_t(b[pos + 2]) << 16 |
            std::uint32_t(b[pos + 3]) << 24;
        pos += 4;
        return true;
    }
    bool take(std::size_t n, std::string& out) {
        // Comparing with what is left, before assigning, means a huge declared size in a short
        // file is refused without allocating for it.
        if (b.size() - pos < n) return false;
        out.assign(reinterpret_cast<const char*>(b.data()) + pos, n);
        pos += n;
        return true;
    }
};

void put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

bool blobname(const std::string& n) {
    // With slashes excluded below, "." and ".." are the only remaining names with a special
    // meaning as a path.
    if (n.empty() || n.size() > 128 || n == "." || n == "..") return false;
    for (char c : n)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

bool blobkind(const std::string& d) {
    static const char png[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    // Only the leading signature is tested here, not whether the model or picture can be decoded.
    // The size tests must come first because memcmp reads eight bytes.
    return (d.size() >= 12 && d.compare(0, 4, "glTF") == 0) || (d.size() >= 8 && std::memcmp(d.data(), png, 8) == 0);
}

struct Check {
    const TypeFilter& allowed;
    const Limits& limits;
    std::string& error;
    // Runs on across calls to objects(), so one Check has to serve the whole bundle for maxObjects
    // to cover all lists together.
    std::size_t count = 0;

    bool objects(const nlohmann::json& list, int depth, const std::string& where) {
        if (!list.is_array()) return fail(where + " is not a list of objects");
        // The outermost list has depth 0, so with a limit of 32 a list at depth 32 passes and one
        // at depth 33 fails.
        if (depth > limits.maxDepth) return fail("objects nested deeper than " + std::to_string(limits.maxDepth));
        for (const auto& o : list) {
            if (++count > limits.maxObjects) return fail("more than " + std::to_string(limits.maxObjects) + " objects");
            if (!o.is_object()) return fail(where + " holds something that is not an object");
            if (o.contains("name") && !o["name"].is_string()) return fail("an object name is not text");
            if (o.contains("part") && !o["part"].is_string()) return fail("a part name is not text");
            if (o.contains("components")) {
                if (!o["components"].is_array()) return fail("components are not a list");
                for (const auto& c : o["components"]) {
                    if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                        return fail("a component has no type");
                    const std::string t = c["type"].get<std::string>();
                    // An empty filter refuses every component instead of letting all of them
                    // through.
                    if (!allowed || !allowed(t)) return fail("component kind not allowed: " + t);
                }
            }
            if (o.contains("children") && !objects(o["children"], depth + 1, "children")) return false;
        }
        return true;
    }
    bool fail(const std::string& m) {
        error = m;
        return false;
    }
};

}  // namespace

const Blob* Bundle::blob(std::string_view name) const {
    // The pointer refers into blobs and is valid only as long as that vector is unchanged.
    for (const Blob& b : blobs)
        if (b.name == name) return &b;
    return nullptr;
}

std::optional<Bundle> read(const Bytes& data, const TypeFilter& allowed, std::string& error, const Limits& limits) {
    auto fail = [&](const std::string& m) -> std::optional<Bundle> {
        error = m;
        return std::nullopt;
    };
    if (data.size() > limits.maxBytes) return fail("bundle larger than " + std::to_string(limits.maxBytes) + " bytes");
    if (data.size() < 8 || std::memcmp(data.data(), magic, 8) != 0) return fail("not a content bundle");
    Reader r{data, 8};
    std::uint32_t version = 0, msize = 0, nblobs = 0;
    if (!r.u32(version) || version != 1) return fail("unknown bundle version");
    if (!r.u32(msize) || msize > limits.maxManifest) return fail("manifest missing or too large");
    Bundle b;
    if (!r.take(msize, b.manifest)) return fail("bundle cut short in its manifest");
    if (!r.u32(nblobs) || nblobs > limits.maxBlobs) return fail("blob count missing or too large");
    std::set<std::string> names;
    for (std::uint32_t i = 0; i < nblobs; ++i) {
        std::uint32_t ns = 0, ds = 0;
        Blob blob;
        std::string d;
        if (!r.u32(ns) || ns > 128 || !r.take(ns, blob.name)) return fail("bundle cut short in a blob name");
        if (!blobname(blob.name) || !names.insert(blob.name).second) return fail("bad or repeated blob name");
        // A blob has no size limit of its own; it is bounded by the bytes left, and so by
        // maxBytes.
        if (!r.u32(ds) || !r.take(ds, d)) return fail("bundle cut short in blob " + blob.name);
        if (!blobkind(d)) return fail("blob " + blob.name + " is neither a glTF model nor a PNG picture");
        blob.data.assign(d.begin(), d.end());
        b.blobs.push_back(std::move(blob));
    }
    if (r.pos != data.size()) return fail("bytes after the last blob");
    // The false turns off exceptions: bad JSON comes back as a discarded value, tested next.
    auto j = nlohmann::json::parse(b.manifest, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("the manifest is not a JSON object");
    Check c{allowed, limits, error};
    if (j.contains("objects")) {
        // Check holds a reference to the same error string, so the reason is already there.
        if (!c.objects(j["objects"], 0, "objects")) return std::nullopt;
        // Counts top-level objects only, whereas Check also counts children.
        b.objectCount = j["objects"].size();
        if (b.objectCount > 0) b.objects = nlohmann::json{{"objects", j["objects"]}}.dump();
    }
    if (j.contains("scenes")) {
        if (!j["scenes"].is_array()) return fail("scenes are not a list");
        for (const auto& s : j["scenes"]) {
            if (!s.is_object() || !s.contains("path") || !s["path"].is_string() || s["path"].get<std::string>().empty())
                return fail("a scene has no path");
            // A missing list counts as empty, but one that is present and not an array still fails
            // in objects().
            const nlohmann::json objs = s.contains("objects") ? s["objects"] : nlohmann::json::array();
            if (!c.objects(objs, 0, "scene objects")) return std::nullopt;
            b.scenes.push_back({s["path"].get<std::string>(), nlohmann::json{{"objects", objs}}.dump()});
        }
    }
    error.clear();
    return b;
}

Bytes write(std::string_view manifest, const std::vector<Blob>& blobs) {
    Bytes out(magic, magic + 8);
    // Must stay equal to the version read() accepts.
    put32(out, 1);
    put32(out, std::uint32_t(manifest.size()));
    out.insert(out.end(), manifest.begin(), manifest.end());
    put32(out, std::uint32_t(blobs.size()));
    for (const Blob& b : blobs) {
        put32(out, std::uint32_t(b.name.size()));
        out.insert(out.end(), b.name.begin(), b.name.end());
        put32(out, std::uint32_t(b.data.size()));
        out.insert(out.end(), b.data.begin(), b.data.end());
    }
    return out;
}

}  // namespace eng::bundle
