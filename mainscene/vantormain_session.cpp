// vantormain: the multi-user session loop. The master runs the scene and sends its devices' packets to
// the pupils, reads their keys and fetches their programs; a client replays the master's frames on its
// copy of the scene and sends its keys. Every interval is a 32-bit tick difference.
#include <algorithm>
#include <cstdlib>

#include "blocks/interpretor.h"
#include "classroom/friendlycode.h"
#include "classroom/session/mylog.h"
#include "classroom/session/remote.h"
#include "classroom/session/remoteframes.h"
#include "classroom/session/sessionrules.h"
#include "core/keystats.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "core/vantormainmenustate.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/ui/selectable.h"
#include "engine/ui/os.h"
#include "localisation/language.h"
#include "python/ipython.h"
#include "storage/xyz.h"

namespace rf = remoteframes;

namespace {

std::int32_t since(std::int32_t now, std::int32_t then) { return eng::Clock::tickDiff(now, then); }

// A decimal the way the service writes its numbers; 0 for anything else.
std::int64_t decimal(const std::string& s) {
    // Eighteen digits still fit a signed 64-bit integer, so strtoll cannot hit its limit on what
    // passes here.
    if (s.empty() || s.size() > 18) return 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // The whole text must be consumed: "12" gives 12 and "12a" gives 0. A real "0" gives 0 too, so
    // callers with a lower bound of 1 catch both cases in one test.
    return *end == '\0' ? v : 0;
}

// Splits a positive answer from its tag. On refusal rest is left untouched; an answer of the tag
// alone passes with an empty rest, so callers check the contents themselves.
bool okipayload(const std::string& a, std::string& rest) {
    if (a.size() < 5 || a.compare(0, 5, "*OKI*") != 0) return false;
    rest = a.substr(5);
    return true;
}

const std::string kInit = "Echec de l'initialisation de la session multi utilisateurs";
const std::string kCut = "La connexion avec le serveur multi utilisateurs a été interrompue";
const std::string kJoinFail = "Echec à la connexion à la session multi utilisateurs";

}  // namespace

vantormain::~vantormain() {
    // The raw pointer is owned here: newremote creates the object, and this and the next newremote
    // delete it.
    delete Remote;
    Remote = nullptr;
}

// Turns what was typed into the address to connect to. Only an empty text or the loopback address
// is replaced; anything else goes through as typed.
std::string vantormain::relayaddress(const std::string& typed) {
    // The local service's relay sits on the service's own port; "127.0.0.1" alone would be port 80.
    if (typed.empty() || typed == "127.0.0.1") {
        std::string root = xyz::serverroot;
        if (root.rfind("http://", 0) == 0) root = root.substr(7);
        // Host and port are kept and the path is dropped: a root whose part after the scheme is
        // host:8080/app gives host:8080/relay.
        if (auto slash = root.find('/'); slash != std::string::npos) root = root.substr(0, slash);
        return root + "/relay";
    }
    return typed;
}

