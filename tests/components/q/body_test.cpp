/*
 * Runs a robot with the part body.body inside a Rig and checks its mass rule, its default colour
 * and its pose packet, then feeds PNG bytes to the thumbnail setter. The robot scenes differ only
 * in the mass that bodyscene splices into the JSON. The thumbnail test needs no Rig but works on
 * static state, uiprop::activeo and subbasicbody::vignette, so activeo must be set before the
 * setter runs and cleared before its world dies.
 */
#include "components/subbasicbody.h"
#include "core/uiprop.h"
#include "engine/io/image.h"
#include "engine/render/texture.h"
#include "engine/ui/graphic.h"
#include "engine/physics/rigidbody.h"
#include "tests/components/q/rig.h"

using qtest::Rig;

namespace {

std::string bodyscene(const char* mass) {
    return std::string("{\"devices\": [\"robot\"], \"objects\": [{\"name\": \"robot\", \"part\": \"body.body\", "
                       "\"position\": [0, 1, 0], \"components\": [{\"type\": \"eng.RigidBody\", \"mass\": ") +
           mass + "}]}]}";
}

TEST(Body, MassRuleAtRun) {
    struct {
        const char* mass;
        // The limit itself still moves: 0.0001 stays dynamic, while 0.00009, just below it, turns
        // the body kinematic.
        bool fixed;
    } cases[] = {{"0.0001", false}, {"0.00009", true}, {"1", false}};
    for (auto& c : cases) {
        Rig rig(bodyscene(c.mass));
        auto* b = rig.root->get<eng::RigidBody>();
        rig.run(10);
        EXPECT_EQ(b->isKinematic(), c.fixed) << c.mass;
        // The scene starts the robot at y = 1, so a kinematic body must still be exactly there.
        const float y = rig.root->transform().position().y;
        if (c.fixed) EXPECT_FLOAT_EQ(y, 1) << c.mass;
        else EXPECT_LT(y, 1) << c.mass;  // falls
        rig.stop();
    }
}

TEST(Body, DefaultColourAndWorldPosePiece) {
    Rig rig(bodyscene("1"));
    auto* p = rig.root->get<subbasicbody>();
    EXPECT_EQ(p->shapecolor, (eng::Color32{250, 198, 0, 255}));
    auto* m = rig.root->get<msystem>();
    const eng::Bytes packet = m->_getnetworkpacket();
    EXPECT_EQ(packet.size(), 32u);
    // The packet was taken at y = 1, so moving away first makes the return to 1 the packet's
    // doing.
    rig.root->transform().setPosition({3, 4, 5});
    m->_receivenetworkpacket(packet);
    EXPECT_FLOAT_EQ(rig.root->transform().position().y, 1);
    eng::Bytes shortp(packet.begin(), packet.begin() + 20);
    m->_receivenetworkpacket(shortp);  // too short: the pose stays
    EXPECT_FLOAT_EQ(rig.root->transform().position().y, 1);
}

// Thumbnails: 100 x 100 as they are, 64 x 64 resized; undecodable bytes keep the last one.
TEST(Body, VignetteIsAHundredSquare) {
    // Makes a white square whose first stored row has its green byte, offset 1 of each four, set
    // to 0.
    auto png = [](int w, int h) {
        eng::image::Image img;
        img.width = w;
        img.height = h;
        img.rgba.assign(std::size_t(w) * std::size_t(h) * 4, 255);
        for (int x = 0; x < w; ++x) img.rgba[std::size_t(x) * 4 + 1] = 0;  // top row magenta
        return eng::image::encodePng(img);
    };
    std::string err;
    eng::World w;
    w.makeCurrent();
    eng::Object* row = w.create("row");
    eng::Object* ui = w.create("ui", row);
    // The RawImage sits beside ui under the same row, which is where the picture for activeo is
    // expected to appear.
    auto* raw = w.create("pic", row)->add<eng::ui::RawImage>();
    uiprop::activeo = ui;
    for (int size : {100, 64}) {
        ASSERT_TRUE(subbasicbody::setvignette(png(size, size), err)) << err;
        ASSERT_TRUE(subbasicbody::vignette);
        EXPECT_EQ(subbasicbody::vignette->width(), 100);
        EXPECT_EQ(subbasicbody::vignette->height(), 100);
        // Texture rows count from the bottom, so y = 99 reads the image's first row.
        EXPECT_EQ(subbasicbody::vignette->getPixel32(0, 99), (eng::Color32{255, 0, 255, 255})) << size;  // top row
        EXPECT_EQ(subbasicbody::vignette->getPixel32(0, 0), (eng::Color32{255, 255, 255, 255})) << size;
        ASSERT_TRUE(raw->texture);
        // The row's picture keeps the size it was given, 64 included; only the vignette is brought
        // to 100.
        EXPECT_EQ(raw->texture->width(), size);
    }
    auto kept = subbasicbody::vignette;
    EXPECT_FALSE(subbasicbody::setvignette(eng::Bytes{1, 2, 3}, err));
    EXPECT_EQ(subbasicbody::vignette, kept);
    uiprop::activeo = nullptr;
}

}  // namespace
