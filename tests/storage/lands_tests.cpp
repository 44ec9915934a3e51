// The object stream on the registry: the member table against the registered kinds, device round trips,
// the Python-written device, and hostile streams.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>

#include "core/msubsystem.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"
#include "storage/landscodec.h"
#include "storage/lands.h"
#include "storage/landsdef.h"

namespace r = eng::reflect;

namespace {

// Returns the whole file; one that cannot be opened gives empty Bytes rather than an error.
eng::Bytes fixture(const std::string& name) {
    std::ifstream f(std::string(VANTOR_BINARY_DIR) + "/fixtures/storage/" + name, std::ios::binary);
    return eng::Bytes(std::istreambuf_iterator<char>(f), {});
}

// Names the kind a table row promises. A structured name wins over the code; otherwise 0 to 4 name
// the simple kinds and any other code means Bytes.
std::string expectedkind(const lands::row& row) {
    if (row.structured) return row.structured;
    switch (row.code) {
        case 0: return "String";
        case 1: return "Int32";
        case 2: return "Bool";
        case 3: return "Float";
        case 4: return "Color32";
        default: return "Bytes";
    }
}

// Turns a registered member type into the same words expectedkind uses, so the two can be compared
// as text. A type outside the six simple kinds gives its full name, which then has to equal the
// row's structured name.
std::string kindname(const r::Type& t) {
    switch (t.kind) {
        case r::Kind::String: return "String";
        case r::Kind::Int32: return "Int32";
        case r::Kind::Bool: return "Bool";
        case r::Kind::Float: return "Float";
        case r::Kind::Color32: return "Color32";
        case r::Kind::Bytes: return "Bytes";
        default: return t.fullName;
    }
}

// A device: root (midevice, body), a part with a two-sub-mesh mesh and a half-transparent textured
// material, its child, and a dontsave child left out.
eng::Object* makedevice(eng::World& w) {
    // Registration is done here, so tests that start from makedevice need no call of their own.
    // One test builds two devices, so it must bear being repeated.
    lands::registertypes();
    auto* root = w.create("Car");
    root->add<midevice>()->devicename = "Car";
    root->get<midevice>()->catname = "robots";
    root->add<eng::RigidBody>()->setMass(2.5f);
    root->transform().setLocalPosition({0, 1, 0});
    auto* body = w.create("Body", root);
    body->transform().setLocalPosition({1, 0, 0});
    body->transform().setLocalRotation(glm::normalize(eng::quat(0.8f, 0, 0.6f, 0)));
    body->transform().setLocalScale({2, 2, 2});
    auto mesh = std::make_shared<eng::Mesh>();
    mesh->setVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    // Values differ from vertex to vertex, and the 0.6 and 0.8 pairs keep the normals at unit
    // length (0.36 + 0.64 = 1). A swapped channel or vertex order would therefore be seen.
    mesh->setNormals({{0, 0, -1}, {0, 0.6f, -0.8f}, {0.6f, 0, -0.8f}, {0, 0, 1}});
    mesh->setTangents({{1, 0, 0, 1}, {0, 1, 0, -1}, {1, 0, 0, -1}, {0, 0, 1, 1}});
    mesh->setUv({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    mesh->setUv2({{0.5f, 0}, {0.25f, 0.5f}, {0.75f, 1}, {1, 0.125f}});
    mesh->setSubMeshCount(2);
    mesh->setTriangles({0, 1, 2}, 0);
    mesh->setTriangles({0, 2, 3}, 1);
    mesh->setName("quad");
    body->add<eng::MeshFilter>()->setSharedMesh(mesh);
    auto mat = std::make_shared<eng::Material>();
    // The alpha of 0.5 is what the round trip later expects back as a transparent material in
    // render queue 3000.
    mat->setColor(eng::Color{1, 0, 0, 0.5f});
    auto tex = std::make_shared<eng::Texture2D>(2, 1);
    tex->setPixels32({{255, 0, 0, 255}, {0, 0, 255, 128}});
    mat->setMainTexture(tex);
    mat->setName("half red");
    body->add<eng::MeshRenderer>()->setSharedMaterials({mat});
    auto* axle = w.create("Axle", body);
    axle->add<misubdevice>()->subdevicename = "axle";
    auto* hidden = w.create("Hidden", root);
    hidden->add<dontsave>();
    // An object under the dontsave one, without the mark itself, to show that the whole subtree is
    // left out.
    w.create("Below hidden", hidden);
    return root;
}

}  // namespace

TEST(Lands, EveryRegisteredKindOfTheTableHasItsMember) {
    lands::registertypes();
    const auto& rows = lands::fieldstobesaved();
    ASSERT_EQ(rows.size(), 80u);
    // Row 0 is passed over: the streams built by hand below use it for an entry of the object
    // itself, outside the component groups, so it is not looked up as a kind's member.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const r::Type* t = r::Registry::global().find(rows[i].kind);
        if (!t) continue;  // a part class not built yet
        if (i == 30 || i == 31 || i == 32 || i == 45) continue;  // rows that name no member
        const r::Member* m = t->member(rows[i].member, true);
        ASSERT_TRUE(m) << "row " << i << " " << rows[i].kind << "." << rows[i].member;
        EXPECT_EQ(kindname(*m->type), expectedkind(rows[i])) << "row " << i << " " << rows[i].kind << "." << rows[i].member;
    }
}

TEST(Lands, DeviceRoundTripKeepsPlacementMeshMaterialAndTree) {
    eng::World w;
    eng::Object* root = makedevice(w);
    eng::Bytes b = lands::objectstobytes({root});
    std::vector<std::string> log;
    auto objs = lands::bytestoobjects(w, b, false, &log);
    ASSERT_EQ(objs.size(), 1u);
    eng::Object* back = objs[0];
    EXPECT_EQ(back->name(), "Car");
    ASSERT_TRUE(back->get<midevice>());
    EXPECT_EQ(back->get<midevice>()->catname, "robots");
    ASSERT_TRUE(back->get<eng::RigidBody>());
    EXPECT_EQ(back->get<eng::RigidBody>()->mass(), 2.5f);
    ASSERT_EQ(back->childCount(), 1);  // the dontsave child and its subtree are absent
    eng::Object* body = back->child(0);
    EXPECT_EQ(body->transform().localPosition(), eng::vec3(1, 0, 0));
    EXPECT_EQ(body->transform().localScale(), eng::vec3(2, 2, 2));
    auto mesh = body->get<eng::MeshFilter>()->sharedMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->indexFormat(), eng::IndexFormat::UInt32);
    EXPECT_EQ(mesh->subMeshCount(), 2);
    EXPECT_EQ(mesh->triangles(1), (std::vector<std::int32_t>{0, 2, 3}));
    EXPECT_EQ(mesh->name(), "quad");
    // Every vertex channel comes back in its own place.
    auto made = makedevice(w)->child(0)->get<eng::MeshFilter>()->sharedMesh();
    EXPECT_EQ(mesh->vertices(), made->vertices());
    EXPECT_EQ(mesh->normals(), made->normals());
    EXPECT_EQ(mesh->tangents(), made->tangents());
    EXPECT_EQ(mesh->uv(), made->uv());
    EXPECT_EQ(mesh->uv2(), made->uv2());
    auto mats = body->get<eng::MeshRenderer>()->sharedMaterials();
    ASSERT_EQ(mats.size(), 1u);
    EXPECT_EQ(mats[0]->color().a, 0.5f);
    EXPECT_TRUE(mats[0]->isTransparent());
    EXPECT_EQ(mats[0]->renderQueue(), 3000);
    ASSERT_TRUE(mats[0]->mainTexture());
    EXPECT_EQ(mats[0]->mainTexture()->getPixels32()[1], (eng::Color32{0, 0, 255, 128}));
    ASSERT_EQ(body->childCount(), 1);
    EXPECT_EQ(body->child(0)->get<misubdevice>()->subdevicename, "axle");
    // Written again, the rebuilt device gives the same bytes.
    EXPECT_EQ(lands::objectstobytes({back}), b);
}

