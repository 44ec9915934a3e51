// Scene, program and solution operations on a world: what a save carries survives a load, cables keep
// their connectors, damaged or foreign files change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "blocks/interpretor.h"
#include "components/connection.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "components/wire.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/widgets/codeeditor.h"
#include "python/ipython.h"
#include "storage/lands.h"
#include "storage/scenecodec.h"
#include "storage/stringcompressor.h"

using namespace scenecodec;

namespace {

// A library device template: an inactive root with msystem, a body and connectors named a, b, c, each
// on a child of an anchor (the first anchor is the root itself).
eng::Object* librarydevice(eng::World& w, const std::string& internal, bool programs) {
    auto* root = w.create(internal);
    auto* m = root->add<msystem>();
    m->internalname = internal;
    // Only mbot templates grant the right to use Python; the tests rely on mbot being the
    // programmable device and sphere the plain one.
    m->playercanusepython = internal == "mbot";
    root->add<eng::RigidBody>()->setMass(1.0f);
    if (programs) {
        root->add<interpretor>();
        root->add<ipython>();
    }
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        // The resulting order is root, anchorb, anchorc, so connector index 0 means the device
        // root itself and index 2 means anchorc. The cable tests below count on these positions.
        eng::Object* anchor = i == 0 ? root : w.create(std::string("anchor") + names[i], root);
        auto* c = w.create(std::string("conn") + names[i], anchor);
        c->add<connection>();
        // This is the name a stored cable end is matched against, before its index is tried.
        c->add<misubdevice>()->subdevicename = names[i];
    }
    // Templates stay inactive and are not counted among the placed devices; placedevice activates
    // each clone it makes.
    root->setActive(false);
    vantormain::librarytemplates.emplace_back(root);
    return root;
}

// Gives each test a fresh world with a main camera and two library templates, mbot and sphere. The
// usual path is to place devices, save with projecttobytes, call clear, load the bytes again and
// compare the devices, the cables or a second save with the first.
struct Scene : testing::Test {
    eng::World w;
    void SetUp() override {
        lands::registertypes();
        // These lists and flags are static and outlive a test, so they are emptied by hand;
        // otherwise templates, cables or placed devices of the previous world would still be
        // referenced.
        vantormain::librarytemplates.clear();
        vantormain::loadedcustomdevices.clear();
        vantormain::lastinstanciatedgo.reset();
        vantormain::globalrun = false;
        wire::thewires.clear();
        wire::initialwires.clear();
        w.setAutoSimulation(false);
        auto* cam = w.create("cam");
        cam->add<eng::Camera>();
        // The save takes the camera pose from the object with this tag; without one it stores the
        // origin, as a later test checks.
        cam->setTag("MainCamera");
        cam->transform().setPosition({1, 2, 3});
        // The order is relied on: mbot becomes template 0 and sphere template 1, which the
        // legacy-name test renames by index.
        librarydevice(w, "mbot", true);
        librarydevice(w, "sphere", false);
    }
    // Clones the template whose msystem has this internal name, and gives nullptr when none has.
    // With programs set, a clone that lacks the program components gets them, so sphere can hold a
    // program too, while mbot is not given a second pair.
    eng::Object* placedevice(const std::string& internal, eng::vec3 p, bool programs = false) {
        for (auto& t : vantormain::librarytemplates)
            if (t->get<msystem>()->internalname == internal) {
                auto* o = w.instantiate(*t.get());
                o->setActive(true);
                // The suffix imitates a cloned object's name; the saved record is expected to hold
                // just "mbot".
                o->setName(internal + "(Clone) 3");
                o->transform().setPosition(p);
                // Records the pose just set as the initial one. A test that moves the device
                // afterwards has to call saveinitial again.
                o->get<msystem>()->saveinitial();
                if (programs && !o->get<ipython>()) {
                    o->add<interpretor>();
                    o->add<ipython>();
                }
                return o;
            }
        return nullptr;
    }
    std::vector<eng::Object*> placed() { return vantormain::systems(); }
    void clear() {
        for (auto* o : placed()) w.destroy(o);
        // A zero-length frame lets the destroy calls take effect before the next load. Cables
        // waiting in initialwires do not belong to a device and are cleared separately.
        w.frame(0.0);
        wire::initialwires.clear();
    }
    static wire::awire cable(eng::Object* s, eng::Object* e, eng::Color c) {
        wire::awire a;
        a.start = eng::Ref<eng::Object>(s);
        a.end = eng::Ref<eng::Object>(e);
        a.col = c;
        a.radius = 0.02f;
        return a;
    }
    // Reads the file in two passes, as the program's callers must: the first, with true, checks
    // the file and collects ids without placing anything, the second places the devices. A
    // non-zero code from the first pass is returned at once, so a refused file never reaches the
    // second.
    std::int32_t load(const eng::Bytes& b) {
        std::vector<std::int32_t> ids, media;
        std::int32_t c = vantormain::bytestoproject(b, ids, media, true);
        if (c) return c;
        c = vantormain::bytestoproject(b, ids, media, false);
        w.frame(0.0);  // devices start and record their initial state
        return c;
    }
};

}  // namespace

