#pragma once
// EditKit: the scene-editing kit of one editing scene (one component per scene). It owns the selection,
// picks objects with taps on the 3D view, drives the gizmos, runs the hotkey layer, duplicates the
// selection and holds the libraries of placeable items. Everything works headless; the pictures (gizmos,
// outline, thumbnails) need a render system.
//
// The selection is an ordered set of live objects: setting it drops dead, destroying, template and
// repeated entries (first appearance wins); selectionChanged runs synchronously, once per real change.
// Callers that iterate the selection while clearing it must copy it first.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/hook.h"
#include "engine/core/ray.h"
#include "engine/core/transform.h"
#include "engine/core/values.h"
#include "engine/kit/gizmo.h"
#include "engine/kit/library.h"
#include "engine/kit/meshpick.h"

namespace eng {
class Material;
class Mesh;
}

namespace eng::kit {

class FocusCamera;

// Marks an object whose tree is selected as one piece: a tap on any part of it selects the group.
class ObjectGroup final : public Component {
public:
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const reflect::Type* reflectType() const override;
};

struct PickHit {
    Object* object = nullptr;  // the registered object hit
    float distance = 0;
    glm::vec3 point{0.0f};
};

enum class RegistrationMode { RootOnly, WholeHierarchy };
enum class GizmoSpace { Global, Local };

// One hotkey: an action fired when its key goes down (or is injected) while its modifiers and mouse
// button hold.
struct HotkeyBinding {
    std::string action;
    int key = 0;
    bool ctrl = false, shift = false, alt = false;
    int mouseButton = -1;  // -1: none required
};

// Kinds of the manipulation-end hook.
namespace manipulation {
constexpr int Snap = 0;
}

class EditKit final : public Component {
public:
    static constexpr float tapPixels = 5;
    static constexpr int historyDepth = 32;
    static constexpr float snapMove = 0.5f, snapDegrees = 15, snapFactor = 0.1f;

    EditKit();
    ~EditKit() override;

    // --- Selection ---
    std::vector<Object*> selection() const;
    // False when nothing changed (then no event). record: the previous selection goes on the history.
    bool setSelection(const std::vector<Object*>& objects, bool record = true);
    void clearSelection(bool notify = true);
    bool isSelected(const Object& o) const;
    bool undoSelection();
    bool redoSelection();
    // The selected objects with no selected ancestor, in selection order.
    std::vector<Object*> topmostSelection() const;
    // Union of the active renderer bounds of every selected tree (positions where a tree has none); nothing
    // for no selection.
    std::optional<Bounds> selectionBounds() const;
    Hook<void()> selectionChanged;
    bool clickSelection = true;
    bool multiSelection = true;

    // --- Picking ---
    void registerObject(Object& root);  // with the registration mode the hook gives (RootOnly by default)
    void unregisterObject(Object& o);
    // Every registered object the ray meets through its meshes, nearest first (ties in creation order),
    // after the hit filter.
    std::vector<PickHit> pick(const Ray& ray);
    Hook<RegistrationMode(Object& root)> registrationMode;
    Hook<bool(Object& hit)> hitFilter;          // false drops the hit
    Hook<bool()> pickAllowed;                   // false: the tap is ignored
    Hook<void(std::vector<Object*>& selection)> resolveSelection;  // may replace what a tap selects
    bool ignoreObjectGroups = false;
    // Queries of the interface layer: a tap over it is not a pick; keys typed into a text field are no
    // hotkeys. Unset, the world's interface event system answers them.
    std::function<bool()> pointerOverUi;
    std::function<bool()> textFieldFocused;

    void setFocusCamera(FocusCamera* cam);
    FocusCamera* focusCamera() const;
    // Frames the selection (nothing for an empty one).
    void focusSelection(bool animate = true);

