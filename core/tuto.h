#pragma once
// tuto: the tutorial engine of the main scene (one, on the interface object tagged "tutoforge"). A scene's
// Manager asks it for a step: the speaker with a message and up to two buttons, a menu step (an arrow at a
// button lifted above the dimmed screen), a block lesson (a window cut around blocks of the block editor,
// an arrow from one block to another), or only the interaction blocker. Its state, which the block editor
// reads, is static: 0 none, 1 shown, 2 close requested. The operations are defined with the Manager
// (robots/manager/tuto.cpp); this declaration stays here so the block editor can read the state.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"

// The engine's event source (one, beside the tuto): the handlers of the step shown, called with 1 (green),
// 2 (red) or 100 (the target clicked), and the click entry it added to the step's target.
class theevents : public eng::Component {
public:
    std::vector<std::function<void(std::int32_t)>> del;  // run-time handlers, never stored
    std::int32_t eindex = -1;  // the click entry on the target, -1 none

    void raise(std::int32_t e) const {
        const auto copy = del;
        for (const auto& f : copy) f(e);
    }
    void onbutton1() { raise(1); }
    void onbutton2() { raise(2); }
    // A click entry on the element (its pointer-event trigger made when it has none) raising 100.
    void addevent(eng::Object& element);
    // The entry addevent made goes (the trigger too when it has no entry left); the handlers are emptied.
    void removeevent(eng::Object& element);
    void resetdel() { del.clear(); }
    const eng::reflect::Type* reflectType() const override;
};

// The dimming of a step: the full-screen overlay an element is lifted above, and the four panels that dim
// around a block lesson's window.
class highlightui : public eng::Component {
public:
    eng::Ref<eng::Object> hider;       // the dimming overlay
    eng::Ref<eng::Object> saveparent;  // where the lifted element came from
    std::vector<eng::Ref<eng::Object>> hiders;  // window panels: 0 above, 1 below, 2 left, 3 right

    // Lifted above the dimming (moved under the overlay, drawn above it), unless it is there already.
    void highlight(eng::Object& element);
    // The window cut around rectangles (x, y, w, h; canvas units, top-left origin) of a W x H screen.
    void highlight(const std::vector<std::array<float, 4>>& rects, eng::vec3 screen);
    // Back where it came from (the overlay hidden) when lifted; the window panels hidden in any case.
    void unhighlight(eng::Object* element);
    const eng::reflect::Type* reflectType() const override;

private:
    std::int32_t saveindex_ = 0;
};

// The speech bubble of the attached forms: its holder is this component's object; the image (pivot at the
// tail) and its text flip so the bubble grows away from the screen's nearer edges.
class bubble : public eng::Component {
public:
    eng::Ref<eng::Object> _bubble;  // the image; the text and the two buttons are its children
    eng::Ref<eng::Object> _text;
    float _scale = 1;                       // grow-in factor 0..1
    eng::vec3 applyscale{1.0f, 1.0f, 1.0f};  // flip signs
    eng::Ref<eng::Object> saveparent;

    // At an element's rectangle (canvas units, top-left origin) of a screen W x H units.
    void open(const std::string& text, float x, float y, float w, float h, eng::vec3 screen);
    // On an element: the bubble moves under it (drawn with it, above the dimming).
    void open(const std::string& text, eng::Object& element, eng::vec3 screen, float scale);
    void close();
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
};

class tuto : public eng::Component {
public:
    static inline std::int32_t tutostat = 0;  // 0 none, 1 shown, 2 close requested

