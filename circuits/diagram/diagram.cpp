/*
 * Runs the schematic side of device parts, with one engine diagram doing the circuit work for the
 * others. start hooks each part to its surface and its msubsystem; play calls initializeasi, which
 * builds a fresh asi, adds the other parts' bytes, spreads them over the board and converts the
 * result to a circuit. From then on update feeds the pointer, fixedUpdate steps the circuit and
 * Paint_onPaint draws it. myasi is null outside play, so users of it test it first, except
 * reorganize2d, which needs it set. A file chosen in the dialog travels through two statics to the
 * update of the part that asked.
 */
#include "circuits/diagram/diagram.h"

#include "circuits/diagram/diagparts.h"

#include <cmath>
#include <cstring>

#include "circuits/diagram/asigraphics.h"
#include "circuits/diagram/diagvalues.h"
#include "circuits/schematic/asi_virtuallink.h"
#include "components/connection.h"
#include "components/partscaffold.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "core/vantormain.h"
#include "components/wire.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/draw2d/paintsurface.h"
#include "engine/io/files.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physicsworld.h"
#include "engine/render/camera.h"
#include "engine/widgets/filedialog.h"
#include "engine/widgets/messagebox.h"
#include "localisation/language.h"

using asics::asi;

const std::vector<std::string>& diagram::componentstobesaved() {
    static const std::vector<std::string> list = {"midevice", "misubdevice", "msubsystem", "transform", "diagram"};
    return list;
}

// Disabled parts and parts under an inactive object are left out, so their schematics stay out of
// the next layout and their engines are not converted on a cable change.
std::vector<diagram*> diagram::alldiagrams(eng::World& w) {
    std::vector<diagram*> out;
    for (diagram* d : w.allOfType<diagram>())
        if (d->enabled() && d->object().activeInHierarchy()) out.push_back(d);
    return out;
}

// The list holds a null for an engine diagram that is not playing, so callers have to test each
// entry.
std::vector<asi*> diagram::engines(eng::World& w) {
    std::vector<asi*> out;
    for (diagram* d : alldiagrams(w))
        if (d->isengine) out.push_back(d->myasi.get());
    return out;
}

// Each diagram's start assigns these hooks again. That changes nothing, because the lambdas hold
// no diagram or world and look the current world up at each call.
void diagram::installproviders() {
    asi::enginediagrams = [] {
        eng::World* w = eng::World::current();
        return w ? engines(*w) : std::vector<asi*>{};
    };
    asi::cables = [] {
        std::vector<asics::asicable> out;
        for (const auto& c : wire::thewires) {
            eng::Color32 k = wire::tocolor32(c.col);
            // Packs the colour as alpha, red, green, blue from the top byte down: opaque red (255,
            // 0, 0, 255) becomes 0xFFFF0000.
            out.push_back({c.start, c.end, std::uint32_t(k.a) << 24 | std::uint32_t(k.r) << 16 | std::uint32_t(k.g) << 8 | k.b});
        }
        return out;
    };
    // Only the conversion is repeated here. The layout on the board stays as initializeasi left
    // it, and engine diagrams that are not playing are passed over.
    wire::rebuildcircuits = [] {
        eng::World* w = eng::World::current();
        if (!w) return;
        for (diagram* d : alldiagrams(*w))
            if (d->isengine && d->myasi) d->myasi->tovoltaris();
    };
}

eng::draw2d::PaintSurface* diagram::surface() {
    return object().getInChildren<eng::draw2d::PaintSurface>(true);
}