// Records are written straight from the objects: each entry must hold the bytes its member's value
// gives through lands::tovalue (a sub-mesh drawn from a base vertex, a joint's settings, a texture and
// the device's other kinds included).
TEST(Lands, EveryWrittenEntryIsItsMembersValue) {
    eng::World w;
    eng::Object* root = makedevice(w);
    auto* based = w.create("Based", root);
    auto mesh = std::make_shared<eng::Mesh>();
    mesh->setVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}});
    mesh->setSubMeshCount(2);
    ASSERT_TRUE(mesh->setTriangles({0, 1, 2}, 0));
    // The last argument is the base vertex: 0, 1, 2 drawn from base 2 means vertices 2, 3 and 4,
    // which is why the mesh has five. The written entry must agree with lands::tovalue for such a
    // sub-mesh too.
    ASSERT_TRUE(mesh->setTriangles({0, 1, 2}, 1, 2));
    based->add<eng::MeshFilter>()->setSharedMesh(mesh);
    based->add<eng::RigidBody>();
    auto* hinge = based->add<eng::HingeJoint>();
    hinge->setUseMotor(true);
    hinge->setMotor({90, 2.5f, 1});
    landscodec::streamrecord s;
    std::vector<std::string> log;
    ASSERT_TRUE(landscodec::decodestream(lands::objectstobytes({root}), s, log));
    std::vector<eng::Object*> saved;  // the stream's pre-order
    // Rebuilds the writer's visiting order: an object before its children, children in order,
    // dontsave children skipped with what lies below them. saved[i] is matched with s.objects[i]
    // by position alone, so a different order would compare unrelated objects.
    std::function<void(eng::Object*)> walk = [&](eng::Object* o) {
        saved.push_back(o);
        for (auto* c : o->children())
            if (!c->get<dontsave>()) walk(c);
    };
    walk(root);
    ASSERT_EQ(s.objects.size(), saved.size());
    // Serializes a value on its own, so two values count as equal when the stream would hold the
    // same bytes for them.
    auto bytesof = [](const landscodec::value& v) {
        landscodec::writer wr;
        wr.varserialize(v);
        return wr.finish();
    };
    std::set<std::string> seen;
    for (std::size_t i = 0; i < saved.size(); ++i)
        for (const auto& g : s.objects[i].groups) {
            const r::Type* k = r::Registry::global().find(g.kind.view());
            ASSERT_TRUE(k) << g.kind.str();
            std::vector<eng::Component*> cs;
            // isA also accepts derived kinds: a group named after a base kind has one record for
            // each component of that kind or below it. Records follow the order of components(),
            // which lets cs[j] pair with records[j].
            for (auto* c : saved[i]->components())
                if (c->reflectType() && c->reflectType()->isA(*k)) cs.push_back(c);
            ASSERT_EQ(cs.size(), g.records.size()) << g.kind.str();
            for (std::size_t j = 0; j < cs.size(); ++j)
                for (const auto& e : g.records[j]) {
                    const auto& row = lands::fieldstobesaved().at(std::size_t(e.row));
                    // The lookup starts from the component's own type, which may be derived from
                    // the kind the row names.
                    const r::Member* m = cs[j]->reflectType()->member(row.member, true);
                    ASSERT_TRUE(m) << row.kind << "." << row.member;
                    EXPECT_EQ(bytesof(e.v), bytesof(lands::tovalue(m->get(cs[j]), *m->type, nullptr)))
                        << saved[i]->name() << " " << row.kind << "." << row.member;
                    seen.insert(saved[i]->name() + " " + row.member);
                }
        }
    // The loops check just what was written, so an entry left out of the stream would go
    // unnoticed; these four, keyed as object name and member, must have been met.
    for (const char* entry : {"Based sharedMesh", "Based motor", "Body sharedMaterials", "Body localRotation"})
        EXPECT_TRUE(seen.count(entry)) << entry;
}

