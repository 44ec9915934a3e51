// vantormain: the loading passes of step 47 (library spawn, custom-device downloads, after-build wait,
// scene and program answers) and the post-load repair of block programs.
#include "blocks/blockcatalogue.h"
#include "blocks/interpretor.h"
#include "blocks/zeravuratext.h"
#include "classroom/mainscript.h"
#include "components/connection.h"
#include "components/subcustom.h"
#include "components/substub.h"
#include "storage/misystems.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/readyrobot.h"
#include "core/vantormain.h"
#include "mainscene/vantormainmenu.h"
#include "components/wire.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/gravity.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/recttransform.h"
#include "python/ipython.h"
#include "storage/lands.h"
#include "storage/stringcompressor.h"
#include "storage/xyz.h"

namespace {
// A downloaded device: inflated, then rebuilt from its object stream. Empty on any failure.
// A shipped device's block program comes behind its stream (into blocks when asked).
// Its cables between its own parts come before the blocks.
std::vector<eng::Object*> rebuild(eng::World& w, const std::optional<eng::Bytes>& data,
                                  std::optional<std::string>* blocks = nullptr,
                                  std::vector<lands::devicecable>* cables = nullptr) {
    if (!data || data->empty()) return {};
    auto bytes = StringCompressor::Decompress(*data);
    if (!bytes || bytes->empty()) return {};
    auto text = lands::takeblocks(*bytes);
    if (blocks) *blocks = std::move(text);
    auto laid = lands::takecables(*bytes);
    if (cables && laid) *cables = std::move(*laid);
    auto payload = lands::takepayload(*bytes);
    auto objs = lands::bytestoobjects(w, *bytes, true);
    // The device's own state (a ready robot's body colour...) through its load hook once it has started.
    if (payload && !objs.empty())
        if (auto* m = objs.front()->get<msystem>()) m->deferedload = std::move(*payload);
    return objs;
}

void addstub(eng::Object& root, const std::vector<eng::Object*>& objs) {
    if (readyrobot::on(root)) return;  // a ready robot's hooks are its own
    auto* st = root.get<substub>();
    if (!st) st = root.add<substub>();
    // The stub's block VM and Python runner exist from the start, so that a device placed from this
    // template, a scene read or an undo can take its program before the stub's first frame.
    if (!root.get<interpretor>()) root.add<interpretor>();
    if (!root.get<ipython>()) root.add<ipython>();
    // Every part of the stream's trees, depth first: the stub cold-starts, initialises and links the parts
    // it lists, and a wheel left out never joins its hinge to the body it sits on.
    st->gs.clear();
    for (auto* top : objs)
        top->walk([st](eng::Object& o) {
            st->gs.push_back(o.ref());
            return true;
        });
}
}  // namespace

void vantormain::loadingpasses() {
    librarypawn();
    downloadpass();
    afterbuildphase();
    sceneanswer();
    programanswer();
}

void vantormain::loadentry(const eng::Bytes& image) {
    loadbuffer = image;
    customdevicesids.clear();
    mediasids.clear();
    if (bytestoproject(*loadbuffer, customdevicesids, mediasids, true) == 0) {
        customdevicesidspos = 0;
        pleaseloaddefered = 1;
    } else {
        loadbuffer.reset();
        showmsg(MSG_LOADERR, 2, "");
    }
}

void vantormain::sceneanswer() {
    if (!xyz || xyz::phase8 != 3) return;
    xyz::phase8 = 0;
    auto bytes = decodeanswerbytes(xyz->answer8);
    if (!bytes) {
        loadbuffer.reset();
        showmsg(MSG_LOADERR, 2, "");
        return;
    }
    loadentry(*bytes);
}

void vantormain::freeloadedcustomdevices() {
    for (std::size_t i = loadedcustomdevices.size(); i-- > 0;)
        if (auto* o = loadedcustomdevices[i].get()) o->world().destroy(o);
    loadedcustomdevices.clear();
    customdevicesidspos = 0;
}

