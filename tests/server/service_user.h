#pragma once
// A signed-in user of a running vantor-server for the tests: its own HTTP client (cookie jar), its own
// xyz, and the steps of signing in as a teacher or as a pupil.
#include <unistd.h>

#include <chrono>
#include <string>

#include "engine/core/text.h"
#include "engine/net/http.h"
#include "storage/framing.h"
#include "storage/scrambler.h"
#include "storage/xyz.h"

struct User {
    eng::net::HttpClient http;
    xyz c;
    std::string id, name;
    User() { c.settransport(&http); }

    // Makes this user the one the shared statics speak for.
    void use() const {
        xyz::userid = id;
        xyz::username = name;
    }
    // Pumps until the slot reaches a phase, at most 10 s.
    bool wait(int slot, int phase) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            c.pump();
            if (c.phaseref(slot) == phase) return true;
            usleep(2000);
        }
        return false;
    }
    // Answer text of a slot once its phase is reached ("<timeout>" otherwise).
    std::string text(int slot, int phase = 3) {
        if (!wait(slot, phase)) return "<timeout>";
        c.phaseref(slot) = 0;
        return c.answerref(slot);
    }
    bool signIn(const std::string& n, const std::string& pw) {
        c.getuser2xyz(n, "", pw);
        std::string a = text(13);
        auto parts = eng::text::split(a, '*');
        if (!eng::text::startsWith(a, "*OKI*") || parts.size() != 7) return false;
        id = parts[2];
        name = parts[3];
        return true;
    }
};

// An administration-screen request: fixed-key scrambled GET on the main script, framed answer.
inline std::string admin(const std::string& root, User& u, const std::string& text) {
    eng::net::HttpRequest rq;
    rq.url = root + "/xyz/xyz2.php?r=" + xyzcrypt::CryptString(text, 7);
    auto id = u.http.start(rq);
    if (!u.http.wait(id, 10000)) return "<timeout>";
    auto r = u.http.take(id);
    std::string answer;
    if (!r || !xyzframe::unframe(r->text(), answer)) return "<unframed>";
    return answer;
}

// A pupil: the teacher's connection code, then the pupil's own class code. Returns the pupil id.
inline std::string pupilSignIn(User& p, const std::string& code, const std::string& teacherId,
                               const std::string& name, const std::string& classCode) {
    p.c.signinwithcode(code);
    auto parts = eng::text::split(p.text(13), '*');
    if (parts.size() < 4) return "";
    p.id = parts[2], p.name = parts[3];
    if (p.id != teacherId) return "";
    p.use();
    p.c.checksubuser(teacherId, name, classCode);
    std::string a = p.text(21);
    return eng::text::startsWith(a, "*OKI*") ? a.substr(5) : "";
}
