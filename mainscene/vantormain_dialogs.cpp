// vantormain: the save, load and delete flows of scenes and programs on the server: the list request, the
// file dialog in server-list mode, the overwrite / read-only / delete confirmations and the requests.
// Every dialog open blocks the scene; every way out of it unblocks it.
#include <algorithm>
#include <cctype>
#include <ctime>

#include "storage/misystems.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "mainscene/vantormainmenu.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/ui/builders.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/widgets/filedialog.h"
#include "localisation/language.h"
#include "storage/login.h"
#include "storage/xyz.h"

namespace {

// Returns the root of the first live entry whose root carries an msystem, so selecting any part of
// a device is enough. Null when there is none.
eng::Object* firstdevice(const std::vector<eng::Ref<eng::Object>>& l) {
    for (auto& r : l)
        if (auto* o = r.get())
            if (o->root()->get<msystem>()) return o->root();
    return nullptr;
}
}  // namespace

// Without a subuserid every name passes. With one but no list of visible scenes, only names
// starting with ':' do. Otherwise a name passes when it starts with one of the listed parts,
// whatever the case: with "tp;abc", "TP1" is shown and "xtp" is not.
bool vantormain::canbeaddedtosceneslist(const std::string& o) {
    if (vantormainmenu::subuserid.empty()) return true;
    if (vantormainmenu::subuservisiblescenes.empty()) return !o.empty() && o[0] == ':';
    for (const auto& part : eng::text::split(vantormainmenu::subuservisiblescenes, ';')) {
        // A longer part cannot be a prefix, and skipping it keeps o[i] below within the name.
        if (part.size() > o.size()) continue;
        bool match = true;
        for (std::size_t i = 0; i < part.size() && match; ++i)
            match = std::tolower(static_cast<unsigned char>(part[i])) == std::tolower(static_cast<unsigned char>(o[i]));
        if (match) return true;
    }
    return false;
}

// Among the refused characters, ';' ends a record in the server lists, so a name holding it would
// be read back as two entries.
bool vantormain::savefilenameok(const std::string& name) {
    return !name.empty() && name.find_first_of("*{}'\";") == std::string::npos;
}

void vantormain::save() {
    if (interactdisabled) return;
    // filemode is 0 for scenes and 1 for programs. The later steps, from the chosen name to the
    // request, read it to know which kind they handle.
    filemode = 0;
    if (xyz) xyz->getscenelist(login::vantoruserid, savedlgmode != 0);
    showmsg(MSG_LOADING, 120, "Chargement de la liste des scènes");
    // Tells listanswer which set of lists to fill and which dialog to open when the answer lands.
    saving = true;
    // In mode 0 the panel appears before its list; showpanel keeps the drop-down locked until
    // toddfilelist has filled it.
    if (savedlgmode == 0) showpanel(sdd, lastsavescenefilename);
    disablesceneinteract();
}

void vantormain::saveprog() {
    eng::Object* dev = firstdevice(selectedObjects);
    // Programs belong to a device, so without one selected nothing is asked and the scene stays
    // unlocked.
    if (!dev) return;
    filemode = 1;
    showmsg(MSG_LOADING, 120, "Chargement de la liste des programmes");
    if (xyz) xyz->getproglist(login::vantoruserid, savedlgmode != 0, dev->get<msystem>()->internalname);
    saving = true;
    disablesceneinteract();
}

void vantormain::load() {
    // Player mode may load another scene even while interaction is locked.
    if (interactdisabled && !playermode) return;
    filemode = 0;
    // With unsaved changes only the warning is shown. No list is requested here; loadprocessing
    // records that a load was begun.
    if (scenechanged) {
        setvisible(confirmerasecurrent, true);
        say("warning new scene");
        loadprocessing = true;
        return;
    }
    askscenelist();
    if (loaddlgmode == 0) showpanel(ldd, "");
}

// Player mode asks for scenes shared for reading, otherwise for those shared for writing. doload
// and _doload make the same choice when they fetch the scene, so the two must stay matched.
void vantormain::askscenelist() {
    if (xyz) {
        if (playermode)
            xyz->getscenelistwithsharingread(login::vantoruserid, true);
        else
            xyz->getscenelistwithsharingwrite(login::vantoruserid, true);
    }
    showmsg(MSG_LOADING, 120, "Chargement de la liste des scènes");
    saving = false;
    disablesceneinteract();
}