void diagram::start() {
    installproviders();
    // A library item names its shipped fragment; a saved scene carries the bytes themselves.
    if (asofilebuff.empty() && !asofilename.empty()) {
        // A leading slash marks an absolute path; other names are taken under the shipped data
        // folder. A file that is unreadable or over the limit leaves asofilebuff empty, and
        // initializeasi then skips the part.
        std::string path = asofilename[0] == '/' ? asofilename : eng::files::shippedDataPath() + "/" + asofilename;
        if (auto b = eng::files::readBytes(path); b && b->size() <= maxasofile) asofilebuff = std::move(*b);
        else eng::Log::warning("diagram: cannot read the schematic " + path);
    }
    if (isengine) {
        partscaffold::collidermesh(object());
        if (auto* s = surface())
            if (auto* r = object().get<eng::MeshRenderer>())
                if (auto m = r->material()) m->setMainTexture(s->texture());
    }
    if (auto* s = surface()) {
        // The callbacks capture a Ref instead of this and resolve it at each call, so one that
        // fires after the diagram is destroyed does nothing. The msubsystem and stub hooks follow
        // the same pattern.
        eng::Ref<eng::Component> self(this);
        s->paint.add([self](eng::draw2d::PaintEvent& e) {
            if (auto* d = dynamic_cast<diagram*>(self.get())) d->Paint_onPaint(e);
        });
    }
    root = object().root()->ref();
    // The rows: the part's six head rows, then whether it is the engine.
    props = partscaffold::headrows(object(), false);
    props.push_back(partscaffold::row(object(), eng::reflect::Registry::global().of<diagram>(), "isengine", "Simulateur",
                                      "Simulator", 2, 0, 0));
    if (auto* m = object().get<msubsystem>()) {
        mbs = eng::Ref<msubsystem>(m);
        eng::Ref<eng::Component> self(this);
        auto me = [self] { return dynamic_cast<diagram*>(self.get()); };
        m->_externgetprops.add([me] { return me() ? me()->props : std::vector<::props::prop>{}; });
        m->_externspawned.add([](std::string& error) {
            error.clear();
            return std::int32_t(0);
        });
        // Play: the engine lays the scene's schematics out and converts them; stop: it lets its engine go,
        // the board keeps its last picture.
        m->_externplay.add([me] {
            if (auto* d = me(); d && d->isengine) d->initializeasi();
        });
        m->_externstop.add([me] {
            if (auto* d = me(); d && d->isengine) d->myasi.reset();
        });
    }
    pleaselinktostub = 1;
}

void diagram::linkstub(substub& stub) {
    // A second registration would run each hook twice: the announced length would grow by 56
    // instead of 28 and no longer match one pose.
    if (linked) return;
    linked = true;
    eng::Ref<eng::Component> self(this);
    auto me = [self] { return dynamic_cast<diagram*>(self.get()); };
    // Only entry 0 exists: a notice for another position is ignored.
    stub.simportloaded.add([me](std::int32_t pos) {
        if (auto* d = me(); d && pos == 0) d->_importloaded[0] = 1;
    });
    // Adds to the running length instead of setting it, since other parts may have counted theirs
    // already. packet must append exactly this many bytes, seven floats of four.
    stub._externgetnetworkpacketlen.add([me](bool, std::int32_t& len) {
        if (me()) len += packetlength;
    });
    stub._externgetnetworkpacket.add([me](eng::Bytes& b) {
        if (auto* d = me()) d->packet(b);
    });
    stub._externreceivenetworkpacket.add([me](const eng::Bytes& b, std::int32_t& pos, std::int32_t len) {
        if (auto* d = me()) d->receive(b, pos, len);
    });
    // Only raises the flag. The rebuild happens in update, on an engine diagram and while the
    // simulation runs; until then the flag stays up.
    stub.sexternreset.add([me] {
        if (auto* d = me()) d->pleasereorganize = true;
    });
}

void diagram::onDestroy() {
    // Withdraws this part's pending file request. If the dialog still delivers a path, the next
    // diagram to update finds no owner for it and drops it with a warning.
    if (pleasesetasofilenamefor.get() == this) pleasesetasofilenamefor = nullptr;
}

