/*
 * Fetches a part's content as a bundle, keeps it for reuse and puts it into the world. The
 * subsystem's callbacks only raise a request through askload; fixedstep turns it into an attempt
 * once the shared gate is open, frame polls the HTTP request through attemptstep, and place builds
 * what arrived. The gate and the three tables of loaded bundles are static, so parts share them:
 * an attempt has to reach endattempt, and a counted user of a bundle gives it back in removal.
 * When objects replace the part, place hands its state to the new object and frame destroys the
 * old one.
 */
#include "components/subcustom.h"

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "circuits/diagram/diagparts.h"
#include "components/partlibrary.h"
#include "components/partscaffold.h"
#include "core/meshutils.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "core/vantordeviceeditor.h"
#include "components/wire.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/world.h"
#include "engine/io/bundle.h"
#include "engine/io/files.h"
#include "engine/kit/editkit.h"
#include "engine/net/httpdate.h"
#include "engine/render/camera.h"
#include "engine/render/gltfimport.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/ui/graphic.h"
#include "storage/landsdef.h"
#include "storage/xyz.h"

namespace ps = partscaffold;

namespace {

constexpr double timeout = 30.0;  // seconds: every attempt ends

std::int32_t now(eng::World& w) { return w.clock().tickMs(); }

// Moves the shared start gate forward, never back, so a short wait cannot cut a longer one. With
// the gate at 5000, a call at tick 4950 for 100 ms moves it to 5050, while the same call at 4800
// leaves it at 5000.
void later(eng::World& w, std::int32_t ms) {
    const std::int32_t t = now(w) + ms;
    if (eng::Clock::tickBefore(subcustom::inloadtime, t)) subcustom::inloadtime = t;
}

eng::net::HttpClient& http(eng::World& w) { return w.service<eng::net::HttpService>().client(); }

// A missing header comes back as an empty string, which is what attemptstep tests before it uses
// the cache.
std::string headertext(const eng::net::HttpResponse& r, const char* name) {
    auto h = r.header(name);
    return h ? *h : std::string();
}

// The meshes of a built bundle tree that name a .glb blob: each filter holding a placeholder gets the
// model's merged geometry and its renderer the model's materials. A model that does not import leaves
// its object without geometry and is logged.
void fillblobmeshes(eng::World& w, const std::vector<eng::Object*>& roots, const partlibrary::blobscope& s) {
    if (s.meshes.empty()) return;
    // The filters are collected before the first import, so objects created by the imports below
    // are not walked.
    std::vector<eng::MeshFilter*> filters;
    for (eng::Object* r : roots)
        r->walk([&](eng::Object& o) {
            if (auto* f = o.get<eng::MeshFilter>()) filters.push_back(f);
            return true;
        });
    for (const auto& p : s.meshes)
        for (eng::MeshFilter* f : filters) {
            // Placeholders are matched by mesh identity, so filters that share one placeholder
            // each get their own import of the same blob.
            if (f->sharedMesh() != p.mesh) continue;
            eng::Object& o = f->object();
            std::string err;
            eng::Object* model = eng::importGlb(w, p.blob->data, err, &o);
            if (!model) {
                eng::Log::warning("model " + p.blob->name + ": " + err);
                continue;
            }
            auto* r = o.get<eng::MeshRenderer>();
            if (!r) r = o.add<eng::MeshRenderer>();
            r->setMaterials({});
            meshutils::merge(*model, *r, o);
            if (auto m = f->sharedMesh()) {
                m->recalculateNormals();
                m->recalculateTangents();
            }
            // The temporary model has served once its geometry is merged; it is detached first so
            // it no longer counts among the object's children.
            model->setParent(nullptr);
            model->destroy();
        }
}

}  // namespace

// Component names kept for a part that has a parent; startpart chooses between this list and the
// next one.
const std::vector<std::string>& subcustom::componentstobesaved() {
    static const std::vector<std::string> v{"misubdevice", "eng.Transform", "eng.RigidBody", "eng.MeshFilter",
                                            "eng.MeshRenderer", "subcustom"};
    return v;
}