void vantormain::loadprog() {
    eng::Object* dev = firstdevice(selectedObjects);
    if (!dev) return;
    filemode = 1;
    if (xyz) xyz->getproglist(login::vantoruserid, true, dev->get<msystem>()->internalname);
    showmsg(MSG_LOADING, 120, "Chargement de la liste des programmes");
    saving = false;
    disablesceneinteract();
}

void vantormain::opensavedialog(bool programs) {
    auto& d = eng::widgets::FileDialog::get(object().world());
    // Saving and loading both obtain their dialog through the same get call, so each starts from a
    // reset and sets its own fields and callbacks.
    d.reset();
    d.save = true;
    d.serverList = true;
    d.userId = login::vantoruserid;
    d.filters = {"."};
    d.language = language::newlang;
    d.title = language::gettranslation(programs ? "Enregistrement du programme" : "Enregistrement de la scène");
    d.selectLabel = language::gettranslation("Sélectionner");
    d.cancelLabel = language::gettranslation("Annuler");
    // The three save lists are filled together in listanswer, so one index is valid for all of
    // them.
    for (std::size_t i = 0; i < sddoptions.size(); ++i)
        d.entries.push_back({sddoptions[i], xyz::listdate(sddoptions2[i]), programs ? "-1" : "", sddoptions3[i], ""});
    d.onSuccess = [this](const eng::widgets::FileDialog::Result& r) { _dosave(r.path, r.exists, r.ro); };
    d.onCancel = [this] { cancelsave(); };
    // While this flag is set, processmsgdisplay does not unlock the scene when a banner goes down.
    insavedlg = true;
    d.open();
    if (auto* f = d.nameField()) f->setText(filemode == 1 ? lastsaveprogfilename : lastsavescenefilename);
    disablesceneinteract();
    say("file dialog save");
}

void vantormain::openloaddialog(bool programs) {
    auto& d = eng::widgets::FileDialog::get(object().world());
    d.reset();
    d.save = false;
    d.serverList = true;
    d.userId = login::vantoruserid;
    d.filters = {"."};
    d.language = language::newlang;
    d.title = language::gettranslation(programs ? "Chargement du programme" : "Chargement de la scène");
    d.selectLabel = language::gettranslation("Sélectionner");
    d.cancelLabel = language::gettranslation("Annuler");
    d.deleteLabel = language::gettranslation("Supprimer");
    // lddoptions4 can be shorter than the other lists, hence the check on the id alone.
    for (std::size_t i = 0; i < lddoptions.size(); ++i)
        d.entries.push_back({lddoptions[i], xyz::listdate(lddoptions2[i]), i < lddoptions4.size() ? lddoptions4[i] : "",
                             lddoptions3[i], ""});
    d.onSuccess = [this](const eng::widgets::FileDialog::Result& r) { _doload(r.path, r.id, r.del, r.ro); };
    d.onCancel = [this] { cancelload(); };
    inloaddlg = true;
    d.open();
    disablesceneinteract();
    say("file dialog load");
}

// The flag goes down first and the lock after it. _dosave and _doload come through here before
// they open any message box.
void vantormain::closedialog(bool forsaving) {
    if (forsaving)
        insavedlg = false;
    else
        inloaddlg = false;
    enablesceneinteract();
}

void vantormain::savescenenow(const std::string& name) {
    if (!xyz || name.empty()) return;
    if (filemode == 1) {
        // The device of the last selection is preferred to the current one; _doload looks in the
        // opposite order.
        eng::Object* dev = firstdevice(lastselectedObjects);
        if (!dev) dev = firstdevice(selectedObjects);
        if (!dev) return;
        auto prog = programtobytes(*dev);
        // When the program gives no bytes nothing is sent, and the remembered name stays as it
        // was.
        if (!prog) return;
        xyz->saveprog(name, dev->get<msystem>()->internalname, *prog);
        lastsaveprogfilename = name;
        showmsg(MSG_SAVING, 120, "Enregistrement du programme");
        return;
    }
    xyz->savescene(name, projecttobytes());
    lastsavescenefilename = name;
    scenechanged = false;
    showmsg(MSG_SAVING, 120, "Enregistrement de la scène");
}

// Does nothing while a banner is up. The name comes from the field that saveok filled for the
// current filemode.
void vantormain::dosave() {
    if (banner()) return;
    savescenenow(filemode == 1 ? lastsaveprogfilename : filename);
}

