#pragma once
// Libraries of placeable items: named libraries in order, the active one, templates (inactive objects with
// a preview texture and a picture) and spawning copies of them at the camera's pivot.
//
// The library view (a drop-down of names and a grid of preview buttons) maps its option positions to
// library indices both ways, after the names hook and the filter (names holding "$hidden$" are left out).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/hook.h"
#include "engine/core/object.h"

namespace eng {
class Texture2D;
}

namespace eng::kit {

class EditKit;

struct LibraryItem {
    std::string name;
    Ref<Object> templ;                    // inactive
    std::shared_ptr<Texture2D> preview;   // the button's image: the picture, or a rendered thumbnail
    bool hasPicture = false;              // false: the thumbnail is rendered the first time it is asked for
    bool thumbnailDone = false;
};

struct Library {
    std::string name;
    std::vector<LibraryItem> items;
};

class Libraries {
public:
    static constexpr int thumbnailSize = 100;
    explicit Libraries(EditKit& kit) : kit_(kit) {}

    int count() const { return int(libs_.size()); }
    Library* at(int i) { return i >= 0 && i < count() ? &libs_[std::size_t(i)] : nullptr; }
    int find(const std::string& name) const;
    // Appends a library; its index.
    int create(const std::string& name);
    int active() const { return active_; }
    // False for an index out of range (the active index stays).
    bool setActive(int i);
    // Steps the active index by one, wrapping.
    void step();

    // Makes the object a template of the library (it is deactivated and never picked): its index there.
    // A picture of the whole texture is used as the preview when given.
    int addTemplate(int library, Object& templ, std::shared_ptr<Texture2D> picture = nullptr);
    bool isTemplate(const Object& o) const;
    // The preview of an item, rendering its 100 x 100 thumbnail first when it has no picture.
    std::shared_ptr<Texture2D> preview(int library, int item);

    // beforeSpawn(item, template) -> copy = World::instantiate(template) at the camera pivot -> activated ->
    // spawned(item, copy). The selection is not touched. nullptr for a bad index or a dead template.
    Object* spawn(int library, int item);
    // As if preview button k of the active library's view was clicked.
    Object* spawnButton(int k);
    Hook<void(LibraryItem&, Object& templ)> beforeSpawn;
    Hook<void(LibraryItem&, Object& copy)> spawned;

    // --- The view's model ---
    Hook<std::string(const std::string& name)> displayName;  // names shown in the drop-down
    Hook<bool(const std::string& name)> showLibrary;          // false hides a library (besides "$hidden$")
    Hook<std::vector<int>(int library)> itemsOf;              // which items a library shows (default all)
    // Option texts, and the two-way map between option positions and library indices (-1: none).
    std::vector<std::string> options();
    int optionToLibrary(int option);
    int libraryToOption(int library);
    // Picking an option of the drop-down shows that library.
    bool chooseOption(int option);

private:
    std::vector<int> visibleLibraries();
    EditKit& kit_;
    std::vector<Library> libs_;
    int active_ = 0;
};

// A 100 x 100 picture of an object tree's meshes alone: transparent background, camera at azimuth 45 and
// elevation 30 degrees looking at the bounds' centre with a 30 degree field of view, the bounding sphere
// fitted with a margin of 1.1, one directional light from the camera's upper left. Nothing is copied and
// nothing awakes. Without a drawing backend it is the background only.
std::shared_ptr<Texture2D> renderThumbnail(Object& tree, int size = Libraries::thumbnailSize);

}  // namespace eng::kit