// The list for a device root: midevice takes the place of misubdevice, and msubsystem is kept as
// well.
const std::vector<std::string>& subcustom::componentstobesaved2() {
    static const std::vector<std::string> v{"midevice", "eng.Transform", "eng.RigidBody", "eng.MeshFilter",
                                            "eng.MeshRenderer", "subcustom", "msubsystem"};
    return v;
}

// Joins the last address segment, the size and the date into one name, so a changed size or date
// leads to another file and the old one is no longer matched. The date numbers are written without
// padding: 08:49:37 ends the name with 84937.
std::optional<std::string> subcustom::cachename(const std::string& address, const std::string& contentlength,
                                                const std::string& lastmodified) {
    // Twenty digits are enough for the largest unsigned 64-bit number, 18446744073709551615; the
    // text goes into the name as it is and is never converted, so it cannot overflow.
    if (contentlength.empty() || contentlength.size() > 20) return std::nullopt;
    for (char c : contentlength)
        if (c < '0' || c > '9') return std::nullopt;
    auto d = eng::net::parseHttpDate(lastmodified);
    if (!d) return std::nullopt;
    const auto slash = address.rfind('/');
    std::string seg = slash == std::string::npos ? (address.empty() ? "" : address.substr(1)) : address.substr(slash + 1);
    // The segment comes from a typed address: only plain name characters reach the file system.
    for (char& c : seg)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            c = '_';
    // Both pass the filter above because dots are allowed there.
    if (seg == "." || seg == "..") seg = "_";
    return "mdc_$$_" + seg + "_" + contentlength + "_" + std::to_string(d->year) + std::to_string(d->month) +
           std::to_string(d->day) + std::to_string(d->hour) + std::to_string(d->minute) + std::to_string(d->second);
}

// An empty address or one with a scheme is returned unchanged. Leading slashes are dropped before
// the root is put in front, so "/bundles/lamp" and "bundles/lamp" give the same download path and
// share one entry in the bundle table.
std::string subcustom::resolve(const std::string& address) {
    if (address.empty() || address.find("://") != std::string::npos) return address;
    std::size_t skip = 0;
    while (skip < address.size() && address[skip] == '/') ++skip;
    return xyz::serverroot + "/" + address.substr(skip);
}

std::shared_ptr<const eng::bundle::Bundle> subcustom::readbundle(const eng::Bytes& data, std::string& error) {
    // The filter below looks kinds up in the global registry, so the part types must be registered
    // before the bundle is read.
    partlibrary::registertypes();
    auto allowed = [](std::string_view t) {
        const eng::reflect::Type* k = eng::reflect::Registry::global().find(std::string(t));
        return k && k->kind == eng::reflect::Kind::Component;
    };
    auto b = eng::bundle::read(data, allowed, error);
    if (!b) return nullptr;
    // Refusing an empty bundle here keeps it out of the table and out of the cache, since both
    // callers go on only with a non-null result.
    if (b->objectCount == 0 && b->scenes.empty()) {
        error = "the bundle holds neither objects nor scenes";
        return nullptr;
    }
    return std::make_shared<const eng::bundle::Bundle>(std::move(*b));
}

// Only notes the wish to load; fixedstep starts the attempt at least 100 ms later. A part that
// already holds its bundle ignores the call, so a refresh or a second cold start downloads
// nothing.
void subcustom::askload() {
    if (loadedbundle) return;
    pleaseload = 1;
    later(world(), 100);
}

// The three tables grow together: index i means the same bundle in each, so they must be changed
// as one. The count starts at 1 for this part. A null bundle changes nothing and gives false,
// which lets callers pass the result of readbundle straight in.
bool subcustom::registerbundle(const std::string& path, std::shared_ptr<const eng::bundle::Bundle> b) {
    if (!b) return false;
    alreadyloadedabpath.push_back(path);
    alreadyloadedab.push_back(b);
    alreadyloadedabcount.push_back(1);
    loadedbundle = std::move(b);
    abloaded = true;
    return true;
}