// The checks run in order: group prefix, allowed characters, then existing or read-only file. Each
// failing check closes the dialog before it returns, so the scene does not stay locked.
void vantormain::_dosave(const std::string& path, bool exist, bool ro) {
    const std::string name = xyz::lookupname(path);
    // A pupil saves only under the group's prefix.
    if (filemode == 0 && !vantormainmenu::subusername.empty()) {
        auto colon = vantormainmenu::subusername.find(':');
        // A subusername without ':' names no group, so there is no prefix to save under.
        if (colon == std::string::npos) {
            closedialog(true);
            return;
        }
        std::string group = vantormainmenu::subusername.substr(0, colon);
        // Compares one character more than the group, to include the colon. For "g1:tom" the group
        // is "g1": "g1:a" passes, "g12:a" fails on its third character, and a name shorter than
        // three characters simply compares unequal.
        if (name.compare(0, group.size() + 1, group + ":") != 0) {
            closedialog(true);
            openmessagebox("", language::gettranslation(
                                   "Le nom de votre fichier doit obligatoirement commencer par le nom de votre groupe: ") +
                                   group + ":",
                           {"OK"}, {nullptr});
            return;
        }
    }
    if (!savefilenameok(name)) {
        closedialog(true);
        return;
    }
    closedialog(true);
    if (!exist) {
        savescenenow(name);
        return;
    }
    if (ro) {
        openmessagebox("", language::gettranslation("Le fichier est en lecture seule"), {"OK"}, {nullptr});
        return;
    }
    // Only the first button has an action. The name is captured by copy because the answer comes
    // after this call has returned.
    openmessagebox("", language::gettranslation("Ecraser") + " " + name + "?",
                   {language::gettranslation("Oui"), language::gettranslation("Non")},
                   {[this, name](const std::vector<std::string>&) { savescenenow(name); }, nullptr});
}

// Loads the scene named in filename2, the way taken once sceneidanswer has stored the id.
void vantormain::doload() {
    if (banner()) return;
    showmsg(MSG_LOADING, 120, language::gettranslation("Chargement de la scène") + " " + filename2);
    // The old scene and its undo steps go before the request, so an undo cannot reach back into
    // the scene being replaced.
    newscene();
    undos.clear();
    dontdisabletransition = false;
    if (!xyz) return;
    if (playermode) {
        xyz->loadscenewithsharingread(filename2);
        lastloaded = filename2;
    } else {
        xyz->loadscenewithsharingwrite(filename2);
    }
}

void vantormain::_doload(const std::string& path, const std::string& id, bool del, bool ro) {
    closedialog(false);
    // The path is the entry as listed and is what scene requests and deletes send. The looked-up
    // name serves for display and for loading a program.
    const std::string name = xyz::lookupname(path);
    if (del) {
        // Pupil accounts are refused for scenes only; in program mode just the read-only flag
        // counts.
        if (ro || (filemode == 0 && pupilstatus())) {
            openmessagebox("", language::gettranslation("Le fichier est en lecture seule"), {"OK"}, {nullptr});
            return;
        }
        openmessagebox("", language::gettranslation("Supprimer") + " " + tolanguagespecific2(name) + "?",
                       {language::gettranslation("Oui"), language::gettranslation("Non")},
                       {[this, path](const std::vector<std::string>&) {
                            // Runs when the user answers, so the device is looked up at that
                            // moment, from the current selection first.
                            if (!xyz) return;
                            showmsg(MSG_DELETING, 120, "");
                            if (filemode == 1) {
                                eng::Object* dev = firstdevice(selectedObjects);
                                if (!dev) dev = firstdevice(lastselectedObjects);
                                if (dev) xyz->deleteprog(path, dev->get<msystem>()->internalname);
                            } else {
                                xyz->deletescene(path);
                            }
                        },
                        nullptr});
        return;
    }
    if (filemode == 1) {
        // Falls back on the last selection when the current one holds no device. With neither, the
        // method ends without showing a banner.
        eng::Object* dev = firstdevice(selectedObjects);
        if (!dev) dev = firstdevice(lastselectedObjects);
        if (!dev || !xyz) return;
        showmsg(MSG_LOADING, 120, "Chargement du programme");
        xyz->loadprog(name, dev->get<msystem>()->internalname);
        return;
    }
    // The id comes from the chosen entry, so unlike the path through sceneidanswer no separate id
    // request is needed.
    lastsceneid = id;
    lastsceneopentime = object().world().clock().tickMs();
    showmsg(MSG_LOADING, 120, language::gettranslation("Chargement de la scène") + " " + name);
    donewscene();
    undos.clear();
    if (!xyz) return;
    if (playermode) {
        xyz->loadscenewithsharingread(path);
        lastloaded = path;
    } else {
        xyz->loadscenewithsharingwrite(path);
    }
}

