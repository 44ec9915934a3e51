#pragma once
// xyz: the client of the web service. A starter builds a request text, scrambles it, resets its slot and
// sends it; the answer lands in the slot, which callers poll from their own per-frame pass
// (phase<N> == 3, or 4 for byte slots) and reset after reading. The client's per-frame pass (update) takes
// in finished exchanges, runs the device download cache and takes in the account answers of slots 6 and 2.
//
// Each exchange carries a per-slot generation: only the latest request started on a slot may complete into
// it, and cancel(slot) makes a pending answer be ignored, so a stale or cancelled exchange can never
// overwrite what a caller is waiting for.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/values.h"
#include "engine/net/http.h"

class xyz : public eng::Component {
public:
    xyz();
    ~xyz() override;

    // --- Endpoints (full addresses; the server root comes from $VANTOR_SERVER) ---
    static std::string defaultroot();
    static inline std::string serverroot = defaultroot();
    static inline std::string endpoint = serverroot + "/xyz/xyz2.php";
    static inline std::string endpointmp = serverroot + "/xyz/xyz5.php";
    static inline std::string endpoint7 = serverroot + "/xyz/xyz7.php";
    static void setserverroot(const std::string& root);

    // --- Signed-in user (shared) ---
    static inline std::string userid, username, userstatus;

    // --- Device download state ---
    static inline std::string lastloaddevicename;
    static inline std::int32_t lastloaddeviceid = -1;
    std::int32_t waitdevicedate = 0;
    // Folder of the download cache; empty: the persistent data folder.
    static inline std::string cachefolder;

    // --- Slots: phase<N> shared by every client; answer<N> of slots 2..21 and data19/24/32 per client;
    //     answers 22..46 and data38 shared. 43..46 are the token and sign-out requests. ---
    static inline std::int32_t phase2 = 0;
    static inline std::int32_t phase3 = 0;
    static inline std::int32_t phase4 = 0;
    static inline std::int32_t phase5 = 0;
    static inline std::int32_t phase6 = 0;
    static inline std::int32_t phase7 = 0;
    static inline std::int32_t phase8 = 0;
    static inline std::int32_t phase9 = 0;
    static inline std::int32_t phase10 = 0;
    static inline std::int32_t phase11 = 0;
    static inline std::int32_t phase12 = 0;
    static inline std::int32_t phase13 = 0;
    static inline std::int32_t phase14 = 0;
    static inline std::int32_t phase15 = 0;
    static inline std::int32_t phase16 = 0;
    static inline std::int32_t phase17 = 0;
    static inline std::int32_t phase18 = 0;
    static inline std::int32_t phase19 = 0;
    static inline std::int32_t phase20 = 0;
    static inline std::int32_t phase21 = 0;
    static inline std::int32_t phase22 = 0;
    static inline std::int32_t phase23 = 0;
    static inline std::int32_t phase24 = 0;
    static inline std::int32_t phase25 = 0;
    static inline std::int32_t phase26 = 0;
    static inline std::int32_t phase27 = 0;
    static inline std::int32_t phase28 = 0;
    static inline std::int32_t phase29 = 0;
    static inline std::int32_t phase30 = 0;
    static inline std::int32_t phase31 = 0;
    static inline std::int32_t phase32 = 0;
    static inline std::int32_t phase33 = 0;
    static inline std::int32_t phase34 = 0;
    static inline std::int32_t phase35 = 0;
    static inline std::int32_t phase36 = 0;
    static inline std::int32_t phase37 = 0;
    static inline std::int32_t phase38 = 0;
    static inline std::int32_t phase39 = 0;
    static inline std::int32_t phase40 = 0;
    static inline std::int32_t phase41 = 0;
    static inline std::int32_t phase42 = 0;
    static inline std::int32_t phase43 = 0;
    static inline std::int32_t phase44 = 0;
    static inline std::int32_t phase45 = 0;
    static inline std::int32_t phase46 = 0;
    std::string answer2;
    std::string answer3;
    std::string answer4;
    std::string answer5;
    std::string answer6;
    std::string answer7;
    std::string answer8;
    std::string answer9;
    std::string answer10;
    std::string answer11;
    std::string answer12;
    std::string answer13;
    std::string answer14;
    std::string answer15;
    std::string answer16;
    std::string answer17;
    std::string answer18;
    std::string answer19;
    std::string answer20;
    std::string answer21;
    static inline std::string answer22;
    static inline std::string answer23;
    static inline std::string answer24;
    static inline std::string answer25;
    static inline std::string answer26;
    static inline std::string answer27;
    static inline std::string answer28;
    static inline std::string answer29;
    static inline std::string answer30;
    static inline std::string answer31;
    static inline std::string answer32;
    static inline std::string answer33;
    static inline std::string answer34;
    static inline std::string answer35;
    static inline std::string answer36;
    static inline std::string answer37;
    static inline std::string answer38;
    static inline std::string answer39;
    static inline std::string answer40;
    static inline std::string answer41;
    static inline std::string answer42;
    static inline std::string answer43;
    static inline std::string answer44;
    static inline std::string answer45;
    static inline std::string answer46;
    std::optional<eng::Bytes> data19, data24, data32;
    static inline std::optional<eng::Bytes> data38;

