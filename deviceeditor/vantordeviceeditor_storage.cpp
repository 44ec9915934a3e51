// Devices on the service: New, Save, Load and Delete through the file dialog (server entries with their
// icons) or the editor's own panels with drop-down lists, and the answers the per-frame pass takes in.
#include <chrono>
#include <cstdio>

#include "components/subbasicbody.h"
#include "core/msubsystem.h"
#include "core/vantordeviceeditor.h"
#include "core/vantormain.h"
#include "core/vantormainmenustate.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/render/texture.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/filedialog.h"
#include "localisation/language.h"
#include "storage/lands.h"
#include "storage/login.h"
#include "storage/misystems.h"
#include "storage/stringcompressor.h"
#include "storage/xyz.h"

namespace {

std::string tr(const std::string& s) { return language::gettranslation(s); }

// Without a tab, find returns npos and the whole string comes back.
std::string beforetab(const std::string& s) { return s.substr(0, s.find('\t')); }

std::string textof(eng::ui::InputField* f) { return f ? f->text() : std::string(); }

void show(eng::Object* o, bool on) {
    if (o) o->setActive(on);
}

void enabledd(eng::ui::Dropdown* dd, bool on) {
    if (dd) dd->setInteractable(on);
}

// The parts a stream brought, each top object with its listed parts appended depth first.
void listloaded(vantordeviceeditor& ed, const std::vector<eng::Object*>& objs, std::size_t first) {
    for (eng::Object* o : objs) {
        if (!o->get<msubsystem>()) continue;
        std::int32_t parent = -1;
        for (std::size_t i = first; i < vantordeviceeditor::mdevices.size(); ++i)
            if (o->parent() && vantordeviceeditor::mdevices[i].o.get() == o->parent()) {
                parent = std::int32_t(i);
                break;
            }
        // Also appends the object's listed children, so a later object of the stream can find its
        // parent among them.
        ed.addtomlist(o, parent);
        if (ed.kit) ed.kit->registerObject(*o);
    }
}

}  // namespace

// The semicolon must stay out because it ends a record in the lists toddfilelist reads. A colon is
// accepted, since dosave may require a "group:" prefix.
bool vantordeviceeditor::savenameok(const std::string& name) {
    return !name.empty() && name.find_first_of("*{}'\";") == std::string::npos;
}

// Empties the scene. With unsaved changes it only puts the question and returns, so nothing has
// been removed yet when the caller goes on. Passing true skips the question and keeps the undo
// steps.
void vantordeviceeditor::clear(bool dontclearundo) {
    if (!dontclearundo && changed) {
        box(tr("Abandonner le système en cours d'édition ?"), {{tr("Oui"), [this, dontclearundo] {
                                                                    // The flag has to drop before the second call, or
                                                                    // that call would ask again.
                                                                    changed = false;
                                                                    clear(dontclearundo);
                                                                }},
                                                               {tr("Non"), nullptr}});
        return;
    }
    // The picture is shared by the whole program; left in place, it would be saved as the icon of
    // the next device.
    subbasicbody::vignette = nullptr;
    for (eng::Object* o : gettopdevices()) world().destroy(o);
    mdevices.clear();
    refreshtree();
    if (!dontclearundo) {
        undos.clear();
        if (undobutton) undobutton->setActive(false);
    }
    if (kit) kit->clearSelection();
    changed = false;
}

// --- Save ---------------------------------------------------------------------------------------------

void vantordeviceeditor::save() {
    // A script being typed is part of what is saved.
    storeinterface();
    // Both list requests are answered in listanswer, which picks the save or the load path by this
    // flag.
    saving = true;
    // Locked while the old entries may be out of date; listanswer unlocks it once the new list is
    // in.
    enabledd(sdd, false);
    if (xyz) xyz->getdeviceslist(login::vantoruserid, true);
    // The 120 seconds are an upper limit: the message listanswer shows waits behind this one and
    // brings it down.
    showmsg(MSG_LOADING, 120, tr("Chargement de la liste des systèmes"));
    startloadlisttime = tick();
    // Mode 0 uses the editor's own panel, which opens now and is filled later. In the other modes
    // listanswer opens the file dialog when the list has arrived.
    if (savedlgmode == 0) {
        show(filesavedlg, true);
        if (filename2) filename2->setTextWithoutNotify(lastsavedevicefilename);
        show(filesaveok, !textof(filename2).empty());
    }
    disablesceneinteract();
}