void vantormain::downloadpass() {
    if (!pleaseloaddefered || !xyz) return;
    auto& w = object().world();
    if (customdevicesidspos < std::int32_t(customdevicesids.size())) {
        if (xyz::phase19 == 0) {
            xyz->loaddevice("", customdevicesids[std::size_t(customdevicesidspos)]);
        } else if (xyz::phase19 == 4) {
            xyz::phase19 = 0;
            auto objs = rebuild(w, xyz->data19);
            xyz->data19.reset();
            if (objs.empty()) {
                loadbuffer.reset();
                freeloadedcustomdevices();
                pleaseloaddefered = 0;
                showmsg(MSG_LOADERR, 2, "");
                return;
            }
            eng::Object* root = objs.front();
            root->setActive(false);  // a template: copies of it are placed, it never runs
            loadedcustomdevices.push_back(root->ref());
            addstub(*root, objs);
            auto* md = root->get<midevice>();
            if (!md) md = root->add<midevice>();
            md->deviceid = customdevicesids[std::size_t(customdevicesidspos)];
            ++customdevicesidspos;
        }
        return;
    }
    pleaseloaddefered = 0;
    eng::Log::info("loading scene");
    std::int32_t r = loadbuffer ? bytestoproject(*loadbuffer, customdevicesids, mediasids, false) : -1;
    // A scene read starts with the default gravity, whatever the one before it set (the Mars landing does).
    if (r >= 0) w.service<eng::PhysicsWorld>().setGravity(eng::defaultGravity);
    loadbuffer.reset();
    freeloadedcustomdevices();
    if (r < 0)
        showmsg(MSG_LOADERR, 2, "");
    else
        afterloadscenephase = 1;
}

void vantormain::afterbuildphase() {
    if (afterloadscenephase == 1) {
        bool built = true;
        for (auto* c : object().world().allOfType<subcustom>())
            if (c->loadphase < 3) built = false;
        if (!built) return;
        afterloadscenephase = 2;
    }
    if (afterloadscenephase != 2) return;
    afterloadscenephase = 0;
    showmsg(MSG_LOADOK, 1, "");
    say("scene loaded");
    if (vantormainmenu::mode != 1 || !multiuserclientsessionid.empty()) {
        if (!mainscript::pleaseopensubuserid.empty()) {
            if (xyz) xyz->loadsolution(mainscript::pleaseopensubuserid, mainscript::pleaseopensceneid);
            mainscript::pleaseopensubuserid.clear();
            mainscript::pleaseopensceneid.clear();
        }
    } else {
        if (!vantormainmenu::subuserid.empty() && vantormainmenu::subusername != "public:public" && xyz)
            xyz->loadsolution(vantormainmenu::subuserid, lastsceneid);
        pleaselaunchplayer = true;
    }
}

