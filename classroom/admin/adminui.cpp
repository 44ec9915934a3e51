/*
 * Gives the administration screens their boxes, file dialogs, translated outcomes and tables. A
 * table is made by copying templates: createcols places the headers, tableline adds a line,
 * tablecell and buttoncell fill it and record column and line in each dataref, then sizelines sets
 * the content height and placecols aligns the headers with the first line. A missing template or
 * parent makes copyof return null, which the table helpers pass on or stop at. Boxes, imports and
 * the rectangles of shown controls are also written as text lines through say, for window checks
 * to read.
 */
#include "classroom/admin/adminui.h"

#include <cstdio>
#include <cstdlib>

#include "classroom/admin/dataref.h"
#include "core/vantormain.h"
#include "engine/io/files.h"
#include "engine/ui/builders.h"
#include "engine/ui/layout.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/recttransform.h"
#include "engine/widgets/filedialog.h"
#include "localisation/language.h"

namespace adminui {

void box(eng::World& w, const std::string& text, std::vector<eng::widgets::MessageButton> buttons,
         std::vector<eng::widgets::MessageField> fields) {
    std::string line = "box " + text;
    // A label without a row in the language table stays as given. The text itself is not
    // translated here, so callers pass it already translated. The trace shows button labels as
    // they appear on screen, for example "box TEXT | Oui | Non"; field labels are not traced.
    for (auto& b : buttons) {
        if (language::findrow(b.label)) b.label = language::gettranslation(b.label);
        line += " | " + b.label;
    }
    for (auto& f : fields)
        if (language::findrow(f.label)) f.label = language::gettranslation(f.label);
    say(line);
    eng::widgets::MessageBox::show(w, "", text, std::move(buttons), std::move(fields));
}

void inform(eng::World& w, const std::string& text) {
    box(w, text, {{"OK", [](const std::vector<std::string>&) {}}});
}

void controls(eng::World& w, const std::vector<std::pair<std::string, eng::Object*>>& named, std::string& last) {
    // Without a trace the lines would go nowhere, so the walk over the elements is spared.
    if (!trace) return;
    std::string now = controllines(w, named);
    if (now == last) return;
    last = now;
    std::size_t start = 0;
    // Relies on every line ending in a line break, as controllines guarantees: text after the last
    // break would not be printed. "a\nb\n" is said as "a", then "b".
    for (std::size_t p; (p = now.find('\n', start)) != std::string::npos; start = p + 1) say(now.substr(start, p - start));
}

// Collects name and element pairs from the caller, open boxes and the file dialog first, then
// turns the shown ones into lines in one pass. The dialog's row texts are gathered apart and come
// last.
std::string controllines(eng::World& w, const std::vector<std::pair<std::string, eng::Object*>>& named) {
    const float h = float(w.service<eng::RenderSystem>().screenHeight());
    std::string now;
    std::vector<std::pair<std::string, eng::Object*>> all = named;
    // The buttons of an open box, by label ("box.OK"): window checks press them.
    for (auto* b : w.allOfType<eng::widgets::MessageBox>())
        if (b->object().activeInHierarchy() && !b->object().destroying())
            for (eng::Object* o : b->buttonObjects()) all.emplace_back("box." + textof(o), o);
    for (auto* b : w.allOfType<eng::widgets::MessageBox>())
        if (b->object().activeInHierarchy() && !b->object().destroying())
            for (std::size_t i = 0; i < b->fieldObjects().size(); ++i)
                all.emplace_back("box.field." + std::to_string(i), b->fieldObjects()[i]);
    // An open file dialog's entries by listed name ("dialog.entry.maze1"), its name field and buttons; and
    // each entry as its row reads ("dialog row maze1    2026-12-28 10:05    7").
    std::string rows;
    if (eng::widgets::FileDialog::isOpen(w)) {
        auto names = eng::widgets::FileDialog::get(w).listedNames();
        for (eng::Object* root : w.roots())
            root->walk([&](eng::Object& o) {
                if (!o.activeInHierarchy()) return true;
                const std::string& n = o.name();
                if (n.rfind("Row ", 0) == 0) {
                    // The number in the object's name is the index into the listed names: "Row 2"
                    // takes names[2]. Past the end of the list, the text after "Row " serves as
                    // the name.
                    const std::size_t i = std::size_t(std::atoi(n.c_str() + 4));
                    std::string entry = i < names.size() ? names[i] : n.substr(4);
                    // Spaces separate the parts of a control line, so a name may not contain one:
                    // "my maze" becomes "dialog.entry.my_maze".
                    for (char& ch : entry)
                        if (ch == ' ' || ch == '\t') ch = '_';
                    all.emplace_back("dialog.entry." + entry, &o);
                    rows += "dialog row " + textof(&o) + "\n";
                } else if (n == "Select" || n == "Cancel" || n == "Name") {
                    all.emplace_back("dialog." + n, &o);
                }
                return true;
            });
    }
    for (const auto& [name, o] : all) {
        if (!o || !o->activeInHierarchy()) continue;
        glm::vec4 r = eng::ui::rectOf(*o).screenRect();
        // Large enough for four numbers of up to 11 characters, each with a space, and the final
        // zero: 49 bytes.
        char b[64];
        // The rectangle counts y from the bottom of the screen, the line from the top. With a
        // height of 600, a rectangle at x 20, y 100, 80 wide and 40 high gives " 20 460 80 40",
        // since 600 - 100 - 40 = 460.
        std::snprintf(b, sizeof b, " %d %d %d %d", int(r.x), int(h - r.y - r.w), int(r.z), int(r.w));
        now += "control " + name + b + "\n";
    }
    return now + rows;
}

void setactive(eng::Object* o, bool on) {
    if (o) o->setActive(on);
}

std::string textof(eng::Object* o) {
    if (!o) return {};
    // An input field takes precedence over a text found below it; settext looks in the same order,
    // so both address the same content.
    if (auto* f = o->get<eng::ui::InputField>()) return f->text();
    if (auto* t = o->getInChildren<eng::ui::Text>(true)) return t->text();
    return {};
}

void settext(eng::Object* o, const std::string& s) {
    if (!o) return;
    if (auto* f = o->get<eng::ui::InputField>()) f->setTextWithoutNotify(s);
    else if (auto* t = o->getInChildren<eng::ui::Text>(true)) t->setText(s);
}

std::string meaning(const std::string& a) {
    static const std::pair<const char*, const char*> codes[] = {
        {"*NO1*", "Introuvable"},
        {"*NO3*", "Vous n'êtes plus connecté"},
        {"*NO5*", "Opération non permise pour ce compte"},
        {"*NO6*", "Ce nom contient des caractères non permis ou est trop long"},
        {"*NO9*", "Trop d'essais : réessayez dans quelques minutes"},
        {"*NO10*", "L'espace de stockage du compte est plein"},
        {"*NO11*", "Ce nom existe déjà"},
        {"err", "Le serveur ne répond pas"},
    };
    for (const auto& [code, text] : codes)
        if (a == code) return language::gettranslation(text);
    return a;
}

std::string refused(const std::string& s, bool semicolonallowed) {
    std::string found;
    auto add = [&](const std::string& c) {
        // Searching what was already found keeps each character once: "a*b%*" gives "*%".
        if (found.find(c) == std::string::npos) found += c;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Read as unsigned, because with a signed char the bytes of accented letters would be
        // negative and count as control characters below.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '*' || c == '%' || c == '^' || (c == ';' && !semicolonallowed)) {
            add(std::string(1, char(c)));
        } else if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            // "§" is the two bytes C2 A7 in UTF-8. Both are taken together, and other characters
            // that begin with C2 pass.
            add(b);
        } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA7) {
            add("\xC2\xA7");
            ++i;
        }
    }
    return found;
}

