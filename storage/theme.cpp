// theme: the themed pictures, the loading animation and the browser-build components.
#include "storage/theme.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <random>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/render/texture.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"
#include "core/vantormainmenustate.h"
#include "storage/xyz.h"

namespace r = eng::reflect;

// --- theme ---

void theme::start() { doit(object().world()); }

// Like the other registertypes here, it may be called repeatedly: the static flag makes later
// calls return at once, and reflectType relies on that.
void theme::registertypes() {
    static bool done = false;
    if (done) return;
    done = true;
    r::define<theme>("theme", r::Kind::Component).base<eng::Component>().component();
}

const r::Type* theme::reflectType() const {
    registertypes();
    return r::Registry::global().of<theme>();
}

// Returns a shared sprite, or null when the name is refused, the file is missing or the picture
// does not decode.
std::shared_ptr<eng::ui::Sprite> theme::themedfile(const std::string& name) {
    // Names are plain file names: nothing that leaves the folder.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos)
        return nullptr;
    static std::map<std::string, std::shared_ptr<eng::ui::Sprite>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    std::shared_ptr<eng::ui::Sprite> s;
    if (auto bytes = eng::files::readBytes(eng::files::shippedDataPath() + "/theme/" + name + ".png")) {
        auto tex = std::make_shared<eng::Texture2D>();
        std::string err;
        if (tex->loadImage(*bytes, &err)) {
            tex->setName(name);
            s = eng::ui::Sprite::fromTexture(tex, name);
        } else {
            eng::Log::error("theme: " + name + " does not decode (" + err + ")");
        }
    }
    // A failure is cached as null too, so a missing picture is looked for on disk once and its
    // error logged once. A file added later is not noticed while the program runs.
    cache[name] = s;
    return s;
}

void theme::doit(eng::World& w) {
    if (thetheme == 0) return;
    // A function set in themed takes the place of the file lookup altogether; themedfile is not
    // tried after it.
    auto find = themed ? themed : themedfile;
    for (auto* img : w.allOfType<eng::ui::Image>()) {
        // The picture's name is the key of the lookup, so pictures without one cannot be themed
        // and stay.
        if (!img->sprite || img->sprite->name.empty()) continue;
        if (auto s = find(img->sprite->name); s && s != img->sprite) img->sprite = s;
    }
    for (auto* raw : w.allOfType<eng::ui::RawImage>()) {
        if (!raw->texture || raw->texture->name().empty()) continue;
        // A raw image shows a texture, not a sprite, so the sprite found is used for its texture
        // alone.
        if (auto s = find(raw->texture->name()); s && s->texture) raw->texture = s->texture;
    }
}

// --- transition ---

