// vantormain's stored-scene operations: scene files, cables in them, program files and solutions, on the
// codecs of storage/scenecodec.h. A reader decodes the whole input before it changes the scene.
#include <algorithm>
#include <cmath>
#include <set>

// GCC 12 reports the optional list of placed devices as maybe uninitialised inside std::optional's own
// reset; it is not.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "blocks/blockcatalogue.h"
#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/zeravuratext.h"
#include "components/connection.h"
#include "core/devicephysics.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/readyrobot.h"
#include "core/vantormain.h"
#include "components/wire.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/widgets/codeeditor.h"
#include "python/ipython.h"
#include "storage/scenecodec.h"
#include "storage/stringcompressor.h"

using namespace scenecodec;

namespace {

bool undertemplate(eng::Object& o) {
    for (auto* lists : {&vantormain::loadedcustomdevices, &vantormain::librarytemplates})
        for (auto& t : *lists)
            if (t && o.isChildOf(*t.get())) return true;
    return false;
}

std::vector<connection*> connectorsof(eng::Object& device) {
    return device.getAllInChildren<connection>(true);  // hierarchy order, active and inactive alike
}

// One cable end resolved against objs: from the anchor itself up (a cable anchored on a device root is
// stored too), the first ancestor that is one of objs and holds a connector whose parent is the anchor.
std::optional<cableend> resolveend(eng::Object* anchor, const std::vector<eng::Ref<eng::Object>>& objs) {
    if (!anchor) return std::nullopt;
    for (eng::Object* a = anchor; a; a = a->parent()) {
        if (!a->get<msystem>()) continue;
        auto it = std::find_if(objs.begin(), objs.end(), [a](const eng::Ref<eng::Object>& r) { return r.get() == a; });
        if (it == objs.end()) continue;
        auto conns = connectorsof(*a);
        for (std::size_t i = 0; i < conns.size(); ++i) {
            if (conns[i]->object().parent() != anchor) continue;
            auto* sd = conns[i]->object().get<misubdevice>();
            return cableend{std::int32_t(it - objs.begin()), std::int32_t(i), sd ? sd->subdevicename : std::string(), {}};
        }
    }
    return std::nullopt;
}

std::vector<cablerecord> cablesfor(const std::vector<eng::Ref<eng::Object>>& objs) {
    std::vector<cablerecord> out;
    for (const auto& w : wire::storedwires()) {
        auto s = resolveend(w.start.get(), objs), e = resolveend(w.end.get(), objs);
        if (!s || !e) continue;
        s->offset = w.startoffset;
        e->offset = w.endoffset;
        out.push_back({wire::tocolor32(w.col), w.radius, *s, *e});
    }
    return out;
}

// Connector of a stored end: v16 the stored index when its name matches, else the first of that name,
// else the stored index; v15 the stored index. (Counting from the end re-attached cables to the
// mirrored connector.)
eng::Object* anchorof(eng::Object& device, const cableend& e, std::int32_t version) {
    auto conns = connectorsof(device);
    if (e.connector < 0 || std::size_t(e.connector) >= conns.size()) return nullptr;
    connection* c = conns[std::size_t(e.connector)];
    if (version >= 16) {
        auto name = [](connection* k) {
            auto* sd = k->object().get<misubdevice>();
            return sd ? sd->subdevicename : std::string();
        };
        if (name(c) != e.name)
            for (auto* k : conns)
                if (name(k) == e.name) {
                    c = k;
                    break;
                }
    }
    return c->object().parent();
}

void addcables(const std::vector<cablerecord>& cables, std::int32_t version,
               const std::vector<eng::Ref<eng::Object>>& placed, bool replace) {
    std::vector<wire::awire> add;
    for (const auto& c : cables) {
        auto device = [&](std::int32_t i) -> eng::Object* {
            return i >= 0 && std::size_t(i) < placed.size() ? placed[std::size_t(i)].get() : nullptr;
        };
        eng::Object *sd = device(c.start.system), *ed = device(c.end.system);
        if (!sd || !ed) continue;
        eng::Object *sa = anchorof(*sd, c.start, version), *ea = anchorof(*ed, c.end, version);
        if (!sa || !ea) continue;
        wire::awire w;
        w.start = eng::Ref<eng::Object>(sa);
        w.end = eng::Ref<eng::Object>(ea);
        w.startoffset = c.start.offset;
        w.endoffset = c.end.offset;
        w.col = eng::toColor(c.colour);
        w.radius = c.radius;
        add.push_back(w);
    }
    // Replacing only after a complete block that brings a cable: a damaged solution keeps the scene's.
    if (replace && !cables.empty()) {
        wire::initialwires.clear();
        for (std::size_t i = wire::thewires.size(); i-- > 0;)
            if (i < wire::thewires.size()) wire::removewire(wire::thewires[i].o.get());
    }
    wire::initialwires.insert(wire::initialwires.end(), add.begin(), add.end());
}

const std::pair<const char*, const char*> legacynames[] = {
    {"strip", "[FR]Ruban[EN]Strip"},
    {"Sphere", "[FR]Sphère[EN]Sphere"},
    {"Start_Area", "[FR]Départ[EN]Start"},
    {"line1", "[FR]Ligne d'arrivée[EN]Finishing line"},
    {"manager", "Manager"},
};

eng::Object* librarytemplate(const systemrecord& r, std::int32_t version) {
    std::string name = r.name;
    for (auto& [from, to] : legacynames)
        if (name == from) {
            name = to;
            break;
        }
    for (auto& t : vantormain::librarytemplates) {
        eng::Object* o = t.get();
        if (!o) continue;
        if (version >= 7) {
            if (auto* m = o->get<msystem>(); m && m->internalname == r.internalname) return o;
        } else if (o->name() == name) {
            return o;
        }
    }
    eng::Log::info("Can't find system: " + r.internalname + " : " + name);
    return nullptr;
}

eng::Object* customtemplate(const systemrecord& r, const std::vector<std::int32_t>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == r.deviceid && i < vantormain::loadedcustomdevices.size() && vantormain::loadedcustomdevices[i])
            return vantormain::loadedcustomdevices[i].get();
    eng::Log::info("Can't find custom system: " + r.internalname + " : " + r.name);
    return nullptr;
}