TEST(Lands, PythonWrittenDeviceBuildsWithItsValues) {
    eng::World w;
    lands::registertypes();
    std::vector<std::string> log;
    auto objs = lands::bytestoobjects(w, fixture("device.lands"), false, &log);
    ASSERT_EQ(objs.size(), 1u);
    eng::Object* root = objs[0];
    EXPECT_EQ(root->name(), "Car");
    EXPECT_EQ(root->get<midevice>()->devicename, "Car");
    EXPECT_EQ(root->get<eng::RigidBody>()->mass(), 2.5f);
    // Children keep the order of the stream: index 0 carries the renderer, index 1 the hinge,
    // whose own child is the wheel.
    ASSERT_EQ(root->childCount(), 2);
    eng::Object* axle = root->child(1);
    auto* hinge = axle->get<eng::HingeJoint>();
    ASSERT_TRUE(hinge);
    EXPECT_TRUE(hinge->useMotor());
    EXPECT_EQ(hinge->motor().targetVelocity, 90.0f);
    EXPECT_EQ(hinge->spring().targetPosition, 30.0f);
    ASSERT_EQ(axle->childCount(), 1);
    EXPECT_EQ(axle->child(0)->name(), "Wheel");
    auto mats = root->child(0)->get<eng::MeshRenderer>()->sharedMaterials();
    ASSERT_EQ(mats.size(), 1u);
    EXPECT_TRUE(mats[0]->isTransparent());
    EXPECT_EQ(mats[0]->mainTexture()->width(), 2);
}