    // --- Transport ---
    // The HTTP transport; none set: the world's HTTP service.
    void settransport(eng::net::HttpTransport* t) { transport_ = t; }
    void update() override { pump(); }
    // The per-frame pass: takes in finished exchanges, the device step, then slots 6 and 2.
    void pump();
    // Drops the exchange pending on a slot: its answer, when it comes, is ignored.
    void cancel(int slot);
    bool busy(int slot) const;
    // Progress 0..1 of the exchange pending on a slot (0 when none).
    float progress(int slot) const;

    // --- Scrambler (see scrambler.h) ---
    static void CryptString(const std::string& ToCrypt, std::string& Crypted, std::int32_t forcerandom);
    static bool DecryptString(const std::string& Crypted, std::string& DeCrypted);
    static bool DecryptString2(const std::string& Crypted, std::string& DeCrypted);
    static std::string IntToString(std::int64_t value, const std::string& baseChars);
    static std::uint16_t _crc16(const std::string& buff, std::int32_t len);
    static std::string removeunwantedcharsforfilenames(const std::string& s);
    // Diacritics removed, then "%", ";" and "^".
    static std::string cleanname(const std::string& s);
    // A name with "*" (it would shift the fields) or a control character is never sent.
    static bool nameacceptable(const std::string& s);
    // The stored name a list entry stands for: list names may carry a tab and an extra part after it.
    static std::string lookupname(const std::string& s) { return s.substr(0, s.find('\t')); }
    // A list record's date as lists show it: the service's milliseconds since 1970 as a local
    // "YYYY-MM-DD HH:MM"; a date in any other form as it comes.
    static std::string listdate(const std::string& ms);

    // --- Accounts and pupils (main script) ---
    std::int32_t getuser2xyz(const std::string& name, const std::string& email, const std::string& password);
    std::int32_t getuserxyz(const std::string& lid, const std::string& name, const std::string& password);
    std::int32_t createuserxyz(const std::string& lid, const std::string& name, const std::string& password);
    std::int32_t setuserstatus(const std::string& id, const std::string& status);
    std::int32_t checksubuser(const std::string& uid, const std::string& uname, const std::string& password);
    std::int32_t getgrpprops(const std::string& uid, const std::string& grpname);
    std::int32_t clousesubuser(const std::string& subuserid);
    // Sign-in with a connection code the service issued (slot 13, answered like getuser2xyz).
    std::int32_t signinwithcode(const std::string& code);
    // A pupil connection code for the signed-in teacher (slot 45).
    std::int32_t getconnectioncode();
    // The local account ./run made: the file named by $VANTOR_CREDENTIAL_FILE holds the name on its first
    // line and the password on its second. False when there is none.
    static bool localcredential(std::string& name, std::string& password);
    // Signs in with the local account (slot 13, as getuser2xyz); -1 when there is none.
    std::int32_t signinlocal();
    // Ends the signed-in session on the service and forgets the user (slot 46).
    std::int32_t sessiondisconnect();

    // --- Scenes ---
    std::int32_t savescene(const std::string& scenename, const eng::Bytes& scene);
    std::int32_t loadscene(const std::string& scenename);
    std::int32_t getscenelist(const std::string& id, bool getalsoglobal);
    std::int32_t deletescene(const std::string& scenename);
    std::int32_t importsharedscene(const std::string& uid, const std::string& sceneid);

    // --- Programs ---
    std::int32_t saveprog(const std::string& progname, const std::string& device, const eng::Bytes& prog);
    std::int32_t loadprog(const std::string& progname, const std::string& device);
    std::int32_t getproglist(const std::string& id, bool getalsoglobal, const std::string& device);
    std::int32_t deleteprog(const std::string& progname, const std::string& device);
    std::int32_t saveuserprog(const std::string& id, const std::string& progid, const std::string& prog);
    std::int32_t loaduserprog(const std::string& id, const std::string& progid);

    // --- Devices ---
    std::int32_t savedevice(const std::string& name, const std::string& cat, const std::string& icon,
                            const eng::Bytes& content);
    std::int32_t savedevicebin(const std::string& id, const eng::Bytes& content);
    // The same upload to another script address (the address travels with this request only).
    std::int32_t savedevicebinto(const std::string& url, const std::string& id, const eng::Bytes& content);
    std::int32_t deletedevice(const std::string& deviceid);
    std::int32_t getdeviceslist(const std::string& uid, bool getalsoglobal);
    std::int32_t getdeviceslistwithsharingread(const std::string& uid, bool getalsoglobal);
    std::int32_t getdeviceslistwithsharingwrite(const std::string& uid, bool getalsoglobal);
    std::int32_t loaddevice(const std::string& name, std::int32_t id);
    std::int32_t getdevicedate(const std::string& name, std::int32_t id);