eng::Object* place(eng::World& w, eng::Object& tpl, const systemrecord& r, bool custom) {
    eng::Object* o = w.instantiate(tpl, nullptr, true);
    if (!o) return nullptr;
    o->transform().setPosition(r.ipos);
    o->transform().setRotation(r.irot);
    o->setActive(true);  // templates are inactive objects
    msystem* m = o->get<msystem>();
    if (custom) {
        if (!m) m = o->add<msystem>();
        // A device's stub adds its block VM and Python runner only when it starts, a frame after this:
        // made here, they take the stored program.
        if (!o->get<interpretor>()) o->add<interpretor>();
        if (!o->get<ipython>()) o->add<ipython>();
        // A ready robot keeps its kind's name (the gateway and exports know it by it).
        if (auto* d = o->get<midevice>(); d && !readyrobot::on(*o)) m->internalname = d->devicename;
        if (o->childCount() >= 2 && o->child(1)->childCount() > 0 && o->child(1)->name() == "miniconsolepanel")
            m->miniconsole = eng::Ref<eng::Object>(o->child(1));
    }
    o->transform().setLocalScale(r.iscale);
    if (auto* rb = o->get<eng::RigidBody>()) rb->setMass(r.mass);
    if (r.hasfrictions) devicephysics::setmaterial(*o, r.staticfriction, r.dynamicfriction, r.bounciness);
    if (auto* py = o->get<ipython>()) py->prog = r.python;
    if (m) {
        m->playercanusescratch = r.canscratch;
        m->playercanusepython = r.canpython;
        m->playercanselect = r.canselect;
        m->playercanmove = r.canmove;
        m->playercanattachcamera = r.cancamera;
        m->displayname = r.displayname;
        if (!r.payload.empty()) m->deferedload = r.payload;
    }
    return o;
}