TEST(Lands, HostileStreamsBuildNothing) {
    eng::World w;
    lands::registertypes();
    for (const char* name : {"nested.lands", "hugetexture.lands", "hugecount.lands", "short.lands", "badcode.lands"}) {
        std::vector<std::string> log;
        EXPECT_TRUE(lands::bytestoobjects(w, fixture(name), false, &log).empty()) << name;
    }
    // A refusal must also leave no half-built object behind in the world, which the empty result
    // lists alone would not show.
    EXPECT_TRUE(w.roots().empty());
}

TEST(Lands, ForeignComponentKindsAreNotAdded) {
    eng::World w;
    lands::registertypes();
    landscodec::streamrecord s;
    s.haslist = true;
    landscodec::objectrecord o;
    o.entries.push_back({0, landscodec::value::oftext("x")});
    // Each group holds one empty record, so the kind name alone decides the outcome.
    o.groups.push_back({"eng.Camera", {{}}});
    o.groups.push_back({"contactmanager", {{}}});
    o.groups.push_back({"nosuchkind", {{}}});
    s.objects.push_back(o);
    std::vector<std::string> log;
    auto objs = lands::bytestoobjects(w, landscodec::encodestream(s), false, &log);
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0]->components().size(), 1u);  // its transform only
    // A name the registry does not know is logged and passed over; it does not fail the object or
    // the stream.
    EXPECT_NE(std::find(log.begin(), log.end(), "typefromstring error nosuchkind"), log.end());
}

// Kind names are shared between values, within a bound: a stream naming more kinds than the shared
// table holds, or a very long name, still reads back every name as written.
TEST(Lands, EveryKindNameReadsBackBeyondTheSharedTable) {
    landscodec::streamrecord s;
    s.haslist = true;
    s.version = 100;
    const std::string longname(300, 'k');
    // 1500 group kinds, 750 value kinds for the even i and one shared by the odd ones make 2251
    // different names.
    for (int i = 0; i < 1500; ++i) {
        landscodec::objectrecord o;
        o.entries.push_back({0, landscodec::value::oftext("o" + std::to_string(i))});
        landscodec::value v;
        v.code = landscodec::vstruct;
        v.kind = (i % 2 ? "eng.Vector3, vantor_engine" : "k" + std::to_string(i) + ", elsewhere");
        // Object 7 carries the 300-character name in place of kind7, among ordinary names, to
        // check that a long one does not disturb its neighbours.
        o.groups.push_back({i == 7 ? longname : "kind" + std::to_string(i), {{{1, v}}}});
        s.objects.push_back(std::move(o));
    }
    std::vector<std::string> log;
    landscodec::streamrecord back;
    ASSERT_TRUE(landscodec::decodestream(landscodec::encodestream(s), back, log));
    EXPECT_EQ(back, s);
    // These spot checks compare the text itself, so they do not rest on how the record's equality
    // treats two kindname objects.
    EXPECT_EQ(back.objects[7].groups[0].kind.view(), longname);
    EXPECT_EQ(back.objects[1499].groups[0].kind, std::string_view("kind1499"));
    landscodec::kindname copy = back.objects[1498].groups[0].records[0][0].v.kind;
    EXPECT_EQ(copy, std::string_view("k1498, elsewhere"));
}

