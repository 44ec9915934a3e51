// Re-translation of every loaded label from oldlang to newlang. A label remembers the row it was last
// written from: rows whose texts coincide in one language ("Défini le port" and "Met le port" may both be
// "Set the port") would otherwise send it back through the wrong row.
#include <unordered_map>

#include "engine/core/log.h"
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