// The device's stored block program. Read once every device of the scene is placed under its name: the
// lists of devices in the program are stored by position in the whole list.
void loadprogram(eng::Object& o, const systemrecord& r, std::int32_t version) {
    auto* vm = o.get<interpretor>();
    if (!vm) return;
    vm->is_clearprog();
    std::int32_t code = zeravuratext::iS_load(version >= 5 ? &o : nullptr, vm->myiS, r.blocks, 0);
    if (code < 0) eng::Log::info("block program of " + r.name + " refused: " + std::to_string(code));
    display::pleaseinvalidate += std::int32_t(vm->myiS._iSis.size()) + 1;
}

bool running() {
    eng::World* w = eng::World::current();
    return w && w->autoSimulation();
}

}  // namespace

const std::vector<eng::Ref<eng::Object>>* vantormain::placeddevices() {
    return lastinstanciatedgo.has_value() ? &lastinstanciatedgo.value() : nullptr;
}

std::vector<eng::Object*> vantormain::systems() {
    std::vector<eng::Object*> out;
    eng::World* w = eng::World::current();
    if (!w) return out;
    std::set<eng::Object*> seen;
    for (msystem* m : w->allOfType<msystem>()) {
        eng::Object* o = &m->object();
        if (o->destroying() || undertemplate(*o) || !seen.insert(o).second) continue;
        out.push_back(o);
    }
    return out;
}

std::vector<std::int32_t> vantormain::getcustomdevicesids() {
    std::vector<std::int32_t> ids;
    for (eng::Object* o : systems())
        if (auto* d = o->get<midevice>())
            if (std::find(ids.begin(), ids.end(), d->deviceid) == ids.end()) ids.push_back(d->deviceid);
    return ids;
}

eng::Bytes vantormain::projecttobytes() {
    scenerecord s;
    s.customids = getcustomdevicesids();
    s.hascamera = true;
    s.camerarot = eng::quat(1, 0, 0, 0);
    eng::World* w = eng::World::current();
    if (w)
        if (eng::Camera* cam = eng::Camera::main(*w)) {
            s.camerapos = cam->object().transform().position();
            s.camerarot = cam->object().transform().rotation();
        }
    std::vector<eng::Ref<eng::Object>> objs;
    for (eng::Object* o : systems()) {
        msystem* m = o->get<msystem>();
        objs.emplace_back(o);
        systemrecord r;
        r.name = cutclone(o->name());
        r.internalname = m->internalname;
        r.ipos = m->ipos;
        r.irot = m->irot;
        r.iscale = m->iscale;
        r.mass = m->imass;
        r.hasfrictions = true;
        r.staticfriction = m->isfriction;
        r.dynamicfriction = m->idfriction;
        r.bounciness = m->ibouncing;
        r.canscratch = m->playercanusescratch;
        r.canpython = m->playercanusepython;
        r.canselect = m->playercanselect;
        r.canmove = m->playercanmove;
        r.cancamera = m->playercanattachcamera;
        if (auto* d = o->get<midevice>()) r.deviceid = d->deviceid;
        if (auto* vm = o->get<interpretor>()) zeravuratext::iS_save(vm->myiS, r.blocks);
        if (auto* py = o->get<ipython>()) r.python = py->prog;
        r.displayname = m->displayname;
        // The payload must be an int32 length L >= 0 and exactly L bytes: a hook that breaks that would
        // shift every later record, so its device gets an empty payload.
        eng::Bytes buff;
        m->save(buff);
        std::int32_t pos = 0, len = 0;
        if (vantormain::pop(buff, pos, len) && len >= 0 && std::size_t(len) == buff.size() - 4) {
            r.payload.assign(buff.begin() + 4, buff.end());
        } else {
            eng::Log::warning("payload of " + o->name() + " is malformed: stored empty");
        }
        s.systems.push_back(std::move(r));
    }
    s.hascables = true;
    s.cables = cablesfor(objs);
    return encodescenefile(s);
}