TEST_F(Scene, SaveLoadSaveIsIdenticalAndKeepsWhatMatters) {
    eng::Object* a = placedevice("mbot", {1, 0, 0});
    eng::Object* b = placedevice("sphere", {0, 0, 2});
    // A unit rotation placed and recorded back comes back bit for bit.
    eng::quat q = glm::normalize(eng::quat(0.2f, 0.3f, 0.1f, 0.9f));
    b->transform().setRotation(q);
    // placedevice recorded the initial pose before this rotation was set, so it is recorded again.
    b->get<msystem>()->saveinitial();
    auto* m = a->get<msystem>();
    m->playercanmove = true;
    m->playercanusescratch = false;
    m->displayname = "mbot#1";
    a->get<ipython>()->prog = "print(1)\n";
    a->get<eng::RigidBody>()->setMass(3.5f);
    m->saveinitial();
    // A cable from the device root itself (a root anchor) to b's third anchor, waiting in initialwires.
    wire::initialwires.push_back(cable(a, b->findPath("anchorc"), {0.2f, 0.4f, 0.6f, 1.0f}));
    // Kept for the last line of the test, where a save made after the reload must equal these
    // bytes.
    eng::Bytes first = vantormain::projecttobytes();
    scenerecord s;
    ASSERT_EQ(decodescenefile(first, s), 0);
    ASSERT_EQ(s.systems.size(), 2u);
    EXPECT_EQ(s.systems[0].name, "mbot");
    EXPECT_EQ(s.systems[0].mass, 3.5f);
    ASSERT_EQ(s.cables.size(), 1u);
    // The end on the device root is stored as connector 0, and the one on anchorc as connector 2
    // with its name "c".
    EXPECT_EQ(s.cables[0].start.connector, 0);
    EXPECT_EQ(s.cables[0].end.connector, 2);
    EXPECT_EQ(s.cables[0].end.name, "c");

    clear();
    ASSERT_EQ(load(first), 0);
    auto devs = placed();
    ASSERT_EQ(devs.size(), 2u);
    EXPECT_EQ(devs[0]->get<msystem>()->displayname, "mbot#1");
    EXPECT_TRUE(devs[0]->get<msystem>()->playercanmove);
    EXPECT_FALSE(devs[0]->get<msystem>()->playercanusescratch);
    EXPECT_EQ(devs[0]->get<eng::RigidBody>()->mass(), 3.5f);
    ASSERT_TRUE(devs[0]->get<ipython>());
    EXPECT_EQ(devs[0]->get<ipython>()->prog, "print(1)\n");
    EXPECT_EQ(devs[1]->transform().position(), eng::vec3(0, 0, 2));
    // Compares the bits, since an ordinary float comparison would let 0 and -0 pass as equal.
    EXPECT_EQ(std::memcmp(&devs[1]->get<msystem>()->irot, &q, sizeof q), 0);
    ASSERT_EQ(wire::initialwires.size(), 1u);
    // The cable ends must point at the newly placed objects; the ones it was made with were
    // destroyed by clear.
    EXPECT_EQ(wire::initialwires[0].start.get(), devs[0]);
    EXPECT_EQ(wire::initialwires[0].end.get(), devs[1]->findPath("anchorc"));
    scenerecord again;
    ASSERT_EQ(decodescenefile(vantormain::projecttobytes(), again), 0);
    // Fields are compared one by one before the whole file is, so that a difference is reported by
    // field and device and not just as unequal bytes.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(again.systems[i].ipos, s.systems[i].ipos) << i;
        EXPECT_EQ(again.systems[i].irot, s.systems[i].irot) << i;
        EXPECT_EQ(again.systems[i].iscale, s.systems[i].iscale) << i;
        EXPECT_EQ(again.systems[i].mass, s.systems[i].mass) << i;
        EXPECT_EQ(again.systems[i].staticfriction, s.systems[i].staticfriction) << i;
    }
    EXPECT_EQ(again.cables, s.cables);
    EXPECT_EQ(again.customids, s.customids);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(again.systems[i].name, s.systems[i].name);
        EXPECT_EQ(again.systems[i].blocks, s.systems[i].blocks);
        EXPECT_EQ(again.systems[i].python, s.systems[i].python);
        EXPECT_EQ(again.systems[i].payload, s.systems[i].payload);
        EXPECT_EQ(again.systems[i].displayname, s.systems[i].displayname);
        EXPECT_EQ(again.systems[i].dynamicfriction, s.systems[i].dynamicfriction);
        EXPECT_EQ(again.systems[i].bounciness, s.systems[i].bounciness);
        EXPECT_EQ(again.systems[i].canscratch, s.systems[i].canscratch);
        EXPECT_EQ(again.systems[i].cancamera, s.systems[i].cancamera);
        EXPECT_EQ(again.systems[i].canselect, s.systems[i].canselect);
        EXPECT_EQ(again.systems[i].canpython, s.systems[i].canpython);
        EXPECT_EQ(again.systems[i].deviceid, s.systems[i].deviceid);
    }
    EXPECT_EQ(again.camerarot, s.camerarot);
    EXPECT_EQ(again.camerapos, s.camerapos);
    // The strictest check: saving, loading and saving again gives the same compressed bytes.
    EXPECT_EQ(vantormain::projecttobytes(), first);
}

