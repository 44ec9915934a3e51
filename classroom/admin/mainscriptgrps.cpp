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
constexpr float kLineHeight = 32, kButtonCell = 160;
const std::string kSection = "\xC2\xA7";

bool okanswer(const std::string& a) { return a.rfind("*OKI", 0) == 0; }

std::vector<std::string> splitby(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return out;
        start = p + sep.size();
    }
}

}  // namespace

std::string mainscriptgrps::randomstring() {
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::random_device rd;
    std::string s;
    for (int i = 0; i < 8; ++i) s += alphabet[rd() % 62];
    return s;
}

mainscriptgrps::mainscriptgrps() {
    static const std::pair<const char*, float> cols[] = {
        {"Nom", 200}, {"Nom(s) des scènes", 200}, {"Editeur de scènes", 200}, {"Editeur de systèmes", 200}};
    for (const auto& [t, cx] : cols) datas.push_back({language::gettranslation(t), cx});
}

const r::Type* mainscriptgrps::reflectType() const {
    static bool done = false;
    if (!done) {
        done = true;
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
            .field("ids", &mainscriptgrps::ids)
            .field("pleasefill", &mainscriptgrps::pleasefill)
            .field("logged", &mainscriptgrps::logged)
            .field("inlogin", &mainscriptgrps::inlogin);
    }
    return r::Registry::global().of<mainscriptgrps>();
}

bool mainscriptgrps::parserecord(const std::string& rec, std::string& key, std::string& name, std::string& scenes,
                                 bool& se, bool& de) {
    auto f = splitby(rec, "^");
    if (f.size() != 5) return false;
    key = f[0], name = f[1], scenes = f[2], se = f[3] != "0", de = f[4] != "0";
    return true;
}

bool mainscriptgrps::isgroup(int line) const {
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
    eng::Object* c = GOS[std::size_t(line)][4].get();
    return c ? c->findChild(which) : nullptr;
}

bool mainscriptgrps::busy() const {
    return req_.pending() || pleasefill > 0 || !addnames.empty() || addinprogress != 0 || !started_;
}

void mainscriptgrps::showbusy(bool on) { adminui::setactive(loading.get(), on); }

void mainscriptgrps::reset() {
    GOS.clear();
    ids.clear();
    fields_.clear();
    if (eng::Object* c = content.get())
        for (eng::Object* ch : c->children()) world().destroy(ch);
}

void mainscriptgrps::build(const std::string& a) {
    reset();
    adminrequest::phase(kList) = 0;
    pleasefill = 10;
    if (!okanswer(a)) return;
    for (const std::string& rec : splitby(a.size() > 5 ? a.substr(5) : std::string(), kSection))
        fields_.push_back(splitby(rec, "^"));
    const std::size_t n = fields_.size();
    fields_.push_back(splitby("^^^^", "^"));
    eng::Object* parent = content.get();
    if (!parent) return;
    eng::ui::rectOf(*parent).setSizeDelta({0, kLineHeight * float(n + 1)});
    GOS.assign(n + 1, {});
    ids.assign(n, "");
    for (std::size_t i = 0; i <= n; ++i) {
        const auto& f = fields_[i];
        const bool last = i == n;
        const std::string tag = last ? "new" : std::to_string(i);
        eng::Object* line = eng::ui::makeElement(parent, "line." + std::to_string(i), {960, kLineHeight});
        auto& lr = eng::ui::rectOf(*line);
        lr.setAnchors({0, 1}, {0, 1});
        lr.setPivot({0, 1});
        lr.setAnchoredPosition({0, -kLineHeight * float(i)});
        if (f.size() != 5) continue;
        if (!last) ids[i] = f[0];
        const int li = int(i);
        float x = 0;
        for (int c = 0; c < 4; ++c) {
            const float cx = datas[std::size_t(c)].cx;
            eng::Object* o = nullptr;
            if (c < 2) {
                auto* in = eng::ui::makeInputField(line, "cell." + tag + "." + std::to_string(c), {cx - 2, kLineHeight - 2});
                in->characterLimit = 64;
                in->onValueChanged.addListener([this, li](const std::string&) { IFonValueChanged(li); });
                o = &in->object();
            } else {
                auto* t = eng::ui::makeToggle(line, "cell." + tag + "." + std::to_string(c), "", {cx - 2, kLineHeight - 2});
                t->onValueChanged.addListener([this, li](bool) { TGonValueChanged(li); });
                o = &t->object();
            }
            auto& rr = eng::ui::rectOf(*o);
            rr.setAnchors({0, 0.5f}, {0, 0.5f});
            rr.setPivot({0, 0.5f});
            rr.setAnchoredPosition({x, 0});
            auto* le = o->add<eng::ui::LayoutElement>();
            le->minWidth = le->preferredWidth = cx;
            GOS[i][std::size_t(c)] = o;
            x += cx;
        }
        eng::Object* bc = eng::ui::makeElement(line, "buttons." + tag, {kButtonCell, kLineHeight});
        auto& br = eng::ui::rectOf(*bc);
        br.setAnchors({0, 0.5f}, {0, 0.5f});
        br.setPivot({0, 0.5f});
        br.setAnchoredPosition({x, 0});
        GOS[i][4] = bc;
        if (!last && f[1].empty()) {
            // A record without a name: the second button model, without action.
            eng::ui::makeButton(bc, "open", language::gettranslation("Ouvrir"), {120, kLineHeight - 4});
            continue;
        }
        auto* v = eng::ui::makeButton(bc, "val", language::gettranslation("Valider"), {76, kLineHeight - 4});
        eng::ui::rectOf(v->object()).setAnchoredPosition({-40, 0});
        v->onClick.addListener([this, li] { onvalclick(li); });
        auto* d = eng::ui::makeButton(bc, "del", language::gettranslation("Supprimer"), {76, kLineHeight - 4});
        eng::ui::rectOf(d->object()).setAnchoredPosition({40, 0});
        d->onClick.addListener([this, li] { ondelclick(li); });
        v->object().setActive(false);
        d->object().setActive(!last);
    }
}