// Replaces any engine already there, so the circuit starts again from its initial state. The
// engine's own schematic goes in first, then one AddObject per other part. If one of those fails,
// the function returns before layout, conversion and run mode.
void diagram::initializeasi() {
    lastdrawtime = asi::GetTickCount();
    myasi = std::make_unique<asi>();
    if (!asofilebuff.empty()) myasi->startup(nullptr, &asofilebuff);
    for (diagram* d : alldiagrams(object().world())) {
        if (d == this || d->isengine || d->asofilebuff.empty()) continue;
        std::vector<int> num;
        int n = 0;
        if (!myasi->AddObject(nullptr, &d->asofilebuff, num, n)) {
            eng::Log::error("doagram : initializeasi : AddObject error");
            return;
        }
        eng::Object* top = d->object().root();
        // num lists the objects AddObject has just made. Linking them to their device here is what
        // lets reorganize2d move them as one group; the engine's own objects get no link and so
        // stay where they are.
        for (int k : num) {
            asics::asiobj* o = myasi->object(k);
            if (!o) continue;
            o->linkedo = d->object().ref();
            if (auto* l = dynamic_cast<asics::asi_virtuallink*>(o)) {
                asics::asivalue v;
                // The part's own connector of that name first: in a device of several parts ("plus" and
                // "minus" on each) the device-wide one would tie every part to the last part's terminal.
                if (l->getproperties___(10, v) && v.k == asics::asivalue::kind::chars) {
                    eng::Object* c = connection::bindlink(d->object(), v.s);
                    // The whole device is searched only when the part itself has no such
                    // connector. If neither has one, the link keeps no connection.
                    if (!c) c = connection::bindlink(*top, v.s);
                    if (c) l->linkedconnection = c->ref();
                }
            }
        }
    }
    // Without a camera, or with a place that gives no finite screen position, the answer is false:
    // the objects are not anchored but still take part in centring and separation. The finite test
    // also keeps bad numbers out of the truncation to integers.
    reorganize2d([this](const eng::vec3& p, float& sx, float& sy) {
        eng::Camera* cam = diagparts::viewcamera(object().world());
        if (!cam) return false;
        glm::vec3 s = cam->worldToScreenPoint(p);
        sx = s.x, sy = s.y;
        return std::isfinite(sx) && std::isfinite(sy);
    });
    myasi->tovoltaris();
    myasi->gotorunmode();
}

