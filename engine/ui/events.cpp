/*
 * Turns the frame's mouse, touch and key input into events on interface objects. process() first
 * brings the draw order up to date, then runs the mouse buttons and the fingers through
 * processPointer(), and last sends keys to the selected object. Each pointer keeps its own press,
 * drag and hover state between frames, and an event goes either to one known object or to the
 * nearest ancestor that handles its kind. The first part deals with calls stored as a target and a
 * method name: moving them over to a copied tree and invoking them by reflection.
 */
#include "engine/ui/events.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/input/input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"

namespace eng::ui {

namespace {

// The copy of target in the tree copied from `from` into `to`; nullptr when target lies outside it.
Component* copyOf(Component& from, Component& to, Component& target) {
    Object* src = &from.object();
    Object* dst = &to.object();
    Object* goal = &target.object();
    // Up from both sides to the first source ancestor that holds the target; a copy is built without a
    // parent, so climbing past its root means the target is outside the copied tree.
    auto holds = [](Object* a, Object* o) {
        // True when a is o itself or one of its ancestors.
        for (; o; o = o->parent())
            if (o == a) return true;
        return false;
    };
    while (!holds(src, goal)) {
        if (!src->parent() || !dst->parent()) return nullptr;
        // Both sides climb in step, so differing names mean the two trees no longer correspond and
        // a sibling index would lead to the wrong object.
        if (src->name() != dst->name()) return nullptr;
        src = src->parent();
        dst = dst->parent();
    }
    // Down to the target by sibling index.
    std::vector<int> path;
    // Collected from the target upwards and then read backwards: for child 2 of child 0 of src the
    // path is {2, 0}, walked as 0, then 2.
    for (Object* o = goal; o != src; o = o->parent()) path.push_back(o->siblingIndex());
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        dst = dst->child(*it);
        if (!dst) return nullptr;
    }
    // The same component: the same kind, the same rank among that kind on its object.
    int rank = 0;
    // For the second of two components of one type the rank is 1; the loop below counts it down
    // and returns the second match.
    for (Component* c : goal->components()) {
        if (c == &target) break;
        if (typeid(*c) == typeid(target)) ++rank;
    }
    for (Component* c : dst->components())
        if (typeid(*c) == typeid(target) && rank-- == 0) return c;
    return nullptr;
}

}  // namespace

void retargetAuthored(std::vector<AuthoredCall>& calls, Component& writtenTo) {
    for (auto& a : calls) {
        Component* from = a.readFrom.get();
        Component* target = a.target.get();
        // Cleared before the checks, so an entry is handled once even when it is skipped.
        a.readFrom = {};
        if (!from || !target || from == &writtenTo) continue;
        // A target outside the copied tree has no counterpart, so the entry goes on pointing at
        // the original.
        if (Component* c = copyOf(*from, writtenTo, *target)) a.target = Ref<Component>(c);
    }
}

bool callAuthored(const AuthoredCall& c, std::vector<std::any>& args) {
    Component* t = c.target.get();
    if (!t || t->destroying()) {
        Log::warning("interface event: the target of \"" + c.method + "\" is gone");
        return false;
    }
    const reflect::Type* type = t->reflectType();
    const reflect::Method* pick = nullptr;
    // A method taking as many parameters as there are arguments wins, and a parameterless one is
    // the fallback. With one argument, f(int) is picked over f() in whichever order they are
    // listed.
    for (const reflect::Method* m : type ? type->methodsNamed(c.method) : std::vector<const reflect::Method*>{})
        if (m->params.size() == args.size() || (!pick && m->params.empty())) pick = m;
    if (!pick) {
        Log::warning("interface event: " + (type ? type->fullName : std::string("an unregistered component")) +
                     " has no method \"" + c.method + "\"");
        return false;
    }
    std::vector<std::any> none;
    // A standard exception from the method becomes a warning and a false result, so it does not
    // break off the caller's event.
    try {
        pick->call(t, pick->params.empty() ? none : args);
    } catch (const std::exception& e) {
        Log::warning("interface event: " + c.method + ": " + e.what());
        return false;
    }
    return true;
}

UiEvent<PointerEventData&>& EventTrigger::add(EventKind k) {
    // Adds an entry even when the kind is already there, so one kind can have several callbacks;
    // remove() drops them all.
    triggers.push_back(Entry{k, {}});
    return triggers.back().callback;
}

bool EventTrigger::remove(EventKind k) {
    auto n = triggers.size();
    std::erase_if(triggers, [&](const Entry& e) { return e.kind == k; });
    return triggers.size() != n;
}

