#pragma once
// The web service the simulator talks to: the three scripts, their request letters, sign-in sessions by
// cookie and the access checks of every request. Answers are framed texts, plain list/scene texts or raw
// bytes, as each request's client slot reads them.
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "server/relaygrants.h"

#include "server/httpserver.h"
#include "server/store.h"

namespace eng {
class WorkPool;
}

namespace vsrv {

// Unscrambles a request and splits it at "*" (letter first), into at most 32 fields (the last keeps the
// rest). False for anything that does not decode or carries no letter.
bool decodeRequest(const std::string& scrambled, std::vector<std::string>& fields);

// What the service allows; every value is a setting of vantor-server (see README.md).
struct ServiceSettings {
    std::int64_t sessionIdleMs = 12LL * 3600 * 1000;  // a sign-in session ends after this long unused
    std::size_t maxSessionsPerKind = 50000;           // password sessions and code sessions, each
    int codeAttemptsPerSession = 5;                   // wrong class codes, then the session is refused
    int codeAttemptsPerGroup = 10;                    // wrong class codes in a window, then the group locks
    int signInFreeFailures = 3;                       // wrong passwords before the delay grows
    int signInLockFailures = 10;                      // wrong passwords in a window, then a lock
    std::int64_t signInLockMs = 15 * 60 * 1000;
    int joinMisses = 10;                              // unknown session numbers in a window, then refused
    int codeSignInsPerMinute = 60;                    // successful connection-code sign-ins, per code and address
    std::int64_t attemptWindowMs = 10 * 60 * 1000;
    std::int64_t quotaBytes = std::int64_t(1) << 30;  // content per account; 0 none
    std::vector<std::string> hosts;                   // Host names accepted besides the loopback ones
    std::size_t hashThreads = 2;                      // password hashing off the serving thread
    std::int64_t slotIdleMs = 10000;                  // a multi-user slot silent this long is left
    std::string bundleDir;                            // shipped content bundles, served read-only; empty: none
};

class Service {
public:
    // key: the 32-byte key that seals pupils' class codes at rest.
    Service(Store& store, Bytes key, ServiceSettings settings = {});
    ~Service();
    // Answers at once (password checks run inline).
    HttpResponse handle(const HttpRequest& r);
    // Answers at once, or returns nothing and answers later through `later`, from poll(): password
    // checks run on worker threads so that one sign-in never holds up the other clients.
    std::optional<HttpResponse> handle(const HttpRequest& r, std::function<void(HttpResponse)> later);
    // Completes finished password checks and drops idle sessions; true while checks are pending.
    bool poll();
    bool createAccount(const std::string& name, const std::string& password, std::string& error);
    // Stores a device package (vantor --export-device) as a global device: listed to and placeable by every
    // account, read-only for them. Owned by the account "#global", which has no password and cannot sign
    // in; a device of the same name is replaced. Returns the device's name, or nothing with the reason.
    std::optional<std::string> importGlobalDevice(const std::string& package, std::string& error);
    // Stores a shipped scene package (tools/import-global-devices.sh) as a global scene, listed to and
    // loadable by every account, pupils included (through their group's scene names). Its content devices
    // are named in the package and must be global devices already: the scene's placeholders for them
    // (device ids -2, -3, ... in the package's order) become their ids. Returns the scene's name.
    std::optional<std::string> importGlobalScene(const std::string& package, std::string& error);
    // Copies a content bundle (NAME_2_android.bin) into the bundle folder, served at
    // /bundles/NAME_2_android.bin to anyone; a bundle of the same name is replaced.
    std::optional<std::string> importGlobalBundle(const std::string& fileName, const std::string& bytes,
                                                  std::string& error);
    static constexpr const char* kGlobalAccount = "#global";
    // Requests that were refused as malformed (tests read it; never holds request contents).
    std::size_t malformedCount() const { return malformed_; }
    // Whether a request's head carries the cookie of a live sign-in session (read before its body is).
    bool signedIn(const HttpRequest& head) const;
    // The key of a client address in the failure counts: this machine's loopback range is one address,
    // since any local program can send from any 127.x.y.z.
    static std::string addressKey(const std::string& peer);
    // The relay's grants, kept up to date by the multi-user session requests (none: no relay).
    void setRelayGrants(RelayGrants* g) { grants_ = g; }
    // Who asks for a relay connection: the caller's sign-in session, nothing when the request comes from
    // another site (Host or Origin) or carries no live sign-in.
    struct RelayCaller {
        std::string sidHash;
        bool password = false;  // signed in with a password, not a connection code
    };
    std::optional<RelayCaller> relayCaller(const HttpRequest& r);