// Takes the dialog's result. An existing writable file needs a confirmation, a read-only one is
// refused, and a new name must pass savenameok. The path goes into filename2 because dosave reads
// the name from there.
void vantordeviceeditor::dosave_(const std::string& path, bool exist, bool, bool ro, const std::string&) {
    if (exist && !ro) {
        box(tr("Ecraser") + " " + path + "?", {{tr("Oui"),
                                                [this, path] {
                                                    // Cleared before the panel is shown, because
                                                    // processmsgdisplay keeps the scene blocked for as
                                                    // long as this flag is set.
                                                    insavedlg = false;
                                                    enablesceneinteract();
                                                    if (filename2) filename2->setTextWithoutNotify(path);
                                                    showmsg(MSG_SAVING, 120, tr("Enregistrement du système"));
                                                    // Nothing is written in this callback; the flag only
                                                    // records that a save is wanted.
                                                    pleasedosave = true;
                                                }},
                                               {tr("Non"), [this] {
                                                    insavedlg = false;
                                                    enablesceneinteract();
                                                }}});
    } else if (exist) {
        box(tr("Le fichier est en lecture seule"), {{"OK", nullptr}});
        insavedlg = false;
    } else {
        insavedlg = false;
        // A typed name goes through the same check as the panel's name field.
        if (!savenameok(path)) {
            enablesceneinteract();
            showmsg(MSG_SAVEERR, 2, "");
            return;
        }
        if (filename2) filename2->setTextWithoutNotify(path);
        showmsg(MSG_SAVING, 120, tr("Enregistrement du système"));
        pleasedosave = true;
    }
    enablesceneinteract();
}

void vantordeviceeditor::cancelsave() {
    insavedlg = false;
    enablesceneinteract();
}

void vantordeviceeditor::saveok() {
    showmsg(MSG_SAVING, 120, tr("Enregistrement du système"));
    pleasedosave = true;
    show(filesavedlg, false);
    enablesceneinteract();
    // Otherwise keepddopen would go on opening the list of a closed panel.
    pleaseopendd = nullptr;
}

void vantordeviceeditor::savecancel() {
    show(filesavedlg, false);
    enablesceneinteract();
    pleaseopendd = nullptr;
}

// Copies the chosen entry into the name field and refreshes the ok button by hand, as the field is
// set without notifying. The index is checked because the options may have been replaced since.
void vantordeviceeditor::sddvaluechange() {
    if (!sdd || sdd->value() < 0 || std::size_t(sdd->value()) >= sddoptions.size()) return;
    if (filename2) filename2->setTextWithoutNotify(beforetab(sddoptions[std::size_t(sdd->value())]));
    savefilenamechange();
    // Choosing an entry folds the list; this has keepddopen unfold it again.
    pleaseopendd = sdd;
}

void vantordeviceeditor::savefilenamechange() { show(filesaveok, savenameok(textof(filename2))); }