// Both roles build their connection here, just before connect. The callbacks must be in place
// before sessionpass polls the new object, and state from an earlier session goes with the old
// one.
void vantormain::newremote() {
    delete Remote;
    Remote = new remote();
    if (xyz)
        if (std::string c = xyz->sessioncookie(); !c.empty()) Remote->handshakeheaders = {"Cookie: " + c};
    // On the master, masterremoteconnect has set gnremote before the state machine gets here; the
    // clamp keeps the count between 0 and maxremoteclient.
    Remote->gnremote = std::clamp(gnremote, 0, maxremoteclient);
    // Peer-to-peer mode: the peers live on the scene's "webrtc" object and are signalled by the service.
    eng::World* w = &object().world();
    // The object is looked up when the callback is called, not now, so it may appear in the scene
    // later. The captured world has to outlive Remote.
    Remote->webrtcobject = [w] { return w->findWithTag("webrtc"); };
    Remote->service = xyz;
    Remote->clientsessionid = multiuserclientsessionid;
    Remote->onlog = [](const std::string& line) { mylog::add(line); };
    // The bar tagged "webphase" (on the shown session icon): green, advanced by each frame sent or replayed;
    // orange, the WebRTC phase while the peers signal.
    auto bar = std::make_shared<eng::Ref<eng::ui::Scrollbar>>();
    // The copies of find held by onactivity and onphase share one cached reference through the
    // shared pointer. The search by tag is repeated as long as that reference is empty, so the bar
    // may be missing at first.
    auto find = [w, bar]() -> eng::ui::Scrollbar* {
        if (!bar->get())
            if (eng::Object* o = w->findWithTag("webphase"))
                if (auto* sb = o->get<eng::ui::Scrollbar>()) *bar = eng::Ref<eng::ui::Scrollbar>(sb);
        return bar->get();
    };
    // Only the normal colour is replaced; the rest of the colour block is read back and kept.
    auto tint = [](eng::ui::Scrollbar& sb, eng::Color c) {
        eng::ui::ColorBlock cb = sb.colors();
        cb.normalColor = c;
        sb.setColors(cb);
    };
    Remote->onactivity = [find, tint](float value) {
        if (auto* sb = find()) {
            sb->setValueWithoutNotify(value);
            tint(*sb, {0, 1, 0, 1});
        }
    };
    // The flag lives in a shared pointer so that it survives from one call of the callback to the
    // next. A new one is made for each connection, so each starts with an empty orange bar.
    auto phaseseen = std::make_shared<bool>(false);
    Remote->onphase = [find, tint, phaseseen](std::uint32_t phase) {
        auto* sb = find();
        if (!sb) return;
        // The bar's own object is switched on here; onactivity only sets its value and colour.
        sb->object().setActive(true);
        if (!*phaseseen) {
            *phaseseen = true;
            tint(*sb, {1, 0.5f, 0, 1});
            sb->setValueWithoutNotify(0);
        } else if (phase != 1 && phase != 9) {
            // Later phases fill the bar in sevenths: phase 3 sets about 0.43 and phase 7 fills it.
            // Phases 1 and 9 leave the bar as it stands.
            tint(*sb, {1, 0.5f, 0, 1});
            sb->setValueWithoutNotify(float(phase) / 7.0f);
        }
    };
}

// One pass of the session, for whichever role is active. Polling comes first, so the steps below
// see the connection flags and frames of this pass. A join accepted in joinanswer is taken up by
// clientstep in the next pass, since the client part has already gone by.
void vantormain::sessionpass() {
    if (Remote) Remote->poll(tick());
    if (multiuserclientconnected >= 1) {
        clientstep();
        clientheartbeat();
    }
    pupilstatusanswer();
    if (waitformultiusersessionconnection) joinanswer();
    if (isremotesession > 0) masterstep();
}

// --- Master ---------------------------------------------------------------------------------------------

void vantormain::masterremoteconnect(std::int32_t highestslot, const std::string& server) {
    // The text may be "server*value": "$webrtc$*abc" connects through "$webrtc$" and sends "abc"
    // to the service. Without a star, both parts are the whole text.
    auto star = server.find('*');
    remoteserver = server.substr(0, star);
    eng::Bytes scene = projecttobytes();
    // With no scene bytes the session does not start: isremotesession keeps its value and no
    // request is sent.
    if (scene.empty()) return;
    isremotesession = 1;
    std::string value = star == std::string::npos ? server : server.substr(star + 1);
    if (xyz) xyz->createremotesession(value, scene);
    // Slots count from 0, so a highest slot of 3 makes 4 clients, and -1 makes none.
    gnremote = highestslot + 1;
}

