/*
 * Turns the state of a scene into short texts and images, and lets a caller change a few sensor
 * inputs by name. probe, poses and project go through objects and build one line of key=value
 * entries separated by spaces. Other code can extend probe and grid by appending functions to the
 * lists returned by probers and gridders. Functions with an optional result return nullopt when
 * there is nothing to show.
 */
#include "sensors/probe.h"

#include <cmath>
#include <cstdio>
#include <functional>

#include "engine/io/image.h"
#include "engine/render/texture.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "sensors/legobrick.h"
#include "sensors/legotyre.h"
#include "sensors/scenesensors.h"

namespace sensors {

namespace {
// trunc drops the fraction towards zero: 12.9 becomes 12 and -12.9 becomes -12.
std::string whole(float v) { return std::to_string(satcut(std::trunc(v))); }
// Port 1 is A and port 6 is F; a number outside 1 to 26, such as 0, gives a question mark.
std::string portletter(std::int32_t p) { return p >= 1 && p <= 26 ? std::string(1, char('A' + p - 1)) : "?"; }
std::string portdigit(std::int32_t p) { return std::to_string(p); }
}  // namespace

// A static inside a function is built on first use, so code in other files can append to it even
// during static initialisation. The caller gets the list itself, not a copy.
std::vector<prober>& probers() {
    static std::vector<prober> v;
    return v;
}

// Tests each component against the known types in turn, and the first match wins. Only a component
// that matches none of them reaches the registered probers, which get the same add and so write in
// the same format. Equal keys are not merged: two motors on port A give two motorA entries.
std::string probe(eng::Object& root) {
    std::string out;
    auto add = [&](const std::string& k, const std::string& v) {
        if (!out.empty()) out += ' ';
        out += k + "=" + v;
    };
    root.walk([&](eng::Object& o) {
        for (eng::Component* c : o.components()) {
            if (auto* s = dynamic_cast<subsensordistance*>(c)) add("distance", s->debugtext(0));
            else if (auto* s = dynamic_cast<subsensorproximity*>(c)) add("proximity", s->debugtext(0));
            else if (auto* s = dynamic_cast<subsensorline*>(c)) add("line", s->debugtext(0));
            else if (auto* s = dynamic_cast<subsensorcolor*>(c)) {
                add("red", s->debugtext(0));
                add("green", s->debugtext(1));
                add("blue", s->debugtext(2));
            } else if (auto* s = dynamic_cast<subsensorlightintensity*>(c)) {
                add("light", s->debugtext(0));
                // The probe's mean luma in full, for checks against the image it read.
                if (auto* p = dynamic_cast<computelightintensity*>(s->CLI.get())) {
                    char b[32];
                    // 17 significant digits are enough to read a double back exactly.
                    std::snprintf(b, sizeof b, "%.17g", p->brightness);
                    add("brightness", b);
                }
            }
            else if (auto* s = dynamic_cast<subsensortemperature*>(c)) add("temperature", s->debugtext(0));
            else if (auto* s = dynamic_cast<subsensorwet*>(c)) add("wet", s->debugtext(0));
            else if (auto* s = dynamic_cast<subsensorsoundloudness*>(c)) add("loudness", s->debugtext(0));
            else if (auto* m = dynamic_cast<legomotor*>(c)) add("motor" + portletter(m->port), whole(m->currentangle));
            else if (auto* b = dynamic_cast<sublegoev3ussensor*>(c)) add("us" + portdigit(b->port), whole(b->value));
            else if (auto* b = dynamic_cast<sublegoev3irsensor*>(c)) add("ir" + portdigit(b->port), whole(b->value));
            else if (auto* b = dynamic_cast<sublegoev4distancesensor*>(c)) add("di" + portletter(b->port), whole(b->value));
            else if (auto* b = dynamic_cast<sublegoev3touchsensor*>(c)) add("ts" + portdigit(b->port), b->value ? "1" : "0");
            else if (auto* b = dynamic_cast<sublegoev3colorsensor*>(c))
                add("cl" + portdigit(b->port), whole(b->rv) + "," + whole(b->gv) + "," + whole(b->bv) + "," + whole(b->lv));
            else if (auto* b = dynamic_cast<sublegoev4colorsensor*>(c))
                add("cl" + portletter(b->port), whole(b->rv) + "," + whole(b->gv) + "," + whole(b->bv) + "," + whole(b->lv));
            else
                for (auto& p : probers()) p(*c, add);
        }
        return true;
    });
    return out;
}

// Lists the world pose of the parts that send one, with the numbers in the order worldpose::write
// uses.
std::string poses(eng::Object& root) {
    std::string out;
    std::function<void(eng::Object&, const std::string&)> walk = [&](eng::Object& o, const std::string& path) {
        // A flag rather than direct output, so an object with several matching components is
        // listed once.
        bool sends = false;
        for (eng::Component* c : o.components())
            if (dynamic_cast<legobrick*>(c) || dynamic_cast<legomotor*>(c) || dynamic_cast<sublegotyre*>(c) ||
                dynamic_cast<bricksensor*>(c))
                sends = true;
        if (sends) {
            const eng::vec3 p = o.transform().position();
            const eng::quat q = o.transform().rotation();
            char b[256];
            // 9 significant digits are enough to read a float back exactly.
            std::snprintf(b, sizeof b, "%s=%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g", path.c_str(), p.x, p.y, p.z, q.x, q.y, q.z, q.w);
            if (!out.empty()) out += ' ';
            out += b;
        }
        // The root is "." but is left out of the paths below it: a child is "a" and its own child
        // "a/b".
        for (int i = 0; i < o.childCount(); ++i)
            walk(*o.child(i), (path == "." ? "" : path + "/") + o.child(i)->name());
    };
    walk(root, ".");
    return out;
}

// Gives the screen position of the direct children only, in pixels; without a camera the text is
// empty.
std::string project(eng::Object& o) {
    // The main camera, else the screen camera drawn last (the highest depth; the later one of a tie).
    eng::Camera* cam = eng::Camera::main(o.world());
    if (!cam)
        for (eng::Camera* c : o.world().allOfType<eng::Camera>())
            if (!c->targetTexture && c->enabled() && c->object().activeInHierarchy() && (!cam || c->depth >= cam->depth)) cam = c;
    if (!cam) return "";
    std::string out;
    for (int i = 0; i < o.childCount(); ++i) {
        eng::Object& c = *o.child(i);
        const eng::vec3 p = cam->worldToScreenPoint(c.transform().position());
        char b[160];
        // The y value is subtracted from the camera's height, so it counts from the opposite edge:
        // with a height of 600, 150 becomes 450.00.
        std::snprintf(b, sizeof b, "%s=%.2f,%.2f", c.name().c_str(), p.x, double(cam->pixelHeight()) - p.y);
        if (!out.empty()) out += ' ';
        out += b;
    }
    return out;
}

// A sublegoev4brick in the tree takes precedence; otherwise the gridders are asked in the order
// they were added, and the first one with a result ends the search.
std::optional<std::string> grid(eng::Object& root) {
    if (auto* b = root.getInChildren<sublegoev4brick>(true)) return b->grid();
    for (auto& g : gridders())
        if (auto r = g(root)) return r;
    return std::nullopt;
}

std::vector<gridder>& gridders() {
    static std::vector<gridder> g;
    return g;
}

// An unknown name changes nothing and returns false. The value is passed on without a range check
// here.
bool knob(const std::string& name, double v) {
    if (name == "temperature") settemperature(v);
    else if (name == "wet") setwet(v);
    else if (name == "light") setlight(v);
    else return false;
    return true;
}

// Returns the light sensor's texture as PNG data, or nullopt when the component, its sensor or the
// texture is absent.
std::optional<eng::Bytes> lightimage(eng::Object& o) {
    auto* p = o.getInChildren<computelightintensity>(true);
    if (!p || !p->lightsensor || !p->lightsensor->texture()) return std::nullopt;
    const auto& t = *p->lightsensor->texture();
    eng::image::Image img;
    img.width = t.width();
    img.height = t.height();
    img.rgba = t.topDownRgba();
    // RGBA takes 4 bytes per pixel, so 64 by 32 needs 8192. A buffer of another size does not fit
    // the stated dimensions and is not encoded; the product is made in size_t so that it cannot
    // overflow int.
    if (img.rgba.size() != std::size_t(img.width) * std::size_t(img.height) * 4) return std::nullopt;
    return eng::image::encodePng(img);
}

}  // namespace sensors