    struct Reply {
        enum class Form { Framed, Plain, Raw } form = Form::Framed;
        std::string text;
        Bytes bytes;
        std::string setCookie;
    };
    struct Call {
        std::string script;  // "xyz2", "xyz5", "xyz7"
        std::vector<std::string> f;  // f[0] the letter
        bool post = false;
        bool hasFile = false;
        Bytes bindata;
        std::string icon;
        std::string sid;  // session cookie
        Id account = 0;   // signed-in account, 0 none
        bool pupilMode = false;  // signed in with a connection code: a pupil's rights only
        Id pupil = 0;            // in pupil mode, the pupil checked on the session (0 none yet)
        std::string pupilName;   // "group:name" or "name"
        std::string peer;        // the client's address
        std::string sidHash;     // the session's key, empty when not signed in
        std::function<void(Reply)> later;  // set when the answer may come later
    };
    // A sign-in session: the account, and for a connection-code sign-in the pupil checked on it.
    struct SignedIn {
        Id account = 0;
        bool pupilMode = false;
        std::string pupilName;  // "group:name" once the pupil's own sign-in succeeded
        std::string pupilId;
        bool code = false;      // opened with a connection code
        std::int64_t lastUsed = 0, persisted = 0;
        int codeFailures = 0;
        std::vector<std::string> wrongGroups;  // groups this session gave a wrong class code for
        std::list<std::string>::iterator lru;
    };
    // Failed attempts of one kind from one account, address or group.
    struct Attempts {
        int failures = 0;
        std::int64_t last = 0, lockedUntil = 0;
    };
    // Attempts by key, bounded: past the cap the key that failed longest ago goes, a running lock last,
    // so a flood of new keys cannot wipe an account's lock.
    class FailureLog {
    public:
        explicit FailureLog(std::size_t cap = 100000) : cap_(cap) {}
        const Attempts* find(const std::string& key) const;
        Attempts& touch(const std::string& key, std::int64_t now);  // made on first use; now the newest
        void erase(const std::string& key);
        std::size_t size() const { return map_.size(); }