// --- The drop-down panels (dialog mode 0): the list in a drop-down of a small panel with a name field,
// OK, Cancel and (loading) Delete. The panel is the drop-down's parent; its children "name", "ok" and
// "delete" are the field and buttons. ---

namespace {
// The stored references point at the drop-down and not at the panel, so the panel and its children
// are found through its parent on each use.
eng::Object* panelof(const eng::Ref<eng::Object>& dd) { return dd.get() ? dd.get()->parent() : nullptr; }
eng::ui::InputField* namefield(const eng::Ref<eng::Object>& dd) {
    eng::Object* p = panelof(dd);
    eng::Object* f = p ? p->findChild("name") : nullptr;
    return f ? f->get<eng::ui::InputField>() : nullptr;
}
void showchild(const eng::Ref<eng::Object>& dd, const char* name, bool on) {
    if (eng::Object* p = panelof(dd))
        if (eng::Object* c = p->findChild(name)) c->setActive(on);
}
// Without a tab find gives npos and substr returns the whole text: "a\tb" gives "a", "ab" stays
// "ab".
std::string beforetab(const std::string& s) { return s.substr(0, s.find('\t')); }
}  // namespace

// Pupils' accounts (status "5…" or "6…") may not delete scenes.
bool vantormain::pupilstatus() {
    const std::string& s = login::vantoruserstatus;
    return !s.empty() && (s[0] == '5' || s[0] == '6');
}

// Builds the panel hidden and returns the drop-down's object, the form in which ldd and sdd are
// handed to panelof and namefield.
eng::Object* vantormain::makefilepanel(eng::Object* parent, bool forload) {
    using namespace eng::ui;
    using eng::Object;
    auto* p = makePanel(parent, forload ? "loadpanel" : "savepanel", {440, 150});
    Object* panel = &p->object();
    auto* title = makeText(panel, "title", language::gettranslation(forload ? "Chargement de la scène" : "Enregistrement de la scène"), {420, 24});
    rectOf(title->object()).setAnchoredPosition({0, 55});
    auto* d = makeDropdown(panel, "list", {420, 30}, {});
    rectOf(d->object()).setAnchoredPosition({0, 22});
    // The label is renamed "filename" and a "date" text is added because filldropdownrows looks
    // the row's children up by exactly these names.
    d->makeItem = [](Dropdown& dd, Object& content, int index) {
        Object* row = makeDropdownItem(dd, content, index);
        if (Object* label = row->findChild("Item Label")) label->setName("filename");
        auto* date = makeText(row, "date", "", {150, 20}, skin::fontSize, eng::text::Align::MiddleRight);
        rectOf(date->object()).setAnchors({1, 0.5f}, {1, 0.5f});
        rectOf(date->object()).setAnchoredPosition({-80, 0});
        return row;
    };
    auto* name = makeInputField(panel, "name", {420, 30});
    rectOf(name->object()).setAnchoredPosition({0, -15});
    auto button = [panel](const char* n, const std::string& label, float x, std::function<void()> f) {
        auto* b = makeButton(panel, n, label, {120, 32});
        rectOf(b->object()).setAnchoredPosition({x, -52});
        b->onClick.addListener(std::move(f));
    };
    // One builder serves both panels; forload is captured by copy so that each button keeps its
    // own direction.
    button("ok", language::gettranslation("Sélectionner"), -140, [this, forload] { forload ? loadok() : saveok(); });
    button("cancel", language::gettranslation("Annuler"), 0, [this, forload] { forload ? loadcancel() : savecancel(); });
    if (forload) {
        button("delete", language::gettranslation("Supprimer"), 140, [this] { deletefile(); });
        d->onValueChanged.addListener([this](int) { lddvaluechange(); });
        name->onValueChanged.addListener([this](const std::string&) { loadfilenamechange(); });
    } else {
        d->onValueChanged.addListener([this](int) { sddvaluechange(); });
        name->onValueChanged.addListener([this](const std::string&) { savefilenamechange(); });
    }
    panel->setActive(false);
    return &d->object();
}

