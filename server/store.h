#pragma once
// Storage of the local web service behind a small interface, so that a larger deployment can put a
// server database behind it. SqliteStore keeps everything in one SQLite file of the data folder; every
// statement is parameterised.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/httpserver.h"

namespace vsrv {

using Id = std::int64_t;

struct Account {
    Id id = 0;
    std::string name, pwhash, email, fullname, status = "0";
    bool global = false;  // owns the items every user sees
};

struct Pupil {
    Id id = 0, owner = 0;
    std::string name;
    Bytes pwsealed;  // class code, encrypted at rest
    std::string identifier;
};

struct Group {
    Id id = 0, owner = 0;
    std::string name, prefixes;
    bool sceneeditor = false, deviceeditor = false;
};

// A stored scene, program or device. Programs use `device` for the device type; devices use `category`
// and `icon`.
struct Item {
    Id id = 0, owner = 0;
    std::string name, date, device, category, icon;
    Bytes data;
    bool global = false;
    Id author = 0;  // the pupil who saved it through a connection-code session; 0 the account itself
};

enum class Kind { Scene, Program, Device };

struct Grant {
    bool read = false, write = false;
};

struct Solution {
    Bytes data, png;
    std::string stats, level, date;
    std::int64_t attempts = 0;
};

struct MSession {
    Id id = 0, master = 0;
    std::string server, relay, status;
    Bytes scene;
    std::int64_t heartbeat = 0;
};

struct MSlot {
    int slot = 0;
    std::string alias, status;
    Bytes solution;
    std::int64_t counter = 0;
    Id account = 0;  // the account that joined into the slot
};

// A sign-in session as kept across restarts: only a hash of its cookie is stored.
struct StoredSignIn {
    std::string hash;
    Id account = 0;
    bool pupilMode = false;
    std::string pupilName, pupilId;
    std::int64_t lastUsed = 0;  // wall clock, ms
    bool code = false;          // opened with a connection code
};

class Store {
public:
    virtual ~Store() = default;

    // --- Accounts, pupils, groups ---
    virtual std::optional<Account> accountByName(const std::string& name) = 0;
    virtual std::optional<Account> accountById(Id id) = 0;
    virtual Id addAccount(const Account& a) = 0;  // 0 when the name exists
    virtual std::optional<Pupil> pupilByName(Id owner, const std::string& name) = 0;
    virtual std::vector<Pupil> pupils(Id owner) = 0;
    virtual Id addPupil(const Pupil& p) = 0;
    virtual bool updatePupil(const Pupil& p) = 0;  // by id and owner
    virtual bool deletePupil(Id owner, Id id) = 0;
    virtual void deletePupils(Id owner) = 0;
    virtual void markPupilEnded(Id owner, Id id) = 0;
    virtual std::optional<Group> groupByName(Id owner, const std::string& name) = 0;
    virtual std::vector<Group> groups(Id owner) = 0;
    virtual Id saveGroup(const Group& g) = 0;  // id 0 adds
    virtual bool deleteGroup(Id owner, Id id) = 0;

    // --- Scenes, programs, devices ---
    // Insert or replace by (owner, name[, device]); a new date every time (the author is kept from the first
    // save). Returns the item id.
    virtual Id upsert(Kind k, const Item& it) = 0;
    virtual std::optional<Item> byId(Kind k, Id id) = 0;
    virtual std::optional<Item> byName(Kind k, Id owner, const std::string& name, const std::string& device = "") = 0;
    // The user's own items, then (when asked) those shared with them and the global ones.
    virtual std::vector<Item> list(Kind k, Id user, bool own, bool shared, bool global, bool writableOnly,
                                   const std::string& device = "") = 0;
    virtual bool remove(Kind k, Id id) = 0;
    virtual bool replaceContent(Kind k, Id id, const Bytes& data) = 0;
    // Bytes of content the account's items hold, all kinds together.
    virtual std::int64_t usedBytes(Id owner) = 0;
    virtual std::string newDate(Kind k, Id id) = 0;  // strictly greater than the item's last date

    // --- Sharing ---
    virtual Grant grant(Kind k, Id item, Id user) = 0;
    virtual void setGrant(Kind k, Id item, Id user, bool write) = 0;
    virtual void addToken(const std::string& token, Kind k, Id item, bool write, Id issuer) = 0;
    struct Token {
        Kind kind;
        Id item;
        bool write;
        Id issuer;
    };
    virtual std::optional<Token> token(const std::string& token) = 0;
    // Ends every share of an item: the grants and the tokens not yet redeemed.
    virtual void revokeShares(Kind k, Id item) = 0;
    virtual void addCode(const std::string& code, Id account) = 0;
    virtual std::optional<Id> code(const std::string& code) = 0;
    virtual std::optional<std::string> codeOf(Id account) = 0;  // the account's current class code

    // --- Solutions ---
    virtual std::optional<Solution> solution(Id pupil, const std::string& scene) = 0;
    virtual void saveSolution(Id pupil, const std::string& scene, const Solution& s) = 0;
    // A pupil's solutions by scene key, in key order.
    virtual std::vector<std::pair<std::string, Solution>> solutions(Id pupil) = 0;
    virtual std::string userProg(Id owner, const std::string& id, const std::string& progid) = 0;
    virtual void saveUserProg(Id owner, const std::string& id, const std::string& progid, const std::string& text) = 0;

    // --- Multi-user sessions ---
    virtual Id addSession(const MSession& s) = 0;
    virtual std::optional<MSession> session(Id id) = 0;
    virtual void updateSession(const MSession& s) = 0;
    virtual void dropSessionsOlderThan(std::int64_t heartbeatMs) = 0;
    virtual std::vector<MSlot> slots(Id session) = 0;
    virtual void saveSlot(Id session, const MSlot& s) = 0;
    virtual void dropSlot(Id session, int slot) = 0;
    virtual std::optional<int> allocatePeer(Id session, int maxPeers, Id account) = 0;
    virtual std::optional<Id> peerAccount(Id session, int peer) = 0;  // who allocated it; none when free
    // Gives the peer slot to an account, keeping a phase already written there.
    virtual void bindPeer(Id session, int peer, Id account) = 0;
    virtual void freePeer(Id session, int peer) = 0;
    virtual std::string peerPhase(Id session, int peer) = 0;
    virtual void setPeerPhase(Id session, int peer, const std::string& phase) = 0;
    virtual std::optional<Bytes> signal(Id session, int peer, int type) = 0;
    virtual void setSignal(Id session, int peer, int type, const Bytes& data) = 0;

    // --- Sign-in sessions and class-code locks ---
    virtual void saveSignIn(const StoredSignIn& s) = 0;
    virtual void touchSignIn(const std::string& hash, std::int64_t lastUsed) = 0;
    virtual void dropSignIn(const std::string& hash) = 0;
    virtual std::vector<StoredSignIn> signIns() = 0;
    // A group's class codes locked after too many wrong attempts, until its teacher clears it.
    virtual void setCodeLock(Id owner, const std::string& group, bool locked) = 0;
    virtual std::vector<std::string> codeLocks(Id owner) = 0;
};

// Opens (creating when missing) the database file.
std::unique_ptr<Store> openSqliteStore(const std::string& path, std::string& error);

}  // namespace vsrv
