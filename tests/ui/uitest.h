/*
 * Gives a test one world with a screen canvas and drives it as a user would. The pointer and
 * keyboard helpers put events into eng::Input and then run a frame of 1/60 second, so the effect
 * can be checked as soon as they return. After building a scene, call frame() before centre() or a
 * click on an object, so that scale and layout are settled when the rect is read.
 */
#pragma once
// A world with an interface of a given screen size, and pointer helpers driving it through eng::Input.
#include <glm/glm.hpp>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/builders.h"
#include "engine/ui/events.h"

struct UiWorld {
    eng::World w;
    eng::ui::Canvas* canvas = nullptr;
    explicit UiWorld(int width = 1024, int height = 1024, bool pixels = false) {
        auto& rs = w.service<eng::RenderSystem>();
        if (pixels) started = rs.start(eng::RenderBackendKind::Headless, width, height, "test");
        rs.setScreenSize(width, height);
        canvas = &eng::ui::makeScreenCanvas(w, "Canvas");
    }
    eng::Object& root() { return canvas->object(); }
    eng::Input& in() { return w.service<eng::Input>(); }
    eng::ui::EventSystem& es() { return w.service<eng::ui::EventSystem>(); }
    void frame(int n = 1) { w.runFrames(n, 1.0 / 60); }
    void move(glm::vec2 p) {
        in().injectMouseMove(p);
        frame();
    }
    void press(glm::vec2 p) {
        // The pointer goes to p first, so the button goes down on what lies there.
        in().injectMouseMove(p);
        in().injectMouseButton(0, true);
        frame();
    }
    void release(glm::vec2 p) {
        in().injectMouseMove(p);
        in().injectMouseButton(0, false);
        frame();
    }
    void click(glm::vec2 p) {
        press(p);
        release(p);
    }
    static glm::vec2 centre(eng::Object& o) {
        glm::vec4 r = eng::ui::rectOf(o).screenRect();
        return {r.x + r.z / 2, r.y + r.w / 2};
    }
    void click(eng::Object& o) { click(centre(o)); }
    void type(const std::string& s) {
        in().injectText(s);
        frame();
    }
    void key(const std::string& d) {
        in().injectKeyDescription(d);
        frame();
    }
    bool started = false;
};