// The master's state machine, which moves at most one state per pass: 1 waits for the service's
// answer, 2 for the connection, 4 for the relay session, 5 checks and announces the number, 6 runs
// and 7 waits for the close. State 0 is idle. Every wait is a plain return, so nothing here blocks
// the scene.
void vantormain::masterstep() {
    auto fail = [this](const std::string& text) {
        isremotesession = 0;
        setvisible(webicon, false);
        openmessagebox("", text, {"OK"}, {nullptr});
    };
    const std::int32_t now = tick();
    const bool physics = object().world().autoSimulation();
    switch (isremotesession) {
        case 1:
            // The answer stays unread until physics runs. Setting the phase back to 0 afterwards
            // consumes it, so the same answer is not handled twice.
            if (!physics || xyz::phase28 != 3) return;
            xyz::phase28 = 0;
            createanswer = xyz::answer28;
            // Six characters are the tag and at least one more; state 5 cuts the number out from
            // position 5 and relies on this.
            if (createanswer.size() < 6 || createanswer.compare(0, 5, "*OKI*") != 0)
                return fail(language::gettranslation(kInit));
            newremote();
            // The peer-to-peer marker must reach connect unchanged, so it goes round relayaddress.
            Remote->connect(remoteserver == "$webrtc$" ? remoteserver : relayaddress(remoteserver));
            isremotesession = 2;
            return;
        case 2:
            if (!Remote || Remote->connecting) return;
            if (!Remote->connected) return fail(language::gettranslation(kInit) + ": pas de réponse du serveur");
            Remote->opensession(gnremote);
            isremotesession = 4;
            return;
        case 4:
            if (Remote->sessionopening) return;
            if (!Remote->sessionopened)
                return fail(language::gettranslation(kInit) + ": plus de slot disponible sur le serveur");
            isremotesession = 5;
            return;
        case 5: {
            // A number outside the service's range would name another session: the create failed.
            const std::int64_t n = decimal(createanswer.substr(5));
            // An unreadable number comes out of decimal as 0 and fails here as well. The upper
            // limit is 1073741823. The relay session is already open at this point, so it is
            // closed before the failure is shown.
            if (n < 1 || n > (1LL << 30) - 1) {
                Remote->closesession();
                Remote->close();
                return fail(language::gettranslation(kInit));
            }
            remotesessionid = std::uint32_t(n);
            setvisible(webicon, true);
            // The announcement a few lines below counts as the first report, so the next one is
            // sent by state 6 after more than a second.
            lasttimeremotemaster = now;
            isremotesession = 6;
            Remote->commitwebrtc(std::to_string(remotesessionid));
            if (xyz) xyz->updatemasterremotesession(std::to_string(remotesessionid), "1", std::to_string(Remote->wssessionid));
            sessioncode = friendlycode::utofc(remotesessionid);
            setlabel(multiusercodeinputtext, sessioncode);
            // The mail button may be pressed much later, so its callback holds its own copy of the
            // code and not the member.
            const std::string code = sessioncode;
            openmessagebox("", language::gettranslation("Code de session en multi utilisateurs :") + " " + code,
                           {language::gettranslation("Envoyer par email"), language::gettranslation("Continuer")},
                           {[code](const std::vector<std::string>&) {
                                eng::openUrl("mailto:?subject=vantor Multi users simulation code&body=" + code);
                            },
                            nullptr});
            return;
        }
        case 6: {
            // A lost connection ends the session directly in state 0; state 7 is only for a close
            // that still has to complete.
            if (!Remote || !Remote->connected) {
                isremotesession = 0;
                setvisible(webicon, false);
                openmessagebox("", language::gettranslation(kCut), {"OK"}, {nullptr});
                return;
            }
            // The pupils' keys, where the block programs of their devices read them.
            for (std::size_t s = 0; s < Remote->remotekeystats.size(); ++s)
                std::copy(Remote->remotekeystats[s].begin(), Remote->remotekeystats[s].end(),
                          remotekeystats.begin() + long(s * rf::kKeyCount));
            // The pupil's program comes as bytes (phase 4); a text answer (phase 3) is the service's refusal.
            if (xyz && (xyz::phase32 == 3 || xyz::phase32 == 4)) {
                // The kind of answer is kept before the phase is cleared on the next line, since
                // the phase is the only thing that tells bytes from text.
                const bool bytes = xyz::phase32 == 4;
                xyz::phase32 = 0;
                // Cleared for a refusal too, or no other program could be asked for. This block
                // runs before masterstatusanswer, which hands the flag to the rules, so a fetch
                // that has just ended no longer counts as in flight there.
                solutioninflight = false;
                if (!bytes) {
                    eng::Log::warning("session: the program of slot " + std::to_string(curslot32 + 1) +
                                      " was refused: " + xyz::answer32.substr(0, 40));
                } else if (xyz->data32 && !xyz->data32->empty()) {
                    // curslot32 was set when the program was asked for and counts from 0; the slot
                    // is named from 1 here and in the messages.
                    std::int32_t r = bytestosolutionmultiuser(*xyz->data32, std::to_string(curslot32 + 1));
                    if (r != 0) eng::Log::error("session: the program of slot " + std::to_string(curslot32 + 1) +
                                                " does not read (" + std::to_string(r) + ")");
                }
                if (xyz->data32) xyz->data32.reset();
            }
            masterstatusanswer();
            if (since(now, lasttimeremotemaster) > 1000) {
                lasttimeremotemaster = now;
                if (xyz) xyz->updatemasterremotesession(std::to_string(remotesessionid), "1", std::to_string(Remote->wssessionid));
            }
            if (physics) {
                masterdataframe();
            } else {
                // The service is told "2" once, when physics stops, where the running session
                // reports "1". The report needs wssessionid, so it goes before the session is
                // closed.
                if (xyz) xyz->updatemasterremotesession(std::to_string(remotesessionid), "2", std::to_string(Remote->wssessionid));
                multiuserclientsessionid.clear();
                Remote->closesession();
                isremotesession = 7;
            }
            return;
        }
        case 7:
            // The close was only requested, so the state waits until either the session or the
            // connection is gone, then closes what is left and hides the icon.
            if (Remote && Remote->sessionopened && Remote->connected) return;
            if (Remote) Remote->close();
            isremotesession = 0;
            setvisible(webicon, false);
            return;
        default:
            return;
    }
}

