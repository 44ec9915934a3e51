// The property inspector of the device editor scene, driven by pointer and key events: a part placed from
// the library and picked in the parts tree shows its rows; typing, toggles, drop-downs, the colour picker,
// group headers and Tab edit them as a user would.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/deviceeditor/editoruser.h"
#include "core/msubsystem.h"
#include "core/props.h"
#include "core/uiprop.h"
#include "core/vantordeviceeditor.h"
#include "deviceeditor/deviceeditorscene.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keycodes.h"
#include "engine/kit/editkit.h"
#include "engine/kit/library.h"
#include "engine/kit/libraryview.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/events.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/colorpicker.h"
#include "engine/widgets/treeview.h"
#include "localisation/language.h"
#include "components/subbasicbody.h"
#include "components/subgeometrycustom.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include <cstdlib>
#include "engine/io/files.h"
#include "engine/io/image.h"
#include "engine/widgets/filedialog.h"
#include <filesystem>
#include <unistd.h>

namespace {

using namespace eng;

struct Inspector : EditorUser {
    props* insp = nullptr;
    void SetUp() override {
        w.makeCurrent();
        language::newlang = "fr";
        openeditor();
        insp = w.allOfType<props>().front();
        vantordeviceeditor::pleasesetchange = false;
        Log::clear();
    }
    void TearDown() override { language::newlang = "fr"; }
    // The shown row labelled so (the n-th of that label).
    uiprop* row(const std::string& label, int n = 0) {
        for (auto& r : insp->currentUIs)
            if (auto* u = r ? r->get<uiprop>() : nullptr)
                if (u->title && u->title->text() == label && n-- == 0) return u;
        return nullptr;
    }
    std::vector<std::string> texts(uiprop* u) {
        std::vector<std::string> out;
        for (auto* f : u->IFs) out.push_back(f->text());
        return out;
    }
    // Scrolls the inspector with the mouse wheel until the row lies within its view.
    void reveal(uiprop* u) {
        ASSERT_NE(u, nullptr);
        Object* vp = insp->object().findChild("Viewport");
        for (int i = 0; i < 20; ++i) {
            glm::vec4 v = ui::rectOf(*vp).screenRect(), r = ui::rectOf(u->object()).screenRect();
            if (r.y >= v.y && r.y + r.w <= v.y + v.w) return;
            in().injectMouseMove(centre(*vp));
            in().injectScroll(r.y < v.y ? -1.0f : 1.0f);
            frame();
        }
        FAIL() << "row not brought into view";
    }
    // Clicks the input, selects its text and types over it.
    void type(ui::InputField* f, const std::string& text) {
        reveal(f->object().parent()->get<uiprop>());
        click(f->object());
        in().injectKeyDescription("ctrl+a");
        in().injectText(text);
        frame();
    }
    Object* body() { return vantordeviceeditor::mdevices.at(0).o.get(); }
    // In the open file dialog: browses to the folder, types the file's name and presses Select.
    void chooseFile(const std::string& folder, const std::string& name, int framesAfter) {
        auto& d = widgets::FileDialog::get(w);
        d.setFolder(folder);
        frame();
        click(d.nameField()->object());
        in().injectKeyDescription("ctrl+a");
        in().injectText(name);
        frame();
        Object* select = nullptr;
        d.nameField()->object().parent()->walk([&](Object& o) {
            if (o.name() == "Select") select = &o;
            return select == nullptr;
        });
        ASSERT_NE(select, nullptr);
        click(*select);
        frame(framesAfter);
        EXPECT_FALSE(widgets::FileDialog::isOpen(w));
    }
    static bool saw(const std::string& m) { return Log::contains(m); }
};

TEST_F(Inspector, PositionsShowMetresAndTypingStoresTenTimes) {
    place("body.body");
    body()->transform().setLocalPosition({12.5f, 0, -3});
    pick(0);
    uiprop* pos = row("Position (m)");
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(texts(pos), (std::vector<std::string>{"1.2500", "0.0000", "-0.3000"}));
    ed->changed = false;
    type(pos->IFs[0], "2");
    EXPECT_FLOAT_EQ(body()->transform().localPosition().x, 20.0f);
    EXPECT_TRUE(ed->changed);  // Quit now warns before the edit is lost
    // Letters write 0; a comma is not a decimal separator.
    type(pos->IFs[2], "abc");
    EXPECT_FLOAT_EQ(body()->transform().localPosition().z, 0.0f);
    type(pos->IFs[1], "0.5");
    EXPECT_FLOAT_EQ(body()->transform().localPosition().y, 5.0f);
}

TEST_F(Inspector, ScaleRefusesZeroAndNegativeAndLeavesChildrenTheirSize) {
    place("body.body");
    pick(0);
    place("wheel.wheel");
    pick(0);
    Object* wheel = vantordeviceeditor::mdevices.at(1).o.get();
    ASSERT_EQ(wheel->parent(), body());
    const vec3 wheelsize = wheel->transform().lossyScale();
    const vec3 wheelpos = wheel->transform().position();
    uiprop* scale = row("Echelle");
    ASSERT_NE(scale, nullptr);
    const vec3 before = body()->transform().localScale();
    EXPECT_EQ(texts(scale)[0], props::to(before.x));
    for (const char* bad : {"0", "-1"}) {
        vantordeviceeditor::pleasesetchange = false;
        type(scale->IFs[0], bad);
        EXPECT_EQ(body()->transform().localScale(), before) << bad;
        EXPECT_EQ(scale->IFs[0]->textComponent->color, (Color{1, 0, 0, 1})) << bad;
        EXPECT_FALSE(vantordeviceeditor::pleasesetchange) << bad;
    }
    type(scale->IFs[0], "2");
    EXPECT_FLOAT_EQ(body()->transform().localScale().x, 2.0f);
    EXPECT_EQ(scale->IFs[0]->textComponent->color, (Color{0, 0, 0, 1}));
    EXPECT_EQ(wheel->parent(), body());
    EXPECT_NEAR(glm::length(wheel->transform().lossyScale() - wheelsize), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(wheel->transform().position() - wheelpos), 0.0f, 1e-4f);
}

TEST_F(Inspector, SizeRowShowsDrawnBoundsAndRescales) {
    place("body.body");
    body()->transform().setLocalScale({10, 4, 2});
    body()->transform().setLocalEulerAngles({0, 40, 0});  // measured unturned
    pick(0);
    uiprop* size = row("Dimension (m)");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(texts(size), (std::vector<std::string>{"1.0000", "0.4000", "0.2000"}));
    type(size->IFs[0], "2");
    EXPECT_NEAR(body()->transform().localScale().x, 20.0f, 1e-3f);
    EXPECT_NEAR(body()->transform().localScale().y, 4.0f, 1e-4f);
    // The linked scale row shows it on the next frame.
    frame();
    EXPECT_EQ(texts(row("Echelle"))[0], "20.0000");
}

TEST_F(Inspector, RotationRowShowsDegreesBetween0And360) {
    place("body.body");
    body()->transform().setLocalRotation(glm::angleAxis(glm::radians(-30.0f), vec3(0, 1, 0)));
    pick(0);
    uiprop* rot = row("Rotation (degrés)");
    ASSERT_NE(rot, nullptr);
    EXPECT_EQ(texts(rot), (std::vector<std::string>{"0.0000", "330.0000", "0.0000"}));
    type(rot->IFs[1], "90");
    EXPECT_NEAR(body()->transform().localEulerAngles().y, 90.0f, 1e-3f);
}

TEST_F(Inspector, ARefreshLeavesTheFocusedMemberAlone) {
    place("body.body");
    body()->transform().setLocalScale({10, 4, 2});
    pick(0);
    // A size edit refreshes the linked rows on the next frame while the input keeps the focus: the
    // refresh must not write the input's rounded text back into the part.
    uiprop* size = row("Dimension (m)");
    ASSERT_NE(size, nullptr);
    type(size->IFs[1], "0.12345");
    EXPECT_NEAR(body()->transform().localScale().y, 1.2345f, 1e-5f);
    ed->changed = false;
    frame(3);
    EXPECT_EQ(w.service<ui::EventSystem>().selected(), &size->IFs[1]->object());
    EXPECT_EQ(texts(row("Echelle"))[1], "1.2345");
    EXPECT_NEAR(body()->transform().localScale().y, 1.2345f, 1e-5f);
    EXPECT_FALSE(ed->changed);
}

TEST_F(Inspector, GroupsTitlesAndLanguage) {
    place("body.body");
    pick(0);
    std::vector<std::string> titles;
    for (auto& g : insp->groups) titles.push_back(g->get<inspectorgroup>()->title->text());
    EXPECT_EQ(titles, (std::vector<std::string>{"Système", "Transformation", "Physique", "Visibilité", "Couleur, vignette"}));
    EXPECT_NE(row("Masse (Kg)"), nullptr);
    language::newlang = "en";
    ed->kit->clearSelection();
    frame(2);
    EXPECT_TRUE(insp->currentUIs.empty());
    pick(0);
    titles.clear();
    for (auto& g : insp->groups) titles.push_back(g->get<inspectorgroup>()->title->text());
    EXPECT_EQ(titles, (std::vector<std::string>{"System", "Transform", "Physic", "Visibility", "Color, vignette"}));
    EXPECT_NE(row("Mass (Kg)"), nullptr);
}

TEST_F(Inspector, ClosedGroupsHideRowsAndTabSkipsThem) {
    place("body.body");
    pick(0);
    uiprop* name = row("Catégorie");
    uiprop* pos = row("Position (m)");
    uiprop* mass = row("Masse (Kg)");
    ASSERT_TRUE(name && pos && mass);
    auto& es = w.service<ui::EventSystem>();
    // Tab walks the inputs of a row, then the next row's.
    click(pos->IFs[0]->object());
    in().injectKeyPress(key::Tab);
    frame();
    EXPECT_EQ(es.selected(), &pos->IFs[1]->object());
    // With the Transform group closed, Tab from the category goes straight to the mass.
    auto* transform = insp->groups.at(1)->get<inspectorgroup>();
    auto arrow = [&] { return transform->openclose->object().findChild("Text")->get<ui::Text>()->text(); };
    EXPECT_EQ(arrow(), "\xE2\x96\xBC");
    click(transform->openclose->object());
    EXPECT_EQ(arrow(), "\xE2\x96\xB6");
    EXPECT_FALSE(pos->object().activeSelf());
    EXPECT_FALSE(insp->groups.at(1)->get<inspectorgroup>()->opened);
    click(name->IFs[0]->object());
    in().injectKeyPress(key::Tab);
    frame();
    EXPECT_EQ(es.selected(), &mass->IFs[0]->object());
    // Nothing after the last input.
    Object* last = &mass->IFs[0]->object();
    in().injectKeyPress(key::Tab);
    frame();
    EXPECT_EQ(es.selected(), last);
}

TEST_F(Inspector, NamingAPartRefreshesTheTreeAndKeepsItSelected) {
    place("body.body");
    pick(0);
    place("wheel.wheel");
    pick(1);
    uiprop* name = row("Nom");
    ASSERT_NE(name, nullptr);
    type(name->IFs[0], "gauche");
    EXPECT_GT(vantordeviceeditor::pleaserefreshtree, 5);  // ten frames from the keystroke
    frame(10);
    const auto& items = ed->DeviceTree->series.at(1).items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "wheel.wheel  #2 gauche");
    ASSERT_EQ(ed->kit->selection().size(), 1u);
    EXPECT_EQ(ed->kit->selection()[0], vantordeviceeditor::mdevices[1].o.get());
}

