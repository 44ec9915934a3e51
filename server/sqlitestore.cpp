// SQLite behind the Store interface. Every value reaches SQL through a bound parameter.
#include <sqlite3.h>

#include <chrono>

#include "server/store.h"

namespace vsrv {

namespace {

// Keeps accounts, pupils, groups, shareable items, solutions, multi-user sessions and sign-ins in
// one SQLite database. Opening it creates absent tables, adds columns that came later and hands
// back a store that owns the connection. Store methods then build a short-lived statement wrapper,
// bind parameters counted from 1, step it and copy columns counted from 0 into plain structs. The
// change count and last row id belong to the shared connection, so they must be read right after
// the write they describe, before another statement writes.
const char* kSchema = R"SQL(
PRAGMA journal_mode=WAL;
PRAGMA foreign_keys=ON;
CREATE TABLE IF NOT EXISTS accounts(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, pwhash TEXT NOT NULL,
  email TEXT DEFAULT '', fullname TEXT DEFAULT '', status TEXT DEFAULT '0', global INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS pupils(id INTEGER PRIMARY KEY, owner INTEGER NOT NULL, name TEXT NOT NULL,
  pwsealed BLOB, identifier TEXT DEFAULT '', ended INTEGER DEFAULT 0, UNIQUE(owner, name));
CREATE TABLE IF NOT EXISTS groups(id INTEGER PRIMARY KEY, owner INTEGER NOT NULL, name TEXT NOT NULL,
  prefixes TEXT DEFAULT '', sceneeditor INTEGER DEFAULT 0, deviceeditor INTEGER DEFAULT 0, UNIQUE(owner, name));
CREATE TABLE IF NOT EXISTS items(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, owner INTEGER NOT NULL,
  name TEXT NOT NULL, device TEXT NOT NULL DEFAULT '', category TEXT DEFAULT '', icon TEXT DEFAULT '',
  date TEXT NOT NULL, data BLOB, global INTEGER DEFAULT 0, author INTEGER DEFAULT 0,
  UNIQUE(kind, owner, device, name));
CREATE TABLE IF NOT EXISTS grants(kind INTEGER, item INTEGER, account INTEGER, write INTEGER,
  PRIMARY KEY(kind, item, account));
CREATE TABLE IF NOT EXISTS tokens(token TEXT PRIMARY KEY, kind INTEGER, item INTEGER, write INTEGER, issuer INTEGER);
CREATE TABLE IF NOT EXISTS codes(code TEXT PRIMARY KEY, account INTEGER);
CREATE TABLE IF NOT EXISTS solutions(pupil INTEGER, scene TEXT, data BLOB, png BLOB, stats TEXT DEFAULT '',
  level TEXT DEFAULT '', date TEXT DEFAULT '', attempts INTEGER DEFAULT 0, PRIMARY KEY(pupil, scene));
CREATE TABLE IF NOT EXISTS userprogs(owner INTEGER, pid TEXT, progid TEXT, text TEXT, PRIMARY KEY(owner, pid, progid));
CREATE TABLE IF NOT EXISTS msessions(id INTEGER PRIMARY KEY, master INTEGER, server TEXT, relay TEXT DEFAULT '',
  status TEXT DEFAULT '', scene BLOB, heartbeat INTEGER);
CREATE TABLE IF NOT EXISTS mslots(session INTEGER, slot INTEGER, alias TEXT, status TEXT DEFAULT '',
  solution BLOB, counter INTEGER DEFAULT 0, PRIMARY KEY(session, slot));
CREATE TABLE IF NOT EXISTS mpeers(session INTEGER, peer INTEGER, phase TEXT DEFAULT '0', PRIMARY KEY(session, peer));
CREATE TABLE IF NOT EXISTS msignals(session INTEGER, peer INTEGER, type INTEGER, data BLOB,
  PRIMARY KEY(session, peer, type));
CREATE TABLE IF NOT EXISTS signins(hash TEXT PRIMARY KEY, account INTEGER, pupilmode INTEGER, pupilname TEXT,
  pupilid TEXT, lastused INTEGER, code INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS codelocks(owner INTEGER, grp TEXT, PRIMARY KEY(owner, grp));
)SQL";

// Milliseconds since the Unix epoch. The system clock can be set back, so two calls may return
// falling values; newDate makes up for that when it stamps an existing item.
std::int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Owns one prepared statement for its lifetime. If preparing fails, s_ stays null, and row() and
// run() then report false, so callers see bad SQL as a missing row or a failed write. The bind
// calls return the object itself so that they can be chained, also on a temporary.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite take its own copy at once, so a temporary such as the
        // result of std::to_string may be bound and destroyed before the statement is stepped. The
        // explicit length keeps text with embedded NUL characters whole.
        sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, std::int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    // Without this overload an int argument would be ambiguous, since converting it to int64 and
    // to bool rank equally.
    Stmt& bind(int i, int v) { return bind(i, std::int64_t(v)); }
    // A string literal would choose this overload, because pointer to bool is a built-in
    // conversion and beats the one to std::string. Wrap literals in std::string before binding
    // them.
    Stmt& bind(int i, bool v) { return bind(i, std::int64_t(v ? 1 : 0)); }
    Stmt& bind(int i, const Bytes& v) {
        // An empty vector may give a null data pointer, which SQLite would bind as NULL. The
        // non-null "" with length 0 stores a zero-length blob instead.
        sqlite3_bind_blob(s_, i, v.empty() ? "" : static_cast<const void*>(v.data()), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    bool row() { return s_ && sqlite3_step(s_) == SQLITE_ROW; }
    // A single step carries an INSERT, UPDATE or DELETE to its end. True means the statement ran
    // without an error, not that a row was touched; callers that need to know that also look at
    // changes().
    bool run() {
        if (!s_) return false;
        int rc = sqlite3_step(s_);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    std::int64_t i(int c) { return sqlite3_column_int64(s_, c); }
    std::string t(int c) {
        // The text must be fetched before its byte count: sqlite3_column_text may convert the
        // column, and sqlite3_column_bytes then gives the length of the converted form. NULL
        // becomes an empty string.
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
        return p ? std::string(p, std::size_t(sqlite3_column_bytes(s_, c))) : std::string();
    }
    Bytes b(int c) {
        auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s_, c));
        // SQLite returns a null pointer both for NULL and for a zero-length blob, so either one
        // comes back as empty Bytes.
        return p ? Bytes(p, p + sqlite3_column_bytes(s_, c)) : Bytes();
    }

private:
    sqlite3_stmt* s_ = nullptr;
};

// Statements are prepared afresh in each call and finalized when the call ends, so none outlives
// its method. No method opens a transaction: each statement commits by itself, which is why the
// order matters in methods that run several.
class SqliteStore : public Store {
public:
    explicit SqliteStore(sqlite3* db) : db_(db) {}
    // Closing succeeds only when no statement is left open on the connection; that holds because
    // Stmt objects are locals or temporaries of the methods.
    ~SqliteStore() override { sqlite3_close(db_); }

    Id lastId() { return sqlite3_last_insert_rowid(db_); }
    int changes() { return sqlite3_changes(db_); }

    // Reads columns by position, so the SELECT lists in accountByName and accountById must keep
    // the order id, name, pwhash, email, fullname, status, global. The row helpers for pupils,
    // groups and items depend on their queries in the same way.
    static Account account(Stmt& s) {
        return Account{s.i(0), s.t(1), s.t(2), s.t(3), s.t(4), s.t(5), s.i(6) != 0};
    }
    std::optional<Account> accountByName(const std::string& name) override {
        Stmt s(db_, "SELECT id,name,pwhash,email,fullname,status,global FROM accounts WHERE name=?");
        s.bind(1, name);
        if (s.row()) return account(s);
        return std::nullopt;
    }
    std::optional<Account> accountById(Id id) override {
        Stmt s(db_, "SELECT id,name,pwhash,email,fullname,status,global FROM accounts WHERE id=?");
        s.bind(1, id);
        if (s.row()) return account(s);
        return std::nullopt;
    }
    Id addAccount(const Account& a) override {
        Stmt s(db_, "INSERT OR IGNORE INTO accounts(name,pwhash,email,fullname,status,global) VALUES(?,?,?,?,?,?)");
        s.bind(1, a.name).bind(2, a.pwhash).bind(3, a.email).bind(4, a.fullname).bind(5, a.status).bind(6, a.global);
        // OR IGNORE turns a name that is already taken into a successful statement with zero
        // changes. Without the changes() test, lastId() would return the id of some earlier insert
        // as if it were the new account. The result 0 stands for "not added".
        if (!s.run() || changes() == 0) return 0;
        return lastId();
    }

    static Pupil pupil(Stmt& s) { return Pupil{s.i(0), s.i(1), s.t(2), s.b(3), s.t(4)}; }
    std::optional<Pupil> pupilByName(Id owner, const std::string& name) override {
        Stmt s(db_, "SELECT id,owner,name,pwsealed,identifier FROM pupils WHERE owner=? AND name=?");
        s.bind(1, owner).bind(2, name);
        if (s.row()) return pupil(s);
        return std::nullopt;
    }
    std::vector<Pupil> pupils(Id owner) override {
        Stmt s(db_, "SELECT id,owner,name,pwsealed,identifier FROM pupils WHERE owner=? ORDER BY name");
        s.bind(1, owner);
        std::vector<Pupil> out;
        while (s.row()) out.push_back(pupil(s));
        return out;
    }
    Id addPupil(const Pupil& p) override {
        Stmt s(db_, "INSERT OR IGNORE INTO pupils(owner,name,pwsealed,identifier) VALUES(?,?,?,?)");
        s.bind(1, p.owner).bind(2, p.name).bind(3, p.pwsealed).bind(4, p.identifier);
        if (!s.run() || changes() == 0) return 0;
        return lastId();
    }
    bool updatePupil(const Pupil& p) override {
        // Renaming a pupil to a name the same owner already uses breaks UNIQUE(owner, name); OR
        // IGNORE then skips the row and the method returns false. The owner in the WHERE clause
        // keeps one account from changing another's pupil. The identifier is left as it was.
        Stmt s(db_, "UPDATE OR IGNORE pupils SET name=?, pwsealed=? WHERE id=? AND owner=?");
        s.bind(1, p.name).bind(2, p.pwsealed).bind(3, p.id).bind(4, p.owner);
        return s.run() && changes() > 0;
    }
    // A pupil goes with its solutions: a later pupil given the same id must not inherit them.
    bool deletePupil(Id owner, Id id) override {
        Stmt s(db_, "DELETE FROM pupils WHERE id=? AND owner=?");
        s.bind(1, id).bind(2, owner);
        // The early return matters: with a wrong owner nothing is deleted here, and the solutions
        // of that pupil must then stay too.
        if (!s.run() || changes() == 0) return false;
        Stmt(db_, "DELETE FROM solutions WHERE pupil=?").bind(1, id).run();
        return true;
    }
    void deletePupils(Id owner) override {
        // Solutions go first because the subquery finds them through the pupils table; once the
        // pupils were deleted it would match nothing.
        Stmt(db_, "DELETE FROM solutions WHERE pupil IN (SELECT id FROM pupils WHERE owner=?)").bind(1, owner).run();
        Stmt(db_, "DELETE FROM pupils WHERE owner=?").bind(1, owner).run();
    }
    void markPupilEnded(Id owner, Id id) override {
        Stmt(db_, "UPDATE pupils SET ended=1 WHERE id=? AND owner=?").bind(1, id).bind(2, owner).run();
    }

    static Group group(Stmt& s) { return Group{s.i(0), s.i(1), s.t(2), s.t(3), s.i(4) != 0, s.i(5) != 0}; }
    std::optional<Group> groupByName(Id owner, const std::string& name) override {
        Stmt s(db_, "SELECT id,owner,name,prefixes,sceneeditor,deviceeditor FROM groups WHERE owner=? AND name=?");
        s.bind(1, owner).bind(2, name);
        if (s.row()) return group(s);
        return std::nullopt;
    }
    std::vector<Group> groups(Id owner) override {
        Stmt s(db_, "SELECT id,owner,name,prefixes,sceneeditor,deviceeditor FROM groups WHERE owner=? ORDER BY name");
        s.bind(1, owner);
        std::vector<Group> out;
        while (s.row()) out.push_back(group(s));
        return out;
    }
    // Id 0 asks for a new group, another id updates that group if it belongs to g.owner. Both
    // paths return the group's id, or 0 when nothing was written, for example when the owner
    // already has a group of that name.
    Id saveGroup(const Group& g) override {
        if (g.id == 0) {
            Stmt s(db_, "INSERT OR IGNORE INTO groups(owner,name,prefixes,sceneeditor,deviceeditor) VALUES(?,?,?,?,?)");
            s.bind(1, g.owner).bind(2, g.name).bind(3, g.prefixes).bind(4, g.sceneeditor).bind(5, g.deviceeditor);
            if (!s.run() || changes() == 0) return 0;
            return lastId();
        }
        Stmt s(db_, "UPDATE OR IGNORE groups SET name=?,prefixes=?,sceneeditor=?,deviceeditor=? WHERE id=? AND owner=?");
        s.bind(1, g.name).bind(2, g.prefixes).bind(3, g.sceneeditor).bind(4, g.deviceeditor).bind(5, g.id).bind(6, g.owner);
        return s.run() && changes() > 0 ? g.id : 0;
    }
    bool deleteGroup(Id owner, Id id) override {
        Stmt s(db_, "DELETE FROM groups WHERE id=? AND owner=?");
        s.bind(1, id).bind(2, owner);
        return s.run() && changes() > 0;
    }

    static Item item(Stmt& s) {
        Item it;
        it.id = s.i(0), it.owner = s.i(1), it.name = s.t(2), it.device = s.t(3), it.category = s.t(4);
        it.icon = s.t(5), it.date = s.t(6), it.data = s.b(7), it.global = s.i(8) != 0, it.author = s.i(9);
        return it;
    }
    std::string newDate(Kind k, Id id) override {
        // Milliseconds, bumped past the last date: the date digits are the clients' cache key, so every
        // save must change them.
        std::int64_t now = wallMs();
        if (auto it = byId(k, id)) {
            std::int64_t last = 0;
            // Only digits count, read as one decimal number, so a date of another form works too:
            // "2024-01-02" gives 20240102.
            for (char c : it->date)
                if (c >= '0' && c <= '9') last = last * 10 + (c - '0');
            // If the stored date is 1700000000000 and the clock was set back to 1699999999990, the
            // result is 1700000000001. Two saves within the same millisecond also get different
            // dates this way.
            if (now <= last) now = last + 1;
        }
        return std::to_string(now);
    }
    // Looks the item up by the same four columns as the table's UNIQUE constraint: kind, owner,
    // device and name. A hit keeps its id, so grants and tokens that point to it stay valid, and
    // its global and author values are not changed by the update.
    Id upsert(Kind k, const Item& it) override {
        auto old = byName(k, it.owner, it.name, it.device);
        if (old) {
            Stmt s(db_, "UPDATE items SET category=?, icon=?, date=?, data=? WHERE id=?");
            s.bind(1, it.category).bind(2, it.icon).bind(3, newDate(k, old->id)).bind(4, it.data).bind(5, old->id);
            s.run();
            return old->id;
        }
        Stmt s(db_, "INSERT INTO items(kind,owner,name,device,category,icon,date,data,global,author) "
                    "VALUES(?,?,?,?,?,?,?,?,?,?)");
        s.bind(1, int(k)).bind(2, it.owner).bind(3, it.name).bind(4, it.device).bind(5, it.category).bind(6, it.icon);
        // A new item has no earlier date to pass, so the plain clock is enough here.
        s.bind(7, std::to_string(wallMs())).bind(8, it.data).bind(9, it.global).bind(10, it.author);
        if (!s.run()) return 0;
        return lastId();
    }
    std::optional<Item> byId(Kind k, Id id) override {
        // Ids are unique across kinds because all kinds share one table; testing the kind as well
        // makes an id of a different kind come back as not found.
        Stmt s(db_, "SELECT id,owner,name,device,category,icon,date,data,global,author FROM items WHERE kind=? AND id=?");
        s.bind(1, int(k)).bind(2, id);
        if (s.row()) return item(s);
        return std::nullopt;
    }
    std::optional<Item> byName(Kind k, Id owner, const std::string& name, const std::string& device) override {
        Stmt s(db_, "SELECT id,owner,name,device,category,icon,date,data,global,author FROM items "
                    "WHERE kind=? AND owner=? AND name=? AND device=?");
        s.bind(1, int(k)).bind(2, owner).bind(3, name).bind(4, device);
        if (s.row()) return item(s);
        return std::nullopt;
    }
    // Joins up to three sets: the user's own items, items granted to the user, and global items of
    // others. A global item that is also granted counts as shared, so it appears only when shared
    // is set. An empty device matches every device, and writableOnly narrows just the granted set.
    // Own items sort first, since i.owner<>?6 is 0 for them, then by name.
    std::vector<Item> list(Kind k, Id user, bool own, bool shared, bool global, bool writableOnly,
                           const std::string& device) override {
        // NULL stands in the data column so that content is not loaded for a listing, while item()
        // still finds its columns in place. Items returned from here have empty data; byId or
        // byName fetch the content. The numbered parameters let one bound value serve in several
        // places.
        Stmt s(db_,
               "SELECT i.id,i.owner,i.name,i.device,i.category,i.icon,i.date,NULL,i.global,i.author FROM items i "
               "WHERE i.kind=?1 AND (?5 = '' OR i.device=?5) AND ("
               " (?2 AND i.owner=?6)"
               " OR (?3 AND i.owner<>?6 AND EXISTS(SELECT 1 FROM grants g WHERE g.kind=?1 AND g.item=i.id AND "
               "     g.account=?6 AND (g.write OR NOT ?7)))"
               " OR (?4 AND i.global AND i.owner<>?6 AND NOT EXISTS(SELECT 1 FROM grants g WHERE g.kind=?1 AND "
               "     g.item=i.id AND g.account=?6)))"
               " ORDER BY i.owner<>?6, i.name");
        s.bind(1, int(k)).bind(2, own).bind(3, shared).bind(4, global).bind(5, device).bind(6, user).bind(7, writableOnly);
        std::vector<Item> out;
        while (s.row()) out.push_back(item(s));
        return out;
    }
    bool remove(Kind k, Id id) override {
        Stmt s(db_, "DELETE FROM items WHERE kind=? AND id=?");
        s.bind(1, int(k)).bind(2, id);
        // The outcome has to be saved now, because the two deletes below overwrite the
        // connection's change count. They clear grants and tokens so that a later item given the
        // same id does not inherit them.
        bool ok = s.run() && changes() > 0;
        Stmt(db_, "DELETE FROM grants WHERE kind=? AND item=?").bind(1, int(k)).bind(2, id).run();
        Stmt(db_, "DELETE FROM tokens WHERE kind=? AND item=?").bind(1, int(k)).bind(2, id).run();
        return ok;
    }
    std::int64_t usedBytes(Id owner) override {
        // SUM over no rows is NULL, which COALESCE turns into 0. LENGTH of a blob counts bytes,
        // and the sum covers the owner's items of all kinds, without names or other text columns.
        Stmt s(db_, "SELECT COALESCE(SUM(LENGTH(data)),0) FROM items WHERE owner=?");
        s.bind(1, owner);
        return s.row() ? s.i(0) : 0;
    }
    bool replaceContent(Kind k, Id id, const Bytes& data) override {
        Stmt s(db_, "UPDATE items SET data=?, date=? WHERE kind=? AND id=?");
        // newDate reads the stored date through its own statement while this one is only prepared,
        // so it still sees the date from before the update.
        s.bind(1, data).bind(2, newDate(k, id)).bind(3, int(k)).bind(4, id);
        return s.run() && changes() > 0;
    }

    Grant grant(Kind k, Id item, Id user) override {
        Stmt s(db_, "SELECT write FROM grants WHERE kind=? AND item=? AND account=?");
        s.bind(1, int(k)).bind(2, item).bind(3, user);
        // The first flag says that a grant exists, the second that it allows writing, so a
        // read-only grant gives {true, false}.
        if (s.row()) return Grant{true, s.i(0) != 0};
        return {};
    }
    void setGrant(Kind k, Id item, Id user, bool write) override {
        // A grant only widens: redeeming a reading token after a writing one keeps writing.
        Stmt s(db_, "INSERT INTO grants(kind,item,account,write) VALUES(?,?,?,?) "
                    "ON CONFLICT(kind,item,account) DO UPDATE SET write = write OR excluded.write");
        s.bind(1, int(k)).bind(2, item).bind(3, user).bind(4, write).run();
    }
    void addToken(const std::string& token, Kind k, Id item, bool write, Id issuer) override {
        Stmt(db_, "INSERT OR REPLACE INTO tokens(token,kind,item,write,issuer) VALUES(?,?,?,?,?)")
            .bind(1, token).bind(2, int(k)).bind(3, item).bind(4, write).bind(5, issuer).run();
    }
    void revokeShares(Kind k, Id item) override {
        Stmt(db_, "DELETE FROM grants WHERE kind=? AND item=?").bind(1, int(k)).bind(2, item).run();
        // Tokens must go along with the grants, or a token already handed out could be redeemed
        // again and restore access.
        Stmt(db_, "DELETE FROM tokens WHERE kind=? AND item=?").bind(1, int(k)).bind(2, item).run();
    }
    std::optional<Token> token(const std::string& token) override {
        Stmt s(db_, "SELECT kind,item,write,issuer FROM tokens WHERE token=?");
        s.bind(1, token);
        if (s.row()) return Token{Kind(s.i(0)), s.i(1), s.i(2) != 0, s.i(3)};
        return std::nullopt;
    }
    void addCode(const std::string& code, Id account) override {
        Stmt(db_, "DELETE FROM codes WHERE account=?").bind(1, account).run();  // a new code replaces the old
        Stmt(db_, "INSERT OR REPLACE INTO codes(code,account) VALUES(?,?)").bind(1, code).bind(2, account).run();
    }
    std::optional<std::string> codeOf(Id account) override {
        Stmt s(db_, "SELECT code FROM codes WHERE account=? LIMIT 1");
        s.bind(1, account);
        if (s.row()) return s.t(0);
        return std::nullopt;
    }
    std::optional<Id> code(const std::string& code) override {
        Stmt s(db_, "SELECT account FROM codes WHERE code=?");
        s.bind(1, code);
        if (s.row()) return s.i(0);
        return std::nullopt;
    }

    std::optional<Solution> solution(Id pupil, const std::string& scene) override {
        Stmt s(db_, "SELECT data,png,stats,level,date,attempts FROM solutions WHERE pupil=? AND scene=?");
        s.bind(1, pupil).bind(2, scene);
        if (s.row()) return Solution{s.b(0), s.b(1), s.t(2), s.t(3), s.t(4), s.i(5)};
        return std::nullopt;
    }
    // Replaces the whole row for this pupil and scene. A caller that wants to keep the earlier
    // picture, stats or attempts has to load them and pass them back in.
    void saveSolution(Id pupil, const std::string& scene, const Solution& v) override {
        Stmt(db_, "INSERT OR REPLACE INTO solutions(pupil,scene,data,png,stats,level,date,attempts) VALUES(?,?,?,?,?,?,?,?)")
            .bind(1, pupil).bind(2, scene).bind(3, v.data).bind(4, v.png).bind(5, v.stats).bind(6, v.level)
            .bind(7, v.date).bind(8, v.attempts).run();
    }
    // Lists the solutions by scene without their data and png, which stay empty in the result;
    // solution() loads those for a single scene.
    std::vector<std::pair<std::string, Solution>> solutions(Id pupil) override {
        Stmt s(db_, "SELECT scene,stats,level,date,attempts FROM solutions WHERE pupil=? ORDER BY scene");
        s.bind(1, pupil);
        std::vector<std::pair<std::string, Solution>> out;
        while (s.row()) {
            Solution v;
            v.stats = s.t(1), v.level = s.t(2), v.date = s.t(3), v.attempts = s.i(4);
            out.emplace_back(s.t(0), std::move(v));
        }
        return out;
    }
    std::string userProg(Id owner, const std::string& id, const std::string& progid) override {
        Stmt s(db_, "SELECT text FROM userprogs WHERE owner=? AND pid=? AND progid=?");
        s.bind(1, owner).bind(2, id).bind(3, progid);
        // A program never saved and one saved as empty text both give an empty string.
        return s.row() ? s.t(0) : std::string();
    }
    void saveUserProg(Id owner, const std::string& id, const std::string& progid, const std::string& text) override {
        Stmt(db_, "INSERT OR REPLACE INTO userprogs(owner,pid,progid,text) VALUES(?,?,?,?)")
            .bind(1, owner).bind(2, id).bind(3, progid).bind(4, text).run();
    }

    Id addSession(const MSession& m) override {
        // Session numbers stay below 2^30 (their codes decode to them); random so they cannot be guessed
        // in sequence.
        for (int attempt = 0; attempt < 100; ++attempt) {
            Id id = 0;
            sqlite3_randomness(sizeof id, &id);
            // The mask keeps the low 30 bits and clears the sign, giving 0 to 1073741823. Zero is
            // skipped because this method returns it for failure. An id already in use is ignored
            // by the insert, shows zero changes and leads to another draw, up to 100 in all.
            id = (id & 0x3FFFFFFF);
            if (id == 0) continue;
            Stmt s(db_, "INSERT OR IGNORE INTO msessions(id,master,server,relay,status,scene,heartbeat) VALUES(?,?,?,?,?,?,?)");
            s.bind(1, id).bind(2, m.master).bind(3, m.server).bind(4, m.relay).bind(5, m.status).bind(6, m.scene);
            s.bind(7, m.heartbeat);
            if (s.run() && changes() > 0) return id;
        }
        return 0;
    }
    std::optional<MSession> session(Id id) override {
        Stmt s(db_, "SELECT id,master,server,relay,status,scene,heartbeat FROM msessions WHERE id=?");
        s.bind(1, id);
        if (s.row()) return MSession{s.i(0), s.i(1), s.t(2), s.t(3), s.t(4), s.b(5), s.i(6)};
        return std::nullopt;
    }
    // Only relay, status and heartbeat can change after creation; master, server and scene keep
    // the values addSession stored.
    void updateSession(const MSession& m) override {
        Stmt(db_, "UPDATE msessions SET relay=?, status=?, heartbeat=? WHERE id=?")
            .bind(1, m.relay).bind(2, m.status).bind(3, m.heartbeat).bind(4, m.id).run();
    }
    // The argument is a point in time on the same scale as heartbeat, not an age. A session whose
    // heartbeat equals it is kept.
    void dropSessionsOlderThan(std::int64_t ms) override {
        Stmt s(db_, "SELECT id FROM msessions WHERE heartbeat < ?");
        s.bind(1, ms);
        std::vector<Id> ids;
        while (s.row()) ids.push_back(s.i(0));
        // The ids are collected first so that no rows are deleted from the table while the SELECT
        // is still walking it. The schema declares no references between these tables, so slots,
        // peers and signals have to be deleted by hand.
        for (Id id : ids)
            for (const char* sql : {"DELETE FROM msessions WHERE id=?", "DELETE FROM mslots WHERE session=?",
                                    "DELETE FROM mpeers WHERE session=?", "DELETE FROM msignals WHERE session=?"})
                Stmt(db_, sql).bind(1, id).run();
    }
    std::vector<MSlot> slots(Id session) override {
        // The account column is not part of the CREATE statement in kSchema; openSqliteStore adds
        // it, to new databases as well as old ones.
        Stmt s(db_, "SELECT slot,alias,status,solution,counter,account FROM mslots WHERE session=? ORDER BY slot");
        s.bind(1, session);
        std::vector<MSlot> out;
        while (s.row()) out.push_back(MSlot{int(s.i(0)), s.t(1), s.t(2), s.b(3), s.i(4), s.i(5)});
        return out;
    }
    void saveSlot(Id session, const MSlot& m) override {
        Stmt(db_, "INSERT OR REPLACE INTO mslots(session,slot,alias,status,solution,counter,account) "
                  "VALUES(?,?,?,?,?,?,?)")
            .bind(1, session).bind(2, m.slot).bind(3, m.alias).bind(4, m.status).bind(5, m.solution)
            .bind(6, m.counter).bind(7, m.account).run();
    }
    void dropSlot(Id session, int slot) override {
        Stmt(db_, "DELETE FROM mslots WHERE session=? AND slot=?").bind(1, session).bind(2, slot).run();
    }
    // Hands out the lowest free number below maxPeers: with 0 and 2 taken and room for 4, the
    // result is 1. The primary key settles who gets a number, since the insert either claims it or
    // changes nothing. No result means that no number could be claimed.
    std::optional<int> allocatePeer(Id session, int maxPeers, Id account) override {
        for (int p = 0; p < maxPeers; ++p) {
            Stmt s(db_, "INSERT OR IGNORE INTO mpeers(session,peer,account) VALUES(?,?,?)");
            s.bind(1, session).bind(2, p).bind(3, account);
            if (s.run() && changes() > 0) return p;
        }
        return std::nullopt;
    }
    void bindPeer(Id session, int peer, Id account) override {
        // The conflict clause changes just the account, so a peer that is already there keeps its
        // phase. OR REPLACE would reset the phase to its default.
        Stmt(db_, "INSERT INTO mpeers(session,peer,account) VALUES(?,?,?) "
                  "ON CONFLICT(session,peer) DO UPDATE SET account=excluded.account")
            .bind(1, session).bind(2, peer).bind(3, account).run();
    }
    std::optional<Id> peerAccount(Id session, int peer) override {
        Stmt s(db_, "SELECT account FROM mpeers WHERE session=? AND peer=?");
        s.bind(1, session).bind(2, peer);
        if (s.row()) return s.i(0);
        return std::nullopt;
    }

    void saveSignIn(const StoredSignIn& v) override {
        Stmt(db_, "INSERT OR REPLACE INTO signins(hash,account,pupilmode,pupilname,pupilid,lastused,code) "
                  "VALUES(?,?,?,?,?,?,?)")
            .bind(1, v.hash).bind(2, v.account).bind(3, v.pupilMode).bind(4, v.pupilName).bind(5, v.pupilId)
            .bind(6, v.lastUsed).bind(7, v.code).run();
    }
    // Updates only, so a hash that dropSignIn has removed is not brought back by a late touch.
    void touchSignIn(const std::string& hash, std::int64_t lastUsed) override {
        Stmt(db_, "UPDATE signins SET lastused=? WHERE hash=?").bind(1, lastUsed).bind(2, hash).run();
    }
    void dropSignIn(const std::string& hash) override {
        Stmt(db_, "DELETE FROM signins WHERE hash=?").bind(1, hash).run();
    }
    std::vector<StoredSignIn> signIns() override {
        Stmt s(db_, "SELECT hash,account,pupilmode,pupilname,pupilid,lastused,code FROM signins");
        std::vector<StoredSignIn> out;
        while (s.row()) out.push_back(StoredSignIn{s.t(0), s.i(1), s.i(2) != 0, s.t(3), s.t(4), s.i(5), s.i(6) != 0});
        return out;
    }
    void setCodeLock(Id owner, const std::string& group, bool locked) override {
        // The presence of a row is the lock, so locking twice or unlocking something not locked
        // does no harm. Both statements take owner and group in the same order, which lets one
        // chain of binds serve either.
        Stmt(db_, locked ? "INSERT OR IGNORE INTO codelocks(owner,grp) VALUES(?,?)" : "DELETE FROM codelocks WHERE owner=? AND grp=?")
            .bind(1, owner).bind(2, group).run();
    }
    std::vector<std::string> codeLocks(Id owner) override {
        Stmt s(db_, "SELECT grp FROM codelocks WHERE owner=? ORDER BY grp");
        s.bind(1, owner);
        std::vector<std::string> out;
        while (s.row()) out.push_back(s.t(0));
        return out;
    }
    // Deleting the row lets allocatePeer hand the number out again, starting from the default
    // phase. The signals cleared are those filed one number higher: freeing peer 0 deletes the
    // mpeers row 0 and the msignals rows with peer 1.
    void freePeer(Id session, int peer) override {
        Stmt(db_, "DELETE FROM mpeers WHERE session=? AND peer=?").bind(1, session).bind(2, peer).run();
        Stmt(db_, "DELETE FROM msignals WHERE session=? AND peer=?").bind(1, session).bind(2, peer + 1).run();
    }
    std::string peerPhase(Id session, int peer) override {
        Stmt s(db_, "SELECT phase FROM mpeers WHERE session=? AND peer=?");
        s.bind(1, session).bind(2, peer);
        // The fallback equals the column's default, so a peer without a row reads the same as one
        // just allocated.
        return s.row() ? s.t(0) : std::string("0");
    }
    void setPeerPhase(Id session, int peer, const std::string& phase) override {
        // Creates the peer row if there is none, with account 0, and that row then occupies the
        // number for allocatePeer. On an existing row the account is kept.
        Stmt(db_, "INSERT INTO mpeers(session,peer,phase) VALUES(?,?,?) "
                  "ON CONFLICT(session,peer) DO UPDATE SET phase=excluded.phase")
            .bind(1, session).bind(2, peer).bind(3, phase).run();
    }
    std::optional<Bytes> signal(Id session, int peer, int type) override {
        Stmt s(db_, "SELECT data FROM msignals WHERE session=? AND peer=? AND type=?");
        s.bind(1, session).bind(2, peer).bind(3, type);
        // A stored but empty signal gives empty Bytes, while no signal gives no value, so callers
        // can tell them apart. Reading does not remove it; it stays until it is overwritten by the
        // same type or deleted with its peer or session.
        if (s.row()) return s.b(0);
        return std::nullopt;
    }
    void setSignal(Id session, int peer, int type, const Bytes& data) override {
        Stmt(db_, "INSERT OR REPLACE INTO msignals(session,peer,type,data) VALUES(?,?,?,?)")
            .bind(1, session).bind(2, peer).bind(3, type).bind(4, data).run();
    }

private:
    sqlite3* db_;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    // NOMUTEX leaves out SQLite's locking of the connection, so two threads must not use this
    // store at the same time. CREATE makes a missing database file but not a missing folder.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        // A failed open usually still returns a handle, which carries the message and has to be
        // closed. The text belongs to that handle, so it is copied before closing.
        error = db ? sqlite3_errmsg(db) : "cannot open database";
        sqlite3_close(db);
        return nullptr;
    }
    // Statements wait up to two seconds for a lock held by another connection before they fail. It
    // is set ahead of the schema so that those statements get it too.
    sqlite3_busy_timeout(db, 2000);
    char* msg = nullptr;
    // Runs the statements one after another and stops at the first error. IF NOT EXISTS lets the
    // same text run on each start without touching existing tables. The message is allocated by
    // SQLite and must be released with sqlite3_free.
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &msg) != SQLITE_OK) {
        error = msg ? msg : "schema";
        sqlite3_free(msg);
        sqlite3_close(db);
        return nullptr;
    }
    // Folders made before items recorded their saving pupil: add the column (fails harmlessly when present).
    sqlite3_exec(db, "ALTER TABLE items ADD COLUMN author INTEGER DEFAULT 0", nullptr, nullptr, nullptr);
    // The same for the accounts that hold a multi-user slot or peer.
    sqlite3_exec(db, "ALTER TABLE mslots ADD COLUMN account INTEGER DEFAULT 0", nullptr, nullptr, nullptr);
    // These columns can only be added once the schema has created the tables. Rows from before the
    // change read as account 0, which peerAccount then returns.
    sqlite3_exec(db, "ALTER TABLE mpeers ADD COLUMN account INTEGER DEFAULT 0", nullptr, nullptr, nullptr);
    // From here the store owns the connection and closes it in its destructor; error is left
    // unchanged on success.
    return std::make_unique<SqliteStore>(db);
}

}  // namespace vsrv
