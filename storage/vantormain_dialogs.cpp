// vantormain: the save, load and delete flows of scenes and programs on the server: the list request, the
// file dialog in server-list mode, the overwrite / read-only / delete confirmations and the requests.
// Every dialog open blocks the scene; every way out of it unblocks it.
#include <cctype>

#include "core/misystems.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "core/vantormainmenu.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/ui/inputfield.h"
#include "engine/widgets/filedialog.h"
#include "localisation/language.h"
#include "storage/login.h"
#include "storage/xyz.h"

namespace {

// Returns the root, not the listed object itself, so callers can use get<msystem>() on the result
// without a null check. Empty references are skipped, and the first match in list order wins.
eng::Object* firstdevice(const std::vector<eng::Ref<eng::Object>>& l) {
    for (auto& r : l)
        if (auto* o = r.get())
            if (o->root()->get<msystem>()) return o->root();
    return nullptr;
}
}  // namespace

// Decides whether a scene name may be listed. Without a sub-user everything passes; a sub-user
// with no visible-scenes setting gets just the names starting with ':'. Otherwise the setting is a
// ';' separated list of prefixes compared without regard to case, so "ab;cd" accepts "ABtest" and
// "cd1" but not "xab".
bool vantormain::canbeaddedtosceneslist(const std::string& o) {
    if (vantormainmenu::subuserid.empty()) return true;
    if (vantormainmenu::subuservisiblescenes.empty()) return !o.empty() && o[0] == ':';
    for (const auto& part : eng::text::split(vantormainmenu::subuservisiblescenes, ';')) {
        // A prefix longer than the name cannot match, and skipping it keeps o[i] below in range.
        if (part.size() > o.size()) continue;
        bool match = true;
        for (std::size_t i = 0; i < part.size() && match; ++i)
            match = std::tolower(static_cast<unsigned char>(part[i])) == std::tolower(static_cast<unsigned char>(o[i]));
        if (match) return true;
    }
    return false;
}

bool vantormain::savefilenameok(const std::string& name) {
    return !name.empty() && name.find_first_of("*{}'\";") == std::string::npos;
}

// Only starts the flow: it requests the list and blocks the scene, while opensavedialog later
// shows the entries. filemode 0 means scenes and 1 programs, and later steps such as _dosave and
// savescenenow branch on it. saving separates this request from the one made by load.
void vantormain::save() {
    if (interactdisabled) return;
    filemode = 0;
    if (xyz) xyz->getscenelist(login::vantoruserid, savedlgmode != 0);
    showmsg(MSG_LOADING, 120, "Chargement de la liste des scènes");
    saving = true;
    disablesceneinteract();
}

void vantormain::saveprog() {
    eng::Object* dev = firstdevice(selectedObjects);
    // Leaving before filemode and saving are touched keeps the current state intact when no device
    // is selected.
    if (!dev) return;
    filemode = 1;
    showmsg(MSG_LOADING, 120, "Chargement de la liste des programmes");
    if (xyz) xyz->getproglist(login::vantoruserid, savedlgmode != 0, dev->get<msystem>()->internalname);
    saving = true;
    disablesceneinteract();
}

void vantormain::load() {
    // In playermode a load goes ahead even while interaction is disabled.
    if (interactdisabled && !playermode) return;
    filemode = 0;
    // With unsaved changes no list is requested yet: the confirmation is shown and loadprocessing
    // marks the load as pending.
    if (scenechanged) {
        setvisible(confirmerasecurrent, true);
        say("warning new scene");
        loadprocessing = true;
        return;
    }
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

// Turns the received list into a file dialog. Save and load configure the dialog obtained from the
// same call, so reset comes first to drop the other flow's settings. The sddoptions arrays are
// parallel: entry i is built from index i of each, so the second and third must be at least as
// long as the first. programs has to agree with filemode, which picks the suggested name below.
void vantormain::opensavedialog(bool programs) {
    auto& d = eng::widgets::FileDialog::get(object().world());
    d.reset();
    d.save = true;
    d.serverList = true;
    d.userId = login::vantoruserid;
    d.filters = {"."};
    d.language = language::newlang;
    d.title = language::gettranslation(programs ? "Enregistrement du programme" : "Enregistrement de la scène");
    d.selectLabel = language::gettranslation("Sélectionner");
    d.cancelLabel = language::gettranslation("Annuler");
    for (std::size_t i = 0; i < sddoptions.size(); ++i)
        d.entries.push_back({sddoptions[i], sddoptions2[i], programs ? "-1" : "", sddoptions3[i], ""});
    // The callbacks hold a bare this, so this component must still exist when the dialog answers.
    d.onSuccess = [this](const eng::widgets::FileDialog::Result& r) { _dosave(r.path, r.exists, r.ro); };
    d.onCancel = [this] { cancelsave(); };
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
    // lddoptions4 may be shorter than the others, and missing values become an empty string;
    // lddoptions2 and lddoptions3 have no such fallback and must cover every index.
    for (std::size_t i = 0; i < lddoptions.size(); ++i)
        d.entries.push_back({lddoptions[i], lddoptions2[i], i < lddoptions4.size() ? lddoptions4[i] : "",
                             lddoptions3[i], ""});
    d.onSuccess = [this](const eng::widgets::FileDialog::Result& r) { _doload(r.path, r.id, r.del, r.ro, ""); };
    d.onCancel = [this] { cancelload(); };
    inloaddlg = true;
    d.open();
    disablesceneinteract();
    say("file dialog load");
}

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
        // The device from the last selection is preferred and the current one is the fallback;
        // _doload looks in the opposite order. Nothing is sent if neither yields a device or
        // programtobytes returns no data.
        eng::Object* dev = firstdevice(lastselectedObjects);
        if (!dev) dev = firstdevice(selectedObjects);
        if (!dev) return;
        auto prog = programtobytes(*dev);
        if (!prog) return;
        xyz->saveprog(name, dev->get<msystem>()->internalname, *prog);
        lastsaveprogfilename = name;
        showmsg(MSG_SAVING, 120, "Enregistrement du programme");
        return;
    }
    xyz->savescene(name, projecttobytes());
    lastsavescenefilename = name;
    // Clearing this flag lets the next load skip its unsaved-changes confirmation.
    scenechanged = false;
    showmsg(MSG_SAVING, 120, "Enregistrement de la scène");
}