// Works in board cells in three passes: shift each object by its device's screen place, centre the
// whole, then push overlapping devices apart. The order matters, since separation must see the
// final relative places.
void diagram::reorganize2d(const std::function<bool(const eng::vec3&, float&, float&)>& project) {
    asi& e = *myasi;
    int n = int(e.asiobjs.size());
    if (n == 0) return;
    auto pos = [&](int o, std::int32_t& x, std::int32_t& y, std::int32_t& r) { return e.GetObjectPos(o, x, y, r); };
    // Sums are made in 64 bits and clamped, so an object at 2147483647 moved by 5 stays there
    // instead of overflowing to a negative cell.
    auto sat = [](long long v) { return std::int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
    auto move = [&](int o, long long ddx, long long ddy) {
        std::int32_t x, y, r;
        if (pos(o, x, y, r)) e.SetObjectPos(o, sat(x + ddx), sat(y + ddy), r);
    };
    // Anchor each device's objects near its place on the screen (a place that does not project moves nothing).
    for (int o = 0; o < n; ++o) {
        eng::Object* l = e.asiobjs[std::size_t(o)]->linkedo.get();
        if (!l) continue;
        float sx = 0, sy = 0;
        if (!project(l->transform().position(), sx, sy)) continue;
        // Twenty screen pixels make one cell, and y is negated because the screen counts upwards
        // and the board downwards. A device at pixel (410, 205) shifts its objects by (+20, -10)
        // from where their schematic put them.
        move(o, asics::trunc32(sx / 20), -(long long)asics::trunc32(sy / 20));
    }
    // Gives an object's box in cells. The size is divided by 10 and rounded down, so width 45 at x
    // 12 spans 12 to 16. False means the object has no position.
    auto span = [&](int o, long long& x1, long long& y1, long long& x2, long long& y2) {
        std::int32_t x, y, r;
        std::uint32_t w = 0, h = 0;
        if (!pos(o, x, y, r)) return false;
        e.GetObjectSize(o, w, h);
        x1 = x, y1 = y, x2 = x + (long long)(w / 10), y2 = y + (long long)(h / 10);
        return true;
    };
    // Joins the boxes of the picked objects. When none of them has a position it answers false and
    // leaves the outputs untouched.
    auto bounds = [&](auto pick, long long& bx1, long long& by1, long long& bx2, long long& by2) {
        bool any = false;
        for (int o = 0; o < n; ++o) {
            if (!pick(o)) continue;
            long long a, b, c, d;
            if (!span(o, a, b, c, d)) continue;
            if (!any) bx1 = a, by1 = b, bx2 = c, by2 = d;
            else bx1 = std::min(bx1, a), by1 = std::min(by1, b), bx2 = std::max(bx2, c), by2 = std::max(by2, d);
            any = true;
        }
        return any;
    };
    long long minx = 0, miny = 0, maxx = 0, maxy = 0;
    if (!bounds([](int) { return true; }, minx, miny, maxx, maxy)) return;
    // The centre covers unlinked objects too, although only linked ones are moved below. Halves
    // round towards zero: -3 to 8 gives -3 + 5 = 2.
    long long cx = minx + (maxx - minx) / 2, cy = miny + (maxy - miny) / 2;
    // The layout's centre goes to the board's middle cell (cell (40, 30) fits an 800 x 600 board only: on
    // the 512-pixel board it put half of the drawing off the edge); without a surface, that cell.
    long long centrex = 40, centrey = 30;
    // Half the board at 20 pixels per cell is its size divided by 40 in pixels of 20, so a
    // 512-pixel board gives 512 / 20 = 25.
    if (auto* ps = surface(); ps && ps->width() > 0 && ps->height() > 0) centrex = ps->width() / 20, centrey = ps->height() / 20;
    for (int o = 0; o < n; ++o)
        if (e.asiobjs[std::size_t(o)]->linkedo) move(o, centrex - cx, centrey - cy);
    // Groups: the objects of one device, in order of their first object.
    std::vector<eng::Object*> groups;
    for (int o = 0; o < n; ++o) {
        eng::Object* l = e.asiobjs[std::size_t(o)]->linkedo.get();
        if (l && std::find(groups.begin(), groups.end(), l) == groups.end()) groups.push_back(l);
    }
    int pass = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        auto ing = [&](int o) { return e.asiobjs[std::size_t(o)]->linkedo.get() == groups[g]; };
        long long gx1 = 0, gy1 = 0, gx2 = 0, gy2 = 0;
        if (!bounds(ing, gx1, gy1, gx2, gy2)) continue;
        long long ddx = gx1 + (gx2 - gx1) / 2 > cx ? 1 : -1, ddy = gy1 + (gy2 - gy1) / 2 > cy ? 1 : -1;
        bool restart = false;
        for (int o = 0; o < n && !restart; ++o) {
            if (ing(o)) continue;
            long long a, b, c, d;
            if (!span(o, a, b, c, d)) continue;
            // The group's whole box is tested against one foreign object at a time, edges
            // included: 0..4 and 4..8 count as overlapping, 0..4 and 5..8 do not. The group then
            // moves one cell on both axes.
            if (a <= gx2 && gx1 <= c && b <= gy2 && gy1 <= d) {
                for (int k = 0; k < n; ++k)
                    if (ing(k)) move(k, ddx, ddy);
                // A move can cause a new overlap with a group already checked, so the first 100
                // moves start the search again. After that no restart is made, which guarantees an
                // end even if some overlap remains.
                if (pass < 100) {
                    ++pass;
                    restart = true;
                } else {
                    ++pass;
                }
            }
        }
        // The loop's ++g wraps this largest value round to 0.
        if (restart) g = std::size_t(-1);  // from the first group again
    }
}