    // --- Gizmos ---
    Gizmo* gizmo(const std::string& id);
    const std::vector<Gizmo>& gizmos() const { return gizmos_; }
    GizmoSpace space = GizmoSpace::Global;
    bool snapping = false;
    // Raised with the gizmo and the handle: before poses change, after they changed, at the end of a drag
    // that changed something.
    Hook<void(Gizmo&, int handle)> preDragUpdate, dragUpdate, dragEnd;
    bool dragging() const { return drag_.has_value(); }
    int hoveredHandle() const { return hover_.handle; }
    // This frame's placement of the active gizmo (nothing without a selection).
    std::optional<GizmoFrame> gizmoFrame() const;
    // Snaps every root: positions to multiples of 0.5, Euler angles to multiples of 15 degrees.
    void snap();
    Hook<void(int kind)> manipulationEnded;

    // --- Hotkeys ---
    bool hotkeysEnabled = true;
    void bind(const HotkeyBinding& b);  // replaces the action's binding
    const std::vector<HotkeyBinding>& bindings() const { return bindings_; }
    // A key code counted as pressed the next time a binding of that key is tested.
    void injectKey(int code) { injected_ = code; }
    Hook<void(const std::string& action)> hotkey;  // every fired binding, after the kit's own actions

    // --- Duplication and libraries ---
    // Copies through World::instantiate, moved along +x by 1.1 x the selection box's width (1 when 0);
    // result[i] is the copy of entry i, an entry under another entry maps to its counterpart in that copy.
    // The selection is left as it was.
    std::vector<Object*> duplicateSelection();
    Libraries& libraries() { return *libraries_; }

    // --- Highlight and outline ---
    Color selectionOutlineColor{1.0f, 140 / 255.0f, 26 / 255.0f, 1};
    bool showSelectionOutline = true;

    void awake() override;
    void update() override;
    void lateUpdate() override;
    void onDestroy() override;
    bool wantsFixedUpdate() const override { return false; }

private:
    std::vector<Object*> cleaned(const std::vector<Object*>& in) const;
    void applySelection(std::vector<Object*> next, bool record, bool notify);
    Object* registeredOwner(Object& o) const;
    void handleTap(const glm::vec2& at, bool ctrl);
    void updateHotkeys();
    void beginDrag(int handle, const glm::vec2& at);
    void updateDrag(const glm::vec2& at, bool snap);
    void endDrag(bool cancel);
    Gizmo* activeGizmo();
    void drawGizmo();
    void drawOutline();
    bool isTemplate(const Object& o) const;

    std::vector<Ref<Object>> selection_;
    std::vector<std::vector<Ref<Object>>> undo_, redo_;
    std::vector<Ref<Object>> registered_;
    Ref<FocusCamera> camera_;
    MeshTreeCache trees_;
    std::vector<Gizmo> gizmos_;
    std::vector<HotkeyBinding> bindings_;
    int injected_ = 0;
    std::unique_ptr<Libraries> libraries_;

    // Pointer state of the 3D view.
    bool pressed_ = false, pressOnHandle_ = false, pressOverUi_ = false;
    glm::vec2 pressAt_{0.0f}, lastPointer_{0.0f};
    double lastTapTime_ = -10;
    Object* lastTapObject_ = nullptr;
    HandleHit hover_;
    int hoverGizmo_ = -1;        // index into gizmos_
    bool pressConsumed_ = false;  // the press grabbed a handle: its release is no tap

    struct Pose {
        Ref<Object> object;
        glm::vec3 position, scale;
        glm::quat rotation;
    };
    struct Drag {
        Gizmo* gizmo;
        int handle;
        GizmoFrame frame;
        std::vector<Pose> start;
        glm::vec2 pressAt;
        float t0 = 0;         // axis parameter, plane hit, ... at the press
        glm::vec3 hit0{0.0f};
        bool valid0 = false;  // the press found a reference point
        int updates = 0;
        float stepsDone = 0;  // extrude: whole steps moved so far
    };
    std::optional<Drag> drag_;

    std::shared_ptr<Material> outlineMaterial_;
    std::vector<std::shared_ptr<Material>> gizmoMaterials_;
    std::shared_ptr<Mesh> ringMesh_, barMesh_, cubeMesh_, quadMesh_;
};

}  // namespace eng::kit