void subcustom::fixedstep() {
    // Until each condition holds the request stays pending and is tested again in the next fixed
    // step, so parts that ask together load one after the other.
    if (pleaseload == 1 && vantormain::pleaseloaddefered == 0 && inload == 0 &&
        !eng::Clock::tickBefore(now(world()), inloadtime)) {
        pleaseload = 0;
        inload = 1;
        path_ = resolve(address) + "_2_android.bin";
        // A bundle another part has already loaded is taken from memory: this part is added as a
        // user, and the attempt starts and ends within this step with attempt_ still 0 and no
        // request sent.
        for (std::size_t i = 0; i < alreadyloadedabpath.size(); ++i)
            if (alreadyloadedabpath[i] == path_) {
                alreadyloadedabcount[i] += 1;
                loadedbundle = alreadyloadedab[i];
                abloaded = true;
                place();
                endattempt();
                return;
            }
        eng::net::HttpRequest rq;
        // HEAD brings the size and date that form the cache name without transferring the bundle
        // itself.
        rq.method = eng::net::HttpRequest::Method::Head;
        rq.url = path_;
        rq.timeoutSeconds = timeout;
        request_ = http(world()).start(rq);
        attempt_ = 1;
    }
}

// Closes an attempt, whether it succeeded or not. inload is shared, so a path that skipped this
// call would keep every other part from loading. loadphase rises on failure too, so code waiting
// on it does not wait forever for a bundle that cannot be had.
void subcustom::endattempt() {
    attempt_ = 0;
    request_ = 0;
    inload = 0;
    later(world(), 100);
    loadphase += 1;
    if (auto* t = dynamic_cast<eng::ui::Text*>(TM.get())) t->setText("");
}

// Advances the running attempt by at most one stage per frame: HEAD, then the cache file or a GET,
// then the end. While the request is in flight it only updates the progress text; a progress of
// 0.5 shows "50%".
void subcustom::attemptstep() {
    if (attempt_ == 0) return;
    auto& c = http(world());
    if (!c.finished(request_)) {
        if (auto* t = dynamic_cast<eng::ui::Text*>(TM.get()))
            t->setText(std::to_string(int(c.progress(request_) * 100)) + "%");
        return;
    }
    auto r = c.take(request_);
    std::string err;
    if (attempt_ == 1) {
        // Only a missing answer stops here. The status of the HEAD is not looked at, so a server
        // that refuses HEAD still gets the GET, where ok() decides.
        if (!r || !r->completed) {
            endattempt();  // no answer: nothing loaded, a later cold start asks again
            return;
        }
        const std::string lm = headertext(*r, "Last-Modified"), cl = headertext(*r, "Content-Length");
        if (!lm.empty() && !cl.empty()) {
            // The name is built from address, not from path_, both here and after the GET; the two
            // calls must agree or a written file would never be found again.
            auto name = cachename(address, cl, lm);
            if (!name) {
                eng::Log::warning("cache name refused for " + path_ + " (Last-Modified \"" + lm + "\", Content-Length \"" + cl + "\")");
            } else if (auto bytes = eng::files::readBytes(eng::files::persistentDataPath() + "/" + *name)) {
                if (registerbundle(path_, readbundle(*bytes, err))) {
                    place();
                    endattempt();
                    return;
                }
                // A damaged cache file is downloaded again (and replaced), never trusted for good.
                eng::Log::warning("cache file " + *name + " is no bundle: " + err);
            } else {
                eng::Log::info("no cache file " + *name);
            }
        }
        // Reached without usable headers, without a cache file or with a damaged one. The GET
        // takes over request_, and stage 2 makes the next finished answer count as the body.
        eng::net::HttpRequest rq;
        rq.url = path_;
        rq.timeoutSeconds = timeout;
        request_ = c.start(rq);
        attempt_ = 2;
        return;
    }
    if (r && r->ok()) {
        // The body is written to the cache only after it has been read as a bundle, so an error
        // page sent with a good status is not stored. The name comes from the headers of this
        // answer, since they describe the bytes being saved.
        if (registerbundle(path_, readbundle(r->body, err))) {
            const std::string lm = headertext(*r, "Last-Modified"), cl = headertext(*r, "Content-Length");
            if (!lm.empty() && !cl.empty()) {
                if (auto name = cachename(address, cl, lm)) {
                    const std::string dir = eng::files::persistentDataPath();
                    eng::files::makeDirs(dir);
                    if (!eng::files::writeBytes(dir + "/" + *name, r->body))
                        eng::Log::warning("cache file " + *name + " could not be written");
                }
            }
            place();
        } else {
            eng::Log::warning(path_ + " is no bundle: " + err);
        }
    } else if (r) {
        eng::Log::warning(path_ + ": " + (r->completed ? "status " + std::to_string(r->status) : r->error));
    }
    // Runs after place, so while place works loadphase still has its value from before the end of
    // this attempt.
    endattempt();
}