void vantormain::masterstatusanswer() {
    if (xyz::phase30 != 3) return;
    xyz::phase30 = 0;
    std::string rest;
    // The prefix is only tested here: masterstatus gets the whole answer, tag included, and rest
    // is not used.
    if (!okipayload(xyz::answer30, rest)) {
        eng::Log::warning("session: status refused: " + xyz::answer30.substr(0, 40));
        return;
    }
    // The rules work on a view, and its results are taken back into the members before any action
    // runs. The order matters: a Fetch that cannot be sent clears solutioninflight, and a later
    // copy back would set it again.
    sessionrules::MasterView view{remotemsclients, remotemsstatus, remotemsdisplayname, remotemsprogchanged, solutioninflight};
    const auto actions = sessionrules::masterstatus(view, xyz::answer30);
    remotemsstatus = std::move(view.status);
    remotemsdisplayname = std::move(view.names);
    remotemsprogchanged = std::move(view.progchanged);
    solutioninflight = view.solutioninflight;
    for (const sessionrules::Action& x : actions) {
        // The index means a device for the kinds up to Stop, and a pupil's slot for Left and
        // Fetch. The comparison depends on the order of the enumeration, so a new kind must be
        // placed on the right side of Stop. A device that is gone gives null.
        eng::Object* o = x.kind <= sessionrules::Action::Stop && std::size_t(x.index) < remotems.size()
                             ? remotems[std::size_t(x.index)].get()
                             : nullptr;
        switch (x.kind) {
            // Nothing to do: the new names already came back with view.names.
            case sessionrules::Action::Name: break;
            case sessionrules::Action::Initial:
                if (!o) break;
                if (std::size_t(x.index) < remotemsinitialprog.size() && remotemsinitialprog[std::size_t(x.index)]) {
                    bytestoprogram(*remotemsinitialprog[std::size_t(x.index)], {o});
                } else {
                    // It had no program of its own: the pupil's who left does not drive it on.
                    stopanyprogram(*o);
                    if (auto* vm = o->get<interpretor>()) vm->is_clearprog();
                    if (auto* py = o->get<ipython>()) py->prog.clear();
                }
                break;
            case sessionrules::Action::Restore:
                if (o) {
                    if (auto* m = o->get<msystem>()) m->reset();
                    restoreoneobject(*o);
                }
                break;
            case sessionrules::Action::Run:
                // The pupil's Run starts the device's program again from its start: the pupil's own when
                // one came, else the one it had, which the pupil's Stop had stopped.
                if (o) restartranyprogram(*o);
                break;
            case sessionrules::Action::Stop:
                if (o) stopanyprogram(*o);
                break;
            case sessionrules::Action::Left:
                // Once per pupil, however many devices it has: it frees the slot once.
                eng::Log::info("session: slot " + std::to_string(x.index + 1) + " left");
                if (Remote) Remote->clientisdeconnected(x.index);
                break;
            case sessionrules::Action::Fetch:
                // The slot is remembered because the answer is read in a later pass by masterstep.
                // The service counts from 1, so index 2 is asked for as "3". Without a service
                // nothing is sent and the flag is released.
                curslot32 = x.index;
                if (xyz) xyz->vantormastergetclientprog(std::to_string(remotesessionid), std::to_string(x.index + 1));
                else solutioninflight = false;
                break;
        }
    }
}

