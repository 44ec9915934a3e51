#pragma once
// Model display components: they make robot models look right without taking part in their physics or
// programs. managecat scrolls a tread's texture with a roller's turning, processrot turns its object about
// x by another object's angle about z, byebyembot replaces the meshes of listed parts by plain boxes.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace eng {
class Mesh;
}

class managecat : public eng::Component {
public:
    eng::Ref<eng::Object> wref1;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class processrot : public eng::Component {
public:
    eng::Ref<eng::Object> wref1, wref2, wref3;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class byebyembot : public eng::Component {
public:
    std::vector<eng::Ref<eng::Object>> pleasehide;
    // The box of o's drawn bounds in o's own space (nullptr without a renderer and a mesh filter).
    static std::shared_ptr<eng::Mesh> boxof(eng::Object& o);
    void start() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

namespace display {
void registertypes();
}
