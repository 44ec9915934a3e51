#pragma once
// Pointer and keyboard events of the interface.
//
// EventSystem (world.service<EventSystem>()) runs once per frame right after Input has read its events and
// before the fixed steps: it raycasts every pointer (mouse left, right, middle; one per touch), sends enter
// and exit to every object of the hierarchy the pointer enters or leaves, down to the nearest ancestor
// handling down (or click), up and click to the object that took the press (wherever the release happens,
// and at focus loss), drag past 10 px, scroll (30 px per notch) to the nearest scroll handler; then the
// selected object's update, move, submit and cancel.
#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace eng::ui {

class UiSystem;

enum class EventKind : std::uint32_t {
    PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick, InitializePotentialDrag, BeginDrag, Drag,
    EndDrag, Drop, Scroll, Select, Deselect, UpdateSelected, Move, Submit, Cancel, Count
};
constexpr std::uint32_t bit(EventKind k) { return 1u << std::uint32_t(k); }

enum class MoveDirection { None, Left, Up, Right, Down };

struct PointerEventData {
    int pointerId = -1;  // -1 left, -2 right, -3 middle; a finger's id for touches
    int button = 0;      // 0 left, 1 right, 2 middle
    glm::vec2 position{0.0f}, delta{0.0f}, pressPosition{0.0f};
    int clickCount = 0;
    double clickTime = -1;
    glm::vec2 scrollDelta{0.0f};  // pixels
    eng::Object* pointerCurrentRaycast = nullptr;  // the object under the pointer
    eng::Object* pointerPress = nullptr;           // the object that took the press
    eng::Object* rawPointerPress = nullptr;        // what was under the pointer at the press
    eng::Object* pointerEnter = nullptr;
    eng::Object* pointerDrag = nullptr;
    eng::Object* lastPress = nullptr;
    bool dragging = false;
    bool eligibleForClick = false;
    bool used = false;
    MoveDirection moveDir = MoveDirection::None;  // Move events
    std::vector<eng::Object*> hovered;
};

// Base of components that take interface events: override the ones you handle and say so in eventMask().
class UiBehaviour : public eng::Component {
public:
    virtual std::uint32_t eventMask() const { return 0; }
    virtual void onEvent(EventKind, PointerEventData&) {}
    // A text field holding the keyboard focus.
    virtual bool takesKeyboard() const { return false; }
    // Navigation: the selectable neighbour in a direction, and what a screen's Tab does on arrival.
    virtual UiBehaviour* findOn(MoveDirection) { return nullptr; }
    virtual void onNavigatedTo() {}
    bool wantsFixedUpdate() const override { return false; }
};

// An entry authored in a screen file or template: a component and the name of one of its registered
// methods, called through the reflection registry (with the event's arguments when the method takes them).
struct AuthoredCall {
    eng::Ref<eng::Component> target;
    std::string method;
    // Not a member: the component whose event was read, so a copy of the event can follow its target
    // into a copied tree.
    eng::Ref<eng::Component> readFrom;
};
// False (and a log line) when the target is gone or has no such method.
bool callAuthored(const AuthoredCall& c, std::vector<std::any>& args);
// Entries read from one component and written to its copy in a copied tree (World::instantiate): a target
// inside that tree becomes its copy; one outside stays.
void retargetAuthored(std::vector<AuthoredCall>& calls, eng::Component& writtenTo);

// An event of a control: authored entries first (cloned with the object), then entries added by code (not
// cloned), each in order; adding or removing during an invoke is safe (new entries wait for the next one).
template <class... A>
class UiEvent {
public:
    std::vector<AuthoredCall> authored;

    using Fn = std::function<void(A...)>;
    int addListener(Fn f) {
        entries_.push_back({++last_, std::move(f)});
        return last_;
    }
    void removeListener(int id) {
        for (auto& e : entries_)
            if (e.id == id) e.id = 0;
    }
    void removeAllListeners() {
        for (auto& e : entries_) e.id = 0;
    }
    void invoke(A... a) {
        if (!authored.empty()) {
            auto calls = authored;  // an entry may change the list
            for (auto& c : calls) {
                std::vector<std::any> args{std::any(std::decay_t<A>(a))...};
                callAuthored(c, args);
            }
        }
        std::size_t n = entries_.size();
        for (std::size_t i = 0; i < n; ++i)
            if (entries_[i].id != 0) {
                Fn f = entries_[i].fn;  // the entry may go while it runs
                f(a...);
            }
        std::erase_if(entries_, [](const Entry& e) { return e.id == 0; });
    }
    std::size_t listenerCount() const { return entries_.size(); }

private:
    struct Entry {
        int id;
        Fn fn;
    };
    std::vector<Entry> entries_;
    int last_ = 0;
};

// Pointer and selection triggers added and removed at run time.
class EventTrigger final : public UiBehaviour {
public:
    const reflect::Type* reflectType() const override;
    struct Entry {
        EventKind kind;
        UiEvent<PointerEventData&> callback;
    };
    std::vector<Entry> triggers;
    UiEvent<PointerEventData&>& add(EventKind k);
    bool remove(EventKind k);  // drops every entry of that kind
    std::uint32_t eventMask() const override;
    void onEvent(EventKind k, PointerEventData& d) override;
    bool wantsUpdate() const override { return false; }
};

class EventSystem final : public eng::Service {
public:
    static constexpr float dragThreshold = 10;    // pixels
    static constexpr double doubleClickTime = 0.3;  // seconds
    static constexpr float pixelsPerNotch = 30;

    explicit EventSystem(World& w);
    ~EventSystem() override;

    // The object under the mouse (or any touch) is an interface element: 3D picking should leave it.
    bool pointerOverUi() const;
    // A text field has the keyboard: hotkeys should leave the keys to it.
    bool textFieldFocused() const;

    eng::Object* selected() const;
    void setSelected(eng::Object* o);
    // Moves the selection to the neighbour in a direction (Tab handling of screens); false when none.
    bool selectOn(MoveDirection d);
    bool enabled = true;

    // Sends an event to the nearest ancestor (from o up) with a live handler of that kind; returns it.
    static eng::Object* executeHierarchy(eng::Object* o, EventKind k, PointerEventData& d);
    static eng::Object* handlerOf(eng::Object* o, EventKind k);
    static bool execute(eng::Object* o, EventKind k, PointerEventData& d);

    // The mouse pointer's data (tests, widgets).
    const PointerEventData& mousePointer() const { return pointers_[0]; }
    // Keyboard events taken by a focused field this frame are not moves or submits.
    void useKeyboard() { keyboardUsed_ = true; }
    bool keyboardUsed() const { return keyboardUsed_; }
    // Called once per frame (beginFrame); tests may call it after injecting and Input::beginFrame.
    void process();

    void beginFrame() override;
    void componentDestroyed(eng::Component& c) override;

private:
    void processPointer(PointerEventData& p, glm::vec2 pos, bool pressed, bool released, glm::vec2 scroll);
    void updateEnter(PointerEventData& p, eng::Object* now);
    void forget(eng::Object* o);
    World& world_;
    UiSystem& ui_;
    std::vector<PointerEventData> pointers_;  // 0..2 mouse buttons, then touches
    std::vector<int> touchIds_;
    eng::Handle selected_;
    eng::Object* selectedObj_ = nullptr;
    bool keyboardUsed_ = false;
    std::uint64_t releaseAlls_ = 0;
};

}  // namespace eng::ui
