#include "app/globaldevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "circuits/diagram/diagramscene.h"
#include "components/connection.h"
#include "components/devicescene.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/renderers.h"
#include "engine/render/rendersystem.h"
#include "components/wire.h"
#include "storage/lands.h"
#include "storage/scrambler.h"
#include "storage/stringcompressor.h"

namespace globaldevice {

namespace {

bool goodfield(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == '*' || c == '%' || c == ';' || c == '^') return false;
    return !s.empty();
}

int fail(const std::string& why) {
    std::fprintf(stderr, "vantor: %s\n", why.c_str());
    return 1;
}

}  // namespace

int exportfile(const std::string& file, const std::string& out, const std::string& name, const std::string& category) {
    if (!goodfield(name) || (!category.empty() && !goodfield(category)))
        return fail("a device name or category may not be empty or hold * % ; ^ or control characters");
    eng::World w;
    auto& rs = w.service<eng::RenderSystem>();
    std::string why;
    if (!rs.start(eng::RenderBackendKind::Headless, 100, 100, "Vantor", &why) || !rs.drawsPixels())
        return fail("no off-screen rendering for the preview: " + why);
    auto l = devicescene::loadFile(w, file);
    if (!l) return fail(file + ": " + l.error);
    eng::Object* root = !l.devices.empty() ? l.devices.front() : l.objects.size() == 1 ? l.objects.front() : nullptr;
    if (!root) return fail(file + ": no device listed");
    // Placing builds a device named by its midevice; a file's plain device root gets one.
    auto* md = root->get<midevice>();
    if (!md) {
        md = root->add<midevice>();
        auto* m = root->get<msystem>();
        md->devicename = m && !m->internalname.empty() ? m->internalname : root->name();
    }
    md->catname = category;
    // The device alone; its parts start (no physics: it stays where it was put), so that each says which of
    // its components the stream keeps (a brick part's port among them) and makes its meshes for the preview.
    for (eng::Object* o : l.objects)
        if (o != root) w.destroy(o);
    w.setAutoSimulation(false);
    for (int i = 0; i < 8; ++i) w.frame(1.0 / 60.0);
    // Cables between the device's own parts (a circuit's), each end by its connector as a scene file names
    // it; placing the device lays them again.
    std::vector<lands::devicecable> cables;
    if (auto text = eng::files::readText(file)) {
        std::string why;
        wire::thewires.clear();
        if (!diagramscene::laycables(w, {root}, *text, why, false)) return fail(file + ": " + why);
        for (const auto& c : wire::thewires) {
            eng::Object* a = c.start.get();
            eng::Object* b = c.end.get();
            if (!a || !b || a->root() != root || b->root() != root) return fail(file + ": a cable leaves the device");
            auto [an, ai] = connection::savedend(*a);
            auto [bn, bi] = connection::savedend(*b);
            if (ai < 0 || bi < 0) return fail(file + ": a cable end is no connector");
            lands::devicecable d;
            d.startindex = ai, d.startname = an, d.endindex = bi, d.endname = bn;
            d.colour = wire::tocolor32(c.col), d.radius = c.radius;
            cables.push_back(std::move(d));
        }
        wire::thewires.clear();
    }
    eng::Bytes stream = lands::objectstobytes({root});
    if (stream.empty()) return fail(file + ": the device does not stream");
    // The root's payload goes with it (the stream rebuilds a ready robot from its template, not its state).
    if (auto* m = root->get<msystem>()) {
        eng::Bytes buff;
        m->save(buff);
        std::int32_t pos = 0, len = 0;
        if (vantormain::pop(buff, pos, len) && len > 0 && std::size_t(len) == buff.size() - 4)
            stream = lands::withpayload(std::move(stream), eng::Bytes(buff.begin() + 4, buff.end()));
    }
    if (!cables.empty()) stream = lands::withcables(std::move(stream), cables);
    for (const auto& [owner, text] : l.programs)
        if (owner == root) stream = lands::withblocks(std::move(stream), text);
    eng::Bytes packed = StringCompressor::Compress(stream);

    // The preview: lit from above the viewer, framed by a camera looking down at it.
    eng::Object* sun = w.create("preview light");
    sun->add<eng::Light>()->intensity = 1.1f;
    sun->transform().setRotation(eng::eulerToQuat(eng::vec3(50, -30, 0)));
    eng::Bounds b{root->transform().position(), eng::vec3(0.1f)};
    bool first = true;
    for (auto* r : root->getAllInChildren<eng::Renderer>()) {
        // A sensor's detection volume (a trigger) is not the device's look.
        if (auto* col = r->object().get<eng::Collider>(); col && col->isTrigger()) {
            r->setEnabled(false);
            continue;
        }
        if (!r->enabled() || !r->object().activeInHierarchy()) continue;
        eng::Bounds rb = r->bounds();
        if (first) b = rb, first = false;
        else b.encapsulate(rb.min()), b.encapsulate(rb.max());
    }
    float radius = std::max(0.1f, glm::length(b.extents));
    eng::Object* cam = w.create("preview camera");
    auto* c = cam->add<eng::Camera>();
    c->clearFlags = eng::CameraClearFlags::SolidColor;
    c->backgroundColor = {0.93f, 0.94f, 0.96f, 1};
    const float dist = radius / std::sin(glm::radians(c->fieldOfView * 0.5f)) * 1.05f;
    cam->transform().setPosition(b.center + glm::normalize(eng::vec3(0.8f, 0.7f, -1.0f)) * dist);
    cam->transform().lookAt(b.center);
    for (int i = 0; i < 3; ++i) w.frame(1.0 / 60.0);
    auto px = rs.readScreen();
    if (px.size() != 100 * 100) return fail("the preview was not drawn");
    eng::Bytes rgb;
    rgb.reserve(px.size() * 3);
    for (const auto& p : px) rgb.insert(rgb.end(), {p.r, p.g, p.b});
    std::string icon = StringCompressor::CompressString(xyzcrypt::toHex(rgb));
    std::string data = xyzcrypt::toHex(packed);
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    f << "vantor-global-device 1\nname " << name << "\ncategory " << category << "\nicon " << icon << "\ndata " << data
      << "\n";
    f.close();
    if (!f) return fail("cannot write " + out);
    std::printf("exported %s (%zu bytes, %zu cables, preview %zu pixels) to %s\n", name.c_str(), stream.size(), cables.size(),
                px.size(), out.c_str());
    return 0;
}

}  // namespace globaldevice
