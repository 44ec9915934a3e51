/*
 * Collects chosen devices and scenes and turns them into a publishing code. A pick starts in
 * devices() or scenes(), which store the mode and the awaited answer, goes through update(), which
 * fills the file dialog, and ends in doit() or doit2(), which append to both lists. inloaddlg is
 * held all that way, while waiting_ is cleared as soon as the answer arrives. A choice, a cancel
 * and a refusal each have to release inloaddlg, or the next pick and home() stay blocked.
 * publish() takes list2 as it stands.
 */
#include "classroom/admin/setupshop.h"

#include "classroom/admin/adminrequest.h"
#include "classroom/admin/adminui.h"
#include "classroom/admin/setup.h"
#include "core/vantormainmenustate.h"
#include "engine/core/reflect.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/ui/os.h"
#include "engine/widgets/filedialog.h"
#include "localisation/language.h"
#include "storage/misystems.h"
#include "storage/xyz.h"

namespace r = eng::reflect;

const r::Type* setupshop::reflectType() const {
    static bool done = false;
    if (!done) {
        done = true;
        r::define<setupshop>("setupshop", r::Kind::Component)
            .base<eng::Component>()
            .component()
            .field("mode", &setupshop::mode)
            .field("inloaddlg", &setupshop::inloaddlg)
            .field("listpanel", &setupshop::listpanel)
            .field("list", &setupshop::list)
            .field("list2", &setupshop::list2)
            .field("xyz", &setupshop::xyz);
    }
    return r::Registry::global().of<setupshop>();
}

// User "7" with list2 "de$3" gives the plain text "vS:7:de$3"; CryptString writes its result into
// code, the second argument.
std::string setupshop::publishingcode(const std::string& userid, const std::string& l2) {
    std::string code;
    xyz::CryptString("vS:" + userid + ":" + l2, code, 1);
    return code;
}

std::vector<std::vector<std::string>> setupshop::devicelist(const std::string& a) {
    std::vector<std::vector<std::string>> out;
    if (a.rfind("*OKI*", 0) != 0) return out;
    for (const std::string& rec : eng::text::split(a.substr(5), ';')) {
        auto f = eng::text::split(rec, '%');
        if (f.size() < 4 || f[0].empty()) continue;  // a three-letter device is offered: only empty names go
        // Records of four or five fields are padded with empty strings so that f[5] can be read:
        // "Arm%d1%u2%12" becomes Arm, d1, u2, 12 and an empty icon. f[4] is not passed on.
        f.resize(6);
        out.push_back({f[0], f[1], f[2], f[3], f[5]});
    }
    return out;
}

void setupshop::robotrw() { devices(0); }
void setupshop::robotro() { devices(1); }
void setupshop::scenerw() { scenes(0); }
void setupshop::scenero() { scenes(1); }

void setupshop::devices(std::int32_t m) {
    // A second request during a pick would overwrite mode, which doit() and doit2() read only once
    // the choice is made.
    if (inloaddlg || !xyz.get()) return;
    inloaddlg = true;
    mode = m;
    waiting_ = 20;
    xyz.get()->getdeviceslist(xyz::userid, false);
}

void setupshop::scenes(std::int32_t m) {
    if (inloaddlg || !xyz.get()) return;
    inloaddlg = true;
    mode = m;
    waiting_ = 9;
    xyz.get()->getscenelist(xyz::userid, false);
}

void setupshop::failed(const std::string& a) {
    // The wait ends, so the selection buttons and the way home work again.
    inloaddlg = false;
    adminui::inform(world(), language::gettranslation("Echec :") + " " + adminui::meaning(a));
}

