#include "components/partlibrary.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "blocks/interpretor.h"
#include "circuits/diagram/diagparts.h"
#include "components/components.h"
#include "core/msystem.h"
#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/physics/physics.h"
#include "engine/physics/physicsworld.h"
#include "engine/render/mesh.h"
#include "engine/render/register.h"
#include "engine/render/texture.h"
#include "python/ipython.h"
#include "sensors/scenesensors.h"
#include "storage/lands.h"

namespace eng::ui {
void registerUiTypes();
}

namespace partlibrary {

namespace {

bool validname(const std::string& n) {
    if (n.empty() || n.size() > 64) return false;
    for (char c : n)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')) return false;
    return n.front() != '.';
}

blobscope* currentblobs = nullptr;

// The blob a "blob:NAME" value names in the bundle being built, with the magic it must start with.
const eng::bundle::Blob* namedblob(const std::string& value, std::string_view magic, std::string& err) {
    const std::string name = value.substr(5);
    const eng::bundle::Blob* b = currentblobs ? currentblobs->bundle.blob(name) : nullptr;
    if (!b) {
        err = "no blob " + name + (currentblobs ? " in the bundle" : " outside a bundle");
        return nullptr;
    }
    bool same = b->data.size() >= magic.size();
    for (std::size_t i = 0; same && i < magic.size(); ++i) same = b->data[i] == static_cast<unsigned char>(magic[i]);
    if (!same) {
        err = "blob " + name + " is of the wrong kind";
        return nullptr;
    }
    return b;
}

// A JSON text that is a plain string (printable ASCII, nothing escaped) read without the parser: every part
// of a device names its mesh this way.
std::optional<std::string> plainstring(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
    for (std::size_t i = 1; i + 1 < text.size(); ++i)
        if (text[i] < 0x20 || text[i] > 0x7e || text[i] == '"' || text[i] == '\\') return std::nullopt;
    return std::string(text.substr(1, text.size() - 2));
}

bool readmesh(std::string_view text, std::any& out, std::string& err) {
    std::optional<std::string> plain = plainstring(text);
    auto j = plain ? nlohmann::json(*plain) : nlohmann::json::parse(text, nullptr, false);
    if (!j.is_string()) {
        err = "a mesh is a primitive name (cube, sphere, cylinder, capsule, plane, quad)";
        return false;
    }
    if (j.get<std::string>().rfind("blob:", 0) == 0) {
        const eng::bundle::Blob* b = namedblob(j.get<std::string>(), "glTF", err);
        if (!b) return false;
        auto m = std::make_shared<eng::Mesh>();
        m->setSubMeshCount(0);
        currentblobs->meshes.push_back({m, b});
        out = m;
        return true;
    }
    static const std::map<std::string, eng::PrimitiveType> prim{
        {"cube", eng::PrimitiveType::Cube},       {"sphere", eng::PrimitiveType::Sphere},
        {"cylinder", eng::PrimitiveType::Cylinder}, {"capsule", eng::PrimitiveType::Capsule},
        {"plane", eng::PrimitiveType::Plane},     {"quad", eng::PrimitiveType::Quad}};
    auto it = prim.find(j.get<std::string>());
    if (it == prim.end()) {
        err = "unknown primitive mesh " + j.get<std::string>();
        return false;
    }
    out = eng::Mesh::primitive(it->second);
    return true;
}

// A texture is a PNG or JPEG of the shipped data named by its relative path ("textures/meterdigits.png"); one
// image per path, shared by every material that names it.
bool readtexture(std::string_view text, std::any& out, std::string& err) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_string()) {
        err = "a texture is a path in the shipped data";
        return false;
    }
    std::string path = j.get<std::string>();
    if (path.rfind("blob:", 0) == 0) {
        const eng::bundle::Blob* b = namedblob(path, "\x89PNG", err);
        if (!b) return false;
        auto img = std::make_shared<eng::Texture2D>();
        std::string why;
        if (!img->loadImage(b->data, &why)) {
            err = "cannot read texture " + path + ": " + why;
            return false;
        }
        img->setName(path.substr(5));
        out = img;
        return true;
    }
    std::filesystem::path p(path);
    bool plain = !path.empty() && p.is_relative();
    for (auto& part : p) plain = plain && part != ".." && part != ".";
    if (!plain) {
        err = "bad texture path " + path;
        return false;
    }
    static std::map<std::string, std::shared_ptr<eng::Texture2D>> cache;
    auto& t = cache[path];
    if (!t) {
        auto bytes = eng::files::readBytes(eng::files::shippedDataPath() + "/" + path);
        auto img = std::make_shared<eng::Texture2D>();
        std::string why;
        if (!bytes || !img->loadImage(*bytes, &why)) {
            cache.erase(path);
            err = "cannot read texture " + path + (why.empty() ? "" : ": " + why);
            return false;
        }
        img->setName(p.stem().string());
        t = img;
    }
    out = t;
    return true;
}

// The layers a layer meets, from data/physics/layers.json ("meets": {"9": [8]}: layer 9 meets layer 8
// only); layers not named there meet every layer. Read once.
const std::vector<std::pair<int, std::uint32_t>>& authoredlayers() {
    static const std::vector<std::pair<int, std::uint32_t>> layers = [] {
        std::vector<std::pair<int, std::uint32_t>> v;
        auto text = eng::files::readText(eng::files::shippedDataPath() + "/physics/layers.json");
        auto j = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
        if (!j.is_object() || !j.contains("meets") || !j["meets"].is_object()) return v;
        for (auto& [k, list] : j["meets"].items()) {
            auto layer = eng::text::parseInt32(k);
            if (!layer || *layer < 0 || *layer > 31 || !list.is_array()) continue;
            std::uint32_t mask = 0;
            for (auto& e : list)
                if (e.is_number_integer() && e.get<int>() >= 0 && e.get<int>() <= 31) mask |= 1u << e.get<int>();
            v.emplace_back(*layer, mask);
        }
        return v;
    }();
    return layers;
}

}  // namespace