    // --- Pupils' solutions ---
    std::int32_t savesolutionex(const std::string& subuserid, const std::string& sceneid, const eng::Bytes& solution,
                                const std::string& stats);
    std::int32_t savesolution(const std::string& subuserid, const std::string& sceneid, const eng::Bytes& solution);
    std::int32_t loadsolution(const std::string& subuserid, const std::string& sceneid);
    std::int32_t setsolutionstatus(const std::string& subuserid, const std::string& sceneid,
                                   const std::string& donestatus);
    std::int32_t savesolutionpngsnapshot(const std::string& subuserid, const std::string& lastsceneid,
                                         const eng::Bytes& png);

    // --- Sessions (session script) ---
    std::int32_t createremotesession(const std::string& server, const eng::Bytes& scene);
    std::int32_t conncettoremotesession(const std::string& sessionid, const std::string& alias);
    std::int32_t updatemasterremotesession(const std::string& sessionid, const std::string& status,
                                           const std::string& masterslot);
    std::int32_t updateclientremotesession(const std::string& sessionid, const std::string& client,
                                           const std::string& status, const std::optional<eng::Bytes>& solution);
    std::int32_t vantormastergetclientprog(const std::string& id, const std::string& client);
    std::int32_t getphaseremotesession(const std::string& sessionid, const std::string& slot);
    std::int32_t setphaseremotesession(const std::string& sessionid, const std::string& slot, std::int32_t phase);
    std::int32_t setwrtcidremotesession(const std::string& sessionid, const std::string& slot,
                                        const std::string& webrtcid, const std::string& type);
    std::int32_t getwrtcidremotesession(const std::string& sessionid, const std::string& slot, const std::string& type);
    std::int32_t allocateclientslot(const std::string& sessionid);
    std::int32_t freeclientslot(const std::string& sessionid, const std::string& slot);
    // The service's sign-in cookie as a Cookie header value ("vsid=..."), for the relay's handshake; empty
    // when the transport keeps no cookies or holds none.
    std::string sessioncookie();

    // --- Sharing (sharing script) ---
    std::int32_t getscenelistwithsharingread(const std::string& id, bool getalsoglobal);
    std::int32_t getscenelistwithsharingwrite(const std::string& id, bool getalsoglobal);
    std::int32_t loadscenewithsharingread(const std::string& scenename);
    std::int32_t loadscenewithsharingwrite(const std::string& scenename);
    std::int32_t loadscenefromid(const std::string& id);
    std::int32_t getsceneidwithsharingread(const std::string& scenename);
    // A sharing token for one of the user's items: kind "s" scene or "d" device, by id, for reading or for
    // writing too (slot 43: "*OKI*<token>").
    std::int32_t issuesharingtoken(const std::string& kind, const std::string& id, bool write);
    // Redeems a token: the item becomes readable (or writable) for the signed-in user (slot 44:
    // "*OKI*<kind>*<id>*<name>").
    std::int32_t redeemsharingtoken(const std::string& token);

    // --- Slot access by number (tests, tools, and callers that keep a slot number) ---
    std::int32_t& phaseref(int n);
    std::string& answerref(int n);
    std::optional<eng::Bytes>* dataref(int n);

    // Kinds of completion (how a finished exchange lands in its slot).
    enum class Landing { Text, Prog, SceneLoad, Verbatim, Date, Solution, Signal, Download };

private:
    struct Outgoing {
        int slot = 0;
        std::int32_t startphase = 0;
        std::string url{};
        std::string text{};      // plain request text
        bool post = false;
        std::optional<std::string> icon{};
        std::optional<eng::Bytes> bindata{};
        std::string parttype = "application/octet-stream";
        double timeout = 0;
        Landing landing = Landing::Text;
        std::int32_t seed = 0;
    };
    struct Pending {
        eng::net::RequestId id = 0;
        int slot = 0;
        std::uint64_t generation = 0;
        Landing landing = Landing::Text;
        std::int64_t startms = 0;
    };
    std::int32_t send(Outgoing o);
    // Sets the slot's phase, empties its answer, nulls its bytes: the common first step of a starter.
    void resetslot(int slot, std::int32_t startphase);
    // A refused start (a name that must not travel): the slot completes at once with "*NO6*".
    std::int32_t refuse(int slot, std::int32_t startphase, Landing landing);
    void land(const Pending& p, const eng::net::HttpResponse& r);
    void devicestep();
    void takeinaccount(int slot);
    std::string cachefile(const std::string& date) const;
    eng::net::HttpTransport& transport();

    eng::net::HttpTransport* transport_ = nullptr;
    eng::net::HttpTransport* used_ = nullptr;
    std::vector<Pending> pending_;
    static inline std::array<std::uint64_t, 47> generation_{};
    static inline std::int32_t phasevoid_ = 0;
    std::string answervoid_;
};