    // --- Authored (the tutorial canvas's objects) ---
    eng::Ref<eng::Object> lasto;  // the element lifted by a menu step
    eng::Ref<eng::Object> button1, button2;
    eng::Ref<eng::Object> transition;  // the cover shown while another simulation loads
    eng::Ref<eng::Object> savebubbleparent, savespeakerparent;
    eng::Ref<eng::Object> arrow;
    float movearrow = -1;  // 0..1 along the arrow's way, -1 none
    eng::vec3 startarrow{0.0f}, endarrow{0.0f};
    eng::Ref<eng::Object> interactblocker;
    std::int32_t waitdisplaytime = 0, displaytimecount = 0;  // block lesson: waiting for the editor's drawing
    eng::Ref<eng::Object> thehighlight;  // carrier of the highlightui (none: the tuto's own object)
    eng::Ref<eng::Object> speaker;
    eng::Ref<eng::Component> speakertext;
    eng::Ref<eng::Object> speakergreenbutton, speakerredbutton;
    float speakerscale = 0.7f;
    eng::Ref<eng::Object> regular, happy, sad;  // the speaker's pictures
    eng::Ref<eng::Object> quitbutton;  // leaves the tutorial (shown with every step)
    eng::Ref<eng::Object> thebubble;   // carrier of the bubble

    // --- State of the step shown ---
    std::string form;   // "speaker", "lesson", "menu", "blocker"; empty: none
    eng::Ref<eng::Object> target;  // the lifted element (menu step)
    std::vector<std::int32_t> listed;  // the block lesson's block numbers
    std::int32_t lessonmode = 0;       // 0 hook (with the arrow), 1 ordering
    std::vector<std::array<float, 4>> cut;  // the rectangles the window was cut around (canvas units)
    std::vector<std::size_t> paletteplain;  // palette blocks the palette form greyed, given back at close
    // Layout lines of the step shown (name, x, y, w, h in canvas units, top-left origin).
    struct box {
        std::string name;
        float x = 0, y = 0, w = 0, h = 0;
    };
    std::vector<box> layout() const;

    // Lines for the script driver: "tuto open FORM TEXT", "tuto event N", "tuto close".
    static inline std::function<void(const std::string&)> trace;

    // --- Opening a step (none: it cannot open yet) ---
    theevents* inittuto(const std::string& text, const std::string& green, const std::string& red, std::int32_t mood);
    theevents* inittuto(const std::vector<std::int32_t>& blocks, const std::string& text, std::int32_t mode,
                        const std::string& green = "", const std::string& red = "");
    theevents* inittuto2(const std::string& tag, const std::string& text, const std::string& green = "",
                         const std::string& red = "");
    // A bubble attached to an interface element (lifted, clicked: 100) or at a palette block.
    theevents* inittuto(eng::Object& element, const std::string& text, const std::string& c1, const std::string& c2);
    theevents* inittuto(std::uint32_t paletteid, const std::string& text, const std::string& c1, const std::string& c2);
    void inittuto3();
    void uninittuto();
    void tutotransition();
    // The window cut around blocks' rectangles (x, y, w, h; canvas units, top-left origin).
    void window(const std::vector<std::array<float, 4>>& rects);
    // The engine's dimming and event source (on their carriers, else on the tuto's object; none when absent).
    highlightui* highlight() const;
    theevents* events() const;
    // What Quit does during a tutorial.
    void onquittuto();
    void ongreen();
    void onred();

    // The canvas's size in its own units, and window pixels per unit.
    eng::vec3 screen() const;
    float scale() const;

    void start() override;
    void update() override;
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;

private:
    bool closeshown();
    void say(const std::string& l) const {
        if (trace) trace(l);
    }
    void speak(const std::string& text, const std::string& green, const std::string& red, std::int32_t mood);
    void placearrow(float angle, eng::vec3 at, eng::vec3 from, eng::vec3 to);
    void opened(const std::string& f, const std::string& text);
    void watchclicks(eng::Object& element);
    std::vector<std::array<float, 4>> lessonrects() const;
    void cutlesson();
    bubble* speech() const;
    void bubblebuttons(const std::string& c1, const std::string& c2);
    void showdim(bool on) const;
    theevents* fresh();  // the event source with no handler left, for a step opening
};