TEST_F(Inspector, ToggleDropDownAndColourRowsWriteTheirMembers) {
    place("body.body");
    pick(0);
    uiprop* vis = row("Visible");
    ASSERT_NE(vis, nullptr);
    auto* ms = body()->get<msubsystem>();
    ASSERT_TRUE(ms->visibility());
    reveal(vis);
    click(vis->TGs[0]->object());
    EXPECT_FALSE(ms->visibility());

    // The colour swatch opens the picker; the scene does not react until it is closed.
    uiprop* colour = row("Couleur");
    reveal(colour);
    click(colour->IMs[0]->object());
    frame();
    ASSERT_TRUE(widgets::ColorPicker::isShown(w));
    EXPECT_TRUE(vantordeviceeditor::interactdisabled);
    auto* picker = w.allOfType<widgets::ColorPicker>().front();
    picker->setColor({200, 10, 20, 255});
    picker->confirm();
    frame(2);
    EXPECT_FALSE(vantordeviceeditor::interactdisabled);
    std::any c = props::memberof(reflect::Registry::global().find("subbasicbody"), "shapecolor")
                     ->get(props::componentof(body(), reflect::Registry::global().find("subbasicbody")));
    ASSERT_NE(std::any_cast<Color32>(&c), nullptr);
    EXPECT_EQ(*std::any_cast<Color32>(&c), (Color32{200, 10, 20, 255}));

    // A drop-down row: the port of a motor on a brick.
    ed->kit->clearSelection();
    frame();
    place("lego.ev3brick");
    pick(1);
    place("lego.ev3motor");
    pick(2);
    uiprop* dd = nullptr;
    for (auto& r : insp->currentUIs)
        if (auto* u = r ? r->get<uiprop>() : nullptr; u && !u->DDs.empty()) dd = u;
    reveal(dd);
    click(dd->DDs[0]->object());
    Object* content = dd->DDs[0]->object().findChild("Dropdown List")->findChild("Viewport")->findChild("Content");
    ASSERT_GT(content->childCount(), 2);
    click(*content->child(2));
    EXPECT_EQ(dd->DDs[0]->value(), 1);
    const std::size_t k = std::size_t(std::find_if(insp->currentUIs.begin(), insp->currentUIs.end(),
                                                    [&](auto& r) { return r.get() == &dd->object(); }) -
                                       insp->currentUIs.begin());
    const auto& p = insp->currentprops.at(k);
    std::any v = props::memberof(p.type, p.propertyname)->get(props::componentof(p.go.get(), p.type));
    std::int32_t n = -1;
    ASSERT_TRUE(reflect::convert(v, n));
    EXPECT_EQ(n, 1);
}

