/*
 * Shows a debug log in one scene text: start() shares its text object through a static handle,
 * which the static add() and text() use.
 */
#include "classroom/session/mylog.h"

#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace {
eng::ui::Text* textof(const eng::Ref<eng::Object>& r) {
    eng::Object* o = r.get();
    return o ? o->get<eng::ui::Text>() : nullptr;
}
}  // namespace

void mylog::start() {
    gmytext = mytext;
    if (auto* t = textof(gmytext)) t->setText("mydebug started\n");
}

void mylog::add(const std::string& line) {
    auto* t = textof(gmytext);
    if (!t) return;
    std::string s = t->text() + line + "\n";
    if (s.size() > kMaxChars) {
        // Cuts at a line end: 16010 characters search from 10, and the kept part starts after that
        // newline.
        auto cut = s.find('\n', s.size() - kMaxChars);
        s = cut == std::string::npos ? std::string() : s.substr(cut + 1);
    }
    t->setText(s);
}

std::string mylog::text() {
    auto* t = textof(gmytext);
    return t ? t->text() : std::string();
}
