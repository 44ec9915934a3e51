#include "classroom/admin/adminui.h"

#include <cstdio>
#include <cstdlib>

#include "engine/io/files.h"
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
    if (!trace) return;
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
    // An open file dialog's entries by listed name ("dialog.entry.maze1"), its name field and buttons.
    if (eng::widgets::FileDialog::isOpen(w)) {
        auto names = eng::widgets::FileDialog::get(w).listedNames();
        for (eng::Object* root : w.roots())
            root->walk([&](eng::Object& o) {
                if (!o.activeInHierarchy()) return true;
                const std::string& n = o.name();
                if (n.rfind("Row ", 0) == 0) {
                    const std::size_t i = std::size_t(std::atoi(n.c_str() + 4));
                    std::string entry = i < names.size() ? names[i] : n.substr(4);
                    for (char& ch : entry)
                        if (ch == ' ' || ch == '\t') ch = '_';
                    all.emplace_back("dialog.entry." + entry, &o);
                } else if (n == "Select" || n == "Cancel" || n == "Name") {
                    all.emplace_back("dialog." + n, &o);
                }
                return true;
            });
    }
    for (const auto& [name, o] : all) {
        if (!o || !o->activeInHierarchy()) continue;
        glm::vec4 r = eng::ui::rectOf(*o).screenRect();
        char b[64];
        std::snprintf(b, sizeof b, " %d %d %d %d", int(r.x), int(h - r.y - r.w), int(r.z), int(r.w));
        now += "control " + name + b + "\n";
    }
    if (now == last) return;
    last = now;
    std::size_t start = 0;
    for (std::size_t p; (p = now.find('\n', start)) != std::string::npos; start = p + 1) say(now.substr(start, p - start));
}

void setactive(eng::Object* o, bool on) {
    if (o) o->setActive(on);
}

std::string textof(eng::Object* o) {
    if (!o) return {};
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
        if (found.find(c) == std::string::npos) found += c;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '*' || c == '%' || c == '^' || (c == ';' && !semicolonallowed)) {
            add(std::string(1, char(c)));
        } else if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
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
    d.reset();
    d.save = save;
    d.language = language::newlang;
    d.filters = {".txt", ".csv"};
    d.title = language::gettranslation(save ? "Enregistrement d'un fichier texte" : "Chargement d'un fichier texte");
    d.selectLabel = language::gettranslation("Sélectionner");
    d.cancelLabel = language::gettranslation("Annuler");
    d.onSuccess = [chosen](const eng::widgets::FileDialog::Result& r) { chosen(r.path); };
    d.open();
}

std::string readfile(const std::string& path) {
    auto b = eng::files::readBytes(path);
    return b ? std::string(b->begin(), b->end()) : std::string();
}

}  // namespace adminui