void vantormain::masterdataframe() {
    const std::int32_t now = tick();
    // The first call fixes the origin of the time stamps: if it falls at tick 5000, a frame sent
    // at 5250 carries 250.
    if (!remotenotfirst) {
        remotenotfirst = true;
        remoteoffsettick = remotelasttick = now;
    }
    if (!sessionrules::dataframedue(since(now, remotelasttick), remoterefresfrate)) return;
    // Noted before the frame is built, so a frame given up below is tried again after a full
    // interval and not at the next step.
    remotelasttick = now;
    // One length per entry, with 0 for a device that is gone, so lens[k] and remotems[k] stay the
    // same device.
    std::vector<std::int32_t> lens;
    for (auto& r : remotems) {
        auto* m = r.get() ? r.get()->get<msystem>() : nullptr;
        lens.push_back(m ? m->_getnetworkpacketlen(true) : 0);
    }
    rf::DataPayload payload(since(now, remoteoffsettick));
    for (std::size_t k = 0; k < remotems.size(); ++k) {
        if (lens[k] < 1) continue;
        auto* m = remotems[k].get() ? remotems[k].get()->get<msystem>() : nullptr;
        if (!m) continue;
        eng::Bytes p = m->_getnetworkpacket();
        // Length and packet are asked for separately and have to agree. On a mismatch the whole
        // frame is dropped, records already added included, so no partial frame goes out.
        if (std::int32_t(p.size()) != lens[k]) {
            eng::Log::error("packet len has changed: retrying, skiping frame");
            return;
        }
        // The record carries the device's position in remotems, which is the index the clients use
        // to find their copy.
        payload.add(std::int32_t(k), p);
    }
    if (payload.records() == 0) return;
    if (Remote->sendtrame(payload.bytes()) != 0) isremotesession = 7;
}

// --- Client ---------------------------------------------------------------------------------------------

void vantormain::clientmapsystems() {
    // The client's scene was built from the master's bytes, which list the devices in the master's order:
    // here they come back in reverse, so the master's k is count - 1 - k here.
    auto all = systems();
    remoteclientms.clear();
    // Walked backwards, the list takes the master's order: with 5 devices, the master's 0 is the
    // last of systems() and lands at 0 in remoteclientms.
    for (auto it = all.rbegin(); it != all.rend(); ++it) remoteclientms.push_back((*it)->ref());
    // These lists run parallel to remoteclientms and are refilled together with it; -1 stands
    // until the device's slot is read from its display name.
    remoteclientmsdisplayname.assign(remoteclientms.size(), "");
    remotemsclientstatus.assign(remoteclientms.size(), 0);
    remotemsclientsclient.assign(remoteclientms.size(), -1);
    for (std::size_t i = 0; i < remoteclientms.size(); ++i) {
        auto* m = remoteclientms[i].get()->get<msystem>();
        std::int32_t slot = remoteslot(m->displayname);
        remotemsclientsclient[i] = slot;
        // The slot from the name counts from 0 and the pupil's number from 1: slot 1 belongs to
        // pupil 2. Devices of others lose their player rights; the pupil's own keep those the
        // scene gave them.
        if (slot + 1 != remoteclientslotnum) {
            m->playercanselect = m->playercanmove = m->playercanusescratch = m->playercanusepython = false;
            m->playercanattachcamera = false;
        }
    }
    playmodeisrun = true;
}