void setupshop::update() {
    std::vector<std::pair<std::string, eng::Object*>> named;
    if (eng::Object* root = world().find("Canvas"))
        for (const char* n : {"robotrw", "robotro", "scenerw", "scenero", "publish", "home"})
            named.emplace_back(n, root->findChild(n));
    adminui::controls(world(), named, controls_);
    class xyz* c = xyz.get();
    // phase9 is static and the setup component polls it too, so an answer is taken here only while
    // waiting_ says this component asked for one.
    if (!c || !waiting_) return;
    auto& d = eng::widgets::FileDialog::get(world());
    // Sets what both kinds of list share and opens the dialog, so entries and onSuccess must be
    // filled before the call. The reference captures serve only during this update(); onCancel,
    // which runs later, keeps just this.
    auto opendialog = [&](const std::string& title) {
        d.serverList = true;
        d.language = language::newlang;
        d.filters = {"."};
        d.title = language::gettranslation(title);
        d.selectLabel = language::gettranslation("Sélectionner");
        d.cancelLabel = language::gettranslation("Annuler");
        d.onCancel = [this] { cancel(); };
        d.open();
    };
    if (waiting_ == 20 && xyz::phase20 == 3) {
        xyz::phase20 = 0;
        waiting_ = 0;
        const std::string a = adminrequest::read(c->answer20, adminrequest::firstslot, false);
        if (a.rfind("*OKI*", 0) != 0) return failed(a);
        d.reset();
        d.userId = xyz::userid;
        d.deleteLabel = language::gettranslation("Supprimer");
        d.iconDecoder = [](const std::string& icon) { return misystems::decodeicon(icon); };
        for (const auto& f : devicelist(a)) d.entries.push_back({f[0], xyz::listdate(f[1]), f[3], f[2], f[4]});
        // The callback runs after update() has returned, so it carries its own copy of the entries
        // and does not depend on what the dialog holds by then.
        std::vector<eng::widgets::FileDialog::Entry> entries = d.entries;
        d.onSuccess = [this, entries](const eng::widgets::FileDialog::Result& r) {
            const std::string name = xyz::lookupname(r.path);
            // The name is compared as given, then with both sides reduced by lookupname. The first
            // match ends the callback; cancel() is reached only without one, and frees inloaddlg.
            for (const auto& e : entries)
                if (e.name == r.path || xyz::lookupname(e.name) == name) return doit(name, e.id);
            cancel();
        };
        opendialog("Sélection d'un système");
    }
    if (waiting_ == 9 && xyz::phase9 == 3) {
        xyz::phase9 = 0;
        waiting_ = 0;
        // A refusal comes framed, a list plain.
        const std::string a = adminrequest::read(c->answer9, adminrequest::firstslot, false);
        if (a.rfind("*OKI*", 0) != 0) return failed(a);
        d.reset();
        d.userId = xyz::userid;
        std::vector<eng::widgets::FileDialog::Entry> entries;
        // Scenes go through the filter of setup, so names under four characters are missing here,
        // whereas devicelist() keeps short names.
        for (const auto& f : setup::scenelist(a)) entries.push_back({f[0], xyz::listdate(f[1]), f[3], f[2], ""});
        d.entries = entries;
        d.onSuccess = [this, entries](const eng::widgets::FileDialog::Result& r) {
            for (const auto& e : entries)
                if (e.name == r.path) return doit2(e.name, e.id);
            cancel();
        };
        opendialog("Sélection d'une scène");
    }
}

void setupshop::doit(const std::string& name, const std::string& id) {
    adminui::setactive(listpanel.get(), true);
    // Separators go before an item, and only when the list already has one, so neither string ends
    // in a separator. With list2 at "de$3", a use-only device of id 8 makes it "de$3;du$8".
    if (!list.empty()) list += "\n";
    if (!list2.empty()) list2 += ";";
    list += (mode == 0 ? "editable device:" : "usable only device:") + name;
    list2 += std::string(mode == 0 ? "de" : "du") + "$" + id;
    if (eng::Object* p = listpanel.get()) adminui::settext(p->findChild("text"), list);
    inloaddlg = false;
}

// Appends to the same two strings as doit(), so the separators and the "$" form must stay alike in
// both.
void setupshop::doit2(const std::string& name, const std::string& id) {
    adminui::setactive(listpanel.get(), true);
    if (!list.empty()) list += "\n";
    if (!list2.empty()) list2 += ";";
    list += (mode == 0 ? "editable scene:" : "usable only scene:") + name;
    list2 += std::string(mode == 0 ? "se" : "su") + "$" + id;
    if (eng::Object* p = listpanel.get()) adminui::settext(p->findChild("text"), list);
    inloaddlg = false;
}

// Frees the next pick and leaves the items chosen so far in place.
void setupshop::cancel() { inloaddlg = false; }

void setupshop::publish() {
    const std::string code = publishingcode(xyz::userid, list2);
    adminui::box(world(), language::gettranslation("Code SKU de publication ") + ": " + code,
                 {{"Envoyer par email", [code](const std::vector<std::string>&) { eng::openUrl(maillink(code)); }},
                  {"Fermer", [](const std::vector<std::string>&) {}}});
}

void setupshop::home() {
    if (!inloaddlg) world().loadScene(vantormainmenustate::scene_menu);
}