// Packs the top devices, compresses them and hands them to the service with name, category and
// icon. It returns before the service has answered; saveanswer reports the outcome.
void vantordeviceeditor::dosave() {
    auto tops = gettopdevices();
    eng::Bytes content;
    if (!tops.empty()) {
        eng::Bytes stream = lands::objectstobytes(tops);
        if (!stream.empty()) content = StringCompressor::Compress(stream);
    }
    // Covers an empty scene as well as a failed packing or compression. Past this point tops has
    // at least one entry, which the category lookup relies on.
    if (content.empty()) {
        showmsg(MSG_SAVEERR, 2, "");
        return;
    }
    std::string cat;
    // gettopdevices walks the roots backwards, so tops[0] is the last top device in the world, not
    // the first.
    if (auto* md = tops[0]->get<midevice>()) cat = md->catname;
    std::string icontext = subbasicbody::vignette ? misystems::encodeicon(*subbasicbody::vignette) : std::string();
    const std::string name = textof(filename2);
    const std::string& sub = vantormainmenustate::subusername;
    // With a subusername the file must carry its group: "lab:ann" gives the group "lab", so
    // "lab:arm" is accepted and "arm" is refused. A subusername without a colon cannot be checked
    // and fails the save.
    if (!sub.empty()) {
        const auto colon = sub.find(':');
        if (colon == std::string::npos) {
            insavedlg = false;
            enablesceneinteract();
            showmsg(MSG_SAVEERR, 2, "");
            return;
        }
        const std::string group = sub.substr(0, colon);
        if (name.rfind(group + ":", 0) != 0) {
            box(tr("Le nom de votre fichier doit obligatoirement commencer par le nom de votre groupe: ") + group + ":",
                {{"OK", nullptr}});
            insavedlg = false;
            enablesceneinteract();
            showmsg(MSG_SAVEERR, 2, "");
            return;
        }
    }
    if (xyz) xyz->savedevice(name, cat, icontext, content);
    // Remembered as soon as the request is sent, so the name is offered at the next save even if
    // the service refuses this one.
    lastsavedevicefilename = name;
}

// Meant to be polled: it does nothing until phase18 reaches 3, then sets it back to 0 so that one
// answer gives one message.
void vantordeviceeditor::saveanswer() {
    if (xyz::phase18 != 3 || !xyz) return;
    xyz::phase18 = 0;
    const bool ok = eng::text::startsWith(xyz->answer18, "*OKI");
    showmsg(ok ? MSG_SAVEOK : MSG_SAVEERR, 2, "");
}

// --- Load and delete ------------------------------------------------------------------------------------

void vantordeviceeditor::load() {
    // Asked before the list is requested, so the clear that follows a choice normally finds
    // nothing left to ask about.
    if (changed) {
        box(tr("Abandonner le système en cours d'édition ?"), {{tr("Oui"), [this] {
                                                                    changed = false;
                                                                    load();
                                                                }},
                                                               {tr("Non"), nullptr}});
        return;
    }
    saving = false;
    enabledd(ldd, false);
    showmsg(MSG_LOADING, 120, tr("Chargement de la liste des systèmes"));
    if (xyz) xyz->getdeviceslistwithsharingwrite(login::vantoruserid, true);
    startloadlisttime = tick();
    if (loaddlgmode == 0) show(fileloaddlg, true);
    disablesceneinteract();
}

// Takes the dialog's result for both loading and deleting; del tells them apart. Loading goes by
// id, not by path.
void vantordeviceeditor::doload(const std::string& path, bool, bool del, bool ro, const std::string& id) {
    if (!del) {
        inloaddlg = false;
        enablesceneinteract();
        clear(false);
        show(fileloaddlg, false);
        showmsg(MSG_LOADING, 120, tr("Chargement du système"));
        startloadtime = tick();
        auto v = eng::text::parseInt32(id);
        // An id that is not a number becomes -1, the value that elsewhere means a load by name.
        lastloadid = v ? *v : -1;
        if (xyz) xyz->loaddevice("", lastloadid);
    } else if (ro) {
        box(tr("Le fichier est en lecture seule"), {{"OK", nullptr}});
        inloaddlg = false;
        enablesceneinteract();
    } else {
        // Until the question is answered inloaddlg stays set, so a message panel going down in the
        // meantime does not release the scene.
        box(tr("Supprimer") + " " + vantormain::tolanguagespecific2(path) + "?",
            {{tr("Oui"),
              [this, id] {
                  inloaddlg = false;
                  enablesceneinteract();
                  showmsg(MSG_DELETING, 120, "");
                  if (xyz) xyz->deletedevice(id);
              }},
             {tr("Non"), [this] {
                  inloaddlg = false;
                  enablesceneinteract();
              }}});
    }
}

void vantordeviceeditor::cancelload() {
    inloaddlg = false;
    enablesceneinteract();
}