void transition::registertypes() {
    static bool done = false;
    if (done) return;
    done = true;
    r::define<transition>("transition", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("item", &transition::item)
        .field("itemsparent", &transition::itemsparent)
        .field("img1", &transition::img1)
        .field("img2", &transition::img2)
        .field("icount", &transition::icount)
        .field("i", &transition::i);
}

const r::Type* transition::reflectType() const {
    registertypes();
    return r::Registry::global().of<transition>();
}

// For width 800 the loop runs while x < 1000 and gives 12 positions, the last at 950. The extra
// 200 puts stripes beyond the right edge, ready to move in.
std::vector<float> transition::stripesfor(float width) {
    std::vector<float> xs;
    for (float x = 125; x < width + 200; x += 75) xs.push_back(x);
    return xs;
}

// The rightmost position is taken before anything moves. With -100, 125 and 200 it is 200: the
// first reaches -101 and jumps to 275, the others become 124 and 199. A stripe at exactly -100
// after its move stays.
void transition::movestripes(std::vector<float>& xs) {
    float m = 0;
    for (float x : xs) m = std::max(m, x);
    for (float& x : xs) {
        x -= 1;
        if (x < -100) x = m + 75;
    }
}

namespace {
eng::ui::Graphic* graphicof(eng::Object* o) { return o ? o->get<eng::ui::Graphic>() : nullptr; }
std::shared_ptr<eng::ui::Sprite> spriteof(const eng::Ref<eng::Object>& o) {
    if (auto* p = o.get())
        if (auto* im = p->get<eng::ui::Image>()) return im->sprite;
    return nullptr;
}
}  // namespace

// Clones the template once per position. Without a template there are no stripes, and step() then
// only fades the background and counts.
void transition::start() {
    auto* tpl = item.get();
    if (!tpl) return;
    // A width set by the caller wins; otherwise the parent's rectangle supplies it. If neither
    // does, width 0 still gives the stripe at 125.
    float width = screenwidth;
    if (width <= 0)
        if (auto* back = itemsparent.get()) width = eng::ui::rectOf(*back).rect().z;
    std::mt19937 rng(std::random_device{}());
    std::uniform_real_distribution<float> grey(0.0f, 0.5f);
    for (float x : stripesfor(width)) {
        // The clone goes under the template's own parent, so its anchored position is measured in
        // the same frame as the template's.
        auto* o = object().world().instantiate(*tpl, tpl->parent(), false);
        if (!o) continue;
        o->setActive(true);  // the template itself stays hidden
        auto& rt = eng::ui::rectOf(*o);
        rt.setAnchoredPosition({x, 100});
        o->transform().setLocalScale({1, 1, 1});
        if (auto* g = graphicof(o)) {
            // One random value for all three channels gives a neutral shade between black and
            // middle grey.
            const float v = grey(rng);
            g->color = {v, v, v, 1};
        }
        // step() follows these pointers without a check, so failed clones are left out above and
        // the stripes must live as long as this component is stepped.
        stripes.push_back(o);
    }
}

void transition::step() {
    // Red stands for all three channels in the test. A background starting at black needs about 50
    // steps to reach white, after which its colour is left alone.
    if (auto* g = graphicof(itemsparent.get()); g && g->color.r < 1) {
        g->color.r += 0.02f, g->color.g += 0.02f, g->color.b += 0.02f;
        g->color.a = 0.9f;
    }
    // The two pictures take turns, 20 steps each. icount and i are registered fields, so the first
    // turn depends on the values they start with.
    if (++icount >= 20) {
        icount = 0;
        i = 1 - i;
    }
    // Positions are read back from the objects at each step, so the objects hold the only state
    // and a stripe moved from outside continues from where it was put.
    std::vector<float> xs;
    for (auto* o : stripes) xs.push_back(eng::ui::rectOf(*o).anchoredPosition().x);
    movestripes(xs);
    // With no picture on the chosen side, the stripes move on and keep the one they show.
    auto pic = spriteof(i == 0 ? img1 : img2);
    for (std::size_t k = 0; k < stripes.size(); ++k) {
        auto& rt = eng::ui::rectOf(*stripes[k]);
        rt.setAnchoredPosition({xs[k], rt.anchoredPosition().y});
        if (auto* im = stripes[k]->get<eng::ui::Image>(); im && pic) im->sprite = pic;
    }
}

// --- browser-build components ---

void OnCloseFromWebGL::registertypes() {
    static bool done = false;
    if (done) return;
    done = true;
    r::define<OnCloseFromWebGL>("OnCloseFromWebGL", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("xyz", &OnCloseFromWebGL::xyz);
}

const r::Type* OnCloseFromWebGL::reflectType() const {
    registertypes();
    return r::Registry::global().of<OnCloseFromWebGL>();
}

void OnCloseFromWebGL::onApplicationQuit() {
    if (!OnClose(vantormainmenustate::subuserid)) return;
    // The sign-out gets up to a second to leave before the program ends.
    auto* c = xyz.get();
    // The loop pumps the client itself, so the request advances while this call blocks. It leaves
    // early once slot 41 is no longer busy, and the steady clock keeps the limit true if the
    // system time changes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (c && c->busy(41) && std::chrono::steady_clock::now() < end) {
        c->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A negative result from the client means nothing was started, so onApplicationQuit does not wait
// for it.
bool OnCloseFromWebGL::OnClose(const std::string& subuserid) {
    eng::Log::info("close from webgl");
    auto* c = xyz.get();
    if (subuserid.empty() || !c) return false;
    return c->clousesubuser(subuserid) >= 0;
}

void newwebglinputtext::registertypes() {
    static bool done = false;
    if (done) return;
    done = true;
    r::define<newwebglinputtext>("newwebglinputtext", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("IFS", &newwebglinputtext::IFS);
}

const r::Type* newwebglinputtext::reflectType() const {
    registertypes();
    return r::Registry::global().of<newwebglinputtext>();
}

void mtgateway::registertypes() {
    static bool done = false;
    if (done) return;
    done = true;
    r::define<mtgateway>("mtgateway", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("savemess", &mtgateway::savemess)
        .field("G", &mtgateway::G)
        .field("show", &mtgateway::show);
}

const r::Type* mtgateway::reflectType() const {
    registertypes();
    return r::Registry::global().of<mtgateway>();
}

// savemess is a registered field; whatever value it was given before the start is replaced here.
void mtgateway::start() { savemess = "blank"; }

void mtgateway::message(const std::string& m) { savemess = m; }