// Built from the entries, so handlerOf() passes over this component for kinds without an entry and
// looks further up.
std::uint32_t EventTrigger::eventMask() const {
    std::uint32_t m = 0;
    for (auto& e : triggers) m |= bit(e.kind);
    return m;
}

void EventTrigger::onEvent(EventKind k, PointerEventData& d) {
    // Entries may be removed by their own callbacks: walk by index over a stable count.
    for (std::size_t i = 0; i < triggers.size(); ++i)
        if (triggers[i].kind == k) triggers[i].callback.invoke(d);
}

EventSystem::EventSystem(World& w) : world_(w), ui_((w.service<Input>(), w.service<UiSystem>())) {
    // Slots 0 to 2 belong to the mouse buttons, with ids -1, -2 and -3. Fingers are added from
    // slot 3 on, and process() relies on that offset.
    pointers_.resize(3);
    for (int b = 0; b < 3; ++b) {
        pointers_[std::size_t(b)].pointerId = -1 - b;
        pointers_[std::size_t(b)].button = b;
    }
}

EventSystem::~EventSystem() = default;

namespace {
bool live(eng::Object* o) { return o && o->activeInHierarchy() && !o->destroying(); }
}  // namespace

// Starts at o itself and climbs. Disabled or inactive components do not count, so the event passes
// to an ancestor instead.
eng::Object* EventSystem::handlerOf(eng::Object* o, EventKind k) {
    for (; o; o = o->parent())
        for (auto* c : o->components())
            if (auto* u = dynamic_cast<UiBehaviour*>(c); u && u->isActiveAndEnabled() && (u->eventMask() & bit(k)))
                return o;
    return nullptr;
}

// Reaches every enabled handler on this one object, never its parents. The enabled state is tested
// just before each call, so a component switched off by an earlier handler is skipped.
bool EventSystem::execute(eng::Object* o, EventKind k, PointerEventData& d) {
    if (!o) return false;
    bool any = false;
    // Copy: a handler may add or remove components of the object.
    auto comps = o->components();
    for (auto* c : comps)
        if (auto* u = dynamic_cast<UiBehaviour*>(c); u && u->isActiveAndEnabled() && (u->eventMask() & bit(k))) {
            u->onEvent(k, d);
            any = true;
        }
    return any;
}

eng::Object* EventSystem::executeHierarchy(eng::Object* o, EventKind k, PointerEventData& d) {
    eng::Object* h = handlerOf(o, k);
    if (h) execute(h, k, d);
    return h;
}

bool EventSystem::pointerOverUi() const {
    for (auto& p : pointers_)
        if (p.pointerCurrentRaycast) return true;
    return false;
}

bool EventSystem::textFieldFocused() const {
    eng::Object* s = selected();
    if (!s) return false;
    for (auto* c : s->components())
        if (auto* u = dynamic_cast<UiBehaviour*>(c); u && u->takesKeyboard()) return true;
    return false;
}

// An inactive object is reported as no selection, but the pointer is kept, so it counts as
// selected again once reactivated.
eng::Object* EventSystem::selected() const { return live(selectedObj_) ? selectedObj_ : nullptr; }

void EventSystem::setSelected(eng::Object* o) {
    if (o == selectedObj_) return;
    PointerEventData d;
    eng::Object* old = selectedObj_;
    // Changed before the events go out, so both the Deselect and the Select handlers already see
    // the new selection.
    selectedObj_ = o;
    if (old) execute(old, EventKind::Deselect, d);
    if (o) execute(o, EventKind::Select, d);
}

bool EventSystem::selectOn(MoveDirection dir) {
    eng::Object* s = selected();
    if (!s) return false;
    for (auto* c : s->components())
        if (auto* u = dynamic_cast<UiBehaviour*>(c))
            if (UiBehaviour* n = u->findOn(dir)) {
                setSelected(&n->object());
                n->onNavigatedTo();
                return true;
            }
    return false;
}

void EventSystem::forget(eng::Object* o) {
    for (auto& p : pointers_) {
        for (eng::Object** f : {&p.pointerCurrentRaycast, &p.pointerPress, &p.rawPointerPress, &p.pointerEnter,
                                &p.pointerDrag, &p.lastPress})
            if (*f == o) *f = nullptr;
        std::erase(p.hovered, o);
    }
    if (selectedObj_ == o) selectedObj_ = nullptr;
}

// The loss of any one component drops the whole object from the pointers and the selection, so a
// press or drag held there ends without further events to it.
void EventSystem::componentDestroyed(eng::Component& c) { forget(&c.object()); }

