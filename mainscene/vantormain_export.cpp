// vantormain: the selected device's program written to files outside the simulator. Export and import of
// block programs (".ics" text, or an mBot editor project for ".json"), and the send road: a save dialog
// picks the file, a countdown loads the target's templates one frame at a time, then the device's program
// is turned into what the real robot takes and written. Every failure is shown with its reason; nothing
// is written then, and an import that does not read leaves the program as it was.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravuratext.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/ui/os.h"
#include "engine/widgets/filedialog.h"
#include "localisation/language.h"
#include "python/ipython.h"

namespace {

// The block editor ignores input while its flag is up; builds whose editor has no such flag lock nothing.
template <class E>
auto setlock(int, bool on) -> decltype(E::disable = on, void()) {
    E::disable = on;
}
template <class E>
void setlock(long, bool) {}
template <class E>
auto getlock(int) -> decltype(bool(E::disable)) {
    return E::disable;
}
template <class E>
bool getlock(long) {
    return false;
}

using tgt = interpretor::target;

std::string tr(const std::string& s) { return language::gettranslation(s); }

// Extensions are compared ignoring case: "PROG.JSON" is a project as "prog.json" is.
bool endswith(const std::string& path, const std::string& ext, std::size_t minlen) {
    if (path.size() < minlen || path.size() < ext.size()) return false;
    return std::equal(ext.rbegin(), ext.rend(), path.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

eng::Object* onlyselected() {
    if (vantormain::selectedObjects.size() != 1) return nullptr;
    return vantormain::selectedObjects[0].get();
}

// The robot a device's program is sent to; the tests run in this order and a later match wins.
tgt sendtarget(eng::Object& o, std::string& devicename) {
    auto* d = o.get<midevice>();
    auto* m = o.get<msystem>();
    devicename = d ? d->devicename : "";
    std::string cat = d ? d->catname : "", internal = m ? m->internalname : "";
    tgt t = tgt::generic;
    if (devicename == "ev3") t = tgt::ev3;
    if (internal == "mbot.mbot" || internal == "Mbot") t = tgt::mbot;
    if (cat == "Arduino") t = tgt::arduino;
    if (devicename == "Pibex" || devicename == "Maqueen") t = tgt::microbit;
    if (cat == "Vized") t = tgt::vized;
    return t;
}

std::string templatefolder() { return eng::files::shippedDataPath() + "/export"; }

// The file dialog set up as both block-program dialogs share it, the block editor's input locked.
eng::widgets::FileDialog& programdialog(eng::World& w, std::vector<std::string> filters, bool save,
                                        const std::string& title) {
    auto& fd = eng::widgets::FileDialog::get(w);
    fd.reset();
    fd.serverList = false;
    fd.filters = std::move(filters);
    fd.allowAllFiles = false;
    fd.language = language::newlang;
    fd.save = save;
    fd.startFolder.clear();
    fd.title = tr(title);
    fd.selectLabel = tr("Sélectionner");
    fd.cancelLabel = tr("Annuler");
    fd.deleteLabel.clear();
    vantormain::lockblockeditor(true);
    return fd;
}

void console(const std::string& line, const std::function<void(const std::string&)>& say) {
    iseditor::cout(line + "\n");  // one line each on the console
    if (say) say("console " + line);
}

}  // namespace

// --- Block program export and import ---

void vantormain::exportscratchprog() {
    eng::Object* o = onlyselected();
    auto* m = o ? o->get<msystem>() : nullptr;
    if (!m) return;
    std::vector<std::string> filters{".ics"};
    if (m->internalname == "mbot.mbot") filters.push_back(".json");
    auto& fd = programdialog(object().world(), filters, true, "Export d'un programme Scratch");
    fd.onSuccess = [this](const eng::widgets::FileDialog::Result& r) { doexport(r.path, r.exists, r.del, r.ro, 0); };
    fd.onCancel = [this] { cancelexport(); };
    fd.open();
}

void vantormain::importscratchprog() {
    eng::Object* o = onlyselected();
    if (!o || !o->get<msystem>()) return;
    auto& fd = programdialog(object().world(), {".ics"}, false, "Import d'un programme Scratch");
    fd.onSuccess = [this](const eng::widgets::FileDialog::Result& r) { doimport(r.path, r.exists, r.del, r.ro, 0); };
    fd.onCancel = [this] { cancelimport(); };
    fd.open();
}

void vantormain::doexport(const std::string& path, bool, bool, bool, std::int32_t) {
    lockblockeditor(false);
    eng::Object* o = onlyselected();
    if (!o) return;
    auto* in = o->get<interpretor>();
    std::string text, why;
    if (endswith(path, ".json", 5)) {
        if (!o->get<msystem>()) return;
        if (!in) {
            showmsg(MSG_SAVEERR, 2, "this device has no block program");
            return;
        }
        text = in->exportmblock5(why);
        for (auto& s : in->exportskipped) console("not exported: " + s, trace);
        if (text.empty()) {
            showmsg(MSG_SAVEERR, 2, why);
            return;
        }
    } else if (in) {
        zeravuratext::iS_save(in->myiS, text);
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        showmsg(MSG_SAVEERR, 2, "cannot write " + path + ": it is a folder");
    else if (!eng::files::writeText(path, text))
        showmsg(MSG_SAVEERR, 2, "cannot write " + path);
}

void vantormain::doimport(const std::string& path, bool, bool, bool, std::int32_t) {
    lockblockeditor(false);
    eng::Object* o = onlyselected();
    if (!o) return;
    auto text = eng::files::readText(path);
    if (!text) {
        showmsg(MSG_LOADERR, 2, "cannot read " + path);
        return;
    }
    auto* in = o->get<interpretor>();
    if (!in) return;
    // Loaded into a copy: a file that does not parse leaves the program as it was.
    _iS merged = in->myiS;
    std::int32_t rc = zeravuratext::iS_load(o, merged, *text, std::int32_t(merged._iSis.size()));
    if (rc < 0) {
        showmsg(MSG_LOADERR, 2, "not a block program (" + std::to_string(rc) + "): " + path);
        return;
    }
    zeravuratext::repairprogram(merged, o);
    merged.edited();
    in->myiS = std::move(merged);
    openscratchtime = tick();
    display::pleaseinvalidate += 1;
}

void vantormain::lockblockeditor(bool on) { setlock<iseditor>(0, on); }
bool vantormain::blockeditorlocked() { return getlock<iseditor>(0); }

void vantormain::cancelexport() { lockblockeditor(false); }
void vantormain::cancelimport() { lockblockeditor(false); }
void vantormain::cancelsendtoreal() { lockblockeditor(false); }
void vantormain::cancelsendtoreal2() { lockblockeditor(false); }
void vantormain::cancelsendtorealpython() { lockblockeditor(false); }

// --- Send to a real robot ---

void vantormain::share() {}

// The save dialog of a send: titled and filtered by the target; micro:bit robots take the road that
// tells the user the board starts when the copy ends.
void vantormain::opensenddialog(bool pythonroad) {
    eng::Object* o = onlyselected();
    if (!o || !o->get<msystem>()) return;
    std::string devicename;
    tgt t = sendtarget(*o, devicename);
    std::string title;
    std::vector<std::string> filters;
    switch (t) {
        case tgt::microbit: title = "Export d'un programme pour Microbit"; filters = {".hex", ".py"}; break;
        case tgt::mbot:
        case tgt::arduino: title = "Export d'un programme pour Arduino"; filters = {".ino"}; break;
        case tgt::ev3: title = "Export d'un programme pour Ev3dev"; filters = {".py"}; break;
        case tgt::vized: title = "Export d'un programme pour Micropython"; filters = {".py"}; break;
        default: return;
    }
    auto& fd = programdialog(object().world(), filters, true, title);
    if (pythonroad) {
        fd.onSuccess = [this](const eng::widgets::FileDialog::Result& r) {
            dosendtorealpython(r.path, r.exists, r.del, r.ro, 0);
        };
        fd.onCancel = [this] { cancelsendtorealpython(); };
    } else if (t == tgt::microbit) {
        fd.onSuccess = [this](const eng::widgets::FileDialog::Result& r) { dosendtoreal(r.path, r.exists, r.del, r.ro, 0); };
        fd.onCancel = [this] { cancelsendtoreal(); };
    } else {
        fd.onSuccess = [this](const eng::widgets::FileDialog::Result& r) {
            dosendtoreal2(r.path, r.exists, r.del, r.ro, 0);
        };
        fd.onCancel = [this] { cancelsendtoreal2(); };
    }
    fd.open();
}

bool vantormain::hasrealrobot(eng::Object& o) {
    std::string devicename;
    return sendtarget(o, devicename) != tgt::generic;
}

void vantormain::sendtoreal() { opensenddialog(false); }
void vantormain::sendtorealpython() { opensenddialog(true); }

void vantormain::dosendtoreal(const std::string& path, bool, bool, bool, std::int32_t) {
    pleasedosendreal = path;
    showmsg(MSG_REALUPLOADING, 0,
            tr("Le programme est téléchargé vers la carte Micro:bit et démarrera dés le transfert terminé"));
    _pleasedosendreal = 10;
}

void vantormain::dosendtoreal2(const std::string& path, bool, bool, bool, std::int32_t) {
    pleasedosendreal = path;
    showmsg(MSG_REALUPLOADING, 0, "");
    _pleasedosendreal = 10;
}

void vantormain::dosendtorealpython(const std::string& path, bool, bool, bool, std::int32_t) {
    pleasedosendrealpython = path;
    showmsg(MSG_REALUPLOADING, 0,
            tr("Le programme est téléchargé vers la carte Micro:bit et démarrera dés le transfert terminé"));
    _pleasedosendrealpython = 10;
}

// Countdown step 3: every template cleared, so no send sees another target's prelude, then both loaders
// started for the device selected now.
void vantormain::startsendloaders() {
    interpretor::load1end = interpretor::load2end = 0;
    interpretor::loaderror.clear();
    interpretor::vnttopy.clear();
    interpretor::vnttoc.clear();
    interpretor::mpfw.clear();
    interpretor::loadplan p;
    p.dir = templatefolder();
    p.pythoneditor = inpythonedit || _pleasedosendrealpython > 0;
    if (eng::Object* o = onlyselected()) p.t = sendtarget(*o, p.devicename);
    auto& r = object().world().routines();
    r.start(this, interpretor::pleaseload1(p));
    r.start(this, interpretor::pleaseload2(p));
}

bool vantormain::sendloadersdone() { return interpretor::load1end == 1 && interpretor::load2end == 1; }

std::string vantormain::pythoneditorsource(eng::Object& o) {
    if (pythoneditortext) return pythoneditortext();
    auto* ip = o.get<ipython>();
    return ip ? ip->prog : std::string();
}

void vantormain::_dosendreal() { sendgenerate(pleasedosendreal, false); }
void vantormain::_dosendrealpython() { sendgenerate(pleasedosendrealpython, true); }

void vantormain::sendgenerate(const std::string& path, bool pythonroad) {
    lockblockeditor(false);
    auto fail = [this](const std::string& reason) {
        showmsg(MSG_REALUPLOADERR, 2, "");
        openmessagebox("",
                       tr("Erreur à la génération du programme, vérifiez que le programme source ne comporte pas "
                          "d'erreur") + "\n" + reason,
                       {"OK"}, {nullptr});
    };
    eng::Object* o = onlyselected();
    if (!o) return fail("the selection no longer holds one device");
    if (!interpretor::loaderror.empty()) return fail(interpretor::loaderror);
    auto* in = o->get<interpretor>();
    if (!in) return fail("this device has no program");
    std::string devicename;
    tgt t = sendtarget(*o, devicename);
    bool py = endswith(path, ".py", 3);
    bool frompython = pythonroad || inpythonedit;
    std::string source = frompython ? pythoneditorsource(*o) : std::string();
    std::string text, why;
    in->exportskipped.clear();
    in->exportleftover.clear();
    switch (t) {
        case tgt::ev3:
            // The editor's Python goes to a ".py" file only; blocks always do.
            if (frompython && !py) return fail("an EV3 program is sent to a .py file");
            text = in->exportev3(frompython ? 1 : 2, source, why);
            break;
        case tgt::mbot:
        case tgt::arduino: {
            bool arduino = t == tgt::arduino;
            if (frompython)
                if (auto* ip = o->get<ipython>()) ip->prog = source;
            int mode = frompython ? (arduino ? 3 : 1) : (arduino ? 2 : 0);
            text = in->exportarduino(mode, t, why, source, o);
            if (text.empty() && frompython) console(why, trace);
            break;
        }
        case tgt::microbit:
            text = in->exportmicrobit(frompython ? (py ? 3 : 2) : (py ? 1 : 0), source, devicename, why);
            break;
        case tgt::vized:
            text = in->exportmicropython(frompython ? 1 : 0, source, why);
            if (!text.empty()) {
                eng::Clipboard::setText(text);
                say("clipboard " + std::to_string(text.size()));
            }
            break;
        default: return fail("this device has no real robot to send to");
    }
    for (auto& s : in->exportskipped) console("not exported: " + s, trace);
    for (auto& s : in->exportleftover) console("not a module of the robot: " + s, trace);
    if (text.empty()) return fail(why.empty() ? "nothing was generated" : why);
    if (!eng::files::writeText(path, text)) return fail("cannot write " + path);
    showmsg(MSG_REALUPLOAOK, 2, "");
}

// --- micro:bit drives ---

// The board's own rule (a "MICROBIT" label, else the first removable FAT drive) on the mounted drives.
std::vector<eng::Drive> vantormain::getMicrobitDrives() { return eng::microbitDrives(eng::mountedDrives()); }

std::string vantormain::getVolumeLabel(const eng::Drive& d) { return d.label; }
