/*
 * Turns injected events and SDL window events into keyboard, mouse and touch state that holds
 * still for a frame. The inject calls append to queue_, and beginFrame clears the last frame's
 * edges, finishes postponed key releases, drains the queue and then polls the window. Both sources
 * meet in apply, which updates the state the getters read; pollWindow itself handles quitting,
 * focus loss and composition text. Held sets survive from frame to frame, while the down and up
 * sets record transitions within one.
 */
#include "engine/input/input.h"

#include <SDL2/SDL.h>

#include "engine/core/text.h"

namespace eng {

Input::Input(World& w) : world_(w) {}
Input::~Input() = default;

namespace {
// Guards the bitset indexing, which does no bounds check of its own. Code 0 is key::None, so keys
// without a code are refused here too.
bool valid(int code) { return code > 0 && code < key::Count; }
}  // namespace

bool Input::getKey(int c) const { return valid(c) && held_[std::size_t(c)]; }
bool Input::getKeyDown(int c) const { return valid(c) && down_[std::size_t(c)]; }
bool Input::getKeyUp(int c) const { return valid(c) && up_[std::size_t(c)]; }
bool Input::anyKey() const { return held_.any() || buttons_.any(); }
bool Input::anyKeyDown() const { return down_.any() || buttonsDown_.any(); }
bool Input::getMouseButton(int b) const { return b >= 0 && b < 8 && buttons_[std::size_t(b)]; }
bool Input::getMouseButtonDown(int b) const { return b >= 0 && b < 8 && buttonsDown_[std::size_t(b)]; }
bool Input::getMouseButtonUp(int b) const { return b >= 0 && b < 8 && buttonsUp_[std::size_t(b)]; }

float Input::getAxis(std::string_view n) const {
    if (n == "Mouse X") return mouseDelta_.x * mouseAxisScale;
    if (n == "Mouse Y") return mouseDelta_.y * mouseAxisScale;
    if (n == "Mouse ScrollWheel") return scroll_.y * wheelAxisScale;
    auto axis = [&](int neg1, int neg2, int pos1, int pos2) {
        // The bools subtract as ints: opposite directions held together cancel to 0, and holding
        // both the arrow and the letter for one direction still counts as 1.
        return float((getKey(pos1) || getKey(pos2)) - (getKey(neg1) || getKey(neg2)));
    };
    if (n == "Horizontal") return axis(key::LeftArrow, 'a', key::RightArrow, 'd');
    if (n == "Vertical") return axis(key::DownArrow, 's', key::UpArrow, 'w');
    return 0;
}

Touch Input::getTouch(int i) const { return (i >= 0 && i < touchCount()) ? touches_[std::size_t(i)] : Touch{}; }

void Input::injectKeyDown(int c) { queue_.push_back({Event::KeyDown, c}); }
void Input::injectKeyUp(int c) { queue_.push_back({Event::KeyUp, c}); }
void Input::injectKeyPress(int c) {
    injectKeyDown(c);
    // This KeyUp with down set does not release the key when applied; apply moves the code to
    // releaseNext_, so getKey stays true for the whole frame of the press.
    Event e{Event::KeyUp, c};
    e.down = true;  // marks "release at the next frame"
    queue_.push_back(e);
}
void Input::injectText(std::string utf8) {
    Event e{Event::Text};
    e.text = std::move(utf8);
    queue_.push_back(std::move(e));
}
void Input::injectComposition(std::string utf8) {
    Event e{Event::Composition};
    e.text = std::move(utf8);
    queue_.push_back(std::move(e));
}
// Queues down, text and up in that order, all applied in the same frame. Afterwards getKeyDown and
// getKeyUp both report the key, but getKey does not. The description's modifiers travel in the
// events alone; no modifier key becomes held. For "a" the queue gets KeyDown 97, Text "a", KeyUp
// 97; a character such as "é" has no code and queues its text alone.
bool Input::injectKeyDescription(std::string_view d) {
    key::Description k;
    if (!key::parseDescription(d, k)) return false;
    if (k.code != key::None) {
        Event e{Event::KeyDown, k.code};
        e.mods = k.mods;
        queue_.push_back(e);
    }
    // Characters typed with ctrl or alt are commands, not text.
    if (!k.text.empty() && (k.mods & (keymod::Ctrl | keymod::Alt)) == 0) injectText(k.text);
    if (k.code != key::None) {
        Event e{Event::KeyUp, k.code};
        e.mods = k.mods;
        queue_.push_back(e);
    }
    return true;
}

void Input::injectKeyEvent(const KeyEvent& k) {
    // Text takes precedence: when it is present, the event's code, down flag and modifiers are not
    // used.
    if (!k.text.empty()) {
        injectText(k.text);
        return;
    }
    Event e{k.down ? Event::KeyDown : Event::KeyUp, k.code};
    e.repeat = k.repeat;
    e.mods = k.mods;
    queue_.push_back(e);
}

int Input::modifiers() const {
    return (getKey(key::LeftShift) || getKey(key::RightShift) ? keymod::Shift : 0) |
           (getKey(key::LeftControl) || getKey(key::RightControl) ? keymod::Ctrl : 0) |
           (getKey(key::LeftAlt) || getKey(key::RightAlt) ? keymod::Alt : 0);
}

void Input::injectMouseButton(int b, bool down) {
    Event e{Event::Button, b};
    e.down = down;
    queue_.push_back(e);
}
void Input::injectMouseMove(glm::vec2 p) {
    Event e{Event::Move};
    e.pos = p;
    queue_.push_back(e);
}
void Input::injectScroll(float notches) {
    Event e{Event::Scroll};
    e.amount = notches;
    queue_.push_back(e);
}
void Input::injectTouch(int id, TouchPhase phase, glm::vec2 p) {
    Event e{Event::TouchEv, id};
    e.pos = p;
    e.amount = float(int(phase));
    queue_.push_back(e);
}

// Turns held keys and buttons into up edges, so the sets must be merged before they are reset. No
// KeyEvent is recorded for these releases. A real key-up arriving later finds the key no longer
// held and sets no second edge, though it is still logged in keyEvents_.
void Input::releaseAll() {
    ++releaseAlls_;
    up_ |= held_;
    held_.reset();
    buttonsUp_ |= buttons_;
    buttons_.reset();
}

void Input::apply(const Event& e) {
    switch (e.kind) {
        case Event::KeyDown:
            if (!valid(e.code)) return;
            // Must run before held_ changes, because a key already held marks this event as a
            // repeat. Negative mods mean the event brought none, so they come from the keys held
            // so far; a Shift press without its own mods therefore lacks the Shift bit.
            keyEvents_.push_back({e.code, true, e.repeat || held_[std::size_t(e.code)], e.mods < 0 ? modifiers() : e.mods, {}});
            if (!held_[std::size_t(e.code)]) down_[std::size_t(e.code)] = true;  // key repeat is not a new press
            held_[std::size_t(e.code)] = true;
            // Repeats reach this line as well, so holding Backspace or Enter keeps adding
            // characters to typed_.
            if (e.code == key::Backspace) typed_ += '\b';
            if (e.code == key::Return || e.code == key::KeypadEnter) typed_ += '\n';
            break;
        case Event::KeyUp:
            if (!valid(e.code)) return;
            // The deferred half of injectKeyPress: beginFrame replays the code next frame as a
            // KeyUp with down false, which takes the normal path below.
            if (e.down) {
                releaseNext_.push_back(e.code);
                return;
            }
            if (held_[std::size_t(e.code)]) up_[std::size_t(e.code)] = true;
            held_[std::size_t(e.code)] = false;
            keyEvents_.push_back({e.code, false, false, e.mods < 0 ? modifiers() : e.mods, {}});
            break;
        case Event::Composition: composition_ = e.text; break;
        case Event::Text:
            // Typed text ends a composition; an empty text event leaves it as it is.
            if (!e.text.empty()) composition_.clear();
            typed_ += e.text;
            if (!e.text.empty()) keyEvents_.push_back({key::None, true, false, modifiers(), e.text});
            break;
        case Event::Button:
            if (e.code < 0 || e.code >= 8) return;
            // Edges are set on a change of state, so a repeated press makes no second click. A
            // press and release within one frame leaves both edges set and the button not held.
            if (e.down && !buttons_[std::size_t(e.code)]) buttonsDown_[std::size_t(e.code)] = true;
            if (!e.down && buttons_[std::size_t(e.code)]) buttonsUp_[std::size_t(e.code)] = true;
            buttons_[std::size_t(e.code)] = e.down;
            break;
        case Event::Move:
            // The first move has no earlier position to compare with. Without moved_, a pointer
            // first seen at (400, 300) would report that whole distance as movement. Later moves
            // in the same frame add up.
            if (moved_) mouseDelta_ += e.pos - mouse_;
            moved_ = true;
            mouse_ = e.pos;
            break;
        case Event::Scroll: scroll_.y += e.amount; break;
        case Event::TouchEv: {
            auto phase = TouchPhase(int(e.amount));
            Touch* t = nullptr;
            for (auto& x : touches_)
                if (x.fingerId == e.code) t = &x;
            if (!t) {
                // An end for an unknown finger is dropped; any other phase starts a touch as
                // Began, even if the event said Moved.
                if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) return;
                touches_.push_back(Touch{e.code, e.pos, glm::vec2(0.0f), TouchPhase::Began});
                return;
            }
            t->deltaPosition += e.pos - t->position;
            t->position = e.pos;
            // A finger that landed this frame stays Began when it also moves, so readers don't
            // miss the start. Ended and Canceled do replace Began, and beginFrame then removes the
            // touch next frame.
            if (t->phase != TouchPhase::Began || phase != TouchPhase::Moved) t->phase = phase;
            break;
        }
    }
}

