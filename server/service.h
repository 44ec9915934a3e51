#pragma once
// The web service the simulator talks to: the three scripts, their request letters, sign-in sessions by
// cookie and the access checks of every request. Answers are framed texts, plain list/scene texts or raw
// bytes, as each request's client slot reads them.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "server/httpserver.h"
#include "server/store.h"

namespace vsrv {

// Unscrambles a request and splits it at "*" (letter first). False for anything that does not decode or
// carries no letter.
bool decodeRequest(const std::string& scrambled, std::vector<std::string>& fields);

class Service {
public:
    // key: the 32-byte key that seals pupils' class codes at rest.
    Service(Store& store, Bytes key);
    HttpResponse handle(const HttpRequest& r);
    bool createAccount(const std::string& name, const std::string& password, std::string& error);
    // Requests that were refused as malformed (tests read it; never holds request contents).
    std::size_t malformedCount() const { return malformed_; }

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
    };
    // A sign-in session: the account, and for a connection-code sign-in the pupil checked on it.
    struct SignedIn {
        Id account = 0;
        bool pupilMode = false;
        std::string pupilName;  // "group:name" once the pupil's own sign-in succeeded
        std::string pupilId;
    };

private:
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
    std::map<std::string, SignedIn> signedIn_;  // session cookie -> who
    std::size_t malformed_ = 0;
};

}  // namespace vsrv
