/*
 * Runs the table of a teacher's groups, each line holding a name, a list of scenes and two
 * switches. As on the pupils screen, handlers send requests and update() consumes the answers,
 * with build() making the lines and fill() writing them ten updates later. The list is asked for
 * again after a single add, an update, or the end of an import or a run of deletions. That reload
 * also takes the busy indicator away, since only fill() hides it. The import queue and deleting_
 * hold work that goes out one request at a time.
 */
#include "classroom/admin/mainscriptgrps.h"

#include <random>

#include "classroom/admin/adminui.h"
#include "classroom/admin/mainscript.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/ui/builders.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/layout.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"
#include "localisation/language.h"
#include "storage/login.h"

namespace r = eng::reflect;

namespace {

constexpr int kList = 1004, kAdd = 1005, kUpdate = 1006, kDelete = 1007;
const std::string kSection = "\xC2\xA7";

}  // namespace

std::string mainscriptgrps::randomstring() {
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::random_device rd;
    std::string s;
    // The 62 must match the length of alphabet: 10 digits and twice 26 letters, without the
    // closing zero byte.
    for (int i = 0; i < 8; ++i) s += alphabet[rd() % 62];
    return s;
}

mainscriptgrps::mainscriptgrps() {
    // Columns 0 and 1 hold text, 2 and 3 hold switches; build() picks the cell template by that
    // split and puts the buttons in cell 4.
    static const std::pair<const char*, std::int32_t> cols[] = {
        {"Nom", 200}, {"Nom(s) des scènes", 200}, {"Editeur de scènes", 200}, {"Editeur de systèmes", 200}};
    for (const auto& [t, cx] : cols) datas.push_back({language::gettranslation(t), cx});
}

void mainscriptgrps::start() {
    if (!linemodel.get()) {
        const auto m = adminui::maketablemodels(&object(), 960);
        colnamemodel = m.colname, linemodel = m.line, ifmodel = m.text, togglemodel = m.toggle;
        buttonsemodel = m.buttons, buttonsemodel2 = m.buttons2;
    }
    std::vector<std::pair<std::string, float>> cols;
    for (const data& c : datas) cols.emplace_back(c.title, float(c.cx));
    adminui::createcols(world(), colnamemodel.get(), colcontent.get(), cols);
}

const r::Type* mainscriptgrps::reflectType() const {
    static bool done = false;
    if (!done) {
        done = true;
        r::define<mainscriptgrps::data>("mainscriptgrps.data", r::Kind::Struct)
            .field("title", &mainscriptgrps::data::title)
            .field("cx", &mainscriptgrps::data::cx);
        r::define<mainscriptgrps>("mainscriptgrps", r::Kind::Component)
            .base<eng::Component>()
            .component()
            .field("content", &mainscriptgrps::content)
            .field("colcontent", &mainscriptgrps::colcontent)
            .field("loading", &mainscriptgrps::loading)
            .field("Immporting", &mainscriptgrps::Immporting)
            .field("colnamemodel", &mainscriptgrps::colnamemodel)
            .field("linemodel", &mainscriptgrps::linemodel)
            .field("ifmodel", &mainscriptgrps::ifmodel)
            .field("togglemodel", &mainscriptgrps::togglemodel)
            .field("buttonsemodel", &mainscriptgrps::buttonsemodel)
            .field("buttonsemodel2", &mainscriptgrps::buttonsemodel2)
            .field("datas", &mainscriptgrps::datas)
            .field("ids", &mainscriptgrps::ids)
            .field("pleasefill", &mainscriptgrps::pleasefill)
            .field("logged", &mainscriptgrps::logged)
            .field("inlogin", &mainscriptgrps::inlogin);
    }
    return r::Registry::global().of<mainscriptgrps>();
}

bool mainscriptgrps::parserecord(const std::string& rec, std::string& key, std::string& name, std::string& scenes,
                                 bool& se, bool& de) {
    // With anything but five fields the outputs stay untouched. A switch is off only for exactly
    // "0", so an empty field reads as on.
    auto f = adminrequest::split(rec, "^");
    if (f.size() != 5) return false;
    key = f[0], name = f[1], scenes = f[2], se = f[3] != "0", de = f[4] != "0";
    return true;
}