void vantormain::showpanel(const eng::Ref<eng::Object>& dd, const std::string& name) {
    // Locked until toddfilelist has put the options in, so nobody can pick from an old list.
    if (auto* d = dd.get() ? dd.get()->get<eng::ui::Dropdown>() : nullptr) d->setInteractable(false);
    setvisible(eng::Ref<eng::Object>(panelof(dd)), true);
    // Set without notifying, so the change listener does not run; the ok button is therefore set
    // by hand on the next line.
    if (auto* f = namefield(dd)) f->setTextWithoutNotify(name);
    showchild(dd, "ok", !name.empty());
    // Stays hidden until lddvaluechange has checked who owns the chosen entry.
    showchild(dd, "delete", false);
}

// Reads records ended by ';' with fields separated by '%': name, date, owner and id. "a%d%bob%7;"
// gives one entry with id "7"; "a%d;" gives one with empty owner and id. The lists are emptied
// first, so an empty text leaves an empty drop-down.
void vantormain::toddfilelist(const eng::Ref<eng::Object>& dd, const std::string& s) {
    const bool forload = dd.get() == ldd.get();
    auto& names = forload ? lddoptions : sddoptions;
    auto& dates = forload ? lddoptions2 : sddoptions2;
    auto& owners = forload ? lddoptions3 : sddoptions3;
    names.clear(), dates.clear(), owners.clear();
    if (forload) lddoptions4.clear();
    // There is always at least one field, because characters are appended to the last one.
    std::vector<std::string> f(1);
    auto endrecord = [&] {
        // Pads a short record and cuts a long one, so f[0] to f[3] can be read without checks.
        f.resize(4);
        // The filter on visible scenes applies to loading only. A record without a name is dropped
        // in both directions.
        if (!f[0].empty() && (!forload || canbeaddedtosceneslist(f[0]))) {
            names.push_back(f[0]);
            dates.push_back(f[1]);
            owners.push_back(f[2]);
            if (forload) lddoptions4.push_back(f[3]);
        }
        f.assign(1, "");
    };
    for (char c : s) {
        if (c == ';')
            endrecord();
        else if (c == '%')
            f.emplace_back();
        else if (f.size() <= 4)  // fields after the fourth are dropped
            f.back() += c;
    }
    // After a closing ';' the first field is empty again, so nothing is added twice.
    if (!f[0].empty()) endrecord();  // a last record without ";"
    auto* d = dd.get() ? dd.get()->get<eng::ui::Dropdown>() : nullptr;
    if (d) {
        d->clearOptions();
        d->addOptions(names);
        // Chosen without notifying; for loading, the call to lddvaluechange at the end does the
        // listener's work once everything is filled.
        d->setValueWithoutNotify(0);
        d->setInteractable(true);
    }
    // Marks the drop-down that filldropdownrows is to open. It stays set until savecancel or
    // loadcancel clears it.
    pleaseopendd = dd;
    if (forload) {
        showchild(dd, "ok", !names.empty());
        if (!names.empty()) lddvaluechange();
    }
}

void vantormain::lddvaluechange() {
    auto* d = ldd.get() ? ldd.get()->get<eng::ui::Dropdown>() : nullptr;
    if (!d) return;
    // A negative value becomes a huge index here, so the one comparison below covers it as well as
    // an empty list.
    auto i = std::size_t(d->value());
    if (i >= lddoptions.size()) return;
    if (auto* f = namefield(ldd)) f->setText(beforetab(lddoptions[i]));
    // loadok passes this id on to _doload, so it has to follow each change of entry.
    if (i < lddoptions4.size()) lastsceneid = lddoptions4[i];
    // Delete is offered only in menu mode 0, for an entry owned by the current user, and not to
    // pupil accounts.
    showchild(ldd, "delete", vantormainmenu::mode == 0 && i < lddoptions3.size() &&
                                 lddoptions3[i] == login::vantoruserid && !pupilstatus());
}

void vantormain::sddvaluechange() {
    auto* d = sdd.get() ? sdd.get()->get<eng::ui::Dropdown>() : nullptr;
    if (!d) return;
    auto i = std::size_t(d->value());
    if (i < sddoptions.size())
        if (auto* f = namefield(sdd)) f->setText(beforetab(sddoptions[i]));
}

void vantormain::savefilenamechange() {
    auto* f = namefield(sdd);
    // The same rule as in _dosave, applied while typing: the button disappears as soon as the name
    // is empty or holds a refused character.
    showchild(sdd, "ok", f && savefilenameok(f->text()));
}

