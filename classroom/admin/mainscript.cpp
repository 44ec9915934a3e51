/*
 * Shows a teacher's pupils and their results as an editable table, kept in step with the server by
 * text requests. Button handlers check what is typed and send; update() polls the request slots,
 * resets one that has reached phase 3 and acts on its answer. A list answer goes to build(), which
 * creates the lines, and fill() writes their texts ten updates later. fields_, GOS and ids are
 * indexed by the same line number, so they are emptied and rebuilt together. Import entries wait
 * in static queues and leave one request at a time.
 */
#include "classroom/admin/mainscript.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>

#include "classroom/admin/adminui.h"
#include "core/vantormainmenustate.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/ui/builders.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/layout.h"
#include "engine/ui/recttransform.h"
#include "localisation/language.h"
#include "storage/login.h"
#include "storage/xyz.h"

namespace r = eng::reflect;

namespace {

constexpr int kList = 1000, kAdd = 1001, kUpdate = 1002, kDelete = 1003, kDeleteAll = 1004, kCode = 1008;

std::string cleaneol(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

std::string unquote(const std::string& s) {
    if (s.size() > 1 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

mainscript::mainscript() {
    // The order fixes the column numbers used below: 0 name, 1 password, 2 challenge, 3 last try,
    // 4 number of tries, 5 level. build() reads datas[0..5] for the widths, so fewer than six
    // entries would break it.
    static const std::pair<const char*, std::int32_t> cols[] = {{"Nom", 200},           {"Mot de passe", 150},
                                                         {"Défi", 200},          {"Dernier essai", 200},
                                                         {"Nombre d'essais", 200}, {"Niveau atteint", 200}};
    for (const auto& [t, cx] : cols) datas.push_back({language::gettranslation(t), cx});
}

const r::Type* mainscript::reflectType() const {
    static bool done = false;
    if (!done) {
        done = true;
        r::define<mainscript::data>("mainscript.data", r::Kind::Struct)
            .field("title", &mainscript::data::title)
            .field("cx", &mainscript::data::cx);
        r::define<mainscript>("mainscript", r::Kind::Component)
            .base<eng::Component>()
            .component()
            .field("content", &mainscript::content)
            .field("colcontent", &mainscript::colcontent)
            .field("subuserscode", &mainscript::subuserscode)
            .field("filter", &mainscript::filter)
            .field("loading", &mainscript::loading)
            .field("Immporting", &mainscript::Immporting)
            .field("colnamemodel", &mainscript::colnamemodel)
            .field("linemodel", &mainscript::linemodel)
            .field("ifmodel", &mainscript::ifmodel)
            .field("buttonsemodel", &mainscript::buttonsemodel)
            .field("buttonsemodel2", &mainscript::buttonsemodel2)
            .field("datas", &mainscript::datas)
            .field("ids", &mainscript::ids)
            .field("pleasefill", &mainscript::pleasefill)
            .field("lastval", &mainscript::lastval)
            .field("logged", &mainscript::logged)
            .field("inlogin", &mainscript::inlogin);
    }
    return r::Registry::global().of<mainscript>();
}

void mainscript::start() {
    if (!linemodel.get()) {
        const auto m = adminui::maketablemodels(&object(), 1310);
        colnamemodel = m.colname, linemodel = m.line, ifmodel = m.text;
        buttonsemodel = m.buttons, buttonsemodel2 = m.buttons2;
    }
    std::vector<std::pair<std::string, float>> cols;
    for (const data& c : datas) cols.emplace_back(c.title, float(c.cx));
    adminui::createcols(world(), colnamemodel.get(), colcontent.get(), cols);
}

// --- Rules ---------------------------------------------------------------------------------------------

std::string mainscript::randomstring() {
    std::random_device rd;
    std::string s;
    for (int i = 0; i < 8; ++i) s += char('0' + rd() % 10);
    return s;
}

// The signs may come in either order and only the digits right after each one count: ">12<30" and
// "<30>12" both ask for start 12 and end 30, while a "<" with no digit after it gives end 0.
std::string mainscript::filterrequest(const std::string& uid, const std::string& f) {
    if (f.empty()) return adminrequest::getsubuserlist(uid);
    const auto lt = f.find('<'), gt = f.find('>');
    if (lt == std::string::npos && gt == std::string::npos) return adminrequest::getfiltereduserlist(uid, f);
    auto number = [&](std::size_t at) -> std::uint32_t {
        // Sixty-four bits leave room for one more digit: v is at most 4294967295 before each
        // multiplication, and 4294967296 already returns 0.
        std::uint64_t v = 0;
        for (std::size_t i = at + 1; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) {
            v = v * 10 + std::uint64_t(f[i] - '0');
            if (v > 0xFFFFFFFFull) return 0;  // past what the field holds: nothing
        }
        return std::uint32_t(v);
    };
    const std::uint32_t end = lt == std::string::npos ? 10000000u : number(lt);
    const std::uint32_t start = gt == std::string::npos ? 0u : number(gt);
    return adminrequest::getsubuserrange(uid, start, end);
}

std::vector<std::vector<std::string>> mainscript::records(const std::string& a, const std::string& sep) {
    return adminrequest::records(a, sep);
}

std::string mainscript::fromsqldatetime(const std::string& s) {
    if (s.size() < 10) return {};
    return s.substr(8, 2) + "/" + s.substr(5, 2) + "/" + s.substr(0, 4) + s.substr(10);
}

std::string mainscript::fromsqldate(const std::string& s) {
    if (s.size() < 10) return {};
    return s.substr(8, 2) + "/" + s.substr(5, 2) + "/" + s.substr(0, 4);
}

// Only the length and the two slashes are checked, not the digits. "04/03/2021 10:11" gives
// "2021-03-04": the parts at 6, 3 and 0 are taken and the time is dropped.
std::string mainscript::tosqldate(const std::string& s) {
    if (s.size() < 10 || s[2] != '/' || s[5] != '/') return {};
    return s.substr(6, 4) + "-" + s.substr(3, 2) + "-" + s.substr(0, 2);
}

std::string mainscript::RemoveDiacritics(const std::string& s) { return xyz::cleanname(s); }

// Takes one entry per line, with or without a carriage return at its end, and uses the first two
// fields only. The order matters: fields are split first and lose their quotes afterwards, so
// "Ana";1234 gives the name Ana and the password 1234.
std::vector<std::pair<std::string, std::string>> mainscript::parseimport(const std::string& text, bool groups) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::string line : adminrequest::split(text, "\n")) {
        line = cleaneol(line);
        std::vector<std::string> f;
        // A semicolon wins over a comma, so "G1;a,b" stays two fields and the second keeps its
        // comma.
        if (line.find(';') != std::string::npos) f = adminrequest::split(line, ";");
        else if (line.find(',') != std::string::npos) f = adminrequest::split(line, ",");
        else f = {line};
        if (f.size() == 1) f.emplace_back();
        std::string name = cleaneol(unquote(f[0])), second = cleaneol(unquote(f[1]));
        if (name.empty()) continue;
        // A group's empty scene list stays empty: a random one would hide every scene.
        if (second.empty() && !groups) second = randomstring();
        out.emplace_back(std::move(name), std::move(second));
    }
    return out;
}

std::string mainscript::listexport(const std::vector<row>& rows) {
    std::string out;
    for (const row& r : rows)
        if (r.kind == Kind::Pupil) out += r.c[0] + ";" + r.c[1] + "\n";
    return out;
}

// A result line does not hold its pupil's name or password, so it borrows them from the nearest
// pupil line above; results ahead of the first pupil are left out.
std::string mainscript::resultsexport(const std::vector<row>& rows, const std::string& code, const std::string& lang,
                                      const std::string& web) {
    std::string out =
        language::gettranslation(
            "DEFI;UTILISATEUR;MOT DE PASSE;DERNIER ESSAI;NOMBRE D'ESSAIS (DUREE DES ESSAIS);NIVEAU ATTEINT;LIEN") +
        "\n";
    const row* pupil = nullptr;
    auto q = [](const std::string& s) { return "\"" + s + "\""; };
    for (const row& r : rows) {
        if (r.kind == Kind::Pupil) pupil = &r;
        if (r.kind != Kind::Result || !pupil) continue;
        const std::string& name = pupil->c[0];
        const std::string& pw = pupil->c[1];
        // With an empty web, code K, pupil Ana, password 12, challenge 7 and language fr, the link
        // is "?K,Ana,12,2:7,fr".
        const std::string link = web + "?" + code + "," + name + "," + pw + ",2:" + r.c[2] + "," + lang;
        // The equals sign before the quoted level makes a spreadsheet read it as a formula that
        // gives text, so a level such as 1/2 is not turned into a date.
        out += q(r.c[2]) + ";" + q(name) + ";" + q(pw) + ";" + q(r.c[3]) + ";" + q(r.c[4]) + ";=" + q(r.c[5]) + ";" +
               q(link) + "\n";
    }
    return out;
}

// --- Table ---------------------------------------------------------------------------------------------

mainscript::Kind mainscript::kindof(int line) const {
    if (line < 0 || line >= int(fields_.size())) return Kind::Empty;
    // Tested before the fields: the new line's record is seven empty strings and would pass for a
    // result.
    if (line == int(fields_.size()) - 1) return Kind::New;
    const auto& f = fields_[std::size_t(line)];
    if (f.size() != 7) return Kind::Empty;
    return f[1].empty() ? Kind::Result : Kind::Pupil;
}

// Reads the text on screen, so edits not yet sent are included, and with them go the exports and
// the duplicate check of onvalclick().
std::string mainscript::cell(int line, int col) const {
    if (line < 0 || line >= int(GOS.size()) || col < 0 || col > 5) return {};
    return adminui::textof(GOS[std::size_t(line)][std::size_t(col)].get());
}

bool mainscript::cellshown(int line, int col) const {
    if (line < 0 || line >= int(GOS.size()) || col < 0 || col > 6) return false;
    eng::Object* o = GOS[std::size_t(line)][std::size_t(col)].get();
    return o && o->activeSelf();
}

eng::Object* mainscript::button(int line, const std::string& which) const {
    if (line < 0 || line >= int(GOS.size())) return nullptr;
    return adminui::cellbutton(GOS[std::size_t(line)][6].get(), which);
}

std::string mainscript::shownCode() const { return adminui::textof(subuserscode.get()); }

bool mainscript::busy() const {
    // A queue with entries counts even between two requests, and !started_ covers the time before
    // the first update() has sent anything.
    return req_.pending() || pleasefill > 0 || !addids.empty() || addinprogress != 0 || !started_ ||
           codephase_ != 0;
}

std::vector<mainscript::row> mainscript::rows() const {
    std::vector<row> out;
    for (int i = 0; i < linecount(); ++i) {
        row r;
        r.kind = kindof(i);
        for (int c = 0; c < 6; ++c) r.c[std::size_t(c)] = cell(i, c);
        out.push_back(r);
    }
    return out;
}

int mainscript::lineof(eng::Object* o) const {
    for (std::size_t i = 0; i < GOS.size(); ++i)
        for (const auto& c : GOS[i])
            if (c.get() == o) return int(i);
    return -1;
}

void mainscript::showbusy(bool on) { adminui::setactive(loading.get(), on); }

void mainscript::reset() {
    GOS.clear();
    ids.clear();
    fields_.clear();
    adminui::clearlines(world(), content.get());
}

void mainscript::build(const std::string& a) {
    reset();
    adminrequest::phase(kList) = 0;
    // Set before the answer is judged, because fill() must run even for a refused list. update()
    // does its counting ahead of its call to build(), so the first step is taken on the next frame
    // and fill() comes on the tenth. Another list arriving meanwhile starts the count again.
    pleasefill = 10;
    if (!adminrequest::ok(a)) return;  // the fill only hides the busy indicator
    fields_ = records(a, "%");
    const std::size_t n = fields_.size();
    // Seven empty fields stand for the line where a pupil is added. It gets an entry in GOS but
    // none in ids, so ids[line] is valid only for the lines before the last.
    fields_.push_back(adminrequest::split("^^^^^^", "^"));
    eng::Object* parent = content.get();
    if (!parent) return;
    adminui::sizelines(parent, n + 1);
    GOS.assign(n + 1, {});
    ids.assign(n, "");
    for (std::size_t i = 0; i <= n; ++i) {
        const auto& f = fields_[i];
        const bool isnew = i == n;
        const std::string tag = isnew ? "new" : std::to_string(i);
        const int li = int(i);
        eng::Object* line = adminui::tableline(world(), linemodel.get(), parent, i);
        if (!line || f.size() != 7) continue;  // an empty line: no cells, no buttons
        if (!isnew) ids[i] = f[0];
        float x = 0;
        for (int c = 0; c < 6; ++c) {
            const float cx = float(datas[std::size_t(c)].cx);
            eng::Object* o = adminui::tablecell(world(), ifmodel.get(), line, tag, c, li, cx, x);
            if (auto* in = o ? o->get<eng::ui::InputField>() : nullptr) {
                if (c == 2 || (isnew && c >= 2)) in->readOnly = true;  // column 2 never takes typing
                // The line number is captured, not the cell. It stays right because a new list
                // replaces the lines and wires the new ones afresh.
                in->onValueChanged.addListener([this, li](const std::string&) { IFonValueChanged(li); });
            }
            GOS[i][std::size_t(c)] = o;
            x += cx;
        }
        if (isnew || !f[1].empty()) {
            eng::Object* bc = adminui::buttoncell(world(), buttonsemodel.get(), line, tag, 6, li, x);
            GOS[i][6] = bc;
            adminui::wirebuttons(bc, [this, li] { onvalclick(li); }, [this, li] { ondelclick(li); }, isnew);
        } else {
            eng::Object* bc = adminui::buttoncell(world(), buttonsemodel2.get(), line, tag, 6, li, x);
            GOS[i][6] = bc;
            if (eng::Object* o = adminui::cellbutton(bc, "open"))
                if (auto* b = o->get<eng::ui::Button>()) b->onClick.addListener([this, li] { onseeclick(li); });
        }
    }
}

void mainscript::fill() {
    // n leaves out the new line, so what was typed there during the countdown is kept.
    const std::size_t n = fields_.empty() ? 0 : fields_.size() - 1;
    for (std::size_t i = 0; i < n && i < GOS.size(); ++i) {
        const auto& f = fields_[i];
        if (f.size() != 7) continue;
        const bool pupil = !f[1].empty();
        for (int c = 0; c < 6; ++c) {
            eng::Object* o = GOS[i][std::size_t(c)].get();
            if (!o) continue;
            adminui::settext(o, c == 3 ? fromsqldatetime(f[std::size_t(c + 1)]) : f[std::size_t(c + 1)]);
            if (pupil && c >= 2) o->setActive(false);
            if (!pupil && c <= 1) o->setActive(false);
            if (!pupil && c >= 2)
                if (auto* in = o->get<eng::ui::InputField>()) in->readOnly = true;
        }
    }
    showbusy(false);
    updatecoltitlepos();
    saytable(true);
}

void mainscript::updatecoltitlepos() {
    if (GOS.empty()) return;
    std::vector<eng::Object*> cells;
    for (int c = 0; c < 6; ++c) cells.push_back(GOS[0][std::size_t(c)].get());
    adminui::placecols(colcontent.get(), cells, 6);
}

void mainscript::saytable(bool rebuilt) {
    if (!adminui::trace) return;
    std::vector<std::pair<std::string, eng::Object*>> named;
    for (std::size_t i = 0; i < GOS.size(); ++i) {
        const std::string tag = i + 1 == GOS.size() ? "new" : std::to_string(i);
        for (int c = 0; c < 6; ++c) named.emplace_back("cell." + tag + "." + std::to_string(c), GOS[i][std::size_t(c)].get());
        for (const char* b : {"val", "del", "open"})
            named.emplace_back(std::string(b) + "." + tag, button(int(i), b));
    }
    if (rebuilt) controls_.clear();  // printed again after each table build
    std::vector<std::pair<std::string, eng::Object*>> all;
    if (eng::Object* root = object().world().find("Canvas"))
        for (const char* n : {"refresh", "import", "export", "exportresult", "deleteall", "quit", "filter", "newcode"})
            all.emplace_back(n, root->findChild(n));
    all.insert(all.end(), named.begin(), named.end());
    adminui::controls(world(), all, controls_);
}

// --- Per frame -----------------------------------------------------------------------------------------

void mainscript::update() {
    // Pumped even while inlogin holds the rest back, so requests already sent keep moving.
    req_.pump();
    if (inlogin) return;
    if (!logged) {
        logged = true;
        started_ = true;
        codephase_ = 1;
        req_.send(kCode, "e*" + login::vantoruserid, false);
        refresh();
        return;
    }
    if (codephase_ == 1 && adminrequest::phase(kCode) == 3) {
        adminrequest::phase(kCode) = 0;
        codephase_ = 0;
        const std::string a = adminrequest::answer(kCode);
        // The five characters of "*OKI*" are cut off: "*OKI*AB12" shows AB12. Any other answer
        // empties the code on screen.
        adminui::settext(subuserscode.get(), a.rfind("*OKI*", 0) == 0 ? a.substr(5) : std::string());
    }
    if (!addids.empty() && addinprogress == 0) {
        // The flag holds back the next entry until this one is answered. Answers are handled
        // further down, so the next add leaves one frame later at the earliest.
        addinprogress = 1;
        adminui::importing(Immporting.get(), addids.front());
        req_.send(kAdd, adminrequest::addsubuser(login::vantoruserid, addids.front(), addpasswords.front()), true);
    }
    if (pleasefill > 0) {
        --pleasefill;
        if (pleasefill == 0) fill();
    }
    if (adminrequest::phase(kAdd) == 3) {
        adminrequest::phase(kAdd) = 0;
        showbusy(false);
        const std::string a = adminrequest::answer(kAdd);
        const auto r = adminrequest::addanswered(a, addinprogress, addids, addpasswords);
        // An import stops at its first failure; the pupils it added stay and show. A single add that
        // fails keeps the table and the line as typed, to be mended and sent again.
        if (!r.ok || r.single) adminui::outcome(world(), r.ok, a);
        if (r.importstopped || r.importdone) adminui::importing(Immporting.get(), "");
        // A step in the middle of an import meets none of these conditions, so the list is asked
        // for once at the end and not after each pupil.
        if (r.importstopped || r.importdone || (r.ok && r.single)) refresh();
    }
    if (adminrequest::phase(kUpdate) == 3) {
        adminrequest::phase(kUpdate) = 0;
        showbusy(false);
        const std::string a = adminrequest::answer(kUpdate);
        adminui::outcome(world(), adminrequest::ok(a), a);
        if (adminrequest::ok(a)) {
            // After an update lastval is normally still 2 and the cells already show what was
            // sent, so no list is needed. If an add was sent in between, lastval is 1 and the
            // table is reloaded.
            if (lastval != 2) refresh();
        } else {
            // The table and the typed line stay; the validate button comes back to send it again.
            if (updating_ >= 0)
                if (eng::Object* v = button(updating_, "val")) v->setActive(true);
        }
        updating_ = -1;
        lastval = 0;
    }
    // Unlike a failed update, a failed deletion reloads the list too, so the table shows what the
    // server still holds.
    for (int slot : {kDeleteAll, kDelete}) {
        if (adminrequest::phase(slot) != 3) continue;
        adminrequest::phase(slot) = 0;
        showbusy(false);
        const std::string a = adminrequest::answer(slot);
        adminui::outcome(world(), adminrequest::ok(a), a);
        refresh();
    }
    if (adminrequest::phase(kList) == 3) build(adminrequest::answer(kList));
    if (pleasefill == 0) saytable(false);  // buttons that come and go print their place
}

void mainscript::onDestroy() {
    req_.cancelall();
    // GOS is static and outlives this component, so its references to the cells are dropped by
    // hand.
    GOS.clear();
}

// --- Buttons -------------------------------------------------------------------------------------------

void mainscript::refresh() {
    const std::string f = adminui::textof(filter.get());
    if (std::string bad = adminui::refused(f, false); !bad.empty()) {
        adminui::refusedbox(world(), bad);
        return;
    }
    showbusy(true);
    req_.send(kList, filterrequest(login::vantoruserid, f), false);
}

void mainscript::IFonValueChanged(int line) {
    if (eng::Object* v = button(line, "val")) v->setActive(true);
}

bool mainscript::checkfields(const std::string& name, const std::string& pw, bool password) {
    // Gathers the rejected characters of both fields for a single box: "ab" from the name and "bc"
    // from the password give "abc".
    std::string bad = adminui::refused(name, false);
    if (password)
        for (char ch : adminui::refused(pw, false))
            if (bad.find(ch) == std::string::npos) bad += ch;
    if (!bad.empty()) {
        adminui::refusedbox(world(), bad);
        return false;
    }
    return true;
}

void mainscript::onvalclick(int line) {
    if (line < 0 || line >= linecount()) return;
    const std::string name = cell(line, 0), pw = cell(line, 1);
    const bool isnew = line == linecount() - 1;
    if (name.empty()) return adminui::inform(world(), language::gettranslation("La zone Nom ne peut pas être vide"));
    // The loop stops short of the new line and skips the line being validated, so saving a pupil
    // under an unchanged name is not a duplicate.
    for (int i = 0; i + 1 < linecount(); ++i)
        if (i != line && kindof(i) == Kind::Pupil && cell(i, 0) == name)
            return adminui::inform(world(), language::gettranslation("Ce nom existe déjà"));
    if (pw.empty())
        return adminui::inform(world(), language::gettranslation("La zone Mot de passe ne peut pas être vide"));
    // A new name is tested in its RemoveDiacritics() form, a changed one as typed; the request is
    // given the typed text in both cases.
    if (!checkfields(isnew ? RemoveDiacritics(name) : name, pw, true)) return;
    showbusy(true);
    if (isnew) {
        req_.send(kAdd, adminrequest::addsubuser(login::vantoruserid, name, pw), true);
        lastval = 1;
    } else {
        // Hidden while the update is under way, so the same line is not sent twice; updating_
        // remembers which button update() must show again after a failure.
        if (eng::Object* v = button(line, "val")) v->setActive(false);
        updating_ = line;
        req_.send(kUpdate, adminrequest::updatesubuser(ids[std::size_t(line)], name, pw), true);
        lastval = 2;
    }
}

void mainscript::ondelclick(int line) {
    if (line < 0 || line + 1 >= linecount()) return;
    // The id is copied into the question's callback, so a list that arrives while the question is
    // open cannot shift the deletion to another pupil.
    const std::string id = ids[std::size_t(line)];
    adminui::confirm(world(), language::gettranslation("Effacer définitivement l'utilisateur") + " " + cell(line, 0) + " ?",
                     [this, id] {
                         showbusy(true);
                         req_.send(kDelete, adminrequest::deletesubuser(id), false);
                     });
}

void mainscript::ondeleteall() {
    adminui::box(world(), language::gettranslation("Tout effacer") + "?",
                 {{"Annuler", [](const std::vector<std::string>&) {}},
                  {"Oui", [this](const std::vector<std::string>&) {
                       showbusy(true);
                       req_.send(kDeleteAll, adminrequest::deleteallsubuser(login::vantoruserid), false);
                   }}});
}

void mainscript::onseeclick(int line) {
    if (kindof(line) != Kind::Result) return;
    vantormainmenustate::mode = 0;
    const std::string challenge = cell(line, 2), sceneid = cell(line, 1);
    for (int i = line - 1; i >= 0; --i) {
        if (cell(i, 0).empty()) continue;
        pleaseopensubusername = cell(i, 0);
        // This is field 3 of the pupil's record, not the id kept in ids that updates and deletions
        // use.
        pleaseopensubuserid = fields_[std::size_t(i)].size() == 7 ? fields_[std::size_t(i)][3] : std::string();
        pleaseopensubusedchallenge = challenge;
        pleaseopensceneid = sceneid;
        adminui::say("open " + challenge + " of " + pleaseopensubusername);
        world().loadScene(vantormainmenustate::scene_main);
        return;
    }
}

void mainscript::onimport() {
    adminui::textfiledialog(world(), false, [this](const std::string& path) { doimport(path); });
}

void mainscript::doimport(const std::string& path) {
    // Replaces any queue left over instead of adding to it. addids and addpasswords must keep the
    // same length, since update() takes the front of both; with the flag at 0 it sends the first
    // entry when it next gets there.
    addinprogress = 0;
    addids.clear();
    addpasswords.clear();
    for (auto& [name, pw] : parseimport(adminui::readfile(path), false)) {
        addids.push_back(name);
        addpasswords.push_back(pw);
    }
}

void mainscript::onexport() {
    // rows() runs when the path is chosen, so the file holds the table as it is then, not as it
    // was at the click.
    adminui::textfiledialog(world(), true, [this](const std::string& p) { eng::files::writeText(p, listexport(rows())); });
}

void mainscript::onexportresult() {
    adminui::textfiledialog(world(), true, [this](const std::string& p) {
        eng::files::writeText(p, resultsexport(rows(), shownCode(), language::newlang, webbuild));
    });
}

void mainscript::onnewcode() {
    // Makes update() wait for the code slot again; without it the answer would not be read.
    codephase_ = 1;
    req_.send(kCode, "e*" + login::vantoruserid + "*new", false);
}

void mainscript::onquit() { world().loadScene(5); }
