// vantormain: the status overlay, a frame-time line and, during a multi-user session, a label above each
// member's device.
#include <cmath>

#include "core/vantormain.h"
#include "mainscene/vantormainoverlay.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "localisation/language.h"

namespace {

// Takes the first active camera tagged MainCamera. With none, null makes overlayitems skip the
// member labels but keep the frame-time line.
eng::Camera* maincam(eng::World& w) {
    for (auto* c : w.allOfType<eng::Camera>())
        if (c->object().tag() == "MainCamera" && c->object().activeInHierarchy()) return c;
    return nullptr;
}

// The four lists run in parallel, and slots sets how many entries are visited. The others may be
// shorter: a missing device skips the entry, a missing name gives an empty label, and a missing
// state counts as -1, which draws nothing.
void members(std::vector<vantormain::overlayitem>& out, eng::Camera& cam, std::int32_t screenh,
             const std::vector<eng::Ref<eng::Object>>& devices, const std::vector<std::string>& names,
             const std::vector<std::int32_t>& slots, const std::vector<std::int32_t>& states) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i] < 0 || i >= devices.size() || !devices[i].get()) continue;
        const std::int32_t state = i < states.size() ? states[i] : -1;
        eng::vec3 p = cam.worldToScreenPoint(devices[i]->transform().position());
        // Behind the camera, or a pose gone bad: no label.
        if (!(p.z > 0) || !std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        // Screen points count y upwards from the bottom, the overlay downwards from the top, hence
        // the flip: at height 1080, a point at y 800 gives 280. The point becomes the box's
        // corner, not its centre.
        vantormain::overlayitem it{p.x, float(screenh) - p.y, 100, 30, "", 0};
        if (state == 1 || state == 3 || state == 4) {
            it.text = i < names.size() ? names[i] : "";
            it.style = 1;
        } else if (state == 0) {
            // Slots count from 0 but are shown from 1, so slot 0 reads "1" before the translated
            // text.
            it.text = std::to_string(slots[i] + 1) + " " + language::gettranslation("Non connecté");
            it.style = 2;
        } else {
            continue;
        }
        out.push_back(std::move(it));
    }
}

}  // namespace

std::vector<vantormain::overlayitem> vantormain::overlayitems(std::int32_t screenw, std::int32_t screenh) const {
    std::vector<overlayitem> out;
    eng::World& w = object().world();
    if (eng::Camera* cam = maincam(w)) {
        if (multiuserclientconnected == 5)
            members(out, *cam, screenh, remoteclientms, remoteclientmsdisplayname, remotemsclientsclient,
                    remotemsclientstatus);
        if (isremotesession == 6 && !interactdisabled)
            members(out, *cam, screenh, remotems, remotemsdisplayname, remotemsclients, remotemsstatus);
    }
    const float dt = float(deltaTime);
    // A frame of 0.02 s reads as 20.0 ms and 50 fps.
    std::string line = eng::text::compose("{0:0.0} ms ({1:0.} fps)", {double(dt) * 1000.0, double(1.0f / dt)});
    if (multiuserclientconnected == 5) line += " remote latency (ms): " + std::to_string(remoteclientdeltatime);
    // Added last, so it is drawn after the labels. Integer division makes the strip 21 high on a
    // 1080 screen.
    out.push_back({0, 0, float(screenw), float(screenh / 50), std::move(line), 0});
    return out;
}

std::shared_ptr<eng::Texture2D> vantormainoverlay::MakeTex(std::int32_t width, std::int32_t height, eng::Color c) {
    return std::make_shared<eng::Texture2D>(width, height, eng::toColor32(c));
}

void vantormainoverlay::onGui(eng::ui::Gui& gui) {
    auto* vm = object().get<vantormain>();
    if (!vm) return;
    // The first style's background also marks both styles as built, so the textures are made once
    // and not on each call.
    if (!remoteconnectedstyle.background) {
        remoteconnectedstyle = eng::ui::Gui::defaultBox();
        remoteconnectedstyle.background = MakeTex(2, 2, {0, 0.5f, 0.5f, 0.5f});
        remotenotconnectedstyle = eng::ui::Gui::defaultBox();
        remotenotconnectedstyle.background = MakeTex(2, 2, {0.5f, 0.5f, 0.5f, 0.5f});
    }
    const glm::ivec2 screen = gui.screenSize();
    eng::ui::GuiStyle line = eng::ui::Gui::defaultLabel();
    line.alignment = eng::text::Align::UpperLeft;
    // Below 100 pixels of height the division gives 0; the floor keeps the font size at 1 or more.
    line.fontSize = std::max(1, screen.y / 100);
    line.textColor = {0, 0, 0, 1};
    gui.contentColor = {1, 1, 1, 1};
    for (const auto& it : vm->overlayitems(screen.x, screen.y)) {
        const glm::vec4 r{it.x, it.y, it.w, it.h};
        // Style 0 is the plain frame-time line, 1 a connected member, and the rest use the
        // not-connected box.
        if (it.style == 0)
            gui.label(r, it.text, line);
        else
            gui.box(r, it.text, it.style == 1 ? remoteconnectedstyle : remotenotconnectedstyle);
    }
}