void Input::pollWindow() {
    // Without SDL's video subsystem there is nothing to poll, and injected events are the sole
    // input.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT: world_.quit(); break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE) world_.quit();
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseAll();
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // fromSdl returns None for keys it does not know, and apply discards those as
                // invalid.
                Event k{ev.type == SDL_KEYDOWN ? Event::KeyDown : Event::KeyUp, key::fromSdl(ev.key.keysym.sym)};
                k.repeat = ev.key.repeat != 0;
                int m = ev.key.keysym.mod;
                // SDL's modifier state at the time of the event is used instead of held_, so apply
                // does not derive it.
                k.mods = ((m & KMOD_SHIFT) ? keymod::Shift : 0) | ((m & KMOD_CTRL) ? keymod::Ctrl : 0) |
                         ((m & KMOD_ALT) ? keymod::Alt : 0);
                apply(k);
                break;
            }
            case SDL_TEXTEDITING: composition_ = ev.edit.text; break;
            case SDL_TEXTINPUT: {
                composition_.clear();
                Event e{Event::Text};
                e.text = ev.text.text;
                apply(e);
                break;
            }
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                // Motion and button events are different members of SDL's event union, so the type
                // decides which one may be read.
                int x = ev.type == SDL_MOUSEMOTION ? ev.motion.x : ev.button.x;
                int y = ev.type == SDL_MOUSEMOTION ? ev.motion.y : ev.button.y;
                // Window points to drawable pixels (they differ on high-density screens), y from the bottom.
                int h = 0, w = 0, pw = 0, ph = 0;
                if (SDL_Window* win =
                        SDL_GetWindowFromID(ev.type == SDL_MOUSEMOTION ? ev.motion.windowID : ev.button.windowID)) {
                    SDL_GetWindowSize(win, &w, &h);
                    SDL_GetWindowSizeInPixels(win, &pw, &ph);
                }
                float sx = w > 0 ? float(pw) / float(w) : 1.0f, sy = h > 0 ? float(ph) / float(h) : 1.0f;
                Event m{Event::Move};
                // SDL counts y from the top. With a window of 800x600 points and 1600x1200 pixels,
                // point (100, 0) becomes (200, 1199). If the window isn't found the sizes stay 0,
                // and the coordinates pass through unscaled and unflipped.
                m.pos = glm::vec2(float(x) * sx, ph > 0 ? float(ph) - 1.0f - float(y) * sy : float(y));
                // The move goes first so that a click is recorded with the pointer already at its
                // position.
                apply(m);
                if (ev.type != SDL_MOUSEMOTION) {
                    // SDL numbers buttons 1 left, 2 middle, 3 right.
                    int b = ev.button.button == SDL_BUTTON_LEFT     ? 0
                            : ev.button.button == SDL_BUTTON_RIGHT  ? 1
                            : ev.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                    : int(ev.button.button) - 1;
                    Event be{Event::Button, b};
                    be.down = ev.type == SDL_MOUSEBUTTONDOWN;
                    apply(be);
                }
                break;
            }
            case SDL_MOUSEWHEEL: {
                Event s{Event::Scroll};
                // SDL reports opposite signs when the direction is flipped; negating restores
                // positive as away from the user.
                s.amount = float(ev.wheel.y) * (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f);
                apply(s);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                int w = 0, h = 0;
                if (SDL_Window* win = SDL_GetMouseFocus()) SDL_GetWindowSizeInPixels(win, &w, &h);
                Event t{Event::TouchEv, int(ev.tfinger.fingerId)};
                // SDL gives finger positions as fractions of the window from its top left: (0.5,
                // 0.25) in 1000x800 pixels becomes (500, 600).
                t.pos = glm::vec2(ev.tfinger.x * float(w), (1.0f - ev.tfinger.y) * float(h));
                t.amount = float(int(ev.type == SDL_FINGERDOWN ? TouchPhase::Began
                                     : ev.type == SDL_FINGERUP ? TouchPhase::Ended
                                                               : TouchPhase::Moved));
                apply(t);
                break;
            }
            default: break;
        }
    }
}

// The order matters: edges must be cleared before anything is applied, or new ones would be lost.
void Input::beginFrame() {
    down_.reset();
    up_.reset();
    buttonsDown_.reset();
    buttonsUp_.reset();
    typed_.clear();
    keyEvents_.clear();
    mouseDelta_ = glm::vec2(0.0f);
    scroll_ = glm::vec2(0.0f);
    // Touches that ended last frame go; the others are stationary until they move.
    std::erase_if(touches_,
                  [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (auto& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = glm::vec2(0.0f);
    }
    // Runs before the queue, so a key pressed by injectKeyPress in consecutive frames is released
    // first and its second press counts as a new one. These events have down false, so apply adds
    // nothing to releaseNext_ during the loop.
    for (int c : releaseNext_) apply({Event::KeyUp, c});
    releaseNext_.clear();
    auto q = std::move(queue_);
    queue_.clear();
    for (auto& e : q) apply(e);
    pollWindow();
}

}  // namespace eng
