#pragma once
// The request routine of the pupils and groups tables: slots 1000..1007 (phase and answer), texts
// scrambled with the fixed key and sent to the main script through the world's HTTP client, so the
// sign-in cookie goes along. Requests that carry a pupil's password go as the POST field "datas", the
// others as GET "?r=". No time-out of their own; a scene change abandons them: the owner's destruction
// cancels what is in flight and a late answer lands nowhere.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/net/http.h"

class adminrequest {
public:
    static constexpr int firstslot = 1000, slots = 9;  // 1008: the class code (e*)
    static std::int32_t& phase(int slot);
    static std::string& answer(int slot);

    // --- Request texts of the starters ---
    static std::string getsubuserlist(const std::string& uid) { return "J*" + uid; }
    static std::string getsubuserrange(const std::string& uid, std::uint32_t start, std::uint32_t end) {
        return "j*" + uid + "*" + std::to_string(start) + "*" + std::to_string(end);
    }
    static std::string getfiltereduserlist(const std::string& uid, const std::string& filter) {
        return "5*" + uid + "*" + filter;
    }
    static std::string addsubuser(const std::string& uid, const std::string& name, const std::string& pw);
    static std::string updatesubuser(const std::string& id, const std::string& name, const std::string& pw) {
        return "Q*" + id + "*" + name + "*" + pw;
    }
    static std::string deletesubuser(const std::string& id) { return "q*" + id; }
    static std::string deleteallsubuser(const std::string& uid) { return "4*" + uid; }
    static std::string getgrplist(const std::string& uid) { return "6*" + uid; }
    static std::string addgrp(const std::string& uid, const std::string& name, const std::string& scenes, bool se,
                              bool de);
    static std::string updategrp(const std::string& id, const std::string& name, const std::string& scenes, bool se,
                                 bool de);
    static std::string deletegrp(const std::string& id) { return "9*" + id; }

    // How the routine reads a body: framed -> the pieces unscrambled and joined; on the list slot (1000)
    // only, and unless framedonly, a body of more than two characters not starting "!" as it is;
    // anything else "err".
    static std::string read(const std::string& body, int slot, bool framedonly);

    // --- Answers and lists, as both tables read them ---
    static bool ok(const std::string& answer) { return answer.rfind("*OKI", 0) == 0; }
    // s cut at every sep; an empty text is one empty piece.
    static std::vector<std::string> split(const std::string& s, const std::string& sep);
    // The records of a list answer after its five-character head, cut at sep, each cut at "^".
    static std::vector<std::vector<std::string>> records(const std::string& answer, const std::string& sep);
    // An add's answer applied to an import queue (names and their second fields; inprogress is 1 while
    // an import's add is on its way, and 0 after): a failure of an import empties the queue, a success
    // drops its head.
    struct added {
        bool ok = false;
        bool single = false;         // the add was not an import's
        bool importstopped = false;  // an import's add failed: the queue is empty
        bool importdone = false;     // the import's last add succeeded
    };
    static added addanswered(const std::string& answer, std::int32_t& inprogress, std::vector<std::string>& names,
                             std::vector<std::string>& seconds);

    adminrequest() = default;
    adminrequest(const adminrequest&) = delete;
    adminrequest& operator=(const adminrequest&) = delete;
    ~adminrequest() { cancelall(); }

    void settransport(eng::net::HttpTransport* t) { transport_ = t; }
    // Phase 0, answer "", then the request; a request pending on the slot is dropped.
    void send(int slot, const std::string& text, bool post, bool framedonly = false);
    // Lands finished answers: phase 3.
    void pump();
    void cancelall();
    bool pending() const { return !pending_.empty(); }

private:
    struct Pending {
        eng::net::RequestId id = 0;
        int slot = 0;
        std::uint64_t generation = 0;
        bool framedonly = false;
    };
    eng::net::HttpTransport& transport();
    eng::net::HttpTransport* transport_ = nullptr;
    eng::net::HttpTransport* used_ = nullptr;
    std::vector<Pending> pending_;
    static inline std::array<std::int32_t, slots> phases_{};
    static inline std::array<std::string, slots> answers_{};
    static inline std::array<std::uint64_t, slots> generation_{};
    static inline std::int32_t voidphase_ = 0;
    static inline std::string voidanswer_;
};