// Puts the held bundle into the world. Scenes take precedence: when there is one, the objects of
// the bundle are not used. It sends no request, so reset can call it again.
void subcustom::place() {
    // This local pointer keeps the bundle alive for the whole call, also after the copy has been
    // given its own reference.
    const auto b = loadedbundle;
    if (!b) return;
    eng::World& w = world();
    // Rebuilt on each call, because reset places the same bundle again and the paths would
    // otherwise pile up.
    scenePath.clear();
    for (const auto& s : b->scenes) scenePath.push_back(s.path);
    if (!scenePath.empty()) {
        partlibrary::blobscope blobs(*b);
        const bool loaded = w.loadSceneAdditive(scenePath.front(), [&](eng::World& sw) {
            auto r = eng::prefab::build(sw, b->scenes.front().objects, nullptr, partlibrary::options());
            if (!r) {
                eng::Log::warning("scene " + scenePath.front() + ": " + r.error);
                return false;
            }
            fillblobmeshes(sw, r.roots, blobs);
            return true;
        });
        // On failure the part's own mesh stays visible and neither camera nor lights are taken
        // over.
        if (!loaded) return;
        if (auto* mr = object().get<eng::MeshRenderer>()) mr->setEnabled(false);
        pleaseprocesscamera = 1;
        pleaseprocesslights = true;
        return;
    }
    if (b->objectCount == 0) return;
    // Set before the fields are copied, so the new part carries it: startpart adds a user only
    // while it is false, and the bundle was already counted for the part being replaced.
    instancereload = true;
    // Parsing runs without exceptions, so bad text yields a discarded value, tested on the next
    // line. Only the first object of the array is built.
    auto all = nlohmann::json::parse(b->objects, nullptr, false);
    if (all.is_discarded() || !all.contains("objects") || all["objects"].empty()) return;
    partlibrary::blobscope blobs(*b);
    auto r = eng::prefab::build(w, all["objects"][0].dump(), object().parent(), partlibrary::options());
    if (!r || !r.root()) {
        eng::Log::warning("content of " + path_ + ": " + r.error);
        return;
    }
    fillblobmeshes(w, r.roots, blobs);
    eng::Object* content = r.root();
    eng::Object& me = object();
    // Position and rotation come from the part; the scale stays the one the content brings.
    content->transform().setPosition(me.transform().position());
    content->transform().setRotation(me.transform().rotation());
    // The part's components the content lacks come over with their stored fields.
    for (eng::Component* c : me.components()) {
        const eng::reflect::Type* t = c->reflectType();
        // Types that cannot be added by reflection are skipped, and so is the transform, whose
        // pose has just been set.
        if (!t || !t->addTo || t->fullName == "eng.Transform") continue;
        bool has = false;
        for (eng::Component* d : content->components())
            if (d->reflectType() == t) has = true;
        // A component the content brings itself wins and keeps its own values.
        if (has) continue;
        eng::Component* copy = t->addTo(*content);
        if (!copy) continue;
        for (const eng::reflect::Member* m : t->allMembers())
            if (m->field && m->readable && m->writable && !m->isStatic && m->get && m->set) m->set(copy, m->get(c));
    }
    // Other tables still refer to the old part. Each reference to it must be moved to the content
    // before the old object is destroyed, or it would be left pointing at nothing.
    auto swap = [&](eng::Ref<eng::Object>& r2) {
        if (r2.get() == &me) r2 = content;
    };
    if (vantormain::lastinstanciatedgo)
        for (auto& r2 : *vantormain::lastinstanciatedgo) swap(r2);
    for (auto& r2 : vantormain::loadedcustomdevices) swap(r2);
    for (auto& d : vantordeviceeditor::mdevices) swap(d.o);
    for (auto* kit : w.allOfType<eng::kit::EditKit>()) {
        kit->clearSelection();
        kit->setSelection({content});
    }
    vantormain::fitthis = content;
    // Marks only the children that came with the bundle. This has to run before the part's own
    // children move over below, since those must not get the marker.
    for (eng::Object* ch : content->children())
        if (!ch->get<dontsave>()) ch->add<dontsave>();
    // The children are listed first because setParent changes the list being walked.
    const std::vector<eng::Object*> kids = me.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) (*it)->setParent(content);
    for (auto& wr : wire::initialwires) {
        swap(wr.start);
        swap(wr.end);
    }
    // Both flags are registered fields, so they are set only after the field copy; set earlier,
    // they would reach the new part, which would then destroy itself as well.
    pleasedestroy = true;
    pleaseprocessasobject = true;
    // Hands over what the field copy does not: the bundle and the payload are not registered, and
    // the copied mbs still refers to the old part's subsystem. If loadphase is 2 here, the copy
    // gets 3, the value the old part reaches in endattempt.
    if (auto* sc = content->get<subcustom>()) {
        sc->mbs = content->get<msubsystem>();
        // The copy started before its fields came over: it stands for this attempt, ended.
        sc->loadphase = std::max(sc->loadphase, loadphase + 1);
        sc->loadedbundle = b;
        sc->abloaded = true;
        sc->deferedloadbuff = std::move(deferedloadbuff);
        // A moved-from optional still reports a value, so it is cleared to make payload return at
        // once on the old part.
        deferedloadbuff.reset();
    }
}