void mainscriptgrps::fill() {
    const std::size_t n = fields_.empty() ? 0 : fields_.size() - 1;
    for (std::size_t i = 0; i < n && i < GOS.size(); ++i) {
        const auto& f = fields_[i];
        if (f.size() != 5) continue;
        adminui::settext(GOS[i][0].get(), f[1]);
        adminui::settext(GOS[i][1].get(), f[2]);
        for (int c = 2; c < 4; ++c)
            if (eng::Object* o = GOS[i][std::size_t(c)].get())
                if (auto* t = o->get<eng::ui::Toggle>()) t->setIsOnWithoutNotify(f[std::size_t(c + 1)] != "0");
    }
    showbusy(false);
    if (eng::Object* cc = colcontent.get(); cc && !GOS.empty())
        if (eng::Object* c0 = GOS[0][0].get(); c0 && c0->parent() && c0->parent()->childCount() > 3)
            for (int c = 0; c < 4 && c < cc->childCount(); ++c)
                if (eng::Object* o = GOS[0][std::size_t(c)].get())
                    eng::ui::rectOf(*cc->child(c)).setAnchoredPosition({eng::ui::rectOf(*o).anchoredPosition().x, -15});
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
    if (!addnames.empty() && addinprogress == 0) {
        addinprogress = 1;
        adminui::setactive(Immporting.get(), true);
        adminui::settext(Immporting.get(), addnames.front());
        adminui::say("import " + addnames.front());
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
        if (!okanswer(a)) {
            adminui::inform(world(), language::gettranslation("Echec :") + " " + adminui::meaning(a));
            addinprogress = 0;
            addnames.clear();
            addscenes.clear();
            adminui::setactive(Immporting.get(), false);
            refresh();
        } else {
            if (addinprogress < 1) {
                adminui::inform(world(), language::gettranslation("Opération réalisée avec succès"));
                refresh();
            }
            if (!addnames.empty()) {
                addnames.erase(addnames.begin());
                addscenes.erase(addscenes.begin());
                if (addnames.empty()) {
                    adminui::setactive(Immporting.get(), false);
                    refresh();
                }
            }
        }
        addinprogress = 0;
    }
    for (int slot : {kUpdate, kDelete}) {
        if (adminrequest::phase(slot) != 3) continue;
        adminrequest::phase(slot) = 0;
        const std::string a = adminrequest::answer(slot);
        const bool ok = a.size() >= 4 && okanswer(a);
        adminui::inform(world(), ok ? language::gettranslation("Opération réalisée avec succès")
                                    : language::gettranslation("Echec :") + " " + adminui::meaning(a));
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
    if (name.empty()) return adminui::inform(world(), language::gettranslation("La zone Nom ne peut pas être vide"));
    for (int i = 0; i + 1 < linecount(); ++i)
        if (i != line && isgroup(i) && cell(i, 0) == name)
            return adminui::inform(world(), language::gettranslation("Ce nom existe déjà"));
    std::string bad = adminui::refused(mainscript::RemoveDiacritics(name), false);
    for (char ch : adminui::refused(scenes, true))
        if (bad.find(ch) == std::string::npos) bad += ch;
    if (!bad.empty()) return adminui::refusedbox(world(), bad);
    const bool se = toggle(line, 2), de = toggle(line, 3);
    if (isnew(line)) req_.send(kAdd, adminrequest::addgrp(login::vantoruserid, name, scenes, se, de), false, true);
    else req_.send(kUpdate, adminrequest::updategrp(ids[std::size_t(line)], name, scenes, se, de), false, true);
}

void mainscriptgrps::ondelclick(int line) {
    if (line < 0 || line + 1 >= linecount()) return;
    const std::string id = ids[std::size_t(line)];
    adminui::box(world(), language::gettranslation("Effacer définitivement le groupe") + " " + cell(line, 0) + " ?",
                 {{"Oui",
                   [this, id](const std::vector<std::string>&) {
                       showbusy(true);
                       req_.send(kDelete, adminrequest::deletegrp(id), false, true);
                   }},
                  {"Non", [](const std::vector<std::string>&) {}}});
}

void mainscriptgrps::onimport() {
    adminui::textfiledialog(world(), false, [this](const std::string& path) { doimport(path); });
}

void mainscriptgrps::doimport(const std::string& path) {
    addinprogress = 0;
    addnames.clear();
    addscenes.clear();
    for (auto& [name, scenes] : mainscript::parseimport(adminui::readfile(path), true)) {
        addnames.push_back(name);
        addscenes.push_back(scenes);
    }
}

void mainscriptgrps::onquit() { world().loadScene(5); }