// Moving from A/B/C to A/B/D sends an exit to C and an enter to D; A and B stay hovered and hear
// nothing.
void EventSystem::updateEnter(PointerEventData& p, eng::Object* now) {
    std::vector<eng::Object*> chain;
    for (eng::Object* o = now; o; o = o->parent()) chain.push_back(o);
    // Exit the objects left (deepest first), enter the new ones (outermost first).
    auto old = p.hovered;
    for (eng::Object* o : old)
        if (std::find(chain.begin(), chain.end(), o) == chain.end()) {
            std::erase(p.hovered, o);
            execute(o, EventKind::PointerExit, p);
        }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (std::find(p.hovered.begin(), p.hovered.end(), *it) == p.hovered.end()) {
            // Inserting at the front while going from the outermost inwards keeps hovered deepest
            // first, the order the exits depend on.
            p.hovered.insert(p.hovered.begin(), *it);
            execute(*it, EventKind::PointerEnter, p);
        }
    p.pointerEnter = now;
}

void EventSystem::processPointer(PointerEventData& p, glm::vec2 pos, bool pressed, bool released,
                                 glm::vec2 scroll) {
    p.delta = pos - p.position;
    p.position = pos;
    Graphic* g = ui_.raycast(pos);
    eng::Object* current = g ? &g->object() : nullptr;
    p.pointerCurrentRaycast = current;
    p.used = false;
    // The other mouse buttons share the same position, so letting them through would repeat each
    // hover event.
    if (p.button == 0) updateEnter(p, current);

    if (pressed) {
        p.pressPosition = pos;
        p.eligibleForClick = true;
        // The way from the pointer's last position to the press is not a drag movement.
        p.delta = glm::vec2(0.0f);
        p.dragging = false;
        p.rawPointerPress = current;
        eng::Object* h = executeHierarchy(current, EventKind::PointerDown, p);
        // An object that handles clicks but not PointerDown can still take the press, and so be
        // clicked on release.
        if (!h) h = handlerOf(current, EventKind::PointerClick);
        double now = world_.clock().unscaledTime();
        // Measured from press to press, since clickTime moves on each time: with a limit of 0.3,
        // presses at 1.0, 1.2 and 1.4 on one object count 1, 2, 3.
        if (h && h == p.lastPress && now - p.clickTime < doubleClickTime)
            ++p.clickCount;
        else
            p.clickCount = 1;
        p.clickTime = now;
        p.pointerPress = h;
        p.lastPress = h;
        // Pressing a selectable selects it; pressing elsewhere deselects.
        eng::Object* sel = handlerOf(current, EventKind::Select);
        if (p.button == 0) setSelected(sel);
        p.pointerDrag = handlerOf(current, EventKind::Drag);
        if (p.pointerDrag) execute(p.pointerDrag, EventKind::InitializePotentialDrag, p);
    }

    // Dragging past the threshold; a press that becomes another handler's drag is no click.
    if (p.pointerDrag && !pressed && !released && (p.pointerPress || p.eligibleForClick || p.dragging)) {
        // With a threshold of 10 and a press at (100, 100), reaching (106, 108) is a distance of
        // exactly 10 and starts the drag.
        if (!p.dragging && glm::length(pos - p.pressPosition) >= dragThreshold) {
            execute(p.pointerDrag, EventKind::BeginDrag, p);
            p.dragging = true;
            // A button inside a scrolled area gets its PointerUp here and loses the click. When
            // the pressed object is also the dragged one, it keeps the press and can still be
            // clicked.
            if (p.pointerPress && p.pointerPress != p.pointerDrag) {
                execute(p.pointerPress, EventKind::PointerUp, p);
                p.eligibleForClick = false;
                p.pointerPress = nullptr;
            }
        }
        if (p.dragging && p.delta != glm::vec2(0.0f)) execute(p.pointerDrag, EventKind::Drag, p);
    }

    if (released) {
        // Up always reaches the object that took the press.
        if (p.pointerPress) execute(p.pointerPress, EventKind::PointerUp, p);
        // The click needs the release to land on the object that took the press, or on a
        // descendant that leaves clicks to it.
        eng::Object* clickHandler = handlerOf(current, EventKind::PointerClick);
        if (p.pointerPress && p.eligibleForClick && clickHandler == p.pointerPress)
            execute(p.pointerPress, EventKind::PointerClick, p);
        if (p.dragging) {
            // Drop comes before EndDrag, while pointerDrag is still set, so the receiver can see
            // what was dragged.
            executeHierarchy(current, EventKind::Drop, p);
            if (p.pointerDrag) execute(p.pointerDrag, EventKind::EndDrag, p);
        }
        // Cleared after the handlers have read it. process() takes leftover press state with no
        // button held as a missed release, so it must not outlive this block.
        p.eligibleForClick = false;
        p.pointerPress = nullptr;
        p.rawPointerPress = nullptr;
        p.pointerDrag = nullptr;
        p.dragging = false;
    }

    if (scroll != glm::vec2(0.0f)) {
        p.scrollDelta = scroll;
        executeHierarchy(current, EventKind::Scroll, p);
        p.scrollDelta = glm::vec2(0.0f);
    }
}

