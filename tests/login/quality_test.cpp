// The sign-in screen's quality choice reaches the drawing: at the lowest level one light lights each draw,
// at the highest all of them, so a cube under a red and a green light looks different at 0 and at 5.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/builders.h"
#include "storage/login.h"

namespace {

using namespace eng;

TEST(signinquality, LowestAndHighestLevelsLookDifferent) {
    World w;
    w.makeCurrent();
    auto& rs = w.service<RenderSystem>();
    std::string why;
    if (!rs.start(RenderBackendKind::Headless, 64, 48, "test", &why)) GTEST_SKIP() << "no off-screen drawing: " << why;
    rs.ambientLight = {0, 0, 0, 1};
    Object* co = w.create("Main Camera");
    co->setTag("MainCamera");
    auto* cam = co->add<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = {0, 0, 0, 1};
    co->transform().setPosition({0, 0, -4});
    for (auto [name, colour] : {std::pair{"red", Color{1, 0, 0, 1}}, {"green", Color{0, 1, 0, 1}}}) {
        Object* lo = w.create(name);
        auto* l = lo->add<Light>();
        l->color = colour;
        lo->transform().setEulerAngles({30, 20, 0});
    }
    Object* cube = w.create("cube");
    cube->add<MeshFilter>()->setSharedMesh(Mesh::primitive(PrimitiveType::Cube));
    auto* mr = cube->add<MeshRenderer>();
    auto m = std::make_shared<Material>();
    m->setColor({1, 1, 1, 1});
    mr->setSharedMaterial(m);
    // The quality drop-down of the sign-in screen, and its component.
    auto& canvas = ui::makeScreenCanvas(w, "Canvas");
    auto* dd = ui::makeDropdown(&canvas.object(), "dropdownquality", {200, 30}, {"0", "1", "2", "3", "4", "5"});
    ui::rectOf(dd->object()).setAnchoredPosition({0, 3000});  // off the picture
    auto* lg = w.create("login")->add<login>();
    lg->qualityddfr = &dd->object();
    auto centre = [&](int level) {
        dd->setValueWithoutNotify(level);
        lg->setquality();
        w.frame(0.02);
        return rs.readScreen()[24 * 64 + 32];
    };
    const Color32 low = centre(0), high = centre(5);
    EXPECT_EQ(rs.qualityLevel(), 5);
    EXPECT_GT(int(low.r) + int(low.g), 0) << "lit at all";
    EXPECT_TRUE(low.r == 0 || low.g == 0) << "one light at level 0";
    EXPECT_GT(high.r, 0);
    EXPECT_GT(high.g, 0) << "both lights at level 5";
}

}  // namespace