TEST_F(Scene, PassOneChecksTheWholeFileAndNewerVersionsChangeNothing) {
    placedevice("mbot", {0, 0, 0});
    eng::Bytes b = vantormain::projecttobytes();
    // The damage is done on the decompressed data and compressed again, so the decompression
    // succeeds and the scene reader itself has to find the fault.
    auto raw = *StringCompressor::Decompress(b);
    raw.resize(raw.size() - 2);  // damage the cable block
    std::vector<std::int32_t> ids, media;
    // A leftover cable shows that even a refused first pass empties initialwires, while the device
    // already placed stays.
    wire::initialwires.push_back({});
    EXPECT_EQ(vantormain::bytestoproject(StringCompressor::Compress(raw), ids, media, true), -13);
    EXPECT_TRUE(wire::initialwires.empty());
    EXPECT_EQ(placed().size(), 1u);
    scenerecord s;
    decodescenefile(b, s);
    s.version = 17;
    eng::Bytes v17 = StringCompressor::Compress([&] {
        eng::Bytes x = encodescene(s);
        // Byte 5 is set by hand as well, so the refusal does not depend on encodescene writing
        // s.version as given.
        x[5] = 17;
        return x;
    }());
    // Calls the placing pass directly: it must refuse the newer version by itself and leave the
    // one device in place.
    EXPECT_EQ(vantormain::bytestoproject(v17, ids, media, false), -100);
    EXPECT_EQ(placed().size(), 1u);
}

TEST_F(Scene, MissingDeviceIsSkippedWithItsCablesAndConnectorsMatchByName) {
    scenerecord s;
    s.hascamera = true;
    s.hascables = true;
    systemrecord r;
    r.internalname = "mbot";
    s.systems.push_back(r);
    r.internalname = "gone";
    // Three payload bytes on the device that cannot be found: the reader has to step over them to
    // reach sphere correctly.
    r.payload = {1, 2, 3};
    s.systems.push_back(r);
    r.internalname = "sphere";
    r.payload.clear();
    s.systems.push_back(r);
    // 0 -> 2 by name "b" stored at index 0: the name wins; 0 -> 1 (the missing device) is dropped.
    s.cables.push_back({{255, 255, 255, 255}, 0.01f, {0, 0, "b", {}}, {2, 2, "zz", {}}});
    s.cables.push_back({{255, 255, 255, 255}, 0.01f, {0, 0, "a", {}}, {1, 0, "a", {}}});
    ASSERT_EQ(load(encodescenefile(s)), 0);
    // Three records give two devices, so the stored index 2 (sphere) is now devs[1]. A cable index
    // must therefore be resolved against the records, not against the placed devices.
    auto devs = placed();
    ASSERT_EQ(devs.size(), 2u);
    ASSERT_EQ(wire::initialwires.size(), 1u);
    EXPECT_EQ(wire::initialwires[0].start.get(), devs[0]->findPath("anchorb"));
    EXPECT_EQ(wire::initialwires[0].end.get(), devs[1]->findPath("anchorc"));  // no "zz": the stored index
    ASSERT_TRUE(vantormain::lastinstanciatedgo);
    // The list keeps a slot for each record, empty for the missing device, so positions still
    // agree with the file.
    EXPECT_EQ(vantormain::lastinstanciatedgo->size(), 3u);
    EXPECT_FALSE((*vantormain::lastinstanciatedgo)[1]);
}