// Applies the saved resistor value once. The buffer starts directly with the 8 bytes of the
// double; a shorter one is dropped and R keeps its value.
void subcustom::payload() {
    if (!deferedloadbuff) return;
    auto* res = object().get<diag_resistor>();
    // The resistor comes with the content: while the content is still on its way the payload waits
    // (dropped at once it would be lost on every reload of a downloaded device).
    if (!res && (pleaseload != 0 || attempt_ != 0 || pleasedestroy)) return;
    if (res && deferedloadbuff->size() >= 8) {
        double r = 0;
        std::memcpy(&r, deferedloadbuff->data(), 8);  // little-endian hosts only, as the stream itself
        // NaN and infinity are ignored, so a damaged payload cannot reach R.
        if (std::isfinite(r)) {
            res->R = float(r);
            res->setcolors();
        }
    }
    // Reached when the value was dealt with or when there is no resistor and no content on its
    // way; either way the payload is not tried again.
    deferedloadbuff.reset();
}

void subcustom::lightsandcamera() {
    eng::World& w = world();
    if (pleaseprocesslights) {
        pleaseprocesslights = false;
        // The running scene keeps its lights unless the content brings an object of this name. The
        // flag is already cleared, so this is decided once per placed scene.
        if (w.find("Replace Directional Light")) {
            // Only lights that are on are recorded, so removal does not switch on one that was off
            // before.
            for (auto* l : w.allOfType<eng::Light>())
                if (l->object().name() == "Directional Light" && l->enabled()) {
                    l->setEnabled(false);
                    toberactivated.push_back(l);
                }
        }
    }
    // The value 2 passes this test too, so the main camera follows the content's camera in each
    // frame while the simulation runs. Until both cameras exist nothing changes and the search is
    // repeated.
    if (pleaseprocesscamera != 0 && w.autoSimulation()) {
        eng::Object *maincam = nullptr, *cam = nullptr;
        for (auto* c : w.allOfType<eng::Camera>()) {
            if (c->object().name() == "Main Camera") maincam = &c->object();
            if (c->object().name() == "Camera") cam = &c->object();
        }
        if (maincam && cam) {
            maincam->transform().setPosition(cam->transform().position());
            maincam->transform().setRotation(cam->transform().rotation());
            if (auto* c = cam->get<eng::Camera>()) c->setEnabled(false);
            if (auto* a = cam->get<eng::AudioListener>()) a->setEnabled(false);
            pleaseprocesscamera = 2;
        }
    }
}