    private:
        std::size_t cap_;
        std::map<std::string, std::pair<Attempts, std::list<std::string>::iterator>> map_;
        std::list<std::string> order_;  // least recently failed first
    };
    // The join throttle: guessing multi-user session numbers. A look-up of a session the caller holds (its
    // account is the master's, joined a slot or took a peer) is never refused nor counted. Any other
    // look-up is refused (*NO9*) while the caller's sign-in session has missed `joinMisses` numbers in
    // the window, or its address (addressKey) three times as many; a number that does not exist counts
    // against both. Whatever looks a session up by number for a caller (the requests of xyz5, a relay)
    // goes through holdsSession / joinRefused / joinMissed in that order.
    bool holdsSession(const Call& c, const MSession& m);
    bool joinRefused(const Call& c, std::int64_t now) const;
    void joinMissed(const Call& c, std::int64_t now);

private:
    // The global account, made on the first import (no password: nobody signs in as it).
    std::optional<Id> globalOwner(std::string& error);
    // GET or HEAD of /bundles/NAME_2_android.bin.
    HttpResponse serveBundle(const HttpRequest& r);
    std::optional<HttpResponse> serve(const HttpRequest& r, std::function<void(HttpResponse)> later);
    HttpResponse toHttp(const Reply& reply) const;
    SignedIn* session(const std::string& hash, std::int64_t now);
    void addSession(const std::string& hash, SignedIn s);
    void dropSession(const std::string& hash);
    void persist(const std::string& hash, const SignedIn& s);
    bool throttled(const FailureLog& m, const std::string& key, int free, int lock, std::int64_t now) const;
    // Whether the key failed within the window.
    bool failedRecently(const FailureLog& m, const std::string& key, std::int64_t now) const;
    void fail(FailureLog& m, const std::string& key, int lock, std::int64_t now, const char* what);
    // Takes one successful code sign-in from the key's allowance; false when it is spent.
    bool allowCodeSignIn(const std::string& key, std::int64_t now, bool take);
    Reply passwordSignIn(Call& c);
    // A password hash of no account, made once: missing names are checked against it inline.
    const std::string& standInHash();
    Reply classCodeSignIn(Call& c);
    bool overQuota(Id owner, std::int64_t adding, std::int64_t replacing);

    Reply dispatch(Call& c);
    Reply main(Call& c);
    Reply sessions(Call& c);
    Reply sharing(Call& c);
    Reply signIn(const Account& a, bool full, bool pupilMode);
    // What a connection-code session may do: read, play, keep solutions, and save only under its group.
    Reply pupilRefusal(const Call& c);
    bool userIs(const Call& c, const std::string& field) const;
    // Whether the caller may list or read a scene or program: everything readable outside pupil mode; in
    // pupil mode only the teacher's items published for the pupil's group and the pupil's own saves.
    bool sees(const Call& c, const Item& it);
    bool pupilMayWrite(const Call& c, Kind k, const Item& it);
    std::optional<Item> readable(Kind k, Id id, Id user);
    std::optional<Item> findByName(Kind k, Id user, const std::string& name, bool writeOnly);
    std::optional<Pupil> pupilOf(const Call& c, const std::string& pupilId);
    Bytes seal(const std::string& text);
    std::optional<std::string> unseal(const Bytes& sealed);
    std::string randomToken(std::size_t bytes) const;

    Store& store_;
    Bytes key_;
    ServiceSettings settings_;
    std::map<std::string, SignedIn> signedIn_;  // hash of the session cookie -> who
    // Per kind (code or password), account and whether a pupil signed in on it, the sessions from least
    // to most recently used.
    using LruKey = std::tuple<bool, Id, bool>;
    static LruKey lruKey(const SignedIn& v) { return {v.code, v.account, !v.pupilId.empty()}; }
    std::map<LruKey, std::list<std::string>> lru_;
    std::size_t sessionsOfKind_[2] = {0, 0};
    FailureLog signInFails_, codeFails_, joinFails_;
    struct Allowance {
        double left = 0;
        std::int64_t last = 0;
    };
    std::map<std::string, Allowance> codeSignIns_;  // by code and by address
    // Sign-ins of missing names: answered when a password check would have ended, with no check run.
    struct Delayed {
        std::int64_t due = 0;
        std::function<void()> answer;
    };
    std::vector<Delayed> delayed_;
    std::string standIn_;
    double checkMs_ = 100;  // what a password check takes here, from the stand-in hash, then real checks
    std::unique_ptr<eng::WorkPool> pool_;
    std::int64_t lastSweep_ = 0;
    std::size_t malformed_ = 0;
    RelayGrants* grants_ = nullptr;
    // When each multi-user slot last sent its status (session, slot), to leave the silent ones.
    std::map<std::pair<Id, int>, std::int64_t> slotSeen_;
    bool hostAllowed(const std::string& host) const;
    bool originAllowed(const HttpRequest& r) const;
    std::string cookieSid(const HttpRequest& r) const;
};

}  // namespace vsrv