void EventSystem::process() {
    keyboardUsed_ = false;
    // Runs even when events are switched off, so layout and draw order stay current.
    ui_.prepare();
    if (!enabled) return;
    auto& in = world_.service<Input>();
    glm::vec2 pos = in.mousePosition();
    // Focus lost: presses end without clicks.
    bool lost = in.releaseAllCount() != releaseAlls_;
    releaseAlls_ = in.releaseAllCount();
    // A touch screen reports each finger as the mouse's left button too: while a finger touches, the finger's
    // own pointer takes the presses, so that a tap is one click (a toggle tapped on stays on).
    const bool fingers = in.touchCount() > 0;
    for (int b = 0; b < 3; ++b) {
        bool down = in.getMouseButtonDown(b), up = in.getMouseButtonUp(b);
        if (b == 0 && fingers) down = up = false;
        auto& q = pointers_[std::size_t(b)];
        // A release the pointer never saw (focus lost between frames) still ends the press.
        if (!down && !in.getMouseButton(b) && (q.pointerPress || q.pointerDrag || q.eligibleForClick)) up = true;
        // The release still goes through, so the pressed object gets its PointerUp, but no click
        // follows.
        if (lost && up) q.eligibleForClick = false;
        // Given to one button's pointer, or a single wheel turn would scroll three times.
        glm::vec2 scroll = b == 0 ? in.mouseScrollDelta() * pixelsPerNotch : glm::vec2(0.0f);
        auto& p = pointers_[std::size_t(b)];
        // A press and release in one frame: both, in that order.
        processPointer(p, pos, down, up, scroll);
    }
    // Touches: one pointer per finger.
    for (int i = 0; i < in.touchCount(); ++i) {
        Touch t = in.getTouch(i);
        std::size_t slot = 0;
        // touchIds_[n] belongs to pointers_[3 + n]. Entries stay after the finger lifts, so a
        // later tap with the same id can count as a double click.
        for (; slot < touchIds_.size() && touchIds_[slot] != t.fingerId; ++slot) {}
        if (slot == touchIds_.size()) {
            touchIds_.push_back(t.fingerId);
            PointerEventData d;
            d.pointerId = t.fingerId;
            // Starting at the touch point makes the finger's first delta zero.
            d.position = t.position;
            pointers_.push_back(d);
        }
        auto& p = pointers_[3 + slot];
        bool began = t.phase == TouchPhase::Began,
             ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        processPointer(p, t.position, began, ended, glm::vec2(0.0f));
        if (ended) {
            // A lifted finger hovers over nothing; without this, pointerOverUi() would stay true
            // after the tap.
            updateEnter(p, nullptr);
            p.pointerCurrentRaycast = nullptr;
        }
    }

    // The selected object: its update (a focused field takes the keys), then moves, submit, cancel.
    PointerEventData d;
    if (eng::Object* s = selected()) execute(s, EventKind::UpdateSelected, d);
    // Once the keyboard has been claimed in this pass, arrows, Return and Escape are not used for
    // navigation as well.
    if (keyboardUsed_) return;
    for (auto& k : in.keyEvents()) {
        if (!k.down || !k.text.empty()) continue;
        // Read again for each key, because the handler of an earlier key may have moved the
        // selection; a Return after an arrow then goes to the new object.
        eng::Object* s = selected();
        if (!s) break;
        PointerEventData e;
        switch (k.code) {
            case key::LeftArrow: e.moveDir = MoveDirection::Left; break;
            case key::RightArrow: e.moveDir = MoveDirection::Right; break;
            case key::UpArrow: e.moveDir = MoveDirection::Up; break;
            case key::DownArrow: e.moveDir = MoveDirection::Down; break;
            case key::Return:
            case key::KeypadEnter: execute(s, EventKind::Submit, e); continue;
            case key::Escape: execute(s, EventKind::Cancel, e); continue;
            default: continue;
        }
        execute(s, EventKind::Move, e);
    }
}

void EventSystem::beginFrame() { process(); }

}  // namespace eng::ui