// Brings name field, icon, ok button and delete button in line with the chosen entry. The
// lddoptions lists run in parallel, one index per device.
void vantordeviceeditor::lddvaluechange() {
    if (!ldd || ldd->value() < 0 || std::size_t(ldd->value()) >= lddoptions.size()) return;
    const std::size_t i = std::size_t(ldd->value());
    if (filename) filename->setTextWithoutNotify(beforetab(lddoptions[i]));
    icon = i < lddoptions5.size() ? lddoptions5[i] : "";
    loadfilenamechange();
    pleaseopendd = ldd;
    const std::string& st = login::vantoruserstatus;
    const bool code = !st.empty() && (st[0] == '5' || st[0] == '6');
    // Delete is offered only for an entry whose third field is the current user's id, and not to a
    // user whose status begins with 5 or 6.
    show(deletebutton, i < lddoptions3.size() && lddoptions3[i] == login::vantoruserid && !code);
}

void vantordeviceeditor::loadok() { loading(); }

void vantordeviceeditor::loading() {
    clear(false);
    show(fileloaddlg, false);
    enablesceneinteract();
    showmsg(MSG_LOADING, 120, tr("Chargement du système"));
    startloadtime = tick();
    // Marks a load by name, so downloadanswer does not look for an icon under an id left from an
    // earlier load.
    lastloadid = -1;
    // The name must be read before the next line empties the field.
    if (xyz) xyz->loaddevice(textof(filename), -1);
    if (filename) filename->setTextWithoutNotify("");
    pleaseopendd = nullptr;
}

void vantordeviceeditor::loadcancel() {
    show(fileloaddlg, false);
    enablesceneinteract();
    pleaseopendd = nullptr;
}

// Loading only needs some name; the character check of savenameok applies to names being saved.
void vantordeviceeditor::loadfilenamechange() { show(fileloadok, !textof(filename).empty()); }

void vantordeviceeditor::deletefile() {
    std::string id;
    // The id is taken now and copied into the callback, because the panel closes below while the
    // question is still open and the lists may change before the answer.
    if (ldd && ldd->value() >= 0 && std::size_t(ldd->value()) < lddoptions6.size()) id = lddoptions6[std::size_t(ldd->value())];
    box(tr("Supprimer ?"), {{tr("Oui"),
                             [this, id] {
                                 showmsg(MSG_DELETING, 120, "");
                                 if (xyz && !id.empty()) xyz->deletedevice(id);
                             }},
                            {tr("Non"), nullptr}});
    loadcancel();
}

// Polled like saveanswer: phase25 at 3 means an answer is there, and setting it to 0 keeps it from
// being reported twice.
void vantordeviceeditor::deleteanswer() {
    if (xyz::phase25 != 3) return;
    xyz::phase25 = 0;
    showmsg(eng::text::startsWith(xyz::answer25, "*OKI") ? MSG_DELETEOK : MSG_DELETEERR, 2, "");
}

// --- Lists --------------------------------------------------------------------------------------------

void vantordeviceeditor::toddfilelist(eng::ui::Dropdown* dd, const std::string& s) {
    // Reads records ended by a semicolon with fields split by a percent sign, and fills the option
    // lists and the drop-down from them.
    const bool forsave = dd == sdd;
    std::vector<std::string> f(6);
    // The load lists are emptied for a save too, so no entries of an earlier load list remain
    // behind.
    lddoptions.clear(), lddoptions2.clear(), lddoptions3.clear(), lddoptions4.clear(), lddoptions5.clear(),
        lddoptions6.clear();
    if (forsave) sddoptions.clear(), sddoptions2.clear(), sddoptions3.clear();
    auto append = [&] {
        if (forsave) {
            sddoptions.push_back(f[0]);
            sddoptions2.push_back(f[1]);
            sddoptions3.push_back(f[2]);
        } else {
            lddoptions.push_back(f[0]);
            lddoptions2.push_back(f[1]);
            lddoptions3.push_back(f[2]);
            // The numbers do not follow the field order: in "arm%d%7%42%x%y;" the fourth field,
            // 42, is the id and goes to lddoptions6, while x goes to lddoptions4 and y to
            // lddoptions5.
            lddoptions6.push_back(f[3]);
            lddoptions4.push_back(f[4]);
            lddoptions5.push_back(f[5]);
        }
    };
    std::size_t field = 0;
    for (char c : s) {
        if (c == ';') {
            append();
            // Fields start empty for each record, so a short one cannot inherit values from the
            // record before it.
            f.assign(6, "");
            field = 0;
        } else if (c == '%') {
            ++field;
        } else if (field < 6) {
            f[field] += c;
        }
    }
    // Takes in a last record that has no closing semicolon; when the text ends with one, no empty
    // entry is added.
    if (!f[0].empty()) append();
    const auto& names = forsave ? sddoptions : lddoptions;
    if (dd) {
        dd->clearOptions();
        std::vector<std::string> shown;
        // Only the label is shortened and translated. The option lists keep the raw name, which is
        // what the service is asked for.
        for (const auto& n : names) shown.push_back(vantormain::tolanguagespecific(beforetab(n)));
        dd->addOptions(shown);
    }
    pleaseopendd = dd;
    show(fileloadok, !names.empty());
    // Run by hand so that the name, icon and delete button match the entry already selected in the
    // new list.
    if (!forsave && !names.empty()) lddvaluechange();
}