void refusedbox(eng::World& w, const std::string& chars) {
    inform(w, language::gettranslation("Ces caractères ne sont pas permis :") + " " + chars);
}

void textfiledialog(eng::World& w, bool save, std::function<void(const std::string&)> chosen) {
    auto& d = eng::widgets::FileDialog::get(w);
    // The dialog is fetched from the world rather than made here, so its settings are written anew
    // for each use, before it opens.
    d.reset();
    d.save = save;
    d.language = language::newlang;
    d.filters = {".txt", ".csv"};
    d.title = language::gettranslation(save ? "Enregistrement d'un fichier texte" : "Chargement d'un fichier texte");
    d.selectLabel = language::gettranslation("Sélectionner");
    d.cancelLabel = language::gettranslation("Annuler");
    // chosen is captured by value, since the callback may run after this function has returned.
    d.onSuccess = [chosen](const eng::widgets::FileDialog::Result& r) { chosen(r.path); };
    d.open();
}

std::string readfile(const std::string& path) {
    auto b = eng::files::readBytes(path);
    // An unreadable file and an empty one give the same result, so callers cannot tell them apart.
    return b ? std::string(b->begin(), b->end()) : std::string();
}

void outcome(eng::World& w, bool ok, const std::string& answer) {
    // In French, the answer "*NO11*" reads "Echec : Ce nom existe déjà".
    inform(w, ok ? language::gettranslation("Opération réalisée avec succès")
                 : language::gettranslation("Echec :") + " " + meaning(answer));
}