// Small and large meshes come back with 32-bit indices and every index; a vertex channel whose length
// is not the vertex count is dropped with a log line instead of being drawn past its end.
TEST(Lands, MeshesKeepTheirIndicesAndRefuseChannelsOfAnotherLength) {
    lands::registertypes();
    // normalskept tells whether the channel passes without complaint: an empty channel counts as
    // absent, so 4 vertices with 0 normals expect no log line, while 3 normals for 70000 vertices
    // are dropped.
    struct meshcase {
        std::size_t vertices, normals;
        bool normalskept;
    };
    for (auto c : {meshcase{4, 4, true}, meshcase{70000, 70000, true}, meshcase{70000, 3, false},
                   meshcase{4, 0, true}}) {
        eng::World w;
        auto* o = w.create("Big");
        std::vector<eng::vec3> v(c.vertices);
        // Lays the vertices out in rows of 300, so positions stay distinct: vertex 69999 lands at
        // (99, 233).
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = {float(i % 300), float(i / 300), 0};
        auto mesh = std::make_shared<eng::Mesh>();
        mesh->setVertices(v);
        mesh->setNormals(std::vector<eng::vec3>(c.normals, {0, 0, 1}));
        // With 70000 vertices the last index is 69999, beyond the 65535 a 16-bit index can hold;
        // cut to 16 bits it would come back as 4463.
        const std::int32_t last = std::int32_t(c.vertices) - 1;
        mesh->setSubMeshCount(1);
        ASSERT_TRUE(mesh->setTriangles({0, 1, last}, 0));
        o->add<eng::MeshFilter>()->setSharedMesh(mesh);
        std::vector<std::string> log;
        auto objs = lands::bytestoobjects(w, lands::objectstobytes({o}), false, &log);
        ASSERT_EQ(objs.size(), 1u) << c.vertices;
        auto back = objs[0]->get<eng::MeshFilter>()->sharedMesh();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->indexFormat(), eng::IndexFormat::UInt32);
        EXPECT_EQ(back->vertices().size(), c.vertices);
        EXPECT_EQ(back->triangles(0), (std::vector<std::int32_t>{0, 1, last}));
        EXPECT_EQ(back->normals().size(), c.normalskept ? c.normals : 0u) << c.vertices << "/" << c.normals;
        bool logged = false;
        for (auto& l : log) logged |= l.find("normals") != std::string::npos;
        EXPECT_EQ(logged, !c.normalskept);
    }
}

TEST(Lands, BlocksTrailerRoundTripsAndLeavesOtherStreamsAlone) {
    const eng::Bytes stream{'*', 'O', 'r', 'b', 1, 2, 3};
    // withblocks appends the text behind the stream; takeblocks removes it again and returns it,
    // so b must end equal to the stream it began as.
    eng::Bytes b = lands::withblocks(stream, "5a00");
    auto text = lands::takeblocks(b);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "5a00");
    EXPECT_EQ(b, stream);
    eng::Bytes empty = lands::withblocks(stream, "");
    // An empty text is still a trailer: the result is a string of length 0, not the missing value
    // that a stream without a mark gives.
    EXPECT_EQ(lands::takeblocks(empty), std::string());
    EXPECT_EQ(empty, stream);
    // No mark, a cut mark, or a length beyond the stream: nothing taken, nothing changed.
    eng::Bytes cut = lands::withblocks(stream, "abc");
    cut.pop_back();
    eng::Bytes longer = lands::withblocks(stream, "abc");
    // The byte before the last eight is the top byte of the little-endian length: 3 becomes
    // 0x7F000003, far more than the bytes present.
    longer[longer.size() - 9] = 0x7f;
    for (eng::Bytes b2 : {stream, cut, longer}) {
        eng::Bytes before = b2;
        EXPECT_FALSE(lands::takeblocks(b2));
        EXPECT_EQ(b2, before);
    }
}