// A part whose rows are given by the test: kinds A, B, A give three groups, a missing member is logged and
// its row left as built, two selected objects leave the panel empty.
TEST_F(Inspector, GroupsFollowKindChangesAndBadRowsAreReported) {
    place("body.body");
    Object* o = body();
    auto& g = reflect::Registry::global();
    const reflect::Type* tr = g.find("eng.Transform");
    const reflect::Type* ms = g.of<msubsystem>();
    std::vector<props::prop> rows(4);
    rows[0] = {o, tr, "localPosition", "", "Position (m)", "Position (m)", 0, 0, -1, ""};
    rows[1] = {o, ms, "visibility", "", "Visible", "Visible", 2, 0, 0, ""};
    rows[2] = {o, tr, "localScale", "", "Echelle", "Scale", 0, 1, 0, ""};
    rows[3] = {o, tr, "nosuchmember", "", "X", "X", 1, 0, -1, ""};
    o->get<msubsystem>()->_externgetprops.clear();
    o->get<msubsystem>()->_externgetprops.add([rows] { return rows; });
    pick(0);
    ASSERT_EQ(insp->groups.size(), 3u);
    EXPECT_EQ(insp->groups[0]->get<inspectorgroup>()->title->text(), "Transformation");
    EXPECT_EQ(insp->groups[2]->get<inspectorgroup>()->title->text(), "Transformation");
    EXPECT_EQ(insp->currentUIs.size(), 4u);
    EXPECT_TRUE(saw("Can't find propertyinfo nor fieldinfo nosuchmember in eng.Transform"));
    const vec3 sc = o->transform().localScale();
    EXPECT_EQ(texts(row("Echelle")), (std::vector<std::string>{props::to(sc.x), props::to(sc.y), props::to(sc.z)}));

    Log::clear();
    insp->inspect({o, o});
    EXPECT_TRUE(saw("only one object at this time"));
    EXPECT_TRUE(insp->currentUIs.empty());
    for (Object* c : insp->content->children()) EXPECT_TRUE(c->destroying());
}