// The order matters: attemptstep may place content and set pleasedestroy, and the destroyed part
// must return before lightsandcamera touches the world.
void subcustom::frame() {
    attemptstep();
    payload();
    ps::linkframe(*this);
    if (pleasedestroy) {
        pleasedestroy = false;
        object().destroy();
        return;
    }
    lightsandcamera();
}

// Returns the content to its starting state from the bundle in memory. Scenes are unloaded and the
// first is built anew; placed objects stay, and only a switch or LED on this object is set back.
void subcustom::reset() {
    const auto b = loadedbundle;
    if (!b) return;
    if (!b->scenes.empty()) {
        for (const auto& s : b->scenes) world().unloadSceneAsync(s.path);
        place();
        return;
    }
    if (auto* s = object().get<diag_switch>()) s->stat = false;
    if (auto* l = object().get<diag_led>()) l->reset();
}

void subcustom::removal() {
    // A part destroyed in the middle of a download must release the shared inload flag, or no
    // other part could ever start loading.
    if (attempt_ != 0) {
        http(world()).cancel(request_);
        endattempt();
    }
    if (pleaseprocessasobject) return;
    for (auto& r : toberactivated)
        if (eng::Component* c = r.get()) c->setEnabled(true);
    toberactivated.clear();
    if (!scenePath.empty()) world().unloadSceneAsync(scenePath.front());
    if (loadedbundle) {
        // Gives back one use. With two users the count goes from 2 to 1 and the entry stays; the
        // last user erases the same index from all three tables, and the next part with that path
        // starts from a HEAD request again.
        for (std::size_t i = 0; i < alreadyloadedab.size(); ++i) {
            if (alreadyloadedab[i] != loadedbundle) continue;
            if (alreadyloadedabcount[i] <= 1) {
                alreadyloadedab.erase(alreadyloadedab.begin() + std::ptrdiff_t(i));
                alreadyloadedabpath.erase(alreadyloadedabpath.begin() + std::ptrdiff_t(i));
                alreadyloadedabcount.erase(alreadyloadedabcount.begin() + std::ptrdiff_t(i));
            } else {
                alreadyloadedabcount[i] -= 1;
            }
            break;
        }
    }
    loadedbundle.reset();
    abloaded = false;
}