// A shipped device's own cables ride behind its stream, under its blocks; each end keeps its connector's
// name and index, the colour its bytes and the radius its value. A trailer that does not read gives no cable.
TEST(Lands, CablesTrailerRoundTripsUnderTheBlocks) {
    const eng::Bytes stream{'*', 'O', 'r', 'b', 1, 2, 3};
    lands::devicecable a;
    a.startindex = 0, a.startname = "plus", a.endindex = 3, a.endname = "minus";
    a.colour = {255, 128, 0, 255}, a.radius = 0.01f;
    lands::devicecable b;
    b.startindex = 5, b.startname = "[FR]Entrée[EN]Input", b.endindex = 7, b.endname = "minus";
    b.colour = {0, 0, 255, 128}, b.radius = 0.025f;
    // Nesting sets the order of removal: the cables go on first and the blocks last, so takeblocks
    // has to run before takecables, as each trailer is looked for at the end of the bytes.
    eng::Bytes packed = lands::withblocks(lands::withcables(stream, {a, b}), "5a00");
    EXPECT_EQ(lands::takeblocks(packed), std::string("5a00"));
    auto cables = lands::takecables(packed);
    ASSERT_TRUE(cables);
    ASSERT_EQ(cables->size(), 2u);
    EXPECT_EQ(packed, stream);
    for (std::size_t i = 0; i < 2; ++i) {
        const lands::devicecable& want = i ? b : a;
        const lands::devicecable& got = (*cables)[i];
        EXPECT_EQ(got.startindex, want.startindex);
        EXPECT_EQ(got.startname, want.startname);
        EXPECT_EQ(got.endindex, want.endindex);
        EXPECT_EQ(got.endname, want.endname);
        EXPECT_EQ(got.colour.r, want.colour.r);
        EXPECT_EQ(got.colour.g, want.colour.g);
        EXPECT_EQ(got.colour.b, want.colour.b);
        EXPECT_EQ(got.colour.a, want.colour.a);
        // The radius is carried as decimal text, so it is compared with a small tolerance, unlike
        // the integer and string fields.
        EXPECT_FLOAT_EQ(got.radius, want.radius);
    }
    // Blocks alone: no cable trailer.
    eng::Bytes blocksonly = lands::withblocks(stream, "5a00");
    lands::takeblocks(blocksonly);
    // No trailer gives no value; a trailer with an unreadable line, further down, gives an empty
    // list.
    EXPECT_FALSE(lands::takecables(blocksonly));
    // A line that is not a cable (a field missing, a negative index, a radius of 5 m): no cable at all.
    for (const char* bad : {"0\tplus\t3\tminus\tFFFF8000\n", "-1\tplus\t3\tminus\tFFFF8000\t0.01\n",
                            "0\tplus\t3\tminus\tFFFF8000\t50\n"}) {
        eng::Bytes s2 = stream;
        const std::string t = bad;
        s2.insert(s2.end(), t.begin(), t.end());
        // Builds the trailer by hand in the order text, 4-byte little-endian length, 8-byte mark.
        // The first line has 24 characters, so its length is written as the bytes 18 00 00 00.
        for (int k = 0; k < 4; ++k) s2.push_back(std::uint8_t(t.size() >> (8 * k)));
        // The mark begins and ends with a zero byte, so it is kept as an array of 8 with its
        // length stated; as a C string it would read as empty.
        const char mark[8] = {'\0', 'V', 'C', 'B', 'L', 'v', '1', '\0'};
        s2.insert(s2.end(), mark, mark + 8);
        auto got = lands::takecables(s2);
        ASSERT_TRUE(got) << bad;
        EXPECT_TRUE(got->empty()) << bad;
    }
}
