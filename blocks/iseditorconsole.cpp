// The editor console and the error reports of programs (print, the input echo, compile and run-time
// errors of Python programs).
#include "blocks/iseditor.h"
#include "core/vantormain.h"
#include "engine/core/object.h"
#include "engine/core/text.h"
#include "python/ipython.h"
#include "python/parser.h"

// --- Console ---

std::int32_t iseditor::howmanylines(const std::string& s) {
    // The count starts at 1 because the text after the last newline is a line too, even an empty
    // one: "a" gives 1, "a\n" gives 2 and an empty string 1.
    std::int32_t n = 1;
    for (char c : s) n += c == '\n' ? 1 : 0;
    return n;
}

void iseditor::supfirstline(std::string& s) {
    auto p = s.find('\n');
    if (p != std::string::npos) s.erase(0, p + 1);
}

void iseditor::cout(const std::string& s) {
    if (onCout) onCout(s);
    if (!sconsole) return;
    std::string t = *sconsole + s;
    std::int32_t n = howmanylines(t);
    // k counts down from the n lines present to maxline, so the loop drops n - maxline lines from
    // the top: 103 lines with a maxline of 100 lose three.
    for (std::int32_t k = n; k > maxline; --k) supfirstline(t);
    *sconsole = t;
}

void iseditor::changelastline(const std::string& s) {
    if (onChangeLastLine) onChangeLastLine(s);
    if (!sconsole) return;
    auto p = sconsole->rfind('\n');
    *sconsole = (p == std::string::npos ? std::string() : sconsole->substr(0, p + 1)) + s;
}

void iseditor::couterr(eng::Component* host, const std::string& s) {
    std::string text = s;
    ipython* runner = host ? host->object().get<ipython>() : nullptr;
    if (runner) {
        runner->stop();
        // currentexecutedline counts from 0 and the message from 1, so the highlight gets n - 1
        // back.
        std::int32_t n = runner->currentexecutedline() + 1;
        text += "{ERR, line" + std::to_string(n) + "}";
        if (vantormain::inpythonedit) {
            if (sconsole) *sconsole += text;
            if (onHighlight) onHighlight(n - 1);
            return;
        }
    } else {
        const std::u16string& src = Quenlet::Lexer::tobecompiled;
        int p = Quenlet::Lexer::gerrpos;
        if (p != -1 && p >= 0) {
            // Text before the position is shown only when it lies past 10; at 25 the marker stands
            // between characters 15 to 24 and 25 to 34.
            std::u16string b = p > 10 && std::size_t(p) <= src.size() ? src.substr(std::size_t(p) - 10, 10) : u"";
            std::u16string a = std::size_t(p) < src.size() ? src.substr(std::size_t(p), 10) : u"";
            text += " : " + eng::text::toUtf8(b) + "{ERR}" + eng::text::toUtf8(a);
        }
        if (vantormain::inpythonedit) {
            if (sconsole) *sconsole += text;
            return;
        }
    }
    if (host && inmsg == 0) {
        // Raised before the callback, so an error reported while the box is being opened does not
        // open another.
        ++inmsg;
        if (onMessageBox) onMessageBox(runner ? runner->displayname() : std::string(), text);
    }
}