TEST(InspectorNumbers, FormatAndParseWithADot) {
    struct {
        double v;
        const char* pos;
        const char* raw;
    } cases[] = {{12.5, "1.2500", "12.5000"}, {0, "0.0000", "0.0000"}, {-3, "-0.3000", "-3.0000"},
                 {-0.00001, "0.0000", "0.0000"}, {330, "33.0000", "330.0000"}};
    for (auto& c : cases) {
        EXPECT_EQ(props::topos(c.v), c.pos) << c.v;
        EXPECT_EQ(props::to(c.v), c.raw) << c.v;
    }
    struct {
        const char* text;
        double v;
    } parses[] = {{"2", 2}, {" 1.25 ", 1.25}, {"+3", 3}, {"-0.5", -0.5}, {"1,5", 0}, {"abc", 0}, {"", 0}, {"1e400", 0}, {"nan", 0}};
    for (auto& p : parses) EXPECT_DOUBLE_EQ(props::from(p.text), p.v) << p.text;
    EXPECT_DOUBLE_EQ(props::frompos("2"), 20);
}

}  // namespace

namespace {

// The thumbnail loader of a body's colour row, pressed as a user does: the file dialog for a PNG opens,
// the chosen picture becomes the device's thumbnail, shown in the row; a file that is no picture leaves it.
TEST_F(Inspector, ThumbnailLoaderButtonTakesThePictureChosenInItsDialog) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vantor-vignette-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    image::Image img;
    img.width = img.height = 100;
    img.rgba.assign(100 * 100 * 4, 0);
    for (int i = 0; i < 100 * 100; ++i) {
        img.rgba[std::size_t(i) * 4 + 0] = 200;  // red, green by row (top row first)
        img.rgba[std::size_t(i) * 4 + 1] = std::uint8_t(i / 100);
        img.rgba[std::size_t(i) * 4 + 3] = 255;
    }
    ASSERT_TRUE(files::writeBytes((dir / "thumb.png").string(), image::encodePng(img)));
    ASSERT_TRUE(files::writeText((dir / "bad.png").string(), "not a picture"));
    subbasicbody::vignette = nullptr;
    place("body.body");
    pick(0);
    uiprop* colour = row("Couleur");
    ASSERT_NE(colour, nullptr);
    Object* loader = colour->object().findChild("loadvignette");
    ASSERT_NE(loader, nullptr);
    auto choose = [&](const std::string& name) {
        reveal(colour);
        click(*loader);
        ASSERT_TRUE(widgets::FileDialog::isOpen(w));
        auto& d = widgets::FileDialog::get(w);
        EXPECT_EQ(d.title, "Chargement d'une vignette (png 100x100)");
        EXPECT_EQ(d.filters, (std::vector<std::string>{".png"}));
        chooseFile(dir.string(), name, 2);
    };
    choose("thumb.png");
    ASSERT_NE(subbasicbody::vignette, nullptr);
    // Bottom row first: the top row of the file (green 0) is the texture's last.
    auto px = subbasicbody::vignette->getPixels32();
    EXPECT_EQ(px[99 * 100], (Color32{200, 0, 0, 255}));
    EXPECT_EQ(px[0], (Color32{200, 99, 0, 255}));
    auto* shown = colour->object().findChild("vignette")->get<ui::RawImage>();
    frame(2);
    EXPECT_EQ(shown->texture, subbasicbody::vignette);
    const auto kept = subbasicbody::vignette;
    choose("bad.png");
    EXPECT_EQ(subbasicbody::vignette, kept);
    subbasicbody::vignette = nullptr;
    fs::remove_all(dir);
}

}  // namespace