void diagram::loadaso() {
    vantormain::pleasedisableinteract = true;
    auto& fd = eng::widgets::FileDialog::get(object().world());
    fd.reset();
    fd.language = language::newlang;
    fd.filters = {".aso"};
    fd.startFolder = initialpathloadcustomaso;
    fd.title = language::gettranslation("Chargement d'une simulation");
    fd.selectLabel = language::gettranslation("Sélectionner");
    fd.cancelLabel = language::gettranslation("Annuler");
    // Set before the dialog opens, because the callbacks are static and carry no part. This
    // reference is how update knows whose choice it is.
    pleasesetasofilenamefor = eng::Ref<eng::Component>(this);
    fd.onSuccess = [](const eng::widgets::FileDialog::Result& r) { doloadaso(r.path); };
    fd.onCancel = [] { cancelloadaso(); };
    fd.open();
}

// Only records the path; the asking part reads the file in its next update. The folder is kept for
// the next dialog: "/a/b/x.aso" gives "/a/b", and a name without a slash gives an empty one.
void diagram::doloadaso(const std::string& path) {
    pleasesetasofilename = path;
    vantormain::pleaseenableinteract = true;
    auto slash = path.find_last_of('/');
    initialpathloadcustomaso = slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void diagram::cancelloadaso() {
    vantormain::pleaseenableinteract = true;
    pleasesetasofilenamefor = nullptr;
}

std::string diagram::takefile(const std::string& path) {
    auto bytes = eng::files::readBytes(path);
    if (!bytes) return "cannot read " + path;
    if (bytes->size() > maxasofile) return path + " is over 16 MB";
    // The bytes are tried on a throwaway engine first, so a malformed file never replaces the
    // schematic. An engine already playing keeps its circuit; the new bytes are used at the next
    // initializeasi.
    asi scratch;
    std::vector<int> num;
    int n = 0;
    if (!scratch.AddObject(nullptr, &*bytes, num, n)) return path + ": " + scratch.readerror;
    asofilebuff = std::move(*bytes);
    asofilename = path;
    return "";
}

void diagram::pointer(std::int32_t x, std::int32_t y, bool left, bool right) {
    xm = x, ym = y, lb = left, rb = right;
    if (isengine && myasi) myasi->pointerstep(xm, ym, lb, rb);
}

void diagram::Paint_onPaint(eng::draw2d::PaintEvent& e) {
    // A paint request that arrives while the engine is drawing is dropped, so loop is never
    // entered twice.
    if (indraw) return;
    indraw = true;
    if (myasi) {
        asics::asigraphics canvas(e.graphics);
        myasi->loop(&canvas, xm, ym, lb, rb);
    }
    indraw = false;
}

void diagram::physicsstep(bool running) {
    if (!running) return;
    if (myasi) myasi->runsc();
    std::uint32_t now = asi::GetTickCount();
    // The unsigned difference stays right when the tick counter wraps: from 4294967200 to 300
    // gives 396 ms, so no repaint yet.
    if (std::uint32_t(now - lastdrawtime) > 499) {
        lastdrawtime = now;
        if (auto* s = surface()) s->invalidate();
    }
}

void diagram::update() {
    if (isengine && vantormain::globalrun && pleasereorganize) {
        // Cleared before the rebuild, so one request causes one rebuild.
        pleasereorganize = false;
        initializeasi();
    }
    if (!pleasesetasofilename.empty() && pleasesetasofilenamefor.get() == this) {
        std::string why = takefile(pleasesetasofilename);
        if (!why.empty()) {
            // Refused: the user is told and the part keeps its schematic.
            eng::Log::warning(why);
            eng::widgets::MessageBox::show(object().world(), language::gettranslation("Chargement d'une simulation"), why,
                                           {{"OK", nullptr}});
        }
        // Both statics are cleared whether the file was taken or refused; otherwise the same file
        // would be read, and the message shown, every frame.
        pleasesetasofilename.clear();
        pleasesetasofilenamefor = nullptr;
    } else if (!pleasesetasofilename.empty() && !pleasesetasofilenamefor) {
        eng::Log::warning("a schematic was chosen for a part that is gone: " + pleasesetasofilename);
        pleasesetasofilename.clear();
    }
    // The board's pointer: a held button over this part's collider gives the board pixel under it; the
    // pointer step runs every frame (a release is delivered where the pointer last was on the board).
    lb = rb = false;
    eng::World& w = object().world();
    auto& in = w.service<eng::Input>();
    bool left = in.getMouseButton(0), right = in.getMouseButton(1);
    if (left || right)
        if (eng::Camera* cam = diagparts::viewcamera(w)) {
            eng::Ray ray = cam->screenPointToRay(in.mousePosition());
            for (const eng::RaycastHit& h : w.service<eng::PhysicsWorld>().raycastAll(ray)) {
                // Hits on other objects are skipped instead of ending the search, so a part in
                // front of the board does not block the pointer.
                if (!h.collider || &h.collider->object() != &object()) continue;
                lb = left, rb = right;
                // Texture coordinates become pixels of a 512-pixel board, with v turned over
                // because the board counts from the top: (0.25, 0.75) gives pixel (128, 128).
                xm = asics::trunc32(double(h.textureCoord.x) * 512);
                ym = asics::trunc32(512 - double(h.textureCoord.y) * 512);
                break;
            }
        }
    if (isengine && myasi) myasi->pointerstep(xm, ym, lb, rb);
}

void diagram::fixedUpdate() { physicsstep(vantormain::globalrun); }

// Writes each float's bits lowest byte first whatever the host's byte order: 1.0 goes out as 00 00
// 80 3F. receive must read the same order.
void diagram::packet(eng::Bytes& out) {
    const eng::Transform& t = object().transform();
    eng::vec3 p = t.localPosition();
    eng::quat q = t.localRotation();
    float v[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
    for (float f : v) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(u >> (8 * i)));
    }
}