void vantormain::librarypawn() {
    if (!xyz || pleaseloaddefered || afterloadscenephase != 0 || xyz::phase19 != 4) return;
    auto& w = object().world();
    xyz::phase19 = 0;
    eng::Object* ph = pleasespawn.get();
    std::optional<std::string> blocks;
    std::vector<lands::devicecable> cables;
    auto objs = rebuild(w, xyz->data19, &blocks, &cables);
    xyz->data19.reset();
    bool placed = false;
    if (!objs.empty()) {
        eng::Object* root = objs.front();
        addstub(*root, objs);
        auto* m = root->get<msystem>();
        if (!m) m = root->add<msystem>();
        auto* md = root->get<midevice>();
        if (m && md) {
            m->miniconsole = nullptr;
            if (ph)
                if (auto* pmd = ph->get<midevice>()) md->deviceid = pmd->deviceid;
            // A ready robot keeps its kind's name (the gateway and exports know it by it).
            if (!readyrobot::on(*root)) m->internalname = md->devicename;
            // A console panel authored as the root's second child.
            if (root->childCount() >= 2 && root->child(1)->childCount() > 0 &&
                root->child(1)->name() == "miniconsolepanel") {
                m->miniconsole = root->child(1);
                if (auto* field = root->child(1)->child(0)->getInChildren<eng::ui::InputField>(true)) {
                    m->console = field->text();
                    if (auto* parent = field->object().parent())
                        if (auto* rt = parent->get<eng::ui::RectTransform>())
                            if (rt->size().y == 40) rt->setSize(1, 60);
                }
            }
            m->displayname = uniquedisplayname(m->internalname, root);
            // The blocks the device was shipped with; those the catalogue cannot bind yet are repaired
            // once the device's palette is built.
            if (blocks && !blocks->empty()) {
                auto* vm = root->get<interpretor>();
                if (!vm) vm = root->add<interpretor>();
                if (zeravuratext::iS_load(root, vm->myiS, *blocks, 0) != 0) {
                    vm->is_clearprog();
                    say("the device's block program does not read");
                }
            }
            if (globalrun) m->pleaserun = true;
            auto p = root->transform().position();
            if (ph) {
                p.x = ph->transform().position().x;
                p.z = ph->transform().position().z;
            }
            if (m->miny != 0 && p.y < m->miny)
                p.y = m->miny;
            else if (p.y < 0)
                p.y = 0;
            root->transform().setPosition(p);
        }
        // The cables between the device's own parts: stored with the scene, laid when a run starts (at
        // once during one).
        for (const auto& c : cables) {
            eng::Object* a = connection::findend(*root, c.startname, c.startindex);
            eng::Object* b = connection::findend(*root, c.endname, c.endindex);
            if (!a || !b) continue;
            const eng::Color col{c.colour.r / 255.0f, c.colour.g / 255.0f, c.colour.b / 255.0f, c.colour.a / 255.0f};
            if (globalrun && wire) {
                wire->createwire(a, {0, 0, 0}, b, {0, 0, 0}, col, c.radius);
            } else {
                ::wire::awire r;
                r.start = a->ref(), r.end = b->ref(), r.col = col, r.radius = c.radius;
                ::wire::initialwires.push_back(r);
            }
        }
        if (!root->destroying()) {
            fitthis = root;
            selectedObjects = {root->ref()};
            OnSelectionChanged();
            placed = true;
        }
    }
    // The placeholder goes on every path; only a placed device reports success.
    if (ph) w.destroy(ph);
    pleasespawn = nullptr;
    if (MIS) MIS->lastspawned = nullptr;
    showmsg(placed ? MSG_LOADOK : MSG_LOADERR, placed ? 1 : 2, "");
}

void vantormain::programanswer() {
    if (!xyz || xyz::phase10 != 3) return;
    xyz::phase10 = 0;
    auto bytes = decodeanswerbytes(xyz->answer10);
    if (!bytes) {
        showmsg(MSG_LOADERR, 2, "");
        return;
    }
    std::vector<eng::Object*> targets;
    for (auto& r : (selectedObjects.empty() ? lastselectedObjects : selectedObjects))
        if (auto* o = r.get()) targets.push_back(o);
    if (bytestoprogram(*bytes, targets) < 0) {
        showmsg(MSG_LOADERR, 2, "");
        return;
    }
    showmsg(MSG_LOADOK, 1, "");
    refreshpanelobject();
    refreshpanelobject();
}

std::int32_t& vantormain::repaircount(eng::Object* o) {
    for (auto& [r, n] : repaircounts)
        if (r.get() == o) return n;
    repaircounts.emplace_back(o->ref(), 0);
    return repaircounts.back().second;
}

void vantormain::repairpass() {
    bool retry = false;
    blockcatalogue::samedevices same;  // repairs rename nothing: every palette lists the same devices
    for (eng::Object* o : systems()) {
        auto* vm = o->get<interpretor>();
        if (!vm) continue;
        std::int32_t unknown = zeravuratext::repairprogram(vm->myiS, o);
        if (unknown <= 0) continue;
        // Counted per device; blocks that stay unknown are kept (and logged), never erased.
        std::int32_t& n = repaircount(o);
        ++n;
        if (n <= 9)
            retry = true;
        else if (n == 10)
            eng::Log::warning("device " + o->get<msystem>()->displayname + ": " + std::to_string(unknown) +
                           " unknown blocks kept");
    }
    if (retry) zeravuratext::postloadprocessrequired = 10;
}
