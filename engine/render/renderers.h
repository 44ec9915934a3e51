#pragma once
// The drawing components: Renderer (the base of everything drawn: enabled flag, materials, world bounds),
// MeshFilter (which mesh an object has) and MeshRenderer (draws the object's MeshFilter mesh).
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/transform.h"
#include "engine/core/values.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace eng {

class Camera;

// One draw: a sub-mesh with a matrix and a material.
struct DrawItem {
    std::shared_ptr<Mesh> mesh;
    int subMesh = 0;
    glm::mat4 model{1.0f};
    std::shared_ptr<Material> material;
    int layer = 0;
    float distance = 0;  // from the camera, for sorting; filled by the render system
};

// What a renderer needs to know of the camera drawing it.
struct CameraView {
    glm::mat4 view{1.0f}, projection{1.0f};
    glm::vec3 position{0.0f}, forward{0, 0, 1}, up{0, 1, 0};
    int pixelWidth = 1, pixelHeight = 1;
};

class Renderer : public Component {
public:
    // The shared materials (what the object stream and clones carry).
    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }
    void setSharedMaterials(std::vector<std::shared_ptr<Material>> m);
    std::shared_ptr<Material> sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }
    void setSharedMaterial(std::shared_ptr<Material> m);
    // The renderer's own copies ("... (Instance)"), made on first use so edits touch this object only.
    const std::vector<std::shared_ptr<Material>>& materials();
    void setMaterials(std::vector<std::shared_ptr<Material>> m);
    std::shared_ptr<Material> material();
    void setMaterial(std::shared_ptr<Material> m);
    // Material i of the own copies (nullptr past the end).
    std::shared_ptr<Material> materialAt(int i);

    // World-space box of what is drawn, from the current transform (always up to date).
    virtual Bounds bounds() const;
    // The draws of this renderer for one camera.
    virtual void collect(const CameraView& view, std::vector<DrawItem>& out) = 0;

    bool castShadows = true;
    bool receiveShadows = true;

    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }

protected:
    std::vector<std::shared_ptr<Material>> materials_;
    std::vector<bool> own_;  // materials_[i] is this renderer's instance
};

class MeshFilter final : public Component {
public:
    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
    void setSharedMesh(std::shared_ptr<Mesh> m);
    // The object's own mesh: the shared one is copied on first use (the copy keeps the name).
    std::shared_ptr<Mesh> mesh();
    void setMesh(std::shared_ptr<Mesh> m) { setSharedMesh(std::move(m)); }

    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const reflect::Type* reflectType() const override;

private:
    std::shared_ptr<Mesh> mesh_;
    bool own_ = false;
};

class MeshRenderer final : public Renderer {
public:
    Bounds bounds() const override;
    void collect(const CameraView& view, std::vector<DrawItem>& out) override;
    const reflect::Type* reflectType() const override;
};

// World-space box of a local box under a matrix (the eight corners).
Bounds transformBounds(const Bounds& local, const glm::mat4& m);

}  // namespace eng