TEST_F(Scene, ProgramsInstallOnMatchingDevicesOnly) {
    eng::Object* a = placedevice("mbot", {0, 0, 0}, true);
    eng::Object* b = placedevice("sphere", {0, 0, 0}, true);
    b->get<msystem>()->internalname = "sphere";
    auto file = encodeprogramfile({1, "mbot", 1, "print(2)\n"});
    // One file is offered to both devices. Only a has the internal name "mbot", and passing over b
    // is not an error, so the result is 0.
    EXPECT_EQ(vantormain::bytestoprogram(file, {a, b}), 0);
    EXPECT_EQ(a->get<ipython>()->prog, "print(2)\n");
    auto back = vantormain::programtobytes(*a);
    ASSERT_TRUE(back);
    programrecord p;
    ASSERT_EQ(decodeprogramfile(*back, p), 0);
    EXPECT_EQ(p.kind, 1);
    EXPECT_EQ(p.text, "print(2)\n");
    // A device whose program is empty gives no file at all, in contrast to the emptied editor
    // further down.
    EXPECT_FALSE(vantormain::programtobytes(*b));  // no program
    // The name matches but kind 4 is unknown: the call returns -7 and the old program stays.
    EXPECT_EQ(vantormain::bytestoprogram(encodeprogramfile({1, "mbot", 4, "x"}), {a}), -7);
    EXPECT_EQ(a->get<ipython>()->prog, "print(2)\n");
    // No device matches the name "other", which counts as success with nothing installed.
    EXPECT_EQ(vantormain::bytestoprogram(encodeprogramfile({1, "other", 1, "y"}), {a}), 0);
    EXPECT_EQ(a->get<ipython>()->prog, "print(2)\n");
    // With the Python editor bound, its text is what is saved, an emptied editor included.
    auto* canvas = w.create("canvas");
    auto& editor = eng::widgets::CodeEditor::make(canvas, "editor", {300, 200});
    a->get<ipython>()->pythonprog = eng::Ref<eng::widgets::CodeEditor>(&editor);
    // The second round types an empty text. It must still yield a program file with empty text,
    // and must not fall back to the "print(2)" held in prog.
    for (const char* typed : {"print(5)\n", ""}) {
        editor.setText(typed);
        auto fromeditor = vantormain::programtobytes(*a);
        ASSERT_TRUE(fromeditor);
        ASSERT_EQ(decodeprogramfile(*fromeditor, p), 0);
        EXPECT_EQ(p.text, typed);
    }
}