// Saves again under a known name without a dialog. Programs reuse lastsaveprogfilename, while
// scenes take filename rather than lastsavescenefilename. An empty name ends in savescenenow
// without a request.
void vantormain::dosave() {
    if (banner()) return;
    savescenenow(filemode == 1 ? lastsaveprogfilename : filename);
}

void vantormain::_dosave(const std::string& path, bool exist, bool ro) {
    const std::string name = xyz::lookupname(path);
    // A pupil saves only under the group's prefix.
    if (filemode == 0 && !vantormainmenu::subusername.empty()) {
        // The group is the part before the colon, and without a colon nothing is saved. For
        // "6b:ana" the group is "6b" and the first three characters of the name must be "6b:", so
        // "6b:house" passes while "6bis" is refused.
        auto colon = vantormainmenu::subusername.find(':');
        if (colon == std::string::npos) {
            closedialog(true);
            return;
        }
        std::string group = vantormainmenu::subusername.substr(0, colon);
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
    // The dialog is closed before saving or opening a message box, so the scene is unblocked
    // whichever branch follows.
    closedialog(true);
    if (!exist) {
        savescenenow(name);
        return;
    }
    // Read-only is tested only for an existing file and before the overwrite question, so a
    // protected file is never offered for replacement.
    if (ro) {
        openmessagebox("", language::gettranslation("Le fichier est en lecture seule"), {"OK"}, {nullptr});
        return;
    }
    // Callbacks pair with buttons by position: the first runs on Oui, and the null one makes Non
    // do nothing. name is captured by copy because the answer may come after this method has
    // returned.
    openmessagebox("", language::gettranslation("Ecraser") + " " + name + "?",
                   {language::gettranslation("Oui"), language::gettranslation("Non")},
                   {[this, name](const std::vector<std::string>&) { savescenenow(name); }, nullptr});
}

void vantormain::doload() {
    if (banner()) return;
    showmsg(MSG_LOADING, 120, language::gettranslation("Chargement de la scène") + " " + filename2);
    // The old scene and its undo steps are dropped before the request, so loaded content does not
    // mix with them.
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

// One dialog callback serves both loading and deleting, and del picks the branch. The dialog is
// closed first so that each early return below leaves the scene unblocked.
void vantormain::_doload(const std::string& path, const std::string& id, bool del, bool ro,
                         const std::string& status) {
    closedialog(false);
    const std::string name = xyz::lookupname(path);
    if (del) {
        // rfind with position 0 is a starts-with test: for scenes, a status beginning with 5 or 6
        // forbids deletion just as ro does. For programs ro alone decides.
        if (ro || (filemode == 0 && (status.rfind("5", 0) == 0 || status.rfind("6", 0) == 0))) {
            openmessagebox("", language::gettranslation("Le fichier est en lecture seule"), {"OK"}, {nullptr});
            return;
        }
        openmessagebox("", language::gettranslation("Supprimer") + " " + tolanguagespecific2(name) + "?",
                       {language::gettranslation("Oui"), language::gettranslation("Non")},
                       {[this, path](const std::vector<std::string>&) {
                            if (!xyz) return;
                            showmsg(MSG_DELETING, 120, "");
                            // filemode and the selection are read when the user confirms, not when
                            // the question is asked. The request uses the full path; the shortened
                            // name is just for display.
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
    // A program goes to a device in the present scene, so unlike the scene branch below nothing is
    // cleared. It is requested by its looked-up name, a scene by its path.
    if (filemode == 1) {
        eng::Object* dev = firstdevice(selectedObjects);
        if (!dev) dev = firstdevice(lastselectedObjects);
        if (!dev || !xyz) return;
        showmsg(MSG_LOADING, 120, "Chargement du programme");
        xyz->loadprog(name, dev->get<msystem>()->internalname);
        return;
    }
    lastsceneid = id;
    lastsceneopentime = object().world().clock().tickMs();
    showmsg(MSG_LOADING, 120, language::gettranslation("Chargement de la scène") + " " + name);
    donewscene();
    undos.clear();
    if (!xyz) return;
    // Playermode requests read sharing and remembers the path in lastloaded; otherwise write
    // sharing is requested and lastloaded stays as it was.
    if (playermode) {
        xyz->loadscenewithsharingread(path);
        lastloaded = path;
    } else {
        xyz->loadscenewithsharingwrite(path);
    }
}
