#pragma once
// Input: the world's keyboard, mouse and touch service (world.service<Input>()). At the start of each frame
// it forgets the previous frame's edges, applies injected events (tests, the on-screen keyboard) in the
// order they were injected, then reads the window's events (SDL2) when a window is open. A window's close
// button asks the world to quit.
//
// Units: the pointer is in pixels with y from the bottom of the window. The axes "Mouse X" and "Mouse Y"
// are the pointer's movement of this frame in pixels times 0.1; "Mouse ScrollWheel" is wheel notches
// times 0.1 (positive away from the user). "Horizontal" and "Vertical" are -1, 0 or 1 from the arrow keys
// and A/D, W/S. A frame's deltas stay the same for every fixed step of that frame.
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/world.h"
#include "engine/input/keycodes.h"

namespace eng {

enum class TouchPhase : std::int32_t { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

// Modifier bits of a key event.
namespace keymod {
constexpr int Shift = 1, Ctrl = 2, Alt = 4;
}

// One keyboard event of a frame, in arrival order. A typed-character event has code key::None and the
// characters (UTF-8) in text; key events have an empty text.
struct KeyEvent {
    int code = 0;
    bool down = true;
    bool repeat = false;  // held key auto-repeat
    int mods = 0;         // keymod bits at the time of the event
    std::string text;
};

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};       // pixels, y from the bottom
    glm::vec2 deltaPosition{0.0f};  // since the last frame
    TouchPhase phase = TouchPhase::Began;
};

class Input final : public Service {
public:
    static constexpr float mouseAxisScale = 0.1f;  // per pixel
    static constexpr float wheelAxisScale = 0.1f;  // per notch

    explicit Input(World& w);
    ~Input() override;

    // --- Keyboard (codes of engine/input/keycodes.h) ---
    bool getKey(int code) const;      // held
    bool getKeyDown(int code) const;  // went down this frame
    bool getKeyUp(int code) const;    // went up this frame
    bool anyKey() const;
    bool anyKeyDown() const;
    // Characters typed this frame, in order, UTF-8; Backspace is "\b" and Enter "\n".
    const std::string& inputString() const { return typed_; }
    // Every key event and typed text of this frame, in the order it arrived.
    const std::vector<KeyEvent>& keyEvents() const { return keyEvents_; }
    // Text being composed by an input method (not typed yet); empty when none.
    const std::string& compositionText() const { return composition_; }
    // Modifier bits from the keys held now.
    int modifiers() const;

    // --- Mouse: buttons 0 left, 1 right, 2 middle ---
    bool getMouseButton(int b) const;
    bool getMouseButtonDown(int b) const;
    bool getMouseButtonUp(int b) const;
    glm::vec2 mousePosition() const { return mouse_; }
    glm::vec2 mouseScrollDelta() const { return scroll_; }  // notches this frame
    bool mousePresent() const { return true; }
    float getAxis(std::string_view name) const;
    float getAxisRaw(std::string_view name) const { return getAxis(name); }

    // --- Touches ---
    int touchCount() const { return int(touches_.size()); }
    Touch getTouch(int i) const;

    // --- Injection: applied at the start of the next frame, in order ---
    void injectKeyDown(int code);
    void injectKeyUp(int code);
    void injectKeyPress(int code);  // down this frame, up at the start of the next
    void injectText(std::string utf8);
    // What an input method is composing (empty: nothing); typed text ends a composition.
    void injectComposition(std::string utf8);
    // A key down and up with modifiers, as a key description names it ("ctrl+shift+Left", "a", "Return");
    // a one-character description types its character as well. False (nothing queued) for an unknown key.
    bool injectKeyDescription(std::string_view description);
    void injectKeyEvent(const KeyEvent& e);
    void injectMouseButton(int button, bool down);
    void injectMouseMove(glm::vec2 pixels);
    void injectScroll(float notches);
    void injectTouch(int fingerId, TouchPhase phase, glm::vec2 pixels);
    // Forgets every held key and button (focus lost).
    void releaseAll();
    // How many times releaseAll() ran: releases it caused are no clicks.
    std::uint64_t releaseAllCount() const { return releaseAlls_; }

    void beginFrame() override;

private:
    struct Event {
        enum Kind { KeyDown, KeyUp, Text, Button, Move, Scroll, TouchEv, Composition } kind;
        Event(Kind k, int c = 0) : kind(k), code(c) {}
        int code = 0;
        bool down = false;
        bool repeat = false;
        int mods = -1;  // -1: from the held modifier keys
        glm::vec2 pos{0.0f};
        float amount = 0;
        std::string text;
    };
    void apply(const Event& e);
    void pollWindow();

    World& world_;
    std::bitset<key::Count> held_, down_, up_;
    std::bitset<8> buttons_, buttonsDown_, buttonsUp_;
    glm::vec2 mouse_{0.0f}, mouseDelta_{0.0f}, scroll_{0.0f};
    std::string typed_;
    std::vector<Touch> touches_;
    std::vector<KeyEvent> keyEvents_;
    std::string composition_;
    std::vector<Event> queue_;
    std::vector<int> releaseNext_;
    bool moved_ = false;
    std::uint64_t releaseAlls_ = 0;
};

}  // namespace eng