namespace {

// The geometry loader of a custom-geometry part (no shipped item carries one: the test adds one to a
// library), pressed as a user does: the .glb chosen in its dialog becomes the part's mesh; a broken file is
// refused and the part keeps its mesh.
TEST_F(Inspector, GeometryLoaderButtonImportsTheModelChosenInItsDialog) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vantor-geometry-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string cmd = "python3 '" + std::string(VANTOR_SOURCE_DIR) + "/tests/render/make_glb.py' '" +
                            (dir / "model.glb").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // A header that promises more than the file holds.
    ASSERT_TRUE(files::writeText((dir / "broken.glb").string(), std::string("glTF\x02\0\0\0\xff\xff\0\0", 12)));
    Object* t = w.create("geometry.test");
    t->add<msubsystem>()->internalname = "geometry.test";
    t->add<MeshFilter>()->setSharedMesh(Mesh::primitive(PrimitiveType::Cube));
    t->add<MeshRenderer>();
    t->add<subgeometrycustom>();
    auto& libs = ed->kit->libraries();
    int lib = -1, item = -1;
    ASSERT_TRUE(deviceeditorscene::findinternal(libs, "wheel.wheel", lib, item));
    libs.addTemplate(lib, *t);
    frame(2);
    place("body.body");
    pick(0);
    place("geometry.test");
    ASSERT_EQ(vantordeviceeditor::mdevices.size(), 2u);
    pick(1);
    Object* part = vantordeviceeditor::mdevices[1].o.get();
    Object* loader = nullptr;
    insp->content->walk([&](Object& o) {
        if (o.name() == "loadgeometry" && o.activeInHierarchy()) loader = &o;
        return loader == nullptr;
    });
    ASSERT_NE(loader, nullptr);
    uiprop* loaderrow = loader->parent()->get<uiprop>();
    auto choose = [&](const std::string& name) {
        reveal(loaderrow);
        click(*loader);
        ASSERT_TRUE(widgets::FileDialog::isOpen(w));
        EXPECT_TRUE(vantordeviceeditor::interactdisabled || vantordeviceeditor::pleasedisableinteract);
        auto& d = widgets::FileDialog::get(w);
        EXPECT_EQ(d.title, "Chargement d'une géométrie");
        EXPECT_EQ(d.filters, (std::vector<std::string>{".glb"}));
        chooseFile(dir.string(), name, 3);
        EXPECT_FALSE(vantordeviceeditor::interactdisabled);  // the scene is given back
    };
    const auto cube = part->get<MeshFilter>()->sharedMesh();
    choose("model.glb");
    auto mesh = part->get<MeshFilter>()->sharedMesh();
    ASSERT_NE(mesh, cube);
    EXPECT_EQ(mesh->subMeshCount(), 4);  // one empty entry, then the file's three materials
    EXPECT_GT(mesh->vertexCount(), 0);
    EXPECT_EQ(part->get<MeshRenderer>()->sharedMaterials().size(), 4u);
    EXPECT_EQ(w.find("glTF"), nullptr);  // nothing of the file is left in the scene
    ASSERT_EQ(ed->kit->selection().size(), 1u);
    EXPECT_EQ(ed->kit->selection()[0], part);
    choose("broken.glb");
    EXPECT_EQ(part->get<MeshFilter>()->sharedMesh(), mesh);
    EXPECT_EQ(part->get<MeshRenderer>()->sharedMaterials().size(), 4u);
    fs::remove_all(dir);
}

}  // namespace
