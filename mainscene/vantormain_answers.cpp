// vantormain: the server answers the main scene waits for (lists, deletes, saves, solutions, the scene id
// of a shared scene), each handled in the frame it lands.
#include "storage/misystems.h"
#include "core/vantormain.h"
#include "engine/core/text.h"
#include "engine/ui/dropdown.h"
#include "localisation/language.h"
#include "storage/login.h"
#include "storage/xyz.h"

namespace {
// The mark is the five characters "*OKI*", and what follows it is the payload: "*OKI*a%b;" gives
// "a%b;". A bare mark succeeds with an empty payload. On failure payload keeps its former content,
// so it is read only after a true result.
bool okpayload(const std::string& a, std::string& payload) {
    if (a.size() < 5 || a.compare(0, 5, "*OKI*") != 0) return false;
    payload = a.substr(5);
    return true;
}
// Four characters are enough here because a delete or save answer is judged by its start alone and
// nothing is read from the rest.
bool okshort(const std::string& a) { return a.size() >= 4 && a.compare(0, 4, "*OKI") == 0; }

}  // namespace

void vantormain::sceneidanswer() {
    if (xyz::phase33 != 3) return;
    // Back to 0 before the answer is used, so that it is handled once.
    xyz::phase33 = 0;
    std::string payload;
    if (okpayload(xyz::answer33, payload)) {
        lastsceneid = payload;
        lastsceneopentime = tick();
        doload();
    } else {
        openmessagebox("", language::gettranslation("Impossible de charger la scène :") + filename2, {"OK"}, {nullptr});
        // No load follows a failed answer, so nothing later in this path would take the overlay
        // away.
        setvisible(transitionoverlay, false);
    }
}

void vantormain::listanswer(const std::string& payload, bool programs) {
    auto& names = saving ? sddoptions : lddoptions;
    auto& dates = saving ? sddoptions2 : lddoptions2;
    auto& owners = saving ? sddoptions3 : lddoptions3;
    names.clear();
    dates.clear();
    owners.clear();
    // Cleared even when saving, while lddoptions then keeps its entries. The two can differ in
    // length, which is why readers of lddoptions4 check the index first.
    lddoptions4.clear();
    for (const auto& rec : eng::text::split(payload, ';')) {
        auto f = eng::text::split(rec, '%');
        // A short record such as "a%b" reads as an empty third field instead of an index past the
        // end.
        auto field = [&](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
        if (field(0).empty()) continue;
        if (programs) {
            names.push_back(field(0));
            dates.push_back(field(1));
            owners.push_back(field(2));
            // A program has no scene id; the "-1" keeps the four load lists in step, index by
            // index.
            if (!saving) lddoptions4.push_back("-1");
            continue;
        }
        if (!canbeaddedtosceneslist(field(0))) continue;
        if (!saving && f.size() < 4) continue;  // a scene to load needs its id and owner
        names.push_back(field(0));
        dates.push_back(field(1));
        owners.push_back(field(2));
        if (!saving) lddoptions4.push_back(field(3));
    }
    // In mode 0 toddfilelist parses the payload again and refills the same lists, so the loop
    // above counts for the file dialog only.
    if ((saving ? savedlgmode : loaddlgmode) == 0) {
        toddfilelist(saving ? sdd : ldd, payload);
        if (saving && !programs && filename.empty() && !sddoptions.empty()) filename = sddoptions.front();
        return;
    }
    if (saving)
        opensavedialog(programs);
    else
        openloaddialog(programs);
}

void vantormain::answers() {
    if (!xyz) return;
    std::string payload;
    if (xyz::phase9 == 3) {  // scene lists
        xyz::phase9 = 0;
        if (okpayload(xyz->answer9, payload)) {
            // The loading banner may run for 120 seconds. A message queued behind it makes
            // processmsgdisplay take it down at once.
            showmsg(MSG_LOADOK, 1, "");
            listanswer(payload, false);
        } else {
            showmsg(MSG_LOADERR, 2, "");
            // No list will come, so the lock taken with the request is released here.
            enablesceneinteract();
        }
    }
    if (xyz::phase20 == 3) {  // device list
        xyz::phase20 = 0;
        if (okpayload(xyz->answer20, payload)) {
            if (MIS) MIS->doload(payload);
            showmsg(MSG_LOADOK, 1, "");
        } else {
            showmsg(MSG_LOADERR, 2, "");
        }
    }
    if (xyz::phase12 == 3) {  // program list
        xyz::phase12 = 0;
        if (okpayload(xyz->answer12, payload)) {
            showmsg(MSG_LOADOK, 1, "");
            listanswer(payload, true);
        } else {
            showmsg(MSG_LOADERR, 2, "");
            enablesceneinteract();
        }
    }
    for (int slot : {16, 17}) {  // deletes
        if (xyz->phaseref(slot) != 3) continue;
        xyz->phaseref(slot) = 0;
        showmsg(okshort(xyz->answerref(slot)) ? MSG_DELETEOK : MSG_DELETEERR, 2, "");
    }
    for (int slot : {7, 11}) {  // saves
        if (xyz->phaseref(slot) != 3) continue;
        xyz->phaseref(slot) = 0;
        showmsg(okshort(xyz->answerref(slot)) ? MSG_SAVEOK : MSG_SAVEERR, 2, "");
    }
    if (xyz::phase24 == 4) {  // a pupil's solution
        xyz::phase24 = 0;
        if (xyz->data24) {
            // Code 0 means installed. Either way the bytes are freed and, when hostlaunched is
            // set, the launch overlay goes.
            const std::int32_t code = bytestosolution(*xyz->data24);
            say(code == 0 ? "pupil solution installed" : "pupil solution refused " + std::to_string(code));
            xyz->data24.reset();
            if (hostlaunched) setvisible(launchoverlay, false);
        }
    }
}