TEST_F(Scene, SolutionsRoundTripAndReplaceCablesOnlyWithCables) {
    placedevice("mbot", {0, 0, 0});
    placedevice("sphere", {0, 0, 1});
    eng::Bytes scene = vantormain::projecttobytes();
    clear();
    // The scene is saved and loaded again, and not just placed, because a load is what fills
    // lastinstanciatedgo, which SetUp left empty; the marker checked below goes with it.
    ASSERT_EQ(load(scene), 0);
    auto devs = placed();
    devs[0]->get<ipython>()->prog = "print(3)\n";
    wire::initialwires.push_back(cable(devs[0], devs[1], {1, 0, 0, 1}));
    eng::Bytes sol = vantormain::solutiontobytes();
    solutionrecord s;
    ASSERT_EQ(decodesolution(sol, s), 0);
    // Two devices are placed but only mbot has the program components, so the count is 1.
    EXPECT_EQ(s.count, 1);
    EXPECT_TRUE(s.hasmarker);
    ASSERT_EQ(s.cables.size(), 1u);
    // Both the program and the cables are altered, so their return can only come from the
    // solution.
    devs[0]->get<ipython>()->prog = "changed";
    wire::initialwires.clear();
    ASSERT_EQ(vantormain::bytestosolution(sol), 0);
    EXPECT_EQ(devs[0]->get<ipython>()->prog, "print(3)\n");
    EXPECT_EQ(wire::initialwires.size(), 1u);
    // A solution without cables keeps the scene's.
    s.cables.clear();
    ASSERT_EQ(vantormain::bytestosolution(encodesolution(s)), 0);
    EXPECT_EQ(wire::initialwires.size(), 1u);
    // One programmable device more: -8, nothing changes.
    s.count = 2;
    // The solution holds "print(3)", so a program replaced before the count was checked would show
    // up as a changed text.
    devs[0]->get<ipython>()->prog = "kept";
    EXPECT_EQ(vantormain::bytestosolution(encodesolution(s)), -8);
    EXPECT_EQ(devs[0]->get<ipython>()->prog, "kept");
}

TEST_F(Scene, CustomDeviceTravelsAsItsStreamThroughBothPasses) {
    // An editor-built device: a root with midevice and a body part, streamed as the service stores it.
    auto* dev = w.create("Rover");
    auto* md = dev->add<midevice>();
    md->devicename = "Rover";
    md->deviceid = 42;
    dev->add<eng::RigidBody>()->setMass(4.0f);
    w.create("wheel", dev)->transform().setLocalPosition({0.5f, 0, 0});
    // Same form as a stored device: the lands stream of the root and its children, compressed.
    eng::Bytes stored = StringCompressor::Compress(lands::objectstobytes({dev}));
    // The original must be gone before loading, so that the one device counted at the end is the
    // one built from the stream.
    w.destroy(dev);
    w.frame(0.0);

    scenerecord s;
    s.hascamera = true;
    s.hascables = true;
    // The id stands both here and in the record's deviceid: this list tells the caller which
    // devices to fetch, the record says which of them to place.
    s.customids = {42};
    systemrecord r;
    r.name = "Rover";
    r.deviceid = 42;
    r.ipos = {3, 0, 0};
    // Differs from the 4.0 in the device's own stream, which shows that the scene's mass is
    // applied over it.
    r.mass = 6.0f;
    r.displayname = "Rover#1";
    s.systems.push_back(r);
    eng::Bytes scene = encodescenefile(s);

    std::vector<std::int32_t> ids, media;
    // The first pass reports id 42 and places nothing, even though the device is not loaded yet.
    ASSERT_EQ(vantormain::bytestoproject(scene, ids, media, true), 0);
    ASSERT_EQ(ids, (std::vector<std::int32_t>{42}));
    EXPECT_TRUE(placed().empty());
    // This is the caller's work between the passes: build each listed device, give it its id,
    // deactivate it as a template and put it in loadedcustomdevices, where the second pass looks
    // for it.
    for (auto id : ids) {
        auto objs = lands::bytestoobjects(w, *StringCompressor::Decompress(stored), true);
        ASSERT_FALSE(objs.empty());
        objs[0]->get<midevice>()->deviceid = id;
        objs[0]->setActive(false);
        vantormain::loadedcustomdevices.emplace_back(objs[0]);
    }
    ASSERT_EQ(vantormain::bytestoproject(scene, ids, media, false), 0);
    w.frame(0.0);
    auto devs = placed();
    ASSERT_EQ(devs.size(), 1u);
    auto* m = devs[0]->get<msystem>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->internalname, "Rover");
    EXPECT_EQ(m->displayname, "Rover#1");
    EXPECT_EQ(devs[0]->get<eng::RigidBody>()->mass(), 6.0f);
    EXPECT_EQ(devs[0]->transform().position(), eng::vec3(3, 0, 0));
    ASSERT_EQ(devs[0]->childCount(), 1);
    // The child's offset comes only from the stream, since the scene record holds nothing about
    // the parts of a device.
    EXPECT_EQ(devs[0]->child(0)->transform().localPosition(), eng::vec3(0.5f, 0, 0));
    EXPECT_EQ(vantormain::getcustomdevicesids(), (std::vector<std::int32_t>{42}));
}

