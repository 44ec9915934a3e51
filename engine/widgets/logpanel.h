#pragma once
// LogPanel: the engine log's recent lines in a scrolling list, newest at the bottom, refreshed when the
// ring changes.
#include <string>

#include <glm/glm.hpp>

#include "engine/ui/events.h"

namespace eng::ui {
class Text;
class ScrollRect;
}

namespace eng::widgets {

class LogPanel : public eng::ui::UiBehaviour {
public:
    static LogPanel& make(eng::Object* parent, const std::string& name, glm::vec2 size);
    int maxLines = 200;
    const std::string& shown() const { return shown_; }
    void update() override;
    const reflect::Type* reflectType() const override;

private:
    friend struct WidgetTypes;
    eng::ui::Text* text_ = nullptr;
    eng::ui::ScrollRect* scroll_ = nullptr;
    std::string shown_;
};

}  // namespace eng::widgets
