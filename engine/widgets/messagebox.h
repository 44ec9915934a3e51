#pragma once
// MessageBox: a modal box with a title, a text (it scrolls when long), 0..2 labelled fields (masked ones
// show bullets) and 1..3 buttons in the order given. A button closes the box, then runs its action with
// the fields' texts in order. Enter presses the first button; the newest box is on top.
#include <functional>
#include <memory>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/events.h"

namespace eng::widgets {

struct MessageButton {
    std::string label;
    std::function<void(const std::vector<std::string>& fields)> action;
};

struct MessageField {
    std::string label;
    std::string text;
    bool masked = false;
};

class MessageBox : public eng::ui::UiBehaviour {
public:
    // Opens a box; its root object (under the dialog layer's modal cover).
    static MessageBox& show(World& w, const std::string& title, const std::string& text,
                            std::vector<MessageButton> buttons, std::vector<MessageField> fields = {},
                            bool popup = false);
    static int openCount(World& w);
    // Closes every box without running callbacks (a scene load does this by destroying the layer).
    static void closeAll(World& w);

    // Presses button i (0-based) as a click would.
    void press(int i);
    const std::vector<eng::Object*>& buttonObjects() const { return buttons_; }
    const std::vector<eng::Object*>& fieldObjects() const { return fields_; }
    std::string title, text;
    bool popup = false;

    void awake() override;
    void update() override;
    const reflect::Type* reflectType() const override;
    // Whether a long text is still being measured into its scroll view.
    bool measuring() const { return long_ != nullptr; }

private:
    friend struct WidgetTypes;
    // Finds its buttons and fields among its children and hooks the buttons (once; a copy of a box finds
    // its own when it wakes).
    void bind();
    std::vector<MessageButton> actions_;
    std::vector<eng::Object*> buttons_, fields_;
    eng::Object* cover_ = nullptr;
    double opened_ = 0;
    bool closed_ = false;
    bool bound_ = false;
    // A long text in blocks: every block has a height from the start (estimated from its lines until it is
    // measured), so the scroll range is whole at opening; blocks come into view measured, the others are
    // measured over the following frames.
    struct LongText {
        std::vector<std::string> blocks;
        std::vector<float> heights;
        std::vector<char> measured;
        std::vector<eng::Object*> texts;  // per block, once measured
        std::size_t next = 0;  // where the background pass goes on
        float width = 0;
        eng::Object* content = nullptr;
        float measure(std::size_t i) const;
        // Measures block i (known: heights[i] is its measure) and shows it; the blocks below move by what
        // its height changed, and the view keeps its place when the block is wholly above it.
        void settle(std::size_t i, bool known = false);
        // Settles the blocks the view shows, then others for up to budgetMs; true when all are measured.
        bool step(double budgetMs);
    };
    std::unique_ptr<LongText> long_;
};

}  // namespace eng::widgets