void applylayers(eng::World& w) {
    const auto& layers = authoredlayers();
    if (layers.empty()) return;
    auto& pw = w.service<eng::PhysicsWorld>();
    for (auto& [layer, mask] : layers)
        for (int k = 0; k < 32; ++k) {
            const bool ignore = !(mask & (1u << k));
            if (pw.getIgnoreLayerCollision(layer, k) != ignore) pw.ignoreLayerCollision(layer, k, ignore);
        }
}

namespace {
std::vector<void (*)()>& registrars() {
    static std::vector<void (*)()> v;
    return v;
}
bool registered = false;
}  // namespace

void addregistrar(void (*f)()) {
    for (auto* g : registrars())
        if (g == f) return;
    registrars().push_back(f);
    if (registered) f();
}

void registertypes() {
    if (registered) return;
    registered = true;
    eng::registerPhysicsTypes();
    eng::registerRenderTypes();
    eng::registerAudioTypes();  // scenes and downloaded content carry sources and listeners
    msystem::registertypes();
    // A device's two program components define their kinds on first use: authored devices name them.
    interpretor blocksprobe;
    blocksprobe.reflectType();
    ipython::type();
    components::registertypes();
    registerdiagramtypes();
    sensors::registertypes();
    eng::ui::registerUiTypes();  // items author their panels
    lands::registertypes();      // landsdef and dontsave, which items may carry
    eng::prefab::registerAsset("eng.Mesh", readmesh);
    eng::prefab::registerAsset("eng.Texture2D", readtexture);
    for (auto* f : registrars()) f();
}

std::string itempath(const std::string& internalname) {
    return eng::files::shippedDataPath() + "/parts/" + internalname + ".json";
}

std::vector<std::string> items() {
    std::vector<std::string> v;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(eng::files::shippedDataPath() + "/parts", ec))
        if (e.path().extension() == ".json") v.push_back(e.path().stem().string());
    std::sort(v.begin(), v.end());
    return v;
}

namespace {
std::mutex itemlock;
int scopes = 0;                  // itemscopes alive
std::set<std::string> seenpaths;  // item files looked at in the scopes alive
}  // namespace

itemscope::itemscope() {
    std::lock_guard<std::mutex> g(itemlock);
    ++scopes;
}

itemscope::~itemscope() {
    std::lock_guard<std::mutex> g(itemlock);
    if (--scopes == 0) seenpaths.clear();
}

namespace {
// An item file's text, read again only when the file changed: undo and load make every part of a device
// from its item each time.
std::optional<std::string> itemtext(const std::string& path) {
    struct entry {
        std::int64_t seconds = 0, nanoseconds = 0;
        std::int64_t size = 0;
        std::string text;
    };
    std::lock_guard<std::mutex> scoped(itemlock);
    static std::map<std::string, entry, std::less<>> cache;
    if (scopes > 0 && seenpaths.count(path))
        if (auto it = cache.find(path); it != cache.end()) return it->second.text;
    if (scopes > 0) seenpaths.insert(path);
    // One stat for the time and the size (a device's undo makes every part again, each asking).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return eng::files::readText(path);
    const std::int64_t seconds = st.st_mtim.tv_sec, nanoseconds = st.st_mtim.tv_nsec, size = st.st_size;
    auto it = cache.find(path);
    if (it != cache.end() && it->second.seconds == seconds && it->second.nanoseconds == nanoseconds &&
        it->second.size == size)
        return it->second.text;
    auto text = eng::files::readText(path);
    if (text) cache[path] = {seconds, nanoseconds, size, *text};
    return text;
}
}  // namespace

eng::Object* instantiate(eng::World& w, const std::string& internalname, eng::Object* parent, std::string& err) {
    registertypes();
    // An item that names itself (directly or through another) would nest for ever.
    static int depth = 0;
    if (depth >= 8) {
        err = "parts nested too deep at " + internalname;
        return nullptr;
    }
    struct guard {
        guard() { ++depth; }
        ~guard() { --depth; }
    } g;
    // Names come from scenes and streams: only plain item names reach the file system.
    if (!validname(internalname)) {
        err = "unknown part " + internalname;
        return nullptr;
    }
    auto text = itemtext(itempath(internalname));
    if (!text) {
        err = "unknown part " + internalname;
        return nullptr;
    }
    if (depth == 1) applylayers(w);  // the items' layers meet as authored
    auto r = eng::prefab::build(w, *text, parent, options());
    if (!r) {
        err = internalname + ": " + r.error;
        return nullptr;
    }
    return r.root();
}

blobscope::blobscope(const eng::bundle::Bundle& b) : bundle(b) { currentblobs = this; }

blobscope::~blobscope() {
    if (currentblobs == this) currentblobs = nullptr;
}

eng::prefab::Options options() {
    eng::prefab::Options o;
    o.part = [](eng::World& w, const std::string& item, eng::Object* parent, std::string& err) {
        return instantiate(w, item, parent, err);
    };
    return o;
}

}  // namespace partlibrary
