/*
 * Mirrors the tail of the engine log: each update() joins the recent lines into one string and
 * touches the text only when that string has changed.
 */
#include "engine/widgets/logpanel.h"

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/ui/builders.h"

namespace eng::widgets {

using namespace eng::ui;

LogPanel& LogPanel::make(eng::Object* parent, const std::string& name, glm::vec2 size) {
    auto* sv = makeScrollView(parent, name, size);
    auto* t = makeText(&sv->content->object(), "Text", "", {0, 0}, 12, text::Align::UpperLeft);
    stretch(t->rectTransform(), {4, 2, 4, 2});
    t->settings.monospace = true;
    t->settings.wrap = false;
    auto* p = sv->object().add<LogPanel>();
    p->text_ = t;
    p->scroll_ = sv;
    return *p;
}

void LogPanel::update() {
    auto lines = Log::recent();
    std::string s;
    // Of 250 lines with maxLines 200, the first shown is 50. The test keeps the unsigned
    // subtraction from wrapping.
    std::size_t first = lines.size() > std::size_t(maxLines) ? lines.size() - std::size_t(maxLines) : 0;
    // Indexed by the level's number, so the order must follow the log's enum.
    static const char* levels[] = {"debug", "info", "warning", "error"};
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (!s.empty()) s += '\n';
        s += std::string("[") + levels[int(lines[i].level)] + "] " + lines[i].text;
    }
    if (s == shown_) return;
    // Read before the content is resized, so only a reader already at the bottom is kept there.
    bool atBottom = scroll_->normalizedPosition().y < 0.01f;
    shown_ = s;
    text_->setText(s);
    scroll_->content->setSizeDelta({0, text_->preferredSize().y + 8});
    if (atBottom) scroll_->setVerticalNormalizedPosition(0);
}

}  // namespace eng::widgets