void subcustom::startpart() {
    eng::World& w = world();
    eng::Object& o = object();
    inloadtime = now(w);
    loadphase += 1;
    if (auto* m = o.get<msystem>()) {
        // The callbacks hold a reference that is tested before use, because they can be called
        // after the part is gone.
        eng::Ref<subcustom> self(this);
        // Writes a size of 8 followed by R, or a size of 0 alone when there is no resistor.
        // Widening the float to a double is exact, so payload gets the same R back.
        m->externsave.add([self](eng::Bytes& buff) -> bool {
            auto* r = self ? self->object().get<diag_resistor>() : nullptr;
            if (r) {
                vantormain::push(buff, std::int32_t(8));
                vantormain::push(buff, double(r->R));
            } else {
                vantormain::push(buff, std::int32_t(0));
            }
            return true;
        });
    }
    // A part that starts with a bundle already set is a further user and must be counted, since
    // its removal will take one away.
    if (loadedbundle && !instancereload)
        for (std::size_t i = 0; i < alreadyloadedab.size(); ++i)
            if (alreadyloadedab[i] == loadedbundle) alreadyloadedabcount[i] += 1;
    instancereload = false;
    const bool isroot = o.parent() == nullptr;
    // An object can carry both kinds of component; the one that does not suit its place in the
    // tree is switched off.
    if (isroot) {
        if (auto* d = o.get<misubdevice>()) d->setEnabled(false);
    } else if (auto* d = o.get<midevice>()) {
        d->setEnabled(false);
    }
    ps::setlandsdef(o, isroot ? componentstobesaved2() : componentstobesaved());
    auto& g = eng::reflect::Registry::global();
    const auto address = ps::row(o, g.of<subcustom>(), "address", "Définir l'adresse", "Set address", 3, 0, 0);
    props = ps::poserows(o);
    props.push_back(address);
    props2 = ps::rootrows(o);
    props2.push_back(ps::row(o, g.of<msubsystem>(), "visibility", "Visible", "Visible", 2, 0, 0));
    props2.push_back(address);
    if (!mbs) mbs = o.get<msubsystem>();
    // Only a root asks to be linked; for other parts the counter stays as it was and linkstubpart
    // returns at once.
    if (isroot) pleaselinktostub = 1;
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<subcustom> self(this);
    // Reports success immediately because the load has only been asked for; a later failure shows
    // in the log, not in this result.
    m->_externspawned.add([self](std::string& err) -> std::int32_t {
        if (self) self->askload();
        err.clear();
        return 0;
    });
    m->_externcoldstart.add([self] {
        if (self) self->askload();
    });
    m->_externgetprops.add([self, isroot] {
        if (!self) return std::vector<::props::prop>{};
        return isroot ? self->props2 : self->props;
    });
    m->_externplay.add([] {});
    m->_externstop.add([] {});
    m->_externinitialize.add([] {});
    m->_externrefresh.add([self] {
        if (self) self->askload();
    });
}

namespace {
// A root with downloaded content keeps the device payload until that content is there (the next frames).
bool keeppayload(eng::Object& root, eng::Bytes& buff, std::int32_t& pos) {
    auto* sc = root.get<subcustom>();
    if (!sc) return false;
    if (pos < 0 || std::size_t(pos) > buff.size()) return true;
    sc->deferedloadbuff = eng::Bytes(buff.begin() + pos, buff.end());
    pos = std::int32_t(buff.size());
    return true;
}
}  // namespace

subcustom::subcustom() { msystem::deferload = &keeppayload; }

// Consumes the request made in startpart, so a part adds its reset callback once and later calls
// do nothing.
void subcustom::linkstubpart(substub& s) {
    if (pleaselinktostub < 1) return;
    pleaselinktostub = 0;
    sbs = &s;
    eng::Ref<subcustom> self(this);
    s.sexternreset.add([self] {
        if (self) self->reset();
    });
}

// These fields are also what place carries over to the content through reflection. A field left
// out here, as loadedbundle and deferedloadbuff are, has to be handed over there by hand.
void subcustom::registertypes() {
    eng::reflect::define<subcustom>("subcustom", eng::reflect::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("mbs", &subcustom::mbs)
        .field("address", &subcustom::address)
        .field("abloaded", &subcustom::abloaded)
        .field("instancereload", &subcustom::instancereload)
        .field("loadphase", &subcustom::loadphase)
        .field("TM", &subcustom::TM)
        .field("scenePath", &subcustom::scenePath)
        .field("pleaseload", &subcustom::pleaseload)
        .field("pleaseprocessasobject", &subcustom::pleaseprocessasobject)
        .field("pleaseprocesscamera", &subcustom::pleaseprocesscamera)
        .field("pleaseprocesslights", &subcustom::pleaseprocesslights)
        .field("toberactivated", &subcustom::toberactivated)
        .field("pleasedestroy", &subcustom::pleasedestroy)
        .field("pleaselinktostub", &subcustom::pleaselinktostub)
        .field("sbs", &subcustom::sbs);
}