TEST_F(Scene, CableColourBytesRoundHalfToEvenAndBadPayloadsAreEmptied) {
    eng::Object* a = placedevice("mbot", {0, 0, 0});
    eng::Object* b = placedevice("sphere", {1, 0, 0});
    float half;  // exactly 2.5 / 255 times 255 in float: 0x3C20A0A1
    std::uint32_t bits = 0x3C20A0A1u;
    // The bits are copied in so that the value does not depend on how a decimal literal is
    // rounded.
    std::memcpy(&half, &bits, 4);
    wire::initialwires.push_back(cable(a, b, {half, 1.5f, -1, std::nanf("")}));
    // A hook that claims more bytes than it appends must not shift the next record.
    a->get<msystem>()->externsave.add([](eng::Bytes& buff) {
        // The prefix claims 10 bytes but one follows. The payload must be stored empty, or the
        // reader would take bytes of the next record for it.
        vantormain::push(buff, std::int32_t(10));
        buff.push_back(7);
        return true;
    });
    b->get<msystem>()->externsave.add([](eng::Bytes& buff) {
        // An honest hook for contrast: it claims 2 bytes, appends 2, and both are kept.
        vantormain::push(buff, std::int32_t(2));
        buff.push_back(8);
        buff.push_back(9);
        return true;
    });
    scenerecord s;
    ASSERT_EQ(decodescenefile(vantormain::projecttobytes(), s), 0);
    ASSERT_EQ(s.cables.size(), 1u);
    // Red is 2.5 and rounds to the even 2, not 3; green 1.5 is capped at 255, while blue -1 and
    // the NaN alpha both become 0.
    EXPECT_EQ(s.cables[0].colour, (eng::Color32{2, 255, 0, 0}));
    EXPECT_TRUE(s.systems[0].payload.empty());
    EXPECT_EQ(s.systems[1].payload, (eng::Bytes{8, 9}));
}

TEST_F(Scene, NoMainCameraStoresTheOriginAndReadingSetsNothing) {
    // The camera still stands at (1, 2, 3), so an origin in the file shows that the tag, not the
    // mere presence of a camera, decides.
    for (auto* c : w.allOfType<eng::Camera>()) c->object().setTag("Untagged");
    scenerecord s;
    ASSERT_EQ(decodescenefile(vantormain::projecttobytes(), s), 0);
    EXPECT_EQ(s.camerapos, eng::vec3(0));
    EXPECT_EQ(s.camerarot, eng::quat(1, 0, 0, 0));
}

TEST_F(Scene, OldVersionsFindLibraryDevicesByLegacyNameOrInternalName) {
    // Python-written fixtures hold "Robot" (internal name mbot) and "Sphere" (internal name sphere).
    auto fixture = [](const std::string& name) {
        std::ifstream f(std::string(VANTOR_BINARY_DIR) + "/fixtures/storage/" + name, std::ios::binary);
        return eng::Bytes(std::istreambuf_iterator<char>(f), {});
    };
    // Template 1 is sphere. Its object name now carries two languages, and the plain "Sphere" of
    // the old file must still find it.
    vantormain::librarytemplates[1]->setName("[FR]Sphère[EN]Sphere");
    // v4: by object name after the legacy mapping; "Robot" names no template.
    ASSERT_EQ(load(fixture("scene_v4.vnt")), 0);
    auto devs = placed();
    // Of the two stored names only "Sphere" finds a template, so one device is placed.
    ASSERT_EQ(devs.size(), 1u);
    EXPECT_EQ(devs[0]->get<msystem>()->internalname, "sphere");
    EXPECT_FALSE(vantormain::lastinstanciatedgo);  // below 15: none, not an empty list
    clear();
    // v7: by internal name, rights defaulted (blocks, Python, select, camera true; move false).
    ASSERT_EQ(load(fixture("scene_v7.vnt")), 0);
    devs = placed();
    ASSERT_EQ(devs.size(), 2u);
    auto* m = devs[0]->get<msystem>();
    EXPECT_EQ(m->internalname, "mbot");
    EXPECT_TRUE(m->playercanusescratch && m->playercanusepython && m->playercanselect && m->playercanattachcamera);
    EXPECT_FALSE(m->playercanmove);
    clear();
    // v15 without devices still gives solutions their marker.
    scenerecord empty;
    empty.hascamera = empty.hascables = true;
    ASSERT_EQ(load(encodescenefile(empty)), 0);
    ASSERT_TRUE(vantormain::lastinstanciatedgo);
    solutionrecord sol;
    // An empty list of placed devices is not the same as none: the solution has count 0 and still
    // carries its marker.
    ASSERT_EQ(decodesolution(vantormain::solutiontobytes(), sol), 0);
    EXPECT_EQ(sol.count, 0);
    EXPECT_TRUE(sol.hasmarker);
}