void vantormain::loadfilenamechange() {
    auto* f = namefield(ldd);
    showchild(ldd, "ok", f && !f->text().empty());
}

void vantormain::saveok() {
    auto* f = namefield(sdd);
    const std::string name = f ? f->text() : std::string();
    // The name is stored before any question is asked, because dosave reads it from there and not
    // from the field.
    if (filemode == 1)
        lastsaveprogfilename = name;
    else
        filename = name;
    // A name already listed needs a yes before pleasedosave is raised; a new one raises it at
    // once. Neither path saves directly.
    if (std::find(sddoptions.begin(), sddoptions.end(), name) != sddoptions.end())
        openmessagebox("", language::gettranslation("Ecraser") + " " + name + "?",
                       {language::gettranslation("Oui"), language::gettranslation("Non")},
                       {[](const std::vector<std::string>&) { gvantormain->pleasedosave = true; }, nullptr});
    else
        pleasedosave = true;
    // The panel closes in both cases, also while the overwrite question is still open.
    savecancel();
}

void vantormain::savecancel() {
    setvisible(eng::Ref<eng::Object>(panelof(sdd)), false);
    // Without this, filldropdownrows would go on opening the list of a hidden panel.
    pleaseopendd = nullptr;
    cancelsave();
}

void vantormain::loadok() {
    auto* f = namefield(ldd);
    // Read before loadcancel closes the panel; an empty name then ends as a plain cancel.
    const std::string name = f ? f->text() : std::string();
    loadcancel();
    // The id is the one lddvaluechange stored for the last chosen entry. Delete and read-only are
    // false, as this path only loads.
    if (!name.empty()) _doload(name, lastsceneid, false, false);
}

void vantormain::deletefile() {
    auto* d = ldd.get() ? ldd.get()->get<eng::ui::Dropdown>() : nullptr;
    // Without a drop-down the index becomes the list's size, so the check below fails and only the
    // panel is closed.
    auto i = d ? std::size_t(d->value()) : lddoptions.size();
    if (i < lddoptions.size() && xyz) {
        showmsg(MSG_DELETING, 120, "");
        // The entry as listed, its tab part included.
        if (filemode == 1) {
            if (eng::Object* dev = firstdevice(selectedObjects)) xyz->deleteprog(lddoptions[i], dev->get<msystem>()->internalname);
        } else {
            xyz->deletescene(lddoptions[i]);
        }
    }
    loadcancel();
}

void vantormain::loadcancel() {
    setvisible(eng::Ref<eng::Object>(panelof(ldd)), false);
    pleaseopendd = nullptr;
    cancelload();
}

// Puts names and dates into the rows of the opened list. With no drop-down waiting it does
// nothing. It leaves pleaseopendd set, so a list found closed is shown again on the next call.
void vantormain::filldropdownrows() {
    eng::Object* o = pleaseopendd.get();
    auto* d = o ? o->get<eng::ui::Dropdown>() : nullptr;
    if (!d) return;
    if (!d->isExpanded()) d->show();
    eng::Object* list = d->list();
    // The rows sit under the list's "Viewport" and then "Content"; if either is absent there is
    // nothing to fill.
    eng::Object* content = list ? list->findChild("Viewport") : nullptr;
    content = content ? content->findChild("Content") : nullptr;
    if (!content) return;
    const bool forload = o == ldd.get();
    const auto& names = forload ? lddoptions : sddoptions;
    const auto& dates = forload ? lddoptions2 : sddoptions2;
    // Child 0 of the content is passed over, so entry k belongs to child k + 1. With 3 names and 4
    // children, k runs from 0 to 2 and fills children 1 to 3; with fewer children the loop stops
    // early.
    for (std::size_t k = 0; k < names.size() && k + 1 < std::size_t(content->childCount()); ++k) {
        eng::Object* row = content->child(k + 1);
        // Only the shown text is translated. The lists keep the names as received, and those are
        // what lddvaluechange and deletefile use.
        if (eng::Object* t = row->findChild("filename"))
            if (auto* tx = t->get<eng::ui::Text>()) tx->setText(tolanguagespecific(names[k]));
        if (eng::Object* t = row->findChild("date"))
            if (auto* tx = t->get<eng::ui::Text>(); tx && k < dates.size()) tx->setText(xyz::listdate(dates[k]));
    }
}