// The client's state machine, started by joinanswer: 1 connects, 2 waits for the connection and
// the scene, 4 for the relay session, and 5 sends keys and replays frames. A failure goes back to
// 0, which stops both this step and the heartbeat in later passes.
void vantormain::clientstep() {
    const std::int32_t now = tick();
    auto fail = [this](const std::string& text) {
        multiuserclientconnected = 0;
        setvisible(webiconclient, false);
        openmessagebox("", text, {"OK"}, {nullptr});
    };
    switch (multiuserclientconnected) {
        case 1:
            newremote();
            Remote->connect(remoteclientserver);
            multiuserclientconnected = 2;
            return;
        case 2:
            // The deferred load has to be over as well, because the next state lists the devices
            // of the loaded scene.
            if (Remote->connecting || pleaseloaddefered != 0) return;
            if (!Remote->connected) return fail(language::gettranslation(kJoinFail) + ": pas de réponse du serveur");
            Remote->openclientsession(remoteclientslot, remoteclientwssession);
            multiuserclientconnected = 4;
            return;
        case 4:
            // All of this repeats in each pass of state 4. The device list and the time origin
            // that state 5 works with are therefore those of the last pass before it.
            Remote->commitclientwebrtc();
            clientmapsystems();
            remoteclientoffsettick = now;
            remoteclientnotfirst = false;
            // Makes clientreplay take its first stamp from the first frame of this session.
            remoteclientfirstknown = false;
            if (Remote->clientsessionopening) return;
            if (!Remote->clientsessionopened) return fail(language::gettranslation(kJoinFail));
            multiuserclientconnected = 5;
            lasttimekeyframe = now;
            return;
        case 5:
            if (!Remote->connected) return fail(language::gettranslation(kCut));
            clientkeyframe();
            clientreplay();
            return;
        default:
            return;
    }
}

void vantormain::clientheartbeat() {
    const std::int32_t now = tick();
    if (since(now, lasttimeremoteclient) <= 1000) return;
    // A request on the slot replaces the one in flight there: the heartbeat waits for a report on its way
    // (the Run's carries the program and raises its counter), though never so long that the service, which
    // frees a slot silent for 10 s, would take the pupil for gone.
    if (xyz && xyz->busy(31) && since(now, lasttimeremoteclient) < 5000) return;
    // Counted from the attempt, so an update without an answer does not bring the next one
    // forward.
    lasttimeremoteclient = now;
    if (xyz) xyz->updateclientremotesession(multiuserclientsessionid, remoteclientslot, remotesessionstat, std::nullopt);
}

void vantormain::clientkeyframe() {
    const std::int32_t now = tick();
    const auto& keys = keystats::keystat;
    // Sent on a change, and again every second, so a frame lost on the way is repaired; without a relay a
    // held key goes again every fifth of a second, which tells the master this pupil is still there.
    const bool changed = !std::equal(keys.begin(), keys.end(), lastsentekeystats.begin());
    const bool held = std::any_of(keys.begin(), keys.end(), [](std::uint8_t k) { return k != 0; });
    const std::int32_t delay = sessionrules::keyframedelay(Remote->webrtc, held, networkkeyframedelay);
    if (!sessionrules::keyframedue(changed, since(now, lasttimekeyframe), delay)) return;
    // The row starts as zeros, so positions beyond the copied keys read as not pressed.
    rf::KeyRow row{};
    std::copy(keys.begin(), keys.end(), row.begin());
    // The keys and the time are recorded only after a successful send. After a failed one the
    // change still stands against lastsentekeystats, so the next pass tries again.
    if (Remote->sendtrame(rf::keysPayload(remoteclientwssessionnum, remoteclientslotnum, row)) == 0) {
        std::copy(keys.begin(), keys.end(), lastsentekeystats.begin());
        lasttimekeyframe = now;
    }
}

void vantormain::clientreplay() {
    if (Remote->frames.empty()) return;
    const std::int32_t elapsed = since(tick(), remoteclientoffsettick);
    if (!remoteclientfirstknown) {
        remoteclientfirstknown = true;
        // The master's stamps count from its own first frame, and a pupil may join much later. The
        // first stamp received is paired with remoteclientoffsettick, which makes the two clocks
        // comparable.
        remoteclientfirsttimesttamp = Remote->stamps.front();
    }
    // The result is an index into the queue, with the queue's size meaning that no frame is due
    // yet.
    const std::size_t due = sessionrules::dueframe(Remote->stamps, elapsed, remoteclientfirsttimesttamp, remoteclientdeltatime);
    if (due == Remote->frames.size()) return;
    // Only the due frame is applied; older ones in the queue are skipped. The index is used
    // unchecked below, so replay must return only systems under the count it is given.
    for (const sessionrules::Delivery& d : sessionrules::replay(Remote->frames[due], remoteclientms.size())) {
        eng::Object* o = remoteclientms[d.system].get();
        if (auto* m = o ? o->get<msystem>() : nullptr) m->_receivenetworkpacket(d.bytes);
    }
    Remote->activity();
    // Frames and stamps are cut alike so that they stay paired: with 5 waiting and index 2 due, 3
    // go and 2 remain.
    Remote->frames.erase(Remote->frames.begin(), Remote->frames.begin() + long(due) + 1);
    Remote->stamps.erase(Remote->stamps.begin(), Remote->stamps.begin() + long(due) + 1);
}