TEST_F(Scene, PythonProgramWhileRunningStopsTheDeviceBeforeStartingItOnce) {
    eng::Object* a = placedevice("mbot", {0, 0, 0}, true);
    auto* m = a->get<msystem>();
    std::vector<std::string> calls;
    // The two hooks write down starts and stops in the order they happen.
    m->externwarmupeevent.add([&] { calls.push_back("run"); });
    m->externterminateevent.add([&] { calls.push_back("stop"); });
    w.setAutoSimulation(true);
    m->run();
    // Drops the "run" of the first start, so that only what installing the program causes is
    // compared.
    calls.clear();
    EXPECT_EQ(vantormain::bytestoprogram(encodeprogramfile({1, "mbot", 1, "x = 1\n"}), {a}), 0);
    w.setAutoSimulation(false);
    // Comparing the whole list checks order and number together: a second start or a late stop
    // would fail.
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "run"}));
}

#include "tests/blocks/blocktestutil.h"

namespace {
// A block of o's palette with the given literal values.
_iSi paletteblockfor(eng::Object* o, std::uint32_t id, std::vector<std::pair<std::size_t, std::string>> vals) {
    // Builds the palette for this device before the block is made. Each pair in vals is a value
    // index and its text; an index beyond the block's values is ignored.
    blockcatalogue::initblockandcats(o);
    _iSi b = blocktest::block(id);
    for (auto& [k, v] : vals)
        if (k < b.values.size()) b.values[k] = v;
    return b;
}
}  // namespace

// A program's lists of devices are stored by position in the whole list: read while the scene's devices
// were still being placed, a "send to" came back naming another device, or none.
TEST_F(Scene, ProgramsStillNameTheDevicesTheySendToAfterALoad) {
    // The 25 names are distinct and deliberately out of alphabetical order, with mixed case and
    // lengths, so a position in a sorted list differs from the order of placing.
    std::vector<std::string> names = {"mbot#3", "Alpha", "mbot#1", "zed", "mbot#2"};
    for (int i = 0; i < 20; ++i) names.push_back("a device with a longer name#" + std::to_string(i));
    std::vector<eng::Object*> ds;
    for (const std::string& n : names) {
        ds.push_back(placedevice("mbot", {0, 0, 0}, true));
        ds.back()->get<msystem>()->displayname = n;
    }
    const std::size_t n = ds.size();
    // The devices form a ring: each sends to the next and counts messages from the one before. For
    // i = 0 that is names[1], "Alpha", and names[24], the last one. Adding n before subtracting 1
    // keeps the unsigned index from wrapping at 0.
    for (std::size_t i = 0; i < n; ++i) {
        _iS& p = ds[i]->get<interpretor>()->myiS;
        p._iSis.push_back(paletteblockfor(ds[i], blockid::send, {{1, "1"}, {3, names[(i + 1) % n]}}));
        p._iSis.push_back(paletteblockfor(ds[i], blockid::msgcount, {{1, names[(i + n - 1) % n]}}));
        p.edited();
    }
    eng::Bytes file = vantormain::projecttobytes();
    clear();
    ASSERT_EQ(load(file), 0);
    std::vector<eng::Object*> back = placed();
    ASSERT_EQ(back.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(back[i]->get<msystem>()->displayname, names[i]);
        const _iS& p = back[i]->get<interpretor>()->myiS;
        ASSERT_EQ(p._iSis.size(), 2u);
        // Names are compared, not positions, because a shifted position would still be valid and
        // simply name another device.
        EXPECT_EQ(p._iSis[0].values[3], names[(i + 1) % n]);
        EXPECT_EQ(p._iSis[1].values[1], names[(i + n - 1) % n]);
    }
    // A second save must give the same bytes, so the stored positions are unchanged as well.
    EXPECT_EQ(vantormain::projecttobytes(), file);
}