std::int32_t vantormain::bytestoproject(const eng::Bytes& cbuff, std::vector<std::int32_t>& customdeviceids,
                                        std::vector<std::int32_t>& mediaids, bool onlygetdependancies) {
    wire::initialwires.clear();
    scenerecord s;
    std::int32_t code = decodescenefile(cbuff, s);
    if (code == -1 || code == -2 || code == -100) return code;  // nothing of the scene was read
    if (onlygetdependancies) {
        customdeviceids.clear();
        mediaids.clear();
        if (s.version >= 12) {
            customdeviceids = getcustomdevicesids();
            customdeviceids.insert(customdeviceids.end(), s.customids.begin(), s.customids.end());
            mediaids = s.mediaids;
        }
        return code;  // the whole file was checked: a damaged scene fails before any download
    }
    eng::World* w = eng::World::current();
    if (!w) return -1;
    if (s.hascamera && code != -101 && code != -102)
        if (eng::Camera* cam = eng::Camera::main(*w)) {
            cam->object().transform().setPosition(s.camerapos);
            cam->object().transform().setRotation(s.camerarot);
        }
    std::vector<eng::Ref<eng::Object>> placed;
    for (const auto& r : s.systems) {
        bool custom = r.deviceid != -1;
        eng::Object* tpl = custom ? customtemplate(r, customdeviceids) : librarytemplate(r, s.version);
        eng::Object* o = tpl ? place(*w, *tpl, r, custom) : nullptr;
        placed.emplace_back(o);
    }
    {
        // Nothing is added or renamed while the programs are read: each palette lists the same devices.
        blockcatalogue::samedevices same;
        for (std::size_t i = 0; i < placed.size(); ++i)
            if (eng::Object* o = placed[i].get()) loadprogram(*o, s.systems[i], s.version);
    }
    lastinstanciatedgo.reset();
    if (s.version >= 15) {
        lastinstanciatedgo.emplace(placed);
        addcables(s.cables, s.version, placed, false);
    }
    if (code) return code;
    justloaded = true;
    return 0;
}

void vantormain::pushvlinks(eng::Bytes& buff, const std::vector<eng::Ref<eng::Object>>& objs) {
    encodecables(buff, cablesfor(objs));
}

std::int32_t vantormain::popvlinks(std::int32_t version, const eng::Bytes& buff, std::int32_t& pos,
                                   const std::vector<eng::Ref<eng::Object>>& instanciatedgo,
                                   bool deleteinitialwiresifsomewires) {
    std::vector<cablerecord> cables;
    std::int32_t code = decodecables(buff, pos, version, cables);
    // A damaged block replaces nothing; the cables read before the damage still come.
    addcables(cables, version, instanciatedgo, deleteinitialwiresifsomewires && code == 0);
    return code;
}

// --- Programs ----------------------------------------------------------------------------------------

std::optional<eng::Bytes> vantormain::programtobytes(eng::Object& o) {
    auto* m = o.get<msystem>();
    if (!m) return std::nullopt;
    programrecord p;
    p.internalname = m->internalname;
    if (auto* vm = o.get<interpretor>(); vm && vm->hasprogram()) {
        p.kind = 0;
        zeravuratext::iS_save(vm->myiS, p.text);
    } else if (auto* py = o.get<ipython>(); py && py->hasprogram()) {
        p.kind = 1;
        // The editor's text when an editor is bound (an empty text counts), else the stored program.
        auto* ed = py->pythonprog.get();
        p.text = ed ? ed->text() : py->prog;
    } else {
        return std::nullopt;
    }
    return encodeprogramfile(p);
}