bool mainscriptgrps::isgroup(int line) const {
    // The new line has five fields as well and passes this test, as does a record without a name,
    // so the callers stop before the last line themselves.
    return line >= 0 && line < int(fields_.size()) && fields_[std::size_t(line)].size() == 5;
}

std::string mainscriptgrps::cell(int line, int col) const {
    if (line < 0 || line >= linecount() || col < 0 || col > 1) return {};
    return adminui::textof(GOS[std::size_t(line)][std::size_t(col)].get());
}

bool mainscriptgrps::toggle(int line, int col) const {
    if (line < 0 || line >= linecount() || col < 2 || col > 3) return false;
    eng::Object* o = GOS[std::size_t(line)][std::size_t(col)].get();
    auto* t = o ? o->get<eng::ui::Toggle>() : nullptr;
    return t && t->isOn();
}

eng::Object* mainscriptgrps::button(int line, const std::string& which) const {
    if (line < 0 || line >= linecount()) return nullptr;
    return adminui::cellbutton(GOS[std::size_t(line)][4].get(), which);
}

bool mainscriptgrps::busy() const {
    // deleting_ keeps its front entry until the answer is handled, so the screen counts as busy
    // through a whole run of deletions.
    return req_.pending() || pleasefill > 0 || !addnames.empty() || addinprogress != 0 || !deleting_.empty() ||
           !started_;
}

void mainscriptgrps::showbusy(bool on) { adminui::setactive(loading.get(), on); }

void mainscriptgrps::reset() {
    GOS.clear();
    ids.clear();
    fields_.clear();
    adminui::clearlines(world(), content.get());
}

void mainscriptgrps::build(const std::string& a) {
    reset();
    adminrequest::phase(kList) = 0;
    // Set even for a refused list: the table is then empty, but the countdown must still lead to
    // fill(). It starts on the next frame, as update() counts before it builds.
    pleasefill = 10;
    if (!adminrequest::ok(a)) return;
    fields_ = adminrequest::records(a, kSection);
    const std::size_t n = fields_.size();
    fields_.push_back(adminrequest::split("^^^^", "^"));
    eng::Object* parent = content.get();
    if (!parent) return;
    adminui::sizelines(parent, n + 1);
    GOS.assign(n + 1, {});
    ids.assign(n, "");
    for (std::size_t i = 0; i <= n; ++i) {
        const auto& f = fields_[i];
        const bool last = i == n;
        const std::string tag = last ? "new" : std::to_string(i);
        const int li = int(i);
        eng::Object* line = adminui::tableline(world(), linemodel.get(), parent, i);
        if (!line || f.size() != 5) continue;
        if (!last) ids[i] = f[0];
        float x = 0;
        for (int c = 0; c < 4; ++c) {
            const float cx = float(datas[std::size_t(c)].cx);
            eng::Object* o = adminui::tablecell(world(), c < 2 ? ifmodel.get() : togglemodel.get(), line, tag, c, li, cx, x);
            if (auto* in = o ? o->get<eng::ui::InputField>() : nullptr)
                in->onValueChanged.addListener([this, li](const std::string&) { IFonValueChanged(li); });
            if (auto* t = o ? o->get<eng::ui::Toggle>() : nullptr)
                t->onValueChanged.addListener([this, li](bool) { TGonValueChanged(li); });
            GOS[i][std::size_t(c)] = o;
            x += cx;
        }
        // The new line's name is empty too, so without the test on last it would get the buttons
        // that do nothing.
        if (!last && f[1].empty()) {
            // A record without a name: the second button model, without action.
            GOS[i][4] = adminui::buttoncell(world(), buttonsemodel2.get(), line, tag, 4, li, x);
            continue;
        }
        eng::Object* bc = adminui::buttoncell(world(), buttonsemodel.get(), line, tag, 4, li, x);
        GOS[i][4] = bc;
        adminui::wirebuttons(bc, [this, li] { onvalclick(li); }, [this, li] { ondelclick(li); }, last);
    }
}

