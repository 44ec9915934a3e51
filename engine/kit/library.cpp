/*
 * Keeps the ordered libraries and turns their inactive template objects into live copies. Items
 * hold references to templates, and spawning instantiates the template between two hooks. The
 * view's option positions are not stored: each mapping call filters the libraries afresh, so they
 * agree only while the hooks give the same answers. Thumbnails are rendered on demand from the
 * template itself and then kept in the item.
 */
#include "engine/kit/library.h"

#include <cmath>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/kit/focuscamera.h"
#include "engine/render/renderers.h"
#include "engine/render/rendersystem.h"
#include "engine/render/texture.h"

namespace eng::kit {

// Names need not be unique, since create does not check them; the first match wins.
int Libraries::find(const std::string& name) const {
    for (std::size_t i = 0; i < libs_.size(); ++i)
        if (libs_[i].name == name) return int(i);
    return -1;
}

// Appending can move the list, so a pointer obtained from at() must not be kept across this call.
int Libraries::create(const std::string& name) {
    libs_.push_back({name, {}});
    return count() - 1;
}

bool Libraries::setActive(int i) {
    if (i < 0 || i >= count()) return false;
    active_ = i;
    return true;
}

void Libraries::step() {
    // With three libraries, 2 steps to 0. The count test avoids a modulo by zero. Hidden libraries
    // are not skipped.
    if (count() > 0) active_ = (active_ + 1) % count();
}

int Libraries::addTemplate(int library, Object& templ, std::shared_ptr<Texture2D> picture) {
    Library* lib = at(library);
    if (!lib) return -1;
    templ.setActive(false);
    LibraryItem item;
    item.name = templ.name();
    item.templ = Ref<Object>(&templ);
    // Must be read before the next line moves the picture away.
    item.hasPicture = picture != nullptr;
    item.preview = std::move(picture);
    lib->items.push_back(std::move(item));
    return int(lib->items.size()) - 1;
}

// Walks up from the object to its root, so a child anywhere inside a template counts as well.
bool Libraries::isTemplate(const Object& o) const {
    for (const Object* p = &o; p; p = p->parent())
        for (const auto& lib : libs_)
            for (const auto& it : lib.items)
                if (it.templ.get() == p) return true;
    return false;
}

std::shared_ptr<Texture2D> Libraries::preview(int library, int item) {
    Library* lib = at(library);
    if (!lib || item < 0 || item >= int(lib->items.size())) return nullptr;
    LibraryItem& it = lib->items[std::size_t(item)];
    if (!it.hasPicture && !it.thumbnailDone) {
        if (Object* t = it.templ.get()) it.preview = renderThumbnail(*t);
        // Set even when the template is gone, so the attempt is made once; later changes to the
        // template do not refresh the image.
        it.thumbnailDone = true;
    }
    return it.preview;
}

Object* Libraries::spawn(int library, int item) {
    Library* lib = at(library);
    if (!lib || item < 0 || item >= int(lib->items.size())) return nullptr;
    Object* templ = lib->items[std::size_t(item)].templ.get();
    if (!templ || templ->destroying()) return nullptr;
    LibraryItem copyOfItem = lib->items[std::size_t(item)];  // handlers may add items and move the list
    // Both hooks get this local copy, so what a handler changes in it does not reach the library.
    beforeSpawn.invoke(copyOfItem, *templ);
    Object* copy = templ->world().instantiate(*templ, nullptr, true);
    // Placed before activation, so anything reacting to the activation finds the copy at the
    // pivot. Without a focus camera the position stays as instantiated.
    if (FocusCamera* cam = kit_.focusCamera()) copy->transform().setPosition(cam->pivot());
    copy->setActive(true);
    spawned.invoke(copyOfItem, *copy);
    return copy;
}

// k counts shown buttons, not items: if itemsOf returns {4, 7}, button 1 spawns item 7. An item
// index out of range from the hook is turned down by spawn.
Object* Libraries::spawnButton(int k) {
    Library* lib = at(active_);
    if (!lib) return nullptr;
    std::vector<int> all;
    for (int i = 0; i < int(lib->items.size()); ++i) all.push_back(i);
    std::vector<int> shown = itemsOf.invokeOr(all, active_);
    if (k < 0 || k >= int(shown.size())) return nullptr;
    return spawn(active_, shown[std::size_t(k)]);
}

// Returns library indices in order; the position in the result is the option number. For A,
// B$hidden$, C it is {0, 2}, so option 1 means library 2 and library 2 means option 1.
std::vector<int> Libraries::visibleLibraries() {
    std::vector<int> out;
    for (int i = 0; i < count(); ++i) {
        const std::string& n = libs_[std::size_t(i)].name;
        if (n.find("$hidden$") != std::string::npos) continue;
        if (!showLibrary.invokeOr(true, n)) continue;
        out.push_back(i);
    }
    return out;
}

std::vector<std::string> Libraries::options() {
    std::vector<std::string> out;
    for (int i : visibleLibraries()) {
        const std::string& n = libs_[std::size_t(i)].name;
        out.push_back(displayName.invokeOr(n, n));
    }
    return out;
}

int Libraries::optionToLibrary(int option) {
    auto v = visibleLibraries();
    return option >= 0 && option < int(v.size()) ? v[std::size_t(option)] : -1;
}

int Libraries::libraryToOption(int library) {
    auto v = visibleLibraries();
    for (std::size_t k = 0; k < v.size(); ++k)
        if (v[k] == library) return int(k);
    return -1;
}

// A bad option maps to -1, which setActive refuses, so the active library stays.
bool Libraries::chooseOption(int option) { return setActive(optionToLibrary(option)); }

std::shared_ptr<Texture2D> renderThumbnail(Object& tree, int size) {
    std::vector<DrawItem> items;
    std::optional<Bounds> box;
    CameraView none;
    for (MeshRenderer* mr : tree.getAllInChildren<MeshRenderer>(true)) {
        auto* mf = mr->object().get<MeshFilter>();
        if (!mf || !mf->sharedMesh()) continue;
        std::size_t before = items.size();
        mr->collect(none, items);
        // A renderer that contributed nothing to draw must not widen the framing box.
        if (items.size() == before) continue;
        Bounds b = transformBounds(mf->sharedMesh()->bounds(), mr->transform().localToWorldMatrix());
        if (!box) box = b;
        else box->encapsulate(b.min()), box->encapsulate(b.max());
    }
    RenderTexture rt(size, size);
    glm::vec3 c = box ? box->center : tree.transform().position();
    // The half diagonal is the radius of the sphere around the box. The floor keeps the camera
    // distance above zero for a degenerate box; with nothing to draw the radius is 1.
    float r = box ? std::max(glm::length(box->extents), 1e-3f) : 1.0f;
    float fov = glm::radians(30.0f);
    // A sphere touches the edges of the view cone at r / sin(fov / 2), not at r / tan. For r = 1
    // this gives 1.1 / 0.2588, about 4.25, and the clip planes below land near 2.25 and 6.25.
    float dist = r * 1.1f / std::sin(fov / 2);
    float az = glm::radians(45.0f), el = glm::radians(30.0f);
    glm::vec3 offset(std::cos(el) * std::sin(az), std::sin(el), -std::cos(el) * std::cos(az));
    CameraView v;
    v.position = c + offset * dist;
    v.forward = glm::normalize(c - v.position);
    // The fixed 30 degree elevation keeps forward away from the vertical, so this cross product
    // cannot vanish.
    glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), v.forward));
    v.up = glm::cross(v.forward, right);
    // The engine's camera convention: its rotation takes +z to forward and +x to the right.
    glm::mat4 pose(glm::vec4(right, 0), glm::vec4(v.up, 0), glm::vec4(v.forward, 0), glm::vec4(v.position, 1));
    // The pose looks along +z while glm::perspective expects the view along -z, hence the flip
    // after the inverse.
    v.view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(pose);
    v.projection = glm::perspective(fov, 1.0f, std::max(dist - r * 2, dist * 0.01f), dist + r * 2);
    v.pixelWidth = v.pixelHeight = size;
    // From the camera's upper left, shining down and to the right.
    glm::vec3 light = glm::normalize(v.forward - v.up + right);
    auto& rs = tree.world().service<RenderSystem>();
    rs.renderItems(rt, v, std::move(items), Color{0, 0, 0, 0}, light);
    auto out = std::make_shared<Texture2D>(size, size, Color32{0, 0, 0, 0});
    // The pixels are copied out because the render target is local and ends with this function.
    out->setPixels32(rt.texture()->getPixels32());
    return out;
}

}  // namespace eng::kit