void vantormain::pupilstatusanswer() {
    if (xyz::phase31 != 3) return;
    xyz::phase31 = 0;
    // The answer is consumed even when no device is mapped yet; a later heartbeat brings a new
    // one.
    if (remoteclientms.empty()) return;
    sessionrules::ClientView view{remotemsclientsclient, remoteclientmsdisplayname, remotemsclientstatus};
    // When the answer is not accepted, names and states stay as they were.
    if (!sessionrules::clientstatus(view, xyz::answer31)) return;
    remoteclientmsdisplayname = std::move(view.names);
    remotemsclientstatus = std::move(view.status);
}

// Ends a refused join on the client. The scene is left only when the button of the message is
// pressed, as quit runs in its callback.
void vantormain::refusejoin(const std::string& reason) {
    setvisible(webiconclient, false);
    showmsg(MSG_LOADERR, 2, "");
    openmessagebox("", language::gettranslation("Impossible de rejoindre la session multi utilisateurs:") + " " + reason,
                   {"Ok"}, {[this](const std::vector<std::string>&) { quit(); }});
}

void vantormain::joinanswer() {
    if (xyz::phase29 != 3) return;
    waitformultiusersessionconnection = false;
    xyz::phase29 = 0;
    const std::string a = xyz::answer29;
    std::string rest;
    if (!okipayload(a, rest)) {
        // A code without a text of its own is shown as the service sent it.
        std::string reason = a;
        if (a == "*NO4*") reason = language::gettranslation("le nombre maximum d'utilisateurs est déjà atteint");
        else if (a == "*NO1*") reason = language::gettranslation("Introuvable");
        else if (a == "*NO9*") reason = language::gettranslation("Trop d'essais : réessayez dans quelques minutes");
        return refusejoin(reason);
    }
    auto f = eng::text::split(rest, '*');
    // Four parts are needed: slot, server, relay session and the scene in hexadecimal.
    // "2*host*77*0a1b" gives slot 2, host, session 77 and two scene bytes.
    if (f.size() < 4) return refusejoin(rest);
    remoteclientslot = f[0];
    // The slot is kept as text for requests and as a number for comparing; it counts from 1.
    remoteclientslotnum = std::int32_t(decimal(f[0]));
    remoteclientserver = f[1].empty() || f[1] == "127.0.0.1" ? relayaddress(f[1]) : f[1];
    remoteclientwssession = f[2];
    // Going through the unsigned type keeps all 32 bits: 4294967295 becomes -1 rather than being
    // cut to another session.
    remoteclientwssessionnum = std::int32_t(std::uint32_t(decimal(f[2])));
    auto scene = rf::fromHex(f[3]);
    std::vector<std::int32_t> ids, media;
    // A scene that does not read is a refusal: replaying the master's frames on another scene is wrong.
    if (!scene || scene->empty() || bytestoproject(*scene, ids, media, true) != 0) {
        loadbuffer.reset();
        // The service is told "0" at once, before the message box, with the slot it has already
        // given to this pupil.
        remotesessionstat = "0";
        if (xyz) xyz->updateclientremotesession(multiuserclientsessionid, remoteclientslot, "0", std::nullopt);
        return refusejoin(language::gettranslation("Impossible de charger la scène :"));
    }
    loadbuffer = *scene;
    customdevicesids = ids;
    mediasids = media;
    customdevicesidspos = 0;
    // Set together with state 1: clientstep connects while the scene loads, and state 2 holds
    // until this is back at 0.
    pleaseloaddefered = 1;
    multiuserclientconnected = 1;
    // The heartbeat's interval counts from the join, so the first one follows after about a
    // second.
    lasttimeremoteclient = tick();
    setvisible(webiconclient, true);
    setvisible(playeronlyloadbutton, false);
}