// Meant to be called repeatedly: it reopens the wanted list whenever it has folded, and then fills
// in the rows, since show has to create them first.
void vantordeviceeditor::keepddopen() {
    eng::ui::Dropdown* dd = pleaseopendd;
    if (!dd || dd->isExpanded()) return;
    dd->show();
    const auto& names = dd == sdd ? sddoptions : lddoptions;
    const auto& dates = dd == sdd ? sddoptions2 : lddoptions2;
    eng::Object* list = dd->object().findChild("Dropdown List");
    eng::Object* vp = list ? list->findChild("Viewport") : nullptr;
    eng::Object* content = vp ? vp->findChild("Content") : nullptr;
    // Row i sits at child i + 1, child 0 being passed over. The child count is checked as well, so
    // fewer rows than names is no problem.
    for (std::size_t i = 0; content && i < names.size() && int(i + 1) < content->childCount(); ++i) {
        eng::Object* item = content->child(int(i + 1));
        if (eng::Object* n = item->findChild("filename"))
            if (auto* t = n->getInChildren<eng::ui::Text>(true)) t->setText(vantormain::tolanguagespecific(names[i]));
        if (eng::Object* d = item->findChild("date"))
            if (auto* t = d->getInChildren<eng::ui::Text>(true)) t->setText(i < dates.size() ? dates[i] : "");
    }
}

// Takes the device list asked for by save or load, then fills the drop-down in mode 0 or sets up
// and opens the file dialog in the other modes.
void vantordeviceeditor::listanswer() {
    if (xyz::phase20 != 3 || !xyz) return;
    xyz::phase20 = 0;
    const std::string answer = xyz->answer20;
    if (!eng::text::startsWith(answer, "*OKI*")) {
        showmsg(MSG_LOADERR, 2, "");
        return;
    }
    eng::Log::info("devices list loaded from sever in " + std::to_string(eng::Clock::tickDiff(tick(), startloadlisttime)) +
                   " ms, " + std::to_string(answer.size()) + " bytes");
    showmsg(MSG_LOADOK, 1, "");
    // Skips the five characters of "*OKI*", leaving the bare records.
    const std::string payload = answer.substr(5);
    const int mode = saving ? savedlgmode : loaddlgmode;
    if (mode == 0) {
        toddfilelist(saving ? sdd : ldd, payload);
        if (saving) {
            if (textof(filename2).empty() && !sddoptions.empty()) filename2->setTextWithoutNotify(beforetab(sddoptions[0]));
            enabledd(sdd, true);
        } else {
            enabledd(ldd, true);
        }
        return;
    }
    auto& d = eng::widgets::FileDialog::get(world());
    d.reset();
    d.save = saving;
    d.serverList = true;
    d.userId = login::vantoruserid;
    d.filters = {"."};
    d.language = language::newlang;
    dialogicons.clear();
    for (const auto& rec : eng::text::split(payload, ';')) {
        auto f = eng::text::split(rec, '%');
        // The loop reads f[3] when saving and f[5] when loading, so a record with fewer than 4 or
        // 6 fields is skipped, as is one without a name.
        if (f.size() < (saving ? 4u : 6u) || f[0].empty()) continue;
        // The id, f[3], goes in ahead of f[2]: an entry's order differs from the record's.
        d.entries.push_back({f[0], f[1], f[3], f[2], saving ? "" : f[5]});
        // Kept by id so that downloadanswer can find the icon of the device that was chosen.
        if (!saving) dialogicons[f[3]] = f[5];
    }
    if (kit) kit->clearSelection();
    d.selectLabel = tr("Sélectionner");
    d.cancelLabel = tr("Annuler");
    if (saving) {
        // Set before the loading message comes down, so that the end of that panel does not free
        // the scene under the open dialog.
        insavedlg = true;
        d.title = tr("Enregistrement du système");
        d.onSuccess = [this](const eng::widgets::FileDialog::Result& r) { dosave_(r.path, r.exists, r.del, r.ro, r.id); };
        d.onCancel = [this] { cancelsave(); };
    } else {
        inloaddlg = true;
        d.title = tr("Chargement du système");
        d.deleteLabel = tr("Supprimer");
        d.iconDecoder = [](const std::string& text) { return misystems::readicon(text); };
        d.onSuccess = [this](const eng::widgets::FileDialog::Result& r) { doload(r.path, r.exists, r.del, r.ro, r.id); };
        d.onCancel = [this] { cancelload(); };
    }
    d.open();
    if (saving)
        if (auto* f = d.nameField()) f->setText(lastsavedevicefilename);
    disablesceneinteract();
    if (trace) trace(saving ? "file dialog save" : "file dialog load");
}