void diagram::receive(const eng::Bytes& buffer, std::int32_t& pos, std::int32_t len) {
    // Checking the signs and order first keeps len - pos from overflowing. A refused packet leaves
    // pos where it was.
    if (pos < 0 || len < pos || len - pos < packetlength || std::size_t(len) > buffer.size()) return;
    float v[7];
    for (int k = 0; k < 7; ++k) {
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= std::uint32_t(buffer[std::size_t(pos + 4 * k + i)]) << (8 * i);
        std::memcpy(&v[k], &u, 4);
    }
    // Advanced before the finite test, so a pose that is dropped still leaves pos at the next
    // part's data.
    pos += packetlength;
    for (float f : v)
        if (!std::isfinite(f)) return;
    object().transform().setLocalPosition({v[0], v[1], v[2]});
    // The quaternion takes w first, while the packet carries it last.
    object().transform().setLocalRotation(eng::quat(v[6], v[3], v[4], v[5]));
}

const eng::reflect::Type* diagram::reflectType() const { return eng::reflect::Registry::global().of<diagram>(); }

// reflectType and the isengine row in start look this type up in the registry, so registration has
// to come before the first diagram starts.
void diagram::registertypes() {
    eng::reflect::define<diagram>("diagram", eng::reflect::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("asofilebuff", &diagram::asofilebuff)
        .field("isengine", &diagram::isengine)
        .field("asofilename", &diagram::asofilename)
        .field("pleasereorganize", &diagram::pleasereorganize)
        .field("pleaselinktostub", &diagram::pleaselinktostub);
}
