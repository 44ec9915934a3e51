/*
 * Handles object selection, ray picking, gizmo dragging, hotkeys and overlay drawing for an
 * in-scene editor. While idle, update() looks for the gizmo handle under the pointer; a press on
 * one runs beginDrag(), updateDrag() and endDrag(), while a short press elsewhere becomes a tap
 * that picks an object and changes the selection. A drag keeps the frame and poses taken at the
 * press and recomputes each step from them, so rounding does not build up. Objects are held
 * through Ref because they can be destroyed between frames, so lookups test for null or drop dead
 * entries first. lateUpdate() then draws the outline and gizmo from the state update() left.
 */
#include "engine/kit/editkit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/kit/focuscamera.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/events.h"

namespace eng::kit {

namespace {

// One NaN or infinite component rejects the whole vector, which keeps bad values out of picks,
// bounds and written transforms.
bool finiteVec(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Halves round away from zero: 0.75 with step 0.5 gives 1.0, and -0.75 gives -1.0. The step must
// not be zero, since the result would be NaN.
float roundTo(float v, float step) { return std::round(v / step) * step; }

// Parameter along the line (o, d) of the point closest to the ray; false when they are nearly parallel.
bool closestOnLine(const glm::vec3& o, const glm::vec3& d, const Ray& ray, float& t, float minDegrees = 5) {
    // Only the ray is normalised here. d must already have unit length, because c is used as a
    // cosine and t is read as a distance along d.
    glm::vec3 r = glm::normalize(ray.direction);
    float c = glm::dot(d, r);
    // Near-parallel lines make den approach zero, so a tiny pointer movement would throw t far
    // away. The absolute value covers rays running along d in either direction.
    if (std::fabs(c) > std::cos(glm::radians(minDegrees))) return false;
    glm::vec3 w = o - ray.origin;
    float b = c, dd = glm::dot(d, w), e = glm::dot(r, w);
    float den = 1 - b * b;
    // For a line through the origin along x and a ray from (3,0,5) towards -z: c is 0, dd is -3,
    // den is 1, so t is 3. A negative t lies behind o.
    t = (b * e - dd) / den;
    return std::isfinite(t);
}

// Works with a direction of any non-zero length, since t is measured in units of that same
// direction.
bool rayPlane(const Ray& ray, const glm::vec3& p, const glm::vec3& n, glm::vec3& hit) {
    float den = glm::dot(ray.direction, n);
    if (std::fabs(den) < 1e-8f) return false;
    float t = glm::dot(p - ray.origin, n) / den;
    // Refuses planes behind the ray; written as a negated test so that a NaN t fails as well.
    if (!(t >= 0)) return false;
    hit = ray.origin + ray.direction * t;
    return true;
}

// The tolerance grows with the size of a but has a floor: 1e-6 near the origin, 1e-3 at length
// 1000. It serves for positions and scales alike.
bool samePose(const glm::vec3& a, const glm::vec3& b) { return glm::length(a - b) <= 1e-6f * std::max(1.0f, glm::length(a)); }
// q and -q describe the same rotation, so the sign of the dot product is ignored.
bool sameRot(const glm::quat& a, const glm::quat& b) { return std::fabs(std::fabs(glm::dot(a, b)) - 1) <= 1e-7f; }

std::shared_ptr<Material> overlayMaterial(Color c, bool overEverything) {
    auto m = std::make_shared<Material>("Unlit/Color");
    m->setColor(c);
    if (c.a < 1) {
        m->setFloat("_SrcBlend", 5);
        m->setFloat("_DstBlend", 10);
        m->setFloat("_ZWrite", 0);
    }
    // Runs after the alpha block, so a translucent colour drawn over everything keeps its blend
    // settings but takes the Overlay queue instead of the Transparent one.
    if (overEverything) {
        m->setFloat("_ZTest", 8);
        m->setFloat("_ZWrite", 0);
        m->setRenderQueue(renderqueue::Overlay);
    } else if (c.a < 1) {
        m->setRenderQueue(renderqueue::Transparent + 100);
    }
    return m;
}

// A tube around the unit circle in the xy plane (normal +z).
std::shared_ptr<Mesh> makeRing(float thickness) {
    // Built as two flat bands that cross at right angles along the circle: one from inner to outer
    // radius, one from back to front.
    auto m = std::make_shared<Mesh>();
    const int n = 64;
    std::vector<glm::vec3> v;
    std::vector<std::int32_t> t;
    // The loop includes i == n, repeating the first four vertices at the end, so the triangle loop
    // can use i + 1 without wrapping round.
    for (int i = 0; i <= n; ++i) {
        float a = 2 * 3.14159265f * float(i) / n;
        glm::vec3 dir(std::cos(a), std::sin(a), 0);
        v.push_back(dir * (1 - thickness));
        v.push_back(dir * (1 + thickness));
        v.push_back(dir + glm::vec3(0, 0, thickness));
        v.push_back(dir - glm::vec3(0, 0, thickness));
    }
    for (int i = 0; i < n; ++i) {
        int a = i * 4, b = (i + 1) * 4;
        // k = 0 joins the inner and outer vertices, k = 2 the front and back ones. Each gives two
        // triangles per segment, so 64 segments make 256 triangles.
        for (int k : {0, 2}) {
            t.insert(t.end(), {a + k, b + k, a + k + 1, a + k + 1, b + k, b + k + 1});
        }
    }
    m->setVertices(v);
    m->setAllTriangles(t);
    m->recalculateBounds();
    return m;
}

}  // namespace

const reflect::Type* ObjectGroup::reflectType() const {
    // Defines the type on the first call and afterwards just looks it up. The flag is set before
    // define(), so a nested call from inside it would not define the type again.
    static bool done = false;
    if (!done) {
        done = true;
        reflect::define<ObjectGroup>("eng.ObjectGroup", reflect::Kind::Component, "vantor_engine").base<Component>().component();
    }
    return reflect::Registry::global().of<ObjectGroup>();
}

EditKit::EditKit() : libraries_(std::make_unique<Libraries>(*this)) {
    // Only "move" starts enabled. The order is a priority: activeGizmo() and the hover search in
    // update() both take the first match.
    gizmos_ = {{"move", GizmoKind::Move, true},         {"rotate", GizmoKind::Rotate, false},
               {"scale", GizmoKind::Scale, false},      {"universal", GizmoKind::Universal, false},
               {"boxscale", GizmoKind::BoxScale, false}, {"extrude", GizmoKind::Extrude, false}};
    // updateHotkeys() carries out these two actions itself; other action names are just passed on
    // through the hotkey event.
    bindings_ = {{"snap", key::LeftBracket}, {"focus", 102}};
}

// Deleting through the unique_ptr needs Libraries to be a complete type, as make_unique in the
// constructor does.
EditKit::~EditKit() = default;

void EditKit::awake() {
    // A camera set before awake() is kept; otherwise the first FocusCamera in the world is taken,
    // and with none the reference stays empty.
    if (!camera_)
        if (auto cams = world().allOfType<FocusCamera>(); !cams.empty()) camera_ = Ref<FocusCamera>(cams.front());
}

void EditKit::onDestroy() {}

void EditKit::setFocusCamera(FocusCamera* cam) { camera_ = Ref<FocusCamera>(cam); }
FocusCamera* EditKit::focusCamera() const { return camera_.get(); }

// --- Selection ---

bool EditKit::isTemplate(const Object& o) const { return libraries_->isTemplate(o); }

// Drops null, dying and template objects and later repeats, keeping the order: A, null, B, A
// becomes A, B. The order matters because the first topmost entry gives the gizmo its rotation and
// box.
std::vector<Object*> EditKit::cleaned(const std::vector<Object*>& in) const {
    std::vector<Object*> out;
    for (Object* o : in) {
        if (!o || o->destroying() || isTemplate(*o)) continue;
        if (std::find(out.begin(), out.end(), o) != out.end()) continue;
        out.push_back(o);
    }
    return out;
}

// Skips dead entries without removing them, so selection_ may be longer than the result.
std::vector<Object*> EditKit::selection() const {
    std::vector<Object*> out;
    for (const auto& r : selection_)
        if (Object* o = r.get(); o && !o->destroying()) out.push_back(o);
    return out;
}

bool EditKit::isSelected(const Object& o) const {
    for (const auto& r : selection_)
        if (r.get() == &o) return true;
    return false;
}

// Expects a list that has already been through cleaned(). With record set, the old selection
// becomes an undo step and the redo steps are dropped, because they no longer follow from the new
// state.
void EditKit::applySelection(std::vector<Object*> next, bool record, bool notify) {
    std::vector<Ref<Object>> refs;
    for (Object* o : next) refs.emplace_back(o);
    if (record) {
        undo_.push_back(selection_);
        // The push comes first, then the trim: with a historyDepth of 3, the fourth step pushes
        // out the oldest.
        if (int(undo_.size()) > historyDepth) undo_.erase(undo_.begin());
        redo_.clear();
    }
    selection_ = std::move(refs);
    // Raised after selection_ has changed, so a listener that calls selection() sees the new list.
    if (notify) selectionChanged.invoke();
}

bool EditKit::setSelection(const std::vector<Object*>& objects, bool record) {
    std::vector<Object*> next = cleaned(objects);
    // Order counts in this comparison: going from A, B to B, A is a change, with its own undo step
    // and event. An equal list leaves the history alone.
    if (next == selection()) return false;
    applySelection(std::move(next), record, true);
    return true;
}

// Clearing records no undo step. If just dead references are left, they are dropped without an
// event.
void EditKit::clearSelection(bool notify) {
    if (selection().empty()) {
        selection_.clear();
        return;
    }
    applySelection({}, false, notify);
}

// Moves the current selection onto `to` and brings back the last one of `from`.
static bool stepHistory(std::vector<std::vector<Ref<Object>>>& from, std::vector<std::vector<Ref<Object>>>& to,
                        std::vector<Ref<Object>>& current, std::vector<Object*>& next) {
    // With nothing to step to, both histories stay untouched. The objects handed back may include
    // nulls for destroyed ones, so callers pass them through cleaned().
    if (from.empty()) return false;
    to.push_back(current);
    for (auto& r : from.back()) next.push_back(r.get());
    from.pop_back();
    return true;
}

bool EditKit::undoSelection() {
    std::vector<Object*> prev;
    if (!stepHistory(undo_, redo_, selection_, prev)) return false;
    // record is false because recording would push another undo step and clear the redo entry that
    // stepHistory() has just stored.
    applySelection(cleaned(prev), false, true);
    return true;
}

bool EditKit::redoSelection() {
    std::vector<Object*> next;
    if (!stepHistory(redo_, undo_, selection_, next)) return false;
    applySelection(cleaned(next), false, true);
    return true;
}

// Leaves out objects with a selected ancestor at any depth. They already follow that ancestor, so
// changing both would move them twice.
std::vector<Object*> EditKit::topmostSelection() const {
    std::vector<Object*> sel = selection(), out;
    for (Object* o : sel) {
        bool nested = false;
        for (Object* p = o->parent(); p && !nested; p = p->parent()) nested = isSelected(*p);
        if (!nested) out.push_back(o);
    }
    return out;
}

// Joins the boxes of the enabled renderers at and below each selected object. The result is empty
// only when nothing is selected.
std::optional<Bounds> EditKit::selectionBounds() const {
    std::optional<Bounds> box;
    auto add = [&](const Bounds& b) {
        // The first box is copied instead of merged into a default one, which would drag the world
        // origin into the result.
        if (!box) {
            box = b;
        } else {
            box->encapsulate(b.min());
            box->encapsulate(b.max());
        }
    };
    for (Object* o : selection()) {
        bool any = false;
        for (Renderer* r : o->getAllInChildren<Renderer>()) {
            if (!r->isActiveAndEnabled()) continue;
            Bounds b = r->bounds();
            // A single non-finite box would spoil the whole union, so it is left out.
            if (!finiteVec(b.center) || !finiteVec(b.extents)) continue;
            add(b);
            any = true;
        }
        // An object without a usable renderer still counts as a point at its position, so it can
        // be framed and used for the pivot.
        if (!any) add(Bounds{o->transform().position(), glm::vec3(0.0f)});
    }
    return box;
}

void EditKit::focusSelection(bool animate) {
    FocusCamera* cam = focusCamera();
    auto box = selectionBounds();
    // Without a camera or a selection, this does nothing.
    if (cam && box) cam->focus(*box, animate);
}

// --- Picking ---

void EditKit::registerObject(Object& root) {
    // A registrationMode handler decides how much of the tree is registered; without one, just the
    // root is.
    RegistrationMode mode = registrationMode.invokeOr(RegistrationMode::RootOnly, root);
    // Objects destroyed since the last pick go first (an editor rebuilding its device registers it again
    // and again); the others are looked up once, not once per object added.
    std::erase_if(registered_, [](const Ref<Object>& r) { return !r.alive(); });
    // Insertion into this set tells whether an object is new, so registering the same object twice
    // leaves one entry.
    std::unordered_set<const Object*> known;
    known.reserve(registered_.size());
    for (const auto& r : registered_) known.insert(r.get());
    auto add = [&](Object& o) {
        if (known.insert(&o).second) registered_.emplace_back(&o);
    };
    if (mode == RegistrationMode::WholeHierarchy) {
        root.walk([&](Object& o) {
            add(o);
            return true;
        });
    } else {
        add(root);
    }
}

void EditKit::unregisterObject(Object& o) {
    // Removes this one object and any dead references; registered children stay registered.
    std::erase_if(registered_, [&](const Ref<Object>& r) { return !r.alive() || r.get() == &o; });
}

Object* EditKit::registeredOwner(Object& o) const {
    // Climbs from the object itself, so its own registration wins over that of an ancestor.
    for (Object* p = &o; p; p = p->parent())
        for (const auto& r : registered_)
            if (r.get() == p) return p;
    return nullptr;
}

// Returns at most one hit per registered object, nearest first. The distance is to the nearest
// mesh hit within the part of the tree that object owns.
std::vector<PickHit> EditKit::pick(const Ray& rayIn) {
    std::vector<PickHit> hits;
    // A zero direction would turn into NaN when normalised.
    if (!finiteVec(rayIn.origin) || !finiteVec(rayIn.direction) || glm::length(rayIn.direction) == 0) return hits;
    Ray ray{rayIn.origin, glm::normalize(rayIn.direction)};
    // Must come before the loops below, which use r.get() without a null test.
    std::erase_if(registered_, [](const Ref<Object>& r) { return !r.alive(); });
    // Nearest hit per registered object; every renderer belongs to its nearest registered ancestor.
    std::unordered_map<Object*, float> best;
    best.reserve(registered_.size());
    // Infinity stands for "not hit". The keys also serve visit() as the set of registered objects,
    // telling it where another object's tree begins.
    for (const auto& r : registered_) best.emplace(r.get(), std::numeric_limits<float>::infinity());
    // Walk the registered trees (no search over every component of the world), world matrices carried down;
    // a registered object below another is left to its own walk, so every renderer counts for its nearest
    // registered ancestor.
    for (const auto& r : registered_) {
        Object* owner = r.get();
        if (owner->destroying() || !owner->activeInHierarchy() || isTemplate(*owner)) continue;
        float& nearest = best[owner];
        Object* parent = owner->parent();
        glm::mat4 top = parent ? parent->transform().localToWorldMatrix() : glm::mat4(1.0f);
        // The lambda receives itself as a parameter, since a lambda held in auto cannot name
        // itself in order to recurse.
        auto visit = [&](auto& self, Object& o, const glm::mat4& parentWorld) -> void {
            // activeSelf() is enough here: the owner was checked with activeInHierarchy(), and the
            // walk does not go below an inactive object.
            if (o.destroying() || !o.activeSelf()) return;
            if (&o != owner && best.count(&o)) return;
            glm::mat4 toWorld = parentWorld * o.transform().localMatrix();
            MeshRenderer* mr = nullptr;
            MeshFilter* mf = nullptr;
            for (Component* c : o.components()) {
                if (c->destroying()) continue;
                // Both classes are final: a type comparison is enough.
                if (typeid(*c) == typeid(MeshRenderer)) mr = static_cast<MeshRenderer*>(c);
                else if (typeid(*c) == typeid(MeshFilter)) mf = static_cast<MeshFilter*>(c);
            }
            if (mr && mf && mf->sharedMesh() && mr->enabled()) {
                const auto& mesh = mf->sharedMesh();
                Bounds b = transformBounds(mesh->bounds(), toWorld);
                float tb, t;
                // The cheap world box test comes first. A mesh whose box begins beyond the nearest
                // hit so far cannot improve on it, so the inverse matrix and the triangle test are
                // skipped.
                if (rayBox(ray.origin, ray.direction, b.min(), b.max(), tb) && tb <= nearest) {
                    glm::mat4 toLocal = glm::inverse(toWorld);
                    glm::vec3 lo = glm::vec3(toLocal * glm::vec4(ray.origin, 1));
                    glm::vec3 ld = glm::vec3(toLocal * glm::vec4(ray.direction, 0));
                    if (trees_.of(mesh).raycast(lo, ld, t)) {
                        // The hit goes back to world space before it is measured, because lengths
                        // differ under scale: with a uniform scale of 2, a local length of 3 is 6
                        // in the world.
                        glm::vec3 wp = glm::vec3(toWorld * glm::vec4(lo + ld * t, 1));
                        nearest = std::min(nearest, glm::length(wp - ray.origin));
                    }
                }
            }
            for (Object* c : o.children()) self(self, *c, toWorld);
        };
        visit(visit, *owner, top);
    }
    for (const auto& r : registered_) {
        Object* o = r.get();
        float d = best[o];
        // The filter is asked just about objects that were really hit; without a handler each of
        // them passes.
        if (!std::isfinite(d) || !hitFilter.invokeOr(true, *o)) continue;
        hits.push_back({o, d, ray.point(d)});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const PickHit& a, const PickHit& b) {
        // Equal distances fall back to creation order, so coinciding surfaces give the same order
        // on each pick.
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.object->transform().creationIndex() < b.object->transform().creationIndex();
    });
    return hits;
}

void EditKit::handleTap(const glm::vec2& at, bool ctrl) {
    if (!clickSelection) return;
    if (!pickAllowed.invokeOr(true)) return;
    FocusCamera* cam = focusCamera();
    if (!cam) return;
    auto hits = pick(cam->rayThrough(at));
    // A tap on nothing clears the selection, even with ctrl held, and forgets the last tap so that
    // it cannot become half of a double tap.
    if (hits.empty()) {
        lastTapObject_ = nullptr;
        clearSelection(true);
        return;
    }
    Object* hit = hits.front().object;
    Object* chosen = hit;
    // Unless groups are ignored, the nearest ObjectGroup at or above the hit is chosen in its
    // place; without one the hit itself stays chosen.
    if (!ignoreObjectGroups)
        for (Object* p = hit; p; p = p->parent())
            if (p->get<ObjectGroup>()) {
                chosen = p;
                break;
            }
    std::vector<Object*> list{chosen};
    // The selection below is built from list after this call, while the double tap keeps using
    // chosen.
    resolveSelection.invoke(list);
    double now = world().clock().unscaledTime();
    // Compares the object hit, not the group chosen, so two parts of one group do not make a
    // double tap. Unscaled time keeps the interval independent of the world's time scale.
    bool doubleTap = lastTapObject_ == hit && now - lastTapTime_ <= cam->doubleTapSeconds;
    // Forgetting the object after a double tap makes a third quick tap start a new pair.
    lastTapObject_ = doubleTap ? nullptr : hit;
    lastTapTime_ = now;
    if (ctrl && multiSelection) {
        // Ctrl toggles each listed object: selected ones are taken out, the others are added at
        // the end.
        std::vector<Object*> next = selection();
        for (Object* o : cleaned(list)) {
            auto it = std::find(next.begin(), next.end(), o);
            if (it != next.end()) next.erase(it);
            else next.push_back(o);
        }
        setSelection(next, true);
    } else {
        std::vector<Object*> next = cleaned(list);
        // In single selection mode only the first object of the list is kept.
        if (!multiSelection && next.size() > 1) next.resize(1);
        setSelection(next, true);
    }
    if (doubleTap) {
        std::optional<Bounds> box;
        for (Renderer* r : chosen->getAllInChildren<Renderer>()) {
            Bounds b = r->bounds();
            if (!box) box = b;
            else box->encapsulate(b.min()), box->encapsulate(b.max());
        }
        // With no renderer below the chosen object, the camera focuses on a zero-sized box at its
        // position.
        cam->focus(box.value_or(Bounds{chosen->transform().position(), glm::vec3(0.0f)}));
    }
}

// --- Gizmos ---

Gizmo* EditKit::gizmo(const std::string& id) {
    // The result points into gizmos_ and is null for an unknown id. A running drag holds such a
    // pointer too, so the vector must not be resized meanwhile.
    for (auto& g : gizmos_)
        if (g.id == id) return &g;
    return nullptr;
}

Gizmo* EditKit::activeGizmo() {
    for (auto& g : gizmos_)
        if (g.enabled) return &g;
    return nullptr;
}

// Describes where the gizmo sits now, from the live transforms. A drag works on the copy
// beginDrag() took, while drawGizmo() asks again so that the gizmo follows the objects.
std::optional<GizmoFrame> EditKit::gizmoFrame() const {
    std::vector<Object*> roots = topmostSelection();
    if (roots.empty()) return std::nullopt;
    GizmoFrame f;
    Transform& first = roots.front()->transform();
    // A single root pivots on its own position, several on the centre of their joint box.
    if (roots.size() == 1) {
        f.pivot = first.position();
    } else {
        auto box = selectionBounds();
        f.pivot = box ? box->center : first.position();
    }
    // World space is the identity rotation; glm's constructor takes w first.
    f.space = space == GizmoSpace::Local ? first.rotation() : glm::quat(1, 0, 0, 0);
    FocusCamera* fc = focusCamera();
    Camera* cam = fc ? fc->camera() : nullptr;
    f.length = cam ? gizmoLength(*cam, f.pivot) : 1.0f;
    // The first root's box in its own frame.
    glm::mat4 toRoot = first.worldToLocalMatrix();
    bool any = false;
    glm::vec3 lo(0.0f), hi(0.0f);
    for (MeshRenderer* mr : roots.front()->getAllInChildren<MeshRenderer>()) {
        auto* mf = mr->object().get<MeshFilter>();
        if (!mf || !mf->sharedMesh()) continue;
        // Goes from mesh space through the world into the first root's space, so the box lines up
        // with that root and covers its children too.
        Bounds b = transformBounds(mf->sharedMesh()->bounds(), toRoot * mr->transform().localToWorldMatrix());
        // The first box seeds both corners. Starting from zero would stretch a box from 2 to 3
        // into one from 0 to 3.
        if (!any) lo = b.min(), hi = b.max();
        lo = glm::min(lo, b.min()), hi = glm::max(hi, b.max());
        any = true;
    }
    if (any) {
        f.boxCentre = (lo + hi) * 0.5f;
        f.boxHalf = (hi - lo) * 0.5f;
    }
    f.boxToWorld = first.localToWorldMatrix();
    return f;
}

// Freezes the frame and start poses, then stores the reference for the handle pressed: t0 as a
// distance along a line, or hit0 as a point. If the ray gives no usable reference, valid0 is false
// and the updates that need it do nothing.
void EditKit::beginDrag(int handleId, const glm::vec2& at) {
    if (hoverGizmo_ < 0) return;
    auto frame = gizmoFrame();
    FocusCamera* fc = focusCamera();
    if (!frame || !fc || !fc->camera()) return;
    Drag d;
    d.gizmo = &gizmos_[std::size_t(hoverGizmo_)];
    d.handle = handleId;
    d.frame = *frame;
    d.pressAt = at;
    std::vector<Object*> roots = topmostSelection();
    // These two kinds work on the first root's box alone. gizmoFrame() returned a value, so roots
    // has at least one entry and resize(1) adds no null.
    if (d.gizmo->kind == GizmoKind::BoxScale || d.gizmo->kind == GizmoKind::Extrude) roots.resize(1);
    for (Object* o : roots)
        d.start.push_back({Ref<Object>(o), o->transform().position(), o->transform().localScale(), o->transform().rotation()});
    drag_ = d;
    // Reference points of the press.
    Ray ray = fc->rayThrough(at);
    Drag& g = *drag_;
    const GizmoFrame& f = g.frame;
    // Rotated unit vectors stay unit length, so distances measured along these axes are world
    // units.
    glm::vec3 axes[3] = {f.space * glm::vec3(1, 0, 0), f.space * glm::vec3(0, 1, 0), f.space * glm::vec3(0, 0, 1)};
    Transform& camT = fc->camera()->transform();
    GizmoKind k = g.gizmo->kind;
    // The axis ids double as indices into axes. Rotation needs no reference here, because
    // updateDrag() casts the press point's ray again.
    if (handleId <= handle::Z && k != GizmoKind::Rotate) {
        g.valid0 = closestOnLine(f.pivot, axes[handleId], ray, g.t0);
    } else if (handleId >= handle::XY && handleId <= handle::ZX) {
        // The normal is the axis missing from the handle's name: z for XY, x for YZ, y for ZX.
        static const int normalAxis[3] = {2, 0, 1};
        g.valid0 = rayPlane(ray, f.pivot, axes[normalAxis[handleId - handle::XY]], g.hit0);
    } else if (handleId == handle::Centre) {
        // The centre handle slides in the plane through the pivot that faces the camera.
        g.valid0 = rayPlane(ray, f.pivot, camT.forward(), g.hit0);
    } else if (handleId >= handle::FirstFace && handleId < handle::FirstCorner) {
        // Faces come in pairs per axis, negative side first: i = 3 gives axis 1 with a plus sign,
        // the +y face.
        int i = handleId - handle::FirstFace;
        glm::vec3 local = f.boxCentre;
        local[i / 2] += (i % 2 ? 1.0f : -1.0f) * f.boxHalf[i / 2];
        glm::vec3 p = glm::vec3(f.boxToWorld * glm::vec4(local, 1));
        // The matrix column carries the root's scale, so it is normalised to make t0 a world
        // distance from the face centre.
        glm::vec3 dir = glm::normalize(glm::vec3(f.boxToWorld[i / 2])) * (i % 2 ? 1.0f : -1.0f);
        g.hit0 = p;
        g.valid0 = closestOnLine(p, dir, ray, g.t0);
    } else if (handleId >= handle::FirstCorner) {
        int c = handleId - handle::FirstCorner;
        // Each bit of c picks a side: c = 5 is binary 101, giving +x, -y, +z.
        glm::vec3 sgn(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1);
        glm::vec3 p = glm::vec3(f.boxToWorld * glm::vec4(f.boxCentre + sgn * f.boxHalf, 1));
        glm::vec3 q = glm::vec3(f.boxToWorld * glm::vec4(f.boxCentre - sgn * f.boxHalf, 1));
        // hit0 holds the opposite corner, the anchor that the factor is measured from along the
        // diagonal.
        g.hit0 = q;
        float len = glm::length(p - q);
        // A box shrunk to a point has no diagonal; the length test comes first so that the
        // division is not reached.
        g.valid0 = len > 1e-6f && closestOnLine(q, (p - q) / len, ray, g.t0);
    }
    (void)camT;
}

// Needs a running drag. Poses are worked out from g.start each time: a pointer 0.5 and then 1 away
// from the press moves the objects by 0.5 and then 1, not by 1.5. An early return leaves them as
// the last update set them.
void EditKit::updateDrag(const glm::vec2& at, bool snapOn) {
    Drag& g = *drag_;
    FocusCamera* fc = focusCamera();
    if (!fc || !fc->camera()) return;
    Camera& cam = *fc->camera();
    Ray ray = fc->rayThrough(at);
    const GizmoFrame& f = g.frame;
    glm::vec3 axes[3] = {f.space * glm::vec3(1, 0, 0), f.space * glm::vec3(0, 1, 0), f.space * glm::vec3(0, 0, 1)};
    std::vector<Pose> next = g.start;
    GizmoKind kind = g.gizmo->kind;
    int h = g.handle;
    bool isMove = kind == GizmoKind::Move || (kind == GizmoKind::Universal && h != handle::Centre && h <= handle::ZX);
    bool isRing = (kind == GizmoKind::Rotate || kind == GizmoKind::Universal) && (h <= handle::Z || h == handle::ViewRing);
    if (kind == GizmoKind::Universal && h <= handle::Z) {
        // Universal axes move; its rings take the same ids and are told apart at the press by distance.
        glm::vec3 tip = cam.worldToScreenPoint(f.pivot + axes[h] * f.length), pc = cam.worldToScreenPoint(f.pivot);
        glm::vec2 ab = glm::vec2(tip - pc);
        // along runs from 0 at the pivot to 1 at the axis tip, off is the distance from the axis
        // in pixels. With the pivot at (100,100) and the tip at (200,100), a press at (150,104)
        // gives 0.5 and 4, so it moves; one at (150,120) is 20 pixels off, so it rotates.
        float along = glm::dot(g.pressAt - glm::vec2(pc), ab) / std::max(glm::dot(ab, ab), 1e-6f);
        float off = glm::length(g.pressAt - (glm::vec2(pc) + ab * along));
        isRing = !(along >= 0.25f && along <= 1 && off <= 8);
        isMove = !isRing;
    }
    auto scaleRoots = [&](const glm::vec3& axisW, float factor, bool uniform) {
        for (auto& p : next) {
            glm::vec3 s = p.scale;
            if (uniform) {
                s *= factor;
                // Positions spread out from the pivot by the same factor, so several roots scale
                // as one group.
                p.position = f.pivot + (p.position - f.pivot) * factor;
            } else {
                // Each object's own axis nearest to the dragged one.
                int best = 0;
                float bd = -1;
                for (int j = 0; j < 3; ++j) {
                    glm::vec3 e(0.0f);
                    e[j] = 1;
                    // Scale applies along an object's own axes, so the closest one is used: for an
                    // object turned 90 degrees about z, dragging world x changes its y scale.
                    float d = std::fabs(glm::dot(p.rotation * e, axisW));
                    if (d > bd) bd = d, best = j;
                }
                s[best] *= factor;
                glm::vec3 off = p.position - f.pivot;
                // Only the part of the offset along the axis grows: 3 along the axis with factor 2
                // becomes 3 + 3 * (2 - 1) = 6, while the offset across it stays.
                p.position = f.pivot + off + axisW * (glm::dot(off, axisW) * (factor - 1));
            }
            p.scale = s;
        }
    };
    if (isMove && h <= handle::Z) {
        float t;
        if (!g.valid0 || !closestOnLine(f.pivot, axes[h], ray, t)) return;
        float dist = t - g.t0;
        // Snaps the distance moved, not the final position: with a step of 1, an object at 0.3
        // goes to 1.3. The snap() method uses an absolute grid instead.
        if (snapOn) dist = roundTo(dist, snapMove);
        for (auto& p : next) p.position += axes[h] * dist;
    } else if (isMove && h >= handle::XY && h <= handle::ZX) {
        static const int normalAxis[3] = {2, 0, 1}, planeA[3] = {0, 1, 2}, planeB[3] = {1, 2, 0};
        glm::vec3 hit;
        int k = h - handle::XY;
        if (!g.valid0 || !rayPlane(ray, f.pivot, axes[normalAxis[k]], hit)) return;
        glm::vec3 delta = hit - g.hit0;
        // Splitting the movement along the plane's two axes lets each be snapped separately.
        float a = glm::dot(delta, axes[planeA[k]]), b = glm::dot(delta, axes[planeB[k]]);
        if (snapOn) a = roundTo(a, snapMove), b = roundTo(b, snapMove);
        for (auto& p : next) p.position += axes[planeA[k]] * a + axes[planeB[k]] * b;
    } else if (kind == GizmoKind::Move && h == handle::Centre) {
        glm::vec3 hit;
        if (!g.valid0 || !rayPlane(ray, f.pivot, cam.transform().forward(), hit)) return;
        glm::vec3 delta = hit - g.hit0;
        // The centre handle snaps along the world axes, even when the gizmo is in local space.
        if (snapOn)
            for (int i = 0; i < 3; ++i) delta[i] = roundTo(delta[i], snapMove);
        for (auto& p : next) p.position += delta;
    } else if (isRing) {
        glm::vec3 axis = h == handle::ViewRing ? -cam.transform().forward() : axes[h];
        glm::vec3 toCam = glm::normalize(cam.transform().position() - f.pivot);
        float angle;
        glm::vec3 h0, h1;
        // Within 10 degrees of edge-on, the ring's plane is almost parallel to the view and its
        // hit points would jump about.
        bool edgeOn = std::fabs(glm::dot(toCam, axis)) < std::sin(glm::radians(10.0f));
        if (!edgeOn && rayPlane(fc->rayThrough(g.pressAt), f.pivot, axis, h0) && rayPlane(ray, f.pivot, axis, h1)) {
            glm::vec3 a = h0 - f.pivot, b = h1 - f.pivot;
            // Gives the signed angle about the axis: from x to y about z is +90. Past half a turn
            // it wraps, which is harmless since 190 and -170 degrees give the same pose from the
            // start.
            angle = glm::degrees(std::atan2(glm::dot(glm::cross(a, b), axis), glm::dot(a, b)));
        } else {
            // Nearly edge-on: the pointer's movement along the ring's screen tangent, 0.5 degrees a pixel.
            glm::vec3 pa = cam.worldToScreenPoint(f.pivot), pb = cam.worldToScreenPoint(f.pivot + axis);
            glm::vec2 ax = glm::vec2(pb - pa);
            // The tangent is the screen axis turned by 90 degrees. Moving 40 pixels along it turns
            // by 20 degrees; an axis that projects to a point falls back to horizontal movement.
            glm::vec2 tangent = glm::length(ax) > 1e-6f ? glm::normalize(glm::vec2(-ax.y, ax.x)) : glm::vec2(1, 0);
            angle = glm::dot(at - g.pressAt, tangent) * 0.5f;
        }
        if (!std::isfinite(angle)) return;
        if (snapOn) angle = roundTo(angle, snapDegrees);
        glm::quat q = glm::angleAxis(glm::radians(angle), axis);
        for (auto& p : next) {
            // The new rotation goes on the left, so it turns about the gizmo's axis rather than
            // the object's own; the next line carries the position round the pivot.
            p.rotation = q * p.rotation;
            p.position = f.pivot + q * (p.position - f.pivot);
        }
    } else if (kind == GizmoKind::Scale && h <= handle::Z) {
        float t;
        if (!g.valid0 || std::fabs(g.t0) < 1e-6f || !closestOnLine(f.pivot, axes[h], ray, t)) return;
        // A press at 2 with the pointer now at 3 gives 1.5. The floor of 0.01 stops the scale from
        // reaching zero or flipping when the pointer crosses the pivot.
        float factor = std::max(t / g.t0, 0.01f);
        if (snapOn) factor = std::max(roundTo(factor, snapFactor), 0.01f);
        scaleRoots(axes[h], factor, false);
    } else if ((kind == GizmoKind::Scale || kind == GizmoKind::Universal) && h == handle::Centre) {
        // Horizontal pixels set the factor: 100 to the right doubles the size, 50 to the left
        // halves it.
        float factor = std::max(1 + (at.x - g.pressAt.x) / 100.0f, 0.01f);
        if (snapOn) factor = std::max(roundTo(factor, snapFactor), 0.01f);
        scaleRoots(glm::vec3(1, 0, 0), factor, true);
    } else if (h >= handle::FirstFace && h < handle::FirstCorner) {
        int i = h - handle::FirstFace, a = i / 2;
        float sgn = i % 2 ? 1.0f : -1.0f;
        glm::vec3 col = glm::vec3(f.boxToWorld[a]);
        float unit = glm::length(col);  // world length of one local unit along the axis
        glm::vec3 dir = col / std::max(unit, 1e-12f) * sgn;
        float t;
        if (!g.valid0 || !closestOnLine(g.hit0, dir, ray, t)) return;
        float width = 2 * f.boxHalf[a] * unit;
        float moved = t - g.t0;
        // Extruding snaps to whole steps even with snapping off.
        if (kind == GizmoKind::Extrude || snapOn) moved = roundTo(moved, snapMove);
        // A face on an axis without thickness has no width to take a ratio from.
        if (width <= 1e-6f) return;
        float factor = std::max((width + moved) / width, 0.01f);
        Pose& p = next.front();
        glm::vec3 opp = f.boxCentre;
        opp[a] -= sgn * f.boxHalf[a];
        // Scaling happens about the object's origin, so the opposite face would move; the position
        // is shifted to hold it. For an unparented root at 0 with a box from -1 to 1, pulling +x
        // by 1 gives factor 1.5, moves the far face to -1.5 and shifts the root by 0.5, so the box
        // spans -1 to 2.
        glm::vec3 before = p.position + p.rotation * (p.scale * opp);
        p.scale[a] *= factor;
        glm::vec3 after = p.position + p.rotation * (p.scale * opp);
        p.position += before - after;
    } else if (h >= handle::FirstCorner) {
        float t;
        int c = h - handle::FirstCorner;
        glm::vec3 sgn(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1);
        glm::vec3 corner = glm::vec3(f.boxToWorld * glm::vec4(f.boxCentre + sgn * f.boxHalf, 1));
        float len = glm::length(corner - g.hit0);
        if (!g.valid0 || len <= 1e-6f || std::fabs(g.t0) < 1e-6f || !closestOnLine(g.hit0, (corner - g.hit0) / len, ray, t))
            return;
        // Ratio of distances from the anchored corner: pressed at 4 and now at 6 gives 1.5,
        // applied to all three axes.
        float factor = std::max(t / g.t0, 0.01f);
        if (snapOn) factor = std::max(roundTo(factor, snapFactor), 0.01f);
        Pose& p = next.front();
        glm::vec3 opp = f.boxCentre - sgn * f.boxHalf;
        glm::vec3 before = p.position + p.rotation * (p.scale * opp);
        p.scale *= factor;
        glm::vec3 after = p.position + p.rotation * (p.scale * opp);
        p.position += before - after;
    } else {
        return;
    }
    bool changed = false;
    // Checks the poses before writing any, so one non-finite value rejects the whole step.
    // Comparing with the live transforms means that moving within one snap step raises no events.
    for (std::size_t i = 0; i < next.size(); ++i) {
        Object* o = next[i].object.get();
        if (!o) continue;
        Transform& t = o->transform();
        if (!finiteVec(next[i].position) || !finiteVec(next[i].scale)) return;
        changed = changed || !samePose(t.position(), next[i].position) || !sameRot(t.rotation(), next[i].rotation) ||
                  !samePose(t.localScale(), next[i].scale);
    }
    if (!changed) return;
    // Raised while the objects still hold their old poses; dragUpdate follows once the new ones
    // are written.
    preDragUpdate.invoke(*g.gizmo, g.handle);
    for (auto& p : next)
        if (Object* o = p.object.get()) {
            o->transform().setPositionAndRotation(p.position, p.rotation);
            o->transform().setLocalScale(p.scale);
        }
    // endDrag() reads this count to tell a real drag from a press that changed nothing.
    ++g.updates;
    dragUpdate.invoke(*g.gizmo, g.handle);
}

void EditKit::endDrag(bool cancel) {
    if (!drag_) return;
    // Works on a copy with drag_ already reset, so a handler that calls endDrag() again finds no
    // drag to end.
    Drag g = *drag_;
    drag_.reset();
    if (g.updates == 0) return;  // nothing moved: no events
    // Cancelling is one more update, back to the start poses with the same pair of events. dragEnd
    // follows either way.
    if (cancel) {
        preDragUpdate.invoke(*g.gizmo, g.handle);
        for (auto& p : g.start)
            if (Object* o = p.object.get()) {
                o->transform().setPositionAndRotation(p.position, p.rotation);
                o->transform().setLocalScale(p.scale);
            }
        dragUpdate.invoke(*g.gizmo, g.handle);
    }
    dragEnd.invoke(*g.gizmo, g.handle);
}

// Puts topmost objects on an absolute world grid and rounds their Euler angles; objects below them
// just follow.
void EditKit::snap() {
    bool changed = false;
    for (Object* o : topmostSelection()) {
        Transform& t = o->transform();
        glm::vec3 p = t.position(), e = t.eulerAngles();
        glm::vec3 ps(roundTo(p.x, snapMove), roundTo(p.y, snapMove), roundTo(p.z, snapMove));
        glm::vec3 es(roundTo(e.x, snapDegrees), roundTo(e.y, snapDegrees), roundTo(e.z, snapDegrees));
        bool movePos = glm::length(ps - p) > 1e-5f;
        // Different angles can mean the same rotation: 359.99 rounding to 360 passes the first
        // test, but the second sees no real turn.
        bool turn = glm::length(es - e) > 1e-3f && !sameRot(eulerToQuat(es), t.rotation());
        if (movePos) t.setPosition(ps);
        if (turn) t.setEulerAngles(es);
        changed = changed || movePos || turn;
    }
    // One event covers the whole selection, and none is sent if all of it was already on the grid.
    if (changed) manipulationEnded.invoke(manipulation::Snap);
}

// --- Hotkeys ---

void EditKit::bind(const HotkeyBinding& b) {
    // Keeps one binding per action, replacing the old one in place. Several actions may share a
    // key.
    for (auto& x : bindings_)
        if (x.action == b.action) {
            x = b;
            return;
        }
    bindings_.push_back(b);
}

void EditKit::updateHotkeys() {
    // Taken and cleared before the early return, so a key injected while the user is typing is
    // lost instead of firing later.
    int injected = injected_;
    injected_ = 0;  // a code no binding tests this frame is dropped
    auto* events = world().findService<ui::EventSystem>();
    // A textFieldFocused callback replaces the event system's answer rather than adding to it.
    bool typing = textFieldFocused ? textFieldFocused() : events && events->textFieldFocused();
    if (!hotkeysEnabled || typing) return;
    Input& in = world().service<Input>();
    bool ctrl = in.getKey(key::LeftControl) || in.getKey(key::RightControl);
    bool shift = in.getKey(key::LeftShift) || in.getKey(key::RightShift);
    bool alt = in.getKey(key::LeftAlt) || in.getKey(key::RightAlt);
    // Actions are collected first and run afterwards, so a handler that calls bind() cannot change
    // bindings_ during the loop.
    std::vector<std::string> fired;
    for (const auto& b : bindings_) {
        if (b.key <= 0) continue;
        bool down = in.getKeyDown(b.key);
        if (injected && injected == b.key) {
            down = true;
            injected = 0;  // taken by this test, fired or not
        }
        if (!down) continue;
        // A binding's modifiers must be held, but extra ones do not block it: a plain key also
        // fires with ctrl down.
        if ((b.ctrl && !ctrl) || (b.shift && !shift) || (b.alt && !alt)) continue;
        // A negative mouseButton means that no button is needed.
        if (b.mouseButton >= 0 && !in.getMouseButton(b.mouseButton)) continue;
        fired.push_back(b.action);
    }
    for (const auto& a : fired) {
        if (a == "snap") snap();
        else if (a == "focus") focusSelection();
        // Sent for the built-in actions too, after they have run.
        hotkey.invoke(a);
    }
}

// --- Frame ---

void EditKit::update() {
    Input& in = world().service<Input>();
    glm::vec2 m = in.mousePosition();
    bool down = in.getMouseButtonDown(0), up = in.getMouseButtonUp(0);
    // The first touch replaces the mouse position, while its begin and end are added to the mouse
    // button's.
    if (in.touchCount() >= 1) {
        Touch t = in.getTouch(0);
        m = t.position;
        down = down || t.phase == TouchPhase::Began;
        up = up || t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    }
    // Without queries of its own the kit asks the interface's event system, when the world has one.
    auto* events = world().findService<ui::EventSystem>();
    bool overUi = pointerOverUi ? pointerOverUi() : events && events->pointerOverUi();
    FocusCamera* fc = focusCamera();
    Camera* cam = fc ? fc->camera() : nullptr;

    // Escape or the right button cancels a drag.
    if (drag_ && (in.getKeyDown(key::Escape) || in.getMouseButtonDown(1))) endDrag(true);

    // Hover is frozen during a press. After a cancelled drag, pressed_ stays set until the
    // release, so no new drag starts and the release does not count as a tap.
    if (!drag_ && !pressed_) {
        hover_ = {};
        hoverGizmo_ = -1;
        auto frame = gizmoFrame();
        if (frame && cam && !overUi)
            for (std::size_t i = 0; i < gizmos_.size(); ++i) {
                // The first enabled gizmo with a handle under the pointer wins, in table order.
                if (!gizmos_[i].enabled) continue;
                HandleHit h = pickHandle(gizmos_[i], *frame, *cam, m);
                if (h.handle != handle::None) {
                    hover_ = h;
                    hoverGizmo_ = int(i);
                    break;
                }
            }
    }
    if (down && !pressed_) {
        pressed_ = true;
        pressAt_ = m;
        pressOverUi_ = overUi;
        // Uses the hover found just above in the same frame, so a touch with no earlier hover can
        // still grab a handle. The press counts as consumed even if beginDrag() starts no drag.
        pressConsumed_ = !overUi && hover_.handle != handle::None;
        if (pressConsumed_) {
            beginDrag(hover_.handle, m);
            if (fc) fc->claimPointer(true);
        }
    }
    // Runs when the pointer has moved, so pressing ctrl during a drag takes effect at the next
    // movement.
    if (drag_ && m != lastPointer_) {
        bool ctrl = in.getKey(key::LeftControl) || in.getKey(key::RightControl);
        updateDrag(m, snapping || ctrl);
    }
    // A tap must start and end off the interface, miss the handles and stay within tapPixels of
    // the press. The camera's pointer claim is released in each case.
    if (up && pressed_) {
        pressed_ = false;
        if (drag_) endDrag(false);
        else if (!pressConsumed_ && !pressOverUi_ && !overUi && glm::length(m - pressAt_) <= tapPixels)
            handleTap(m, in.getKey(key::LeftControl) || in.getKey(key::RightControl));
        pressConsumed_ = false;
        if (fc) fc->claimPointer(false);
    }
    lastPointer_ = m;
    // Comes last, so hotkeys act on the selection and poses as this frame's tap or drag left them.
    updateHotkeys();
}

void EditKit::lateUpdate() {
    auto* rs = world().findService<RenderSystem>();
    if (!rs || !rs->drawsPixels()) return;
    drawOutline();
    drawGizmo();
}

void EditKit::drawOutline() {
    if (!showSelectionOutline) return;
    FocusCamera* fc = focusCamera();
    Camera* cam = fc ? fc->camera() : nullptr;
    if (!cam) return;
    if (!outlineMaterial_) {
        outlineMaterial_ = overlayMaterial(selectionOutlineColor, false);
        outlineMaterial_->setFloat("_Cull", 1);  // the grown copy shows only its back faces: a rim
    }
    // Set again on each draw, so a changed selectionOutlineColor shows without rebuilding the
    // material.
    outlineMaterial_->setColor(selectionOutlineColor);
    auto& rs = world().service<RenderSystem>();
    for (Object* o : selection())
        for (MeshRenderer* mr : o->getAllInChildren<MeshRenderer>()) {
            auto* mf = mr->object().get<MeshFilter>();
            if (!mf || !mf->sharedMesh()) continue;
            Bounds b = mr->bounds();
            float px = gizmoLength(*cam, b.center) / 100.0f;  // world length of one pixel there
            // Half the box diagonal, with a floor so that a mesh without size does not divide by
            // zero below.
            float r = std::max(glm::length(b.extents), 1e-4f);
            // Widens the rim by about 3 pixels at any distance: with 0.01 world units per pixel
            // and a radius of 1, the factor is 1.03.
            float grow = 1 + 3 * px / r;
            glm::mat4 m = mr->transform().localToWorldMatrix();
            glm::vec3 c = mf->sharedMesh()->bounds().center;
            // Scales about the centre of the mesh box, reading right to left. Scaling about the
            // origin would push the copy of an off-centre mesh to one side.
            glm::mat4 g = glm::translate(glm::mat4(1), c) * glm::scale(glm::mat4(1), glm::vec3(grow)) *
                          glm::translate(glm::mat4(1), -c);
            for (int s = 0; s < mf->sharedMesh()->subMeshCount(); ++s)
                rs.drawMesh(mf->sharedMesh(), m * g, outlineMaterial_, mr->object().layer(), s);
        }
}

void EditKit::drawGizmo() {
    // A running drag keeps its own gizmo on screen, even if that gizmo is disabled meanwhile.
    Gizmo* gz = drag_ ? drag_->gizmo : activeGizmo();
    auto frame = gizmoFrame();
    FocusCamera* fc = focusCamera();
    if (!gz || !frame || !fc || !fc->camera()) return;
    if (gizmoMaterials_.empty()) {
        // Indices 0 to 2 colour the axes x, y and z, 3 is for the neutral handles and 4 highlights
        // the active one.
        Color cs[5] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 1}};
        for (Color c : cs) gizmoMaterials_.push_back(overlayMaterial(c, true));
        cubeMesh_ = Mesh::primitive(PrimitiveType::Cube);
        ringMesh_ = makeRing(0.02f);
        quadMesh_ = Mesh::primitive(PrimitiveType::Cube);
    }
    auto& rs = world().service<RenderSystem>();
    const GizmoFrame& f = *frame;
    float L = f.length;
    int active = drag_ ? drag_->handle : hover_.handle;
    auto mat = [&](int colour, int id) { return gizmoMaterials_[std::size_t(id == active ? 4 : colour)]; };
    glm::mat4 base = glm::translate(glm::mat4(1), f.pivot) * glm::mat4_cast(f.space);
    GizmoKind k = gz->kind;
    bool axesOn = k == GizmoKind::Move || k == GizmoKind::Scale || k == GizmoKind::Universal;
    if (axesOn)
        for (int a = 0; a < 3; ++a) {
            glm::vec3 dir(0.0f);
            dir[a] = 1;
            // A thin bar of length L centred at L / 2, so it runs from the pivot to the tip, where
            // the next draw puts a small cube.
            glm::vec3 size(0.02f * L);
            size[a] = L;
            rs.drawMesh(cubeMesh_, base * glm::translate(glm::mat4(1), dir * (L / 2)) * glm::scale(glm::mat4(1), size), mat(a, a));
            rs.drawMesh(cubeMesh_, base * glm::translate(glm::mat4(1), dir * L) * glm::scale(glm::mat4(1), glm::vec3(0.1f * L)), mat(a, a));
        }
    if (k == GizmoKind::Move || k == GizmoKind::Universal)
        for (int p = 0; p < 3; ++p) {
            glm::vec3 c(0.0f), s(0.25f * L);
            // p = 0 gives u = x, v = y, n = z: the XY square, coloured like its normal. Centred at
            // 0.325 L and 0.25 L wide, it spans 0.2 L to 0.45 L on both axes.
            int u = p, v = (p + 1) % 3, n = (p + 2) % 3;
            c[u] = c[v] = 0.325f * L;
            s[n] = 0.005f * L;
            rs.drawMesh(cubeMesh_, base * glm::translate(glm::mat4(1), c) * glm::scale(glm::mat4(1), s), mat(n, handle::XY + p));
        }
    if (k != GizmoKind::Rotate && k != GizmoKind::BoxScale && k != GizmoKind::Extrude)
        rs.drawMesh(cubeMesh_, base * glm::scale(glm::mat4(1), glm::vec3(0.12f * L)), mat(3, handle::Centre));
    if (k == GizmoKind::Rotate || k == GizmoKind::Universal) {
        // The universal gizmo's axis rings are larger so that they clear the cubes at the axis
        // tips, which reach 1.05 L.
        float R = k == GizmoKind::Universal ? 1.25f * L : L;
        // The ring mesh lies in xy: turn its normal onto each axis.
        glm::quat toAxis[3] = {glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)),
                               glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0)), glm::quat(1, 0, 0, 0)};
        for (int a = 0; a < 3; ++a)
            rs.drawMesh(ringMesh_, base * glm::mat4_cast(toAxis[a]) * glm::scale(glm::mat4(1), glm::vec3(R)), mat(a, a));
        Transform& ct = fc->camera()->transform();
        // Takes the camera's rotation, so this ring faces the view whatever the gizmo's own
        // orientation.
        glm::mat4 view = glm::translate(glm::mat4(1), f.pivot) * glm::mat4_cast(ct.rotation()) *
                         glm::scale(glm::mat4(1), glm::vec3(1.1f * L));
        rs.drawMesh(ringMesh_, view, mat(3, handle::ViewRing));
    }
    if (k == GizmoKind::BoxScale || k == GizmoKind::Extrude) {
        // The numbering must match beginDrag(): i / 2 is the axis and odd numbers are the positive
        // side. Otherwise the wrong cube would light up.
        for (int i = 0; i < 6; ++i) {
            glm::vec3 local = f.boxCentre;
            local[i / 2] += (i % 2 ? 1.0f : -1.0f) * f.boxHalf[i / 2];
            glm::vec3 w = glm::vec3(f.boxToWorld * glm::vec4(local, 1));
            rs.drawMesh(cubeMesh_, glm::translate(glm::mat4(1), w) * glm::scale(glm::mat4(1), glm::vec3(0.08f * L)),
                        mat(i / 2, handle::FirstFace + i));
        }
        if (k == GizmoKind::BoxScale)
            for (int c = 0; c < 8; ++c) {
                // Uses the same bit pattern for corners as beginDrag(), so the highlighted cube is
                // the one being dragged.
                glm::vec3 sg(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1);
                glm::vec3 w = glm::vec3(f.boxToWorld * glm::vec4(f.boxCentre + sg * f.boxHalf, 1));
                rs.drawMesh(cubeMesh_, glm::translate(glm::mat4(1), w) * glm::scale(glm::mat4(1), glm::vec3(0.06f * L)),
                            mat(3, handle::FirstCorner + c));
            }
    }
}