// --- Download -------------------------------------------------------------------------------------------

void vantordeviceeditor::downloadanswer() {
    if (!xyz || (xyz::phase19 != 4 && xyz::phase19 != 3)) return;
    xyz::phase19 = 0;
    // The data is moved out and the holder reset, so a large device is not kept in memory twice
    // and cannot be taken again.
    eng::Bytes bytes = xyz->data19 ? std::move(*xyz->data19) : eng::Bytes{};
    xyz->data19.reset();
    if (bytes.empty()) {
        showmsg(MSG_LOADERR, 2, "");
        return;
    }
    eng::Log::info("data loaded from sever in " + std::to_string(eng::Clock::tickDiff(tick(), startloadtime)) + " ms, " +
                   std::to_string(bytes.size()) + " bytes");
    const auto t0 = std::chrono::steady_clock::now();
    auto raw = StringCompressor::Decompress(bytes);
    if (!raw) {
        showmsg(MSG_LOADERR, 2, "");
        return;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    eng::Log::info("data decompressed in " + std::to_string(ms) + " ms");
    // A shipped device's trailers (block program, cables) are not part of the object stream.
    lands::takeblocks(*raw);
    lands::takecables(*raw);
    std::vector<std::string> log;
    auto objs = lands::bytestoobjects(world(), *raw, false, &log);
    if (objs.empty()) {
        // Nothing came out of the stream: a failure, never a successful load of an empty device.
        eng::Log::error("error unpacking object");
        showmsg(MSG_LOADERR, 2, "");
        return;
    }
    // The size is read before the call adds anything, which makes it the index of the first new
    // entry.
    listloaded(*this, objs, mdevices.size());
    icon.clear();
    // Only a load through the dialog has an id here. The icons are dropped after this one use; the
    // next list fills them again.
    if (lastloadid != -1) {
        auto it = dialogicons.find(std::to_string(lastloadid));
        const std::string text = it != dialogicons.end() ? it->second : std::string();
        dialogicons.clear();
        lastloadid = -1;
        if (!text.empty()) {
            std::string why;
            // Setting the shared picture lets a later save send the same icon again. An unreadable
            // icon is only logged, and the device still counts as loaded.
            subbasicbody::vignette = misystems::readicon(text, &why);
            if (!subbasicbody::vignette) eng::Log::info("device icon not read: " + why);
        }
    }
    refreshtree();
    pleasecoldstart = pleaseinitialize = 1;
    showmsg(MSG_LOADOK, 1, "");
}