void confirm(eng::World& w, const std::string& text, std::function<void()> yes) {
    box(w, text, {{"Oui", [yes](const std::vector<std::string>&) { yes(); }}, {"Non", [](const std::vector<std::string>&) {}}});
}

void importing(eng::Object* label, const std::string& name) {
    // An empty name only hides the label: its old text stays and nothing is traced.
    setactive(label, !name.empty());
    if (name.empty()) return;
    settext(label, name);
    say("import " + name);
}

namespace {
// tableline steps by this height and sizelines multiplies by it, so the content ends exactly under
// the last line.
constexpr float kLineHeight = 32, kButtonCell = 160;

void leftmiddle(eng::Object& o, float x) {
    auto& r = eng::ui::rectOf(o);
    // Anchor and pivot both sit at the middle of the left edge, so x is the distance between the
    // left edges of line and cell, and a cell of any height is centred in its line.
    r.setAnchors({0, 0.5f}, {0, 0.5f});
    r.setPivot({0, 0.5f});
    r.setAnchoredPosition({x, 0});
}

eng::Object* copyof(eng::World& w, eng::Object* model, eng::Object* parent, const std::string& name) {
    if (!model || !parent) return nullptr;
    eng::Object* o = w.instantiate(*model, parent, false);
    o->setName(name);
    // Shows the copy even when its template is itself switched off.
    o->setActive(true);
    return o;
}
}  // namespace

tablemodels maketablemodels(eng::Object* parent, float linewidth) {
    tablemodels m;
    eng::Object* holder = eng::ui::makeElement(parent, "models", {0, 0});
    auto* t = eng::ui::makeText(holder, "colnamemodel", "", {200, 30}, 15, eng::text::Align::MiddleLeft);
    t->color = {1, 1, 1, 1};
    m.colname = &t->object();
    m.line = eng::ui::makeElement(holder, "linemodel", {linewidth, kLineHeight});
    auto& lr = eng::ui::rectOf(*m.line);
    lr.setAnchors({0, 1}, {0, 1});
    lr.setPivot({0, 1});
    auto* in = eng::ui::makeInputField(holder, "ifmodel", {198, kLineHeight - 2});
    in->characterLimit = 64;
    m.text = &in->object();
    auto* tg = eng::ui::makeToggle(holder, "togglemodel", "", {198, kLineHeight - 2});
    m.toggle = &tg->object();
    for (eng::Object* c : {m.text, m.toggle}) {
        // Added to the templates so that the copies carry them; tablecell then fills in column,
        // line and width.
        c->add<dataref>();
        c->add<eng::ui::LayoutElement>();
    }
    m.buttons = eng::ui::makeElement(holder, "buttonsemodel", {kButtonCell, kLineHeight});
    m.buttons2 = eng::ui::makeElement(holder, "buttonsemodel2", {kButtonCell, kLineHeight});
    auto* v = eng::ui::makeButton(m.buttons, "val", language::gettranslation("Valider"), {76, kLineHeight - 4});
    eng::ui::rectOf(v->object()).setAnchoredPosition({-40, 0});
    auto* d = eng::ui::makeButton(m.buttons, "del", language::gettranslation("Supprimer"), {76, kLineHeight - 4});
    eng::ui::rectOf(d->object()).setAnchoredPosition({40, 0});
    auto* o = eng::ui::makeButton(m.buttons2, "open", language::gettranslation("Ouvrir"), {120, kLineHeight - 4});
    for (eng::Object* c : {m.buttons, m.buttons2}) c->add<dataref>();
    auto* b = m.buttons->add<buts>();
    b->val = &v->object();
    b->del = &d->object();
    // The open button is held in val, and del stays empty; cellbutton tells the two kinds of cell
    // apart by the button's name.
    m.buttons2->add<buts>()->val = &o->object();
    // Hiding the holder hides all the templates at once. Copies are placed under another parent,
    // so this does not affect them.
    holder->setActive(false);
    return m;
}