// --- Duplication ---

std::vector<Object*> EditKit::duplicateSelection() {
    // Entry i of the result is the copy of entry i of the selection. The selection itself is not
    // changed.
    std::vector<Object*> sel = selection();
    std::vector<Object*> out(sel.size(), nullptr);
    auto box = selectionBounds();
    // All copies shift along world x by the width of the whole selection plus a tenth: a width of
    // 2 moves them by 2.2.
    float dx = box ? box->size().x * 1.1f : 0;
    // A selection without width, or with a non-finite one, shifts by 1; the negated test catches
    // NaN as well.
    if (!(dx > 0) || !std::isfinite(dx)) dx = 1;
    std::vector<std::pair<Object*, Object*>> copies;  // topmost entry -> its copy
    for (std::size_t i = 0; i < sel.size(); ++i) {
        Object* e = sel[i];
        Object* top = nullptr;
        for (Object* p = e->parent(); p; p = p->parent())
            if (isSelected(*p)) top = p;
        // An entry below a selected ancestor is copied along with it, so it gets no copy of its
        // own here.
        if (top) continue;
        Object* c = world().instantiate(*e, e->parent(), true);
        c->transform().setPosition(c->transform().position() + glm::vec3(dx, 0, 0));
        copies.emplace_back(e, c);
        out[i] = c;
    }
    // Entries below another entry: their counterpart inside that entry's copy, by child positions.
    for (std::size_t i = 0; i < sel.size(); ++i) {
        if (out[i]) continue;
        Object* e = sel[i];
        // Holds sibling positions from the entry up to its copied ancestor. A path of 2, 0 is
        // followed in reverse: child 0 of the copy, then child 2 of that. This relies on the copy
        // keeping the child order.
        std::vector<int> path;
        Object* p = e;
        Object* top = nullptr;
        for (; p; p = p->parent()) {
            auto it = std::find_if(copies.begin(), copies.end(), [&](auto& pr) { return pr.first == p; });
            if (it != copies.end()) {
                top = it->second;
                break;
            }
            path.push_back(p->siblingIndex());
        }
        Object* q = top;
        // Stops at the first null, so an entry whose counterpart cannot be found gives null in the
        // result.
        for (auto it = path.rbegin(); q && it != path.rend(); ++it) q = q->child(*it);
        out[i] = q;
    }
    return out;
}

}  // namespace eng::kit