std::int32_t vantormain::bytestoprogram(const eng::Bytes& cbuff, const std::vector<eng::Object*>& objs) {
    programrecord p;
    std::int32_t code = decodeprogramfile(cbuff, p);
    if (code) return code;  // nothing changes before every field was read
    bool run = running();
    for (eng::Object* o : objs) {
        if (!o) continue;
        auto* m = o->get<msystem>();
        auto* vm = o->get<interpretor>();
        auto* py = o->get<ipython>();
        if (!m || !vm || !py || m->internalname != p.internalname) continue;
        if (p.kind == 1) {
            py->stop();
            vm->stop();
            if (run) m->stop();  // stopped before it runs again, so the run hooks fire once
            vm->is_clearprog();
            py->prog = p.text;
            if (run) {
                m->run();
                if (py->hasprogram()) py->run();
            }
        } else {
            // Block text that does not read replaces nothing: the program the device has goes on.
            _iS probe;
            if (std::int32_t c = zeravuratext::iS_load(o, probe, p.text, 0); c < 0) {
                eng::Log::info("block program for " + o->name() + " refused: " + std::to_string(c));
                continue;
            }
            if (run) {
                py->stop();
                vm->stop();
                m->stop();
            }
            py->prog.clear();
            vm->is_clearprog();
            std::int32_t c = zeravuratext::iS_load(o, vm->myiS, p.text, 0);
            if (c < 0) eng::Log::info("block program for " + o->name() + " refused: " + std::to_string(c));
            if (run) {
                m->run();
                if (vm->hasprogram()) vm->run();
            }
        }
    }
    return 0;
}

// --- Solutions ---------------------------------------------------------------------------------------

namespace {

std::vector<eng::Object*> programmable() {
    std::vector<eng::Object*> out;
    for (eng::Object* o : vantormain::systems()) {
        auto* m = o->get<msystem>();
        if (m->playercanusescratch || m->playercanusepython) out.push_back(o);
    }
    return out;
}

std::vector<eng::Object*> slotdevices(const std::string& slot) {
    std::vector<eng::Object*> out;
    for (eng::Object* o : programmable())
        if (o->get<msystem>()->displayname.find("(REMOTE:" + slot + ")") != std::string::npos) out.push_back(o);
    return out;
}

void install(const std::vector<eng::Object*>& devices, const solutionrecord& s) {
    for (std::size_t i = 0; i < s.entries.size() && i < devices.size(); ++i)
        if (!s.entries[i].empty()) vantormain::bytestoprogram(s.entries[i], {devices[i]});
}

}  // namespace

eng::Bytes vantormain::solutiontobytes() {
    solutionrecord s;
    auto devs = programmable();
    s.count = std::int32_t(devs.size());
    for (eng::Object* o : devs) s.entries.push_back(programtobytes(*o).value_or(eng::Bytes{}));
    if (const auto* placed = vantormain::placeddevices()) {
        s.hasmarker = true;
        s.cables = cablesfor(*placed);
    }
    return encodesolution(s);
}

std::int32_t vantormain::bytestosolution(const eng::Bytes& b) {
    auto devs = programmable();
    solutionrecord s;
    std::int32_t code = decodesolution(b, s, std::int32_t(devs.size()));
    install(devs, s);  // entries read before a failure stay installed
    if (code) return code;
    if (const auto* placed = placeddevices(); placed && s.hasmarker)
        addcables(s.cables, sceneversion, *placed, s.cablecode == 0);
    return 0;
}

eng::Bytes vantormain::solutiontobytesmultiuser(const std::string& slot) {
    solutionrecord s;
    s.count = std::int32_t(programmable().size());
    for (eng::Object* o : slotdevices(slot)) s.entries.push_back(programtobytes(*o).value_or(eng::Bytes{}));
    return encodesolution(s);
}

std::int32_t vantormain::bytestosolutionmultiuser(const eng::Bytes& b, const std::string& slot) {
    auto devs = slotdevices(slot);
    solutionrecord s;
    // A pupil's solution arrives from the network: one that does not read whole installs nothing, and each
    // program goes only to a device of that pupil's slot, in a language the teacher lets the pupil use there.
    std::int32_t code = decodesolutionmultiuser(b, s, std::int32_t(devs.size()));
    if (code) return code;
    for (std::size_t i = 0; i < s.entries.size() && i < devs.size(); ++i) {
        if (s.entries[i].empty()) continue;  // nothing sent for it: it keeps its program
        programrecord p;
        if (decodeprogramfile(s.entries[i], p)) continue;
        auto* m = devs[i]->get<msystem>();
        if ((p.kind == 0 && !m->playercanusescratch) || (p.kind == 1 && !m->playercanusepython)) {
            eng::Log::info("program for " + devs[i]->name() + " refused: the pupil may not use that language there");
            continue;
        }
        bytestoprogram(s.entries[i], {devs[i]});
    }
    return 0;
}