void createcols(eng::World& w, eng::Object* colname, eng::Object* colcontent,
                const std::vector<std::pair<std::string, float>>& cols) {
    float x = 0;
    for (const auto& [title, cx] : cols) {
        const std::string shown = vantormain::tolanguagespecific2(title);
        eng::Object* h = copyof(w, colname, colcontent, "col." + shown);
        if (!h) return;
        settext(h, shown);
        auto& r = eng::ui::rectOf(*h);
        r.setAnchors({0, 1}, {0, 1});
        r.setPivot({0, 0});
        r.setSizeDelta({cx, 30});
        r.setAnchoredPosition({x, -15});
        // Widths of 100, 60 and 80 put the headers at 0, 100 and 160.
        x += cx;
    }
}

eng::Object* tableline(eng::World& w, eng::Object* model, eng::Object* parent, std::size_t i) {
    eng::Object* line = copyof(w, model, parent, "line." + std::to_string(i));
    if (line) eng::ui::rectOf(*line).setAnchoredPosition({0, -kLineHeight * float(i)});
    return line;
}

eng::Object* tablecell(eng::World& w, eng::Object* model, eng::Object* line, const std::string& tag, int col,
                       int lineno, float cx, float x) {
    eng::Object* o = copyof(w, model, line, "cell." + tag + "." + std::to_string(col));
    if (!o) return nullptr;
    // The cell is drawn 2 units smaller than its column, which leaves a gap to its neighbours,
    // while the layout width below stays the full cx.
    eng::ui::rectOf(*o).setSizeDelta({cx - 2, kLineHeight - 2});
    leftmiddle(*o, x);
    if (auto* le = o->get<eng::ui::LayoutElement>()) le->minWidth = le->preferredWidth = cx;
    if (auto* d = o->get<dataref>()) d->col = col, d->line = lineno;
    return o;
}

eng::Object* buttoncell(eng::World& w, eng::Object* model, eng::Object* line, const std::string& tag, int col,
                        int lineno, float x) {
    eng::Object* o = copyof(w, model, line, "buttons." + tag);
    if (!o) return nullptr;
    leftmiddle(*o, x);
    if (auto* d = o->get<dataref>()) d->col = col, d->line = lineno;
    return o;
}

eng::Object* cellbutton(eng::Object* cell, const std::string& which) {
    if (!cell) return nullptr;
    auto* b = cell->get<buts>();
    if (!b) return nullptr;
    // Any name but "del" picks val, so the name check on the next line is what decides: asking a
    // validate/delete cell for "open" gives null, as does asking an open cell for "val".
    eng::Object* o = which == "del" ? b->del.get() : b->val.get();
    return o && o->name() == which ? o : nullptr;
}

void wirebuttons(eng::Object* cell, std::function<void()> val, std::function<void()> del, bool isnew) {
    eng::Object* v = cellbutton(cell, "val");
    eng::Object* d = cellbutton(cell, "del");
    // Listeners are added, not replaced, so a cell is to be wired once; a second call would make
    // each click run both handlers. A button the cell lacks is skipped.
    if (auto* b = v ? v->get<eng::ui::Button>() : nullptr) b->onClick.addListener(std::move(val));
    if (auto* b = d ? d->get<eng::ui::Button>() : nullptr) b->onClick.addListener(std::move(del));
    setactive(v, false);
    // The new line has no stored entry yet, so it offers no deletion.
    setactive(d, !isnew);
}

void clearlines(eng::World& w, eng::Object* content) {
    if (content)
        for (eng::Object* ch : content->children()) w.destroy(ch);
}

void sizelines(eng::Object* content, std::size_t lines) {
    // Five lines make 160 units. Zero lines shrink the content to nothing.
    if (content) eng::ui::rectOf(*content).setSizeDelta({0, kLineHeight * float(lines)});
}

void placecols(eng::Object* colcontent, const std::vector<eng::Object*>& firstcells, int minchildren) {
    if (!colcontent || firstcells.empty() || !firstcells[0]) return;
    eng::Object* line0 = firstcells[0]->parent();
    // A line with too few children leaves the headers where createcols put them.
    if (!line0 || line0->childCount() <= minchildren) return;
    // Header c is child c of colcontent, so the headers must be its first children, in column
    // order. The loop ends with the shorter of the two lists, and a null cell leaves its header in
    // place.
    for (std::size_t c = 0; c < firstcells.size() && int(c) < colcontent->childCount(); ++c)
        if (eng::Object* o = firstcells[c])
            eng::ui::rectOf(*colcontent->child(int(c))).setAnchoredPosition({eng::ui::rectOf(*o).anchoredPosition().x, -15});
}

}  // namespace adminui
