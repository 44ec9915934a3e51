/*
 * Runs the screen's exchanges with the storage service by polling. A request sets phase_, and
 * update() waits for the matching static phase flag to reach 3, puts both back to 0 and reads the
 * answer. Sharing takes two rounds: sharout() fetches the list, then the name picked in the file
 * dialog goes to dosharout(), which asks for the token shown in a box. ids and names_ carry the
 * list from the first round to the second, so they must keep the same length and order. Importing
 * is one round, started from the code box.
 */
#include "classroom/admin/setup.h"

#include <algorithm>

#include "classroom/admin/adminrequest.h"
#include "classroom/admin/adminui.h"
#include "core/vantormainmenustate.h"
#include "engine/core/reflect.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/ui/os.h"
#include "engine/widgets/filedialog.h"
#include "localisation/language.h"
#include "storage/xyz.h"

namespace r = eng::reflect;

const r::Type* setup::reflectType() const {
    static bool done = false;
    if (!done) {
        done = true;
        r::define<setup>("setup", r::Kind::Component)
            .base<eng::Component>()
            .component()
            .field("xyz", &setup::xyz)
            .field("ids", &setup::ids);
    }
    return r::Registry::global().of<setup>();
}

std::string setup::sharingcode(const std::string& typed) {
    std::string s(eng::text::trim(typed));
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // I, O, 0 and 1 are left out, so a code typed with one of them comes back empty. Only the ends
    // were trimmed: a blank inside the code is not in this table either and fails the same way.
    static const std::string alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    if (s.size() != 20) return {};
    for (char c : s)
        if (alphabet.find(c) == std::string::npos) return {};
    return s;
}

std::vector<std::vector<std::string>> setup::scenelist(const std::string& a) {
    std::vector<std::vector<std::string>> out;
    if (a.size() <= 4 || a.rfind("*OKI*", 0) != 0) return out;
    for (const std::string& rec : eng::text::split(a.substr(5), ';')) {
        auto f = eng::text::split(rec, '%');
        // An empty piece after the closing ";" has too few fields and is dropped here.
        if (f.size() < 4) continue;
        // Length is counted in UTF-16 units because accented letters take two bytes in UTF-8:
        // "Été" is 5 bytes but 3 units, so it is dropped.
        if (eng::text::toUtf16(f[0]).size() < 4) continue;
        f.resize(4);
        out.push_back(std::move(f));
    }
    return out;
}

std::string setup::maillink(const std::string& name, const std::string& code) {
    return "mailto:?subject=vantor sharing code (" + name + ")&body=" + code;
}

void setup::home() { world().loadScene(vantormainmenustate::scene_menu); }
void setup::setusers() { world().loadScene(6); }
void setup::setgroups() { world().loadScene(7); }
void setup::setshop() { world().loadScene(8); }

void setup::sharout() {
    if (phase_ != 0 || !xyz.get()) return;
    phase_ = 1;
    xyz.get()->getscenelist(xyz::userid, false);
}

void setup::sharin() {
    adminui::box(world(), language::gettranslation("Entrez le code de partage"),
                 {{"OK", [this](const std::vector<std::string>& f) { dosharin(f.empty() ? "" : f[0]); }},
                  {"Annuler", [](const std::vector<std::string>&) {}}},
                 {{"Code", ""}});
}

void setup::dosharin(const std::string& typed) {
    const std::string code = sharingcode(typed);
    // A malformed code stops here, before phase_ changes, so nothing is sent and update() has no
    // answer to wait for.
    if (code.empty() || !xyz.get()) return adminui::inform(world(), language::gettranslation("Le code est erronné"));
    phase_ = 3;
    xyz.get()->importsharedscene(xyz::userid, code);
}

void setup::dosharout(const std::string& name) {
    if (!xyz.get()) return;
    // The position found in names_ is also the position in ids, which gives the id to send. A name
    // that is not listed ends the call with phase_ untouched.
    auto at = std::find(names_.begin(), names_.end(), name);
    if (at == names_.end()) return;
    sharing_ = name;
    phase_ = 2;
    xyz.get()->issuesharingtoken("s", ids[std::size_t(at - names_.begin())], false);
}

void setup::update() {
    std::vector<std::pair<std::string, eng::Object*>> named;
    if (eng::Object* root = world().find("Canvas"))
        for (const char* n : {"home", "setusers", "setgroups", "setshop", "sharout", "sharin"})
            named.emplace_back(n, root->findChild(n));
    adminui::controls(world(), named, controls_);
    // The member xyz hides the class of that name, so the type needs "class" in front. Before "::"
    // the lookup passes over the member, which is why xyz::phase9 works as written.
    class xyz* c = xyz.get();
    if (!c) return;
    if (phase_ == 1 && xyz::phase9 == 3) {
        xyz::phase9 = 0;
        phase_ = 0;
        // A refusal comes framed, a list plain.
        const std::string a = adminrequest::read(c->answer9, adminrequest::firstslot, false);
        auto list = scenelist(a);
        ids.clear();
        names_.clear();
        // scenelist() returns nothing both for a refusal and for a list without usable names, so
        // the prefix is tested again. An accepted but empty list still opens the dialog.
        if (a.size() <= 4 || a.rfind("*OKI*", 0) != 0) {
            adminui::inform(world(), language::gettranslation("Echec :") + " " + adminui::meaning(a));
            return;
        }
        auto& d = eng::widgets::FileDialog::get(world());
        d.reset();
        d.serverList = true;
        d.language = language::newlang;
        d.filters = {"."};
        d.title = language::gettranslation("Sélection d'une scène à partager");
        d.selectLabel = language::gettranslation("Sélectionner");
        d.cancelLabel = language::gettranslation("Annuler");
        d.userId = xyz::userid;
        for (const auto& f : list) {
            d.entries.push_back({f[0], xyz::listdate(f[1]), f[3], f[2], ""});
            ids.push_back(f[3]);
            names_.push_back(f[0]);
        }
        d.onSuccess = [this](const eng::widgets::FileDialog::Result& r) { dosharout(xyz::lookupname(r.path)); };
        d.open();
    }
    if (phase_ == 2 && xyz::phase43 == 3) {
        xyz::phase43 = 0;
        phase_ = 0;
        const std::string a = xyz::answer43;
        // The prefix alone is 5 characters, so a longer answer is needed for the token to hold
        // anything.
        if (a.rfind("*OKI*", 0) != 0 || a.size() <= 5) {
            adminui::inform(world(), language::gettranslation("Echec :") + " " + adminui::meaning(a));
            return;
        }
        const std::string token = a.substr(5), name = sharing_;
        adminui::box(world(), language::gettranslation("Code de partage :") + " " + token,
                     {{"Envoyer par email",
                       [name, token](const std::vector<std::string>&) { eng::openUrl(maillink(name, token)); }},
                      {"Annuler", [](const std::vector<std::string>&) {}}});
    }
    if (phase_ == 3 && xyz::phase26 == 3) {
        xyz::phase26 = 0;
        phase_ = 0;
        const std::string a = xyz::answer26;
        if (a.size() > 4 && a.rfind("*OKI*", 0) == 0) adminui::inform(world(), language::gettranslation("Scène importée"));
        else if (a == "*NO1*") adminui::inform(world(), language::gettranslation("Le code est erronné"));
        else adminui::inform(world(), language::gettranslation("L'import a échoué"));
    }
}