void mainscriptgrps::fill() {
    // The new line is not counted, so text or switches already set there remain.
    const std::size_t n = fields_.empty() ? 0 : fields_.size() - 1;
    for (std::size_t i = 0; i < n && i < GOS.size(); ++i) {
        const auto& f = fields_[i];
        if (f.size() != 5) continue;
        adminui::settext(GOS[i][0].get(), f[1]);
        adminui::settext(GOS[i][1].get(), f[2]);
        // Field 0 is the id, so column c takes field c + 1: columns 2 and 3 show f[3] and f[4].
        // The setter without notification keeps this from passing for an edit, which would run
        // TGonValueChanged().
        for (int c = 2; c < 4; ++c)
            if (eng::Object* o = GOS[i][std::size_t(c)].get())
                if (auto* t = o->get<eng::ui::Toggle>()) t->setIsOnWithoutNotify(f[std::size_t(c + 1)] != "0");
    }
    showbusy(false);
    if (!GOS.empty())
        adminui::placecols(colcontent.get(), {GOS[0][0].get(), GOS[0][1].get(), GOS[0][2].get(), GOS[0][3].get()}, 3);
    saytable(true);
}

void mainscriptgrps::saytable(bool rebuilt) {
    if (!adminui::trace) return;
    std::vector<std::pair<std::string, eng::Object*>> all;
    if (eng::Object* root = object().world().find("Canvas"))
        for (const char* n : {"refresh", "import", "deleteall", "quit"}) all.emplace_back(n, root->findChild(n));
    for (std::size_t i = 0; i < GOS.size(); ++i) {
        const std::string tag = i + 1 == GOS.size() ? "new" : std::to_string(i);
        for (int c = 0; c < 4; ++c) all.emplace_back("cell." + tag + "." + std::to_string(c), GOS[i][std::size_t(c)].get());
        for (const char* b : {"val", "del"}) all.emplace_back(std::string(b) + "." + tag, button(int(i), b));
    }
    if (rebuilt) controls_.clear();
    adminui::controls(world(), all, controls_);
}

void mainscriptgrps::update() {
    req_.pump();
    if (inlogin) return;
    if (!logged) {
        logged = true;
        started_ = true;
        refresh();
        return;
    }
    // Sends the front entry and waits for its answer before the next. An import entry is only a
    // name and its scenes, so imported groups are sent with both switches off.
    if (!addnames.empty() && addinprogress == 0) {
        addinprogress = 1;
        adminui::importing(Immporting.get(), addnames.front());
        req_.send(kAdd, adminrequest::addgrp(login::vantoruserid, addnames.front(), addscenes.front(), false, false),
                  false, true);
    }
    if (pleasefill > 0) {
        --pleasefill;
        if (pleasefill == 0) fill();
    }
    if (adminrequest::phase(kAdd) == 3) {
        adminrequest::phase(kAdd) = 0;
        const std::string a = adminrequest::answer(kAdd);
        const auto r = adminrequest::addanswered(a, addinprogress, addnames, addscenes);
        // One failure drops the rest of the queue. Groups added before it remain, and the reload
        // below shows them.
        if (!r.ok) addnames.clear(), addscenes.clear();
        if (!r.ok || r.single) adminui::outcome(world(), r.ok, a);
        if (!r.ok || r.importdone) adminui::importing(Immporting.get(), "");
        // A failed single add reloads here as well, which the pupils screen does not do; steps
        // inside an import wait for the last one.
        if (!r.ok || r.single || r.importdone) refresh();
    }
    for (int slot : {kUpdate, kDelete}) {
        if (adminrequest::phase(slot) != 3) continue;
        adminrequest::phase(slot) = 0;
        const std::string a = adminrequest::answer(slot);
        const bool good = a.size() >= 4 && adminrequest::ok(a);
        // With ids 7, 8 and 9 queued, the answer for 7 removes it and sends 8 without a message;
        // only the answer for 9, or a failure on the way, reaches the outcome box and the reload.
        // A single deletion finds deleting_ empty and goes there directly.
        if (slot == kDelete && !deleting_.empty()) {
            // A "delete all" goes on with the next group; its first failure ends it (those deleted stay so).
            deleting_.erase(deleting_.begin());
            if (good && !deleting_.empty()) {
                req_.send(kDelete, adminrequest::deletegrp(deleting_.front()), false, true);
                continue;
            }
            // After a failure this drops the ids left over; otherwise the answer to a later single
            // deletion would be taken for a step of this run.
            deleting_.clear();
        }
        adminui::outcome(world(), good, a);
        refresh();
    }
    if (adminrequest::phase(kList) == 3) build(adminrequest::answer(kList));
    if (pleasefill == 0) saytable(false);  // buttons that come and go print their place
}

