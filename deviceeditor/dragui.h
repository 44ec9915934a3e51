#pragma once
// dragui: Shift-drag re-parenting in the parts tree. One sits on the label below each tree item; pressing
// it starts a drag (the label follows the pointer), entering another item's label while dragging marks the
// target, and releasing with Left Shift held asks the editor to move the dragged part under the target's
// part (taken in the editor's frame pass). Without Shift the label moves on the screen and nothing else.
#include <cstdint>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/core/values.h"
#include "engine/ui/events.h"

class vantordeviceeditor;
namespace eng::widgets {
class TreeView;
}

class dragui : public eng::ui::UiBehaviour {
public:
    static inline eng::Ref<eng::Object> dragging;   // the element being dragged
    static inline eng::Ref<eng::Object> lastenter;  // the last element entered during a drag
    static inline std::int32_t enddragtime = 0;     // tick (ms) of the last release
    // Part indexes of the pending move (-1 none) and of the part whose element was released last.
    static inline std::int32_t pleasedragsrc = -1, pleasedragtarget = -1, draged = -1;

    eng::vec2 delta{0.0f};       // pointer position at the press
    eng::vec3 initialpos{0.0f};  // the element's local position at the press

    // Adds the drag handling to every tree item's label and takes a pending move (the editor's frame pass).
    static void install(vantordeviceeditor& ed);
    static void frame(vantordeviceeditor& ed);
    // Id of the tree item whose object is o's parent; -1 when none.
    static std::int32_t getidfrommaintreeitempart(const eng::widgets::TreeView& tree, eng::Object* o);
    // True when part chi is neither par nor below it.
    static bool isnotachild(std::int32_t par, std::int32_t chi);

    std::uint32_t eventMask() const override;
    void onEvent(eng::ui::EventKind k, eng::ui::PointerEventData& d) override;
    void update() override;
    void onDestroy() override;
    const eng::reflect::Type* reflectType() const override;

private:
    void release();
    static void startdrag(eng::Object* e);
    bool held = false;  // the press this element took is still down
};
