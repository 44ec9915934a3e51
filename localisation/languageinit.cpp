// Re-translation of every loaded label from oldlang to newlang. A label remembers the row it was last
// written from: rows whose texts coincide in one language ("Défini le port" and "Met le port" may both be
// "Set the port") would otherwise send it back through the wrong row.
#include <algorithm>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/io/files.h"
#include "engine/text/fonts.h"
#include "engine/core/world.h"
#include "engine/ui/graphic.h"
#include "localisation/language.h"

namespace {

struct written {
    std::size_t row;
    std::string text;  // what the label showed after the write
};

std::unordered_map<const eng::ui::Text*, written>& memory() {
    static std::unordered_map<const eng::ui::Text*, written> m;
    return m;
}

// The cell a label in language lang shows for the row: the row's English text stands in for an empty
// cell or a code that is none of the ten.
std::string_view shown(const langitem& r, int lang) {
    std::string_view c = r.cell(lang);
    return c.empty() ? r.en : c;
}

void tablecheck() {
    const auto& rows = language::langitems;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // Pairs with an earlier row are reported under that row's French text.
        for (std::size_t j = 0; j < k; ++j)
            if (rows[j].fr == rows[k].fr || rows[j]._i == rows[k]._i || rows[j]._i == 0)
                eng::Log::info(std::string(rows[j].fr));
    }
}

void retranslate(eng::ui::Text& t, int oldl, int newl, std::unordered_map<const eng::ui::Text*, written>& next) {
    if (t.showsUserInput()) return;
    const std::string& cur = t.text();
    if (cur.empty()) return;
    const auto& rows = language::langitems;
    auto& mem = memory();
    std::size_t hit = rows.size();
    if (auto it = mem.find(&t); it != mem.end() && it->second.text == cur && it->second.row < rows.size() &&
                                shown(rows[it->second.row], oldl) == cur)
        hit = it->second.row;
    for (std::size_t k = 0; hit == rows.size() && k < rows.size(); ++k)
        if (shown(rows[k], oldl) == cur) hit = k;
    if (hit == rows.size()) return;
    std::string nt(shown(rows[hit], newl));
    t.setText(nt);
    next[&t] = {hit, std::move(nt)};
}

}  // namespace

void language::init() {
    // The check is quadratic in the table; it says nothing for a sound table, so it runs once a run.
    static bool checked = false;
    if (!checked) {
        checked = true;
        tablecheck();
    }
    eng::World* w = eng::World::current();
    if (!w) return;
    int oldl = getlanguageindex(oldlang), newl = getlanguageindex(newlang);
    std::unordered_map<const eng::ui::Text*, written> next;
    std::vector<eng::ui::Text*> legacy;
    auto all = w->allOfType<eng::ui::Text>();
    for (auto* t : all)
        if (!dynamic_cast<eng::ui::MeshLabel*>(t)) {
            legacy.push_back(t);
            retranslate(*t, oldl, newl, next);
        }
    for (auto* t : w->allOfType<eng::ui::MeshLabel>()) retranslate(*t, oldl, newl, next);
    for (auto* t : legacy) t->setText(std::string(t->text()));
    // Loaded labels not written this time keep their row while they still show its text; labels gone
    // from the world are forgotten.
    for (auto* t : all)
        if (auto it = memory().find(t); it != memory().end() && !next.count(t)) next.emplace(t, it->second);
    memory() = std::move(next);
}

namespace {
const char* const savedfile = "vntlang.bin";

std::string savedpath() {
    const std::string& dir = eng::files::persistentDataPath();
    return dir.empty() ? std::string(savedfile) : dir + "/" + savedfile;
}
}  // namespace

void language::setlanguage(std::int32_t index) {
    if (index < 0 || index >= getlanguagenum()) index = 1;
    const std::string code = *getlanguageidstr(index);
    newlang = code;
    init();
    oldlang = code;
    eng::text::Fonts::init(code);
    eng::Bytes b(4);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(index) >> (8 * i));
    if (!eng::files::writeBytes(savedpath(), b)) eng::Log::info("the language choice could not be kept");
}

bool language::loadsavedlanguage() {
    auto b = eng::files::readBytes(savedpath());
    std::int32_t index = 0;
    bool ok = b && b->size() == 4;
    if (ok) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t((*b)[i]) << (8 * i);
        index = static_cast<std::int32_t>(v);
        if (index < 0 || index >= getlanguagenum()) index = 1;
    }
    newlang = ok ? *getlanguageidstr(index) : "fr";
    eng::text::Fonts::init(newlang);
    return ok;
}

void language::update() {
    const float dt = static_cast<float>(object().world().clock().unscaledDeltaTime());
    deltaTime += (dt - deltaTime) * 0.1f;
}

std::string language::frametimeline(float dt) {
    return eng::text::compose("{0:0.0} ms ({1:0.} fps)", {double(dt * 1000.0f), double(1.0f / dt)});
}

void language::onGui(eng::ui::Gui& gui) {
    if (!showframetime) return;
    const glm::ivec2 screen = gui.screenSize();
    eng::ui::GuiStyle style = eng::ui::Gui::defaultLabel();
    style.alignment = eng::text::Align::UpperLeft;
    style.fontSize = std::max(1, (2 * screen.y) / 200);
    style.textColor = {1, 1, 0, 1};
    gui.label({0, 0, float(screen.x), float((2 * screen.y) / 100)}, frametimeline(deltaTime), style);
}