void mainscriptgrps::onDestroy() {
    req_.cancelall();
    GOS.clear();
}

void mainscriptgrps::refresh() {
    showbusy(true);
    req_.send(kList, adminrequest::getgrplist(login::vantoruserid), false, true);
}

void mainscriptgrps::IFonValueChanged(int line) {
    if (eng::Object* v = button(line, "val")) v->setActive(true);
}

void mainscriptgrps::onvalclick(int line) {
    if (line < 0 || line >= linecount()) return;
    const std::string name = cell(line, 0), scenes = cell(line, 1);
    // Only the name is required: an empty scene list goes through, unlike an empty password on the
    // pupils screen.
    if (name.empty()) return adminui::inform(world(), language::gettranslation("La zone Nom ne peut pas être vide"));
    // Compares the texts on screen, so a name typed but not yet saved on another line also blocks
    // this one. The line itself is skipped, or saving a mere change of switch would be refused.
    for (int i = 0; i + 1 < linecount(); ++i)
        if (i != line && isgroup(i) && cell(i, 0) == name)
            return adminui::inform(world(), language::gettranslation("Ce nom existe déjà"));
    std::string bad = adminui::refused(mainscript::RemoveDiacritics(name), false);
    for (char ch : adminui::refused(scenes, true))
        if (bad.find(ch) == std::string::npos) bad += ch;
    if (!bad.empty()) return adminui::refusedbox(world(), bad);
    const bool se = toggle(line, 2), de = toggle(line, 3);
    // The new line has to be told apart first, as ids has no entry for it.
    if (isnew(line)) req_.send(kAdd, adminrequest::addgrp(login::vantoruserid, name, scenes, se, de), false, true);
    else req_.send(kUpdate, adminrequest::updategrp(ids[std::size_t(line)], name, scenes, se, de), false, true);
}

void mainscriptgrps::ondelclick(int line) {
    if (line < 0 || line + 1 >= linecount()) return;
    // Copied now, because the list may be rebuilt while the question is open and the line number
    // could then mean another group.
    const std::string id = ids[std::size_t(line)];
    adminui::confirm(world(), language::gettranslation("Effacer définitivement le groupe") + " " + cell(line, 0) + " ?",
                     [this, id] {
                         showbusy(true);
                         req_.send(kDelete, adminrequest::deletegrp(id), false, true);
                     });
}

void mainscriptgrps::ondeleteall() {
    adminui::box(world(), language::gettranslation("Tout effacer") + "?",
                 {{"Annuler", [](const std::vector<std::string>&) {}},
                  {"Oui", [this](const std::vector<std::string>&) {
                       // No request deletes every group of a teacher: each listed group goes by its own
                       // delete, one answer after the other.
                       deleting_.clear();
                       // The ids are collected up front, so the run no longer depends on the
                       // table. The new line is left out, and a record with an id but no name goes
                       // with the rest.
                       for (int i = 0; i + 1 < linecount(); ++i)
                           if (isgroup(i) && !ids[std::size_t(i)].empty()) deleting_.push_back(ids[std::size_t(i)]);
                       // Nothing to delete counts as done: success is reported with a ready-made
                       // answer and no request leaves.
                       if (deleting_.empty()) return adminui::outcome(world(), true, "*OKI*");
                       showbusy(true);
                       req_.send(kDelete, adminrequest::deletegrp(deleting_.front()), false, true);
                   }}});
}

void mainscriptgrps::onimport() {
    adminui::textfiledialog(world(), false, [this](const std::string& path) { doimport(path); });
}

void mainscriptgrps::doimport(const std::string& path) {
    // A new file replaces what was queued. Passing true to parseimport() keeps an empty scene
    // list: the line "G1" gives G1 with no scenes, where the pupils import would fill in a random
    // password. Both queues get one entry per group and must keep the same length, since update()
    // reads their fronts together.
    addinprogress = 0;
    addnames.clear();
    addscenes.clear();
    for (auto& [name, scenes] : mainscript::parseimport(adminui::readfile(path), true)) {
        addnames.push_back(name);
        addscenes.push_back(scenes);
    }
}

void mainscriptgrps::onquit() { world().loadScene(5); }
