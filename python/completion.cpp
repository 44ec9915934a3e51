/*
 * Offers word completions in the script editor and colours its text. Each frame update() samples
 * the keys and hands them to pass(), which recolours the text, finds the word before the caret,
 * lists the entries of words that start with it and opens or closes the window. lastprog,
 * lastcaretpos, keyw, curkeywords and compos together describe the list on show, and a Return is
 * taken as a choice only if the editor still fits them. Text offsets here are UTF-8 bytes while
 * the editor's caret is in UTF-16 units, so every crossing goes through bytesat or unitsat.
 */
#include "python/completion.h"

#include <algorithm>
#include <cctype>

#include "blocks/iseditor.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keycodes.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/recttransform.h"
#include "engine/widgets/codeeditor.h"

namespace r = eng::reflect;

namespace {

// The dot counts, so "random.ran" is one word to complete. The cast matters: isalnum is undefined
// for the negative chars that UTF-8 bytes can be.
bool wordchar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.'; }
bool runchar(char c) { return wordchar(c) || c == '_'; }
bool letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '.' || c == '_'; }

// Length of the UTF-8 character starting at s[i] (1 for a stray byte).
std::size_t charlen(const std::string& s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length: 110 means 2, 1110 means 3 and 11110 means 4.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text counts as one byte, so callers never step past the
    // end.
    if (i + n > s.size()) n = 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// The editor counts its caret in UTF-16 units, the text here is UTF-8: a word read at the caret's number
// as a byte index came out short after any accented letter (the French start program has some).
std::int32_t bytesat(const std::string& s, std::int32_t units) {
    // For "é = 1" and 1 unit the result is 2, as é takes two bytes. A count beyond the text gives
    // its size.
    std::size_t i = 0;
    while (units > 0 && i < s.size()) {
        const std::size_t n = charlen(s, i);
        // A four-byte character is a surrogate pair in UTF-16, hence two units.
        units -= n == 4 ? 2 : 1;
        i += n;
    }
    return std::int32_t(i);
}

// The way back from bytesat; a byte offset inside a character counts that whole character.
std::int32_t unitsat(const std::string& s, std::int32_t bytes) {
    std::int32_t units = 0;
    for (std::size_t i = 0; i < s.size() && std::int32_t(i) < bytes;) {
        const std::size_t n = charlen(s, i);
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

void tagged(std::string& out, const char* colour, std::string_view text) {
    out += "<color=#";
    out += colour;
    out += ">";
    out += text;
    out += "</color>";
}

// A dead reference or an object without a Text is passed over silently, so a panel that lacks one
// of the labels still works.
void setlabel(const eng::Ref<eng::Object>& o, const std::string& t) {
    if (auto* p = o.get())
        if (auto* l = p->getInChildren<eng::ui::Text>(true)) l->setText(t);
}

void show(const eng::Ref<eng::Object>& o, bool on) {
    if (auto* p = o.get()) p->setActive(on);
}

bool shown(const eng::Ref<eng::Object>& o) { return o.get() && o.get()->activeSelf(); }

}  // namespace

// Pairs of entry and help text, built on the first call and shared after that. The trailing space
// or colon belongs to the entry: a typed "if" is not yet equal to "if ", so it is still offered
// and choosing it adds the space.
const std::vector<completion::word>& completion::basewords() {
    static const std::vector<word> w = [] {
        std::vector<word> v;
        for (const char* s : {"random", "random.random()", "random.randint(1,10)", "time", "time.sleep()",
                              "time.clock()"})
            v.push_back({s, ""});
        v.push_back({"print()", "Display a value on console or miniconsole"});
        v.push_back({"print(\"\")", "Display a text on console or miniconsole"});
        for (const char* s : {"and ", "as", "assert", "break", "class", "continue", "def", "del", "elif:", "else:",
                              "except", "False", "finally", "for ", "from", "global", "if ", "import ", "in", "is",
                              "lambda", "None", "nonlocal", "not ", "or ", "pass", "raise", "return", "True", "try",
                              "while ", "with", "yield"})
            v.push_back({s, ""});
        return v;
    }();
    return w;
}

// Registers the fields once, on the first call. State such as shide, complistison and shownlist is
// not registered, so it can't be reached through the registry.
const r::Type* completion::reflectType() const {
    static bool done = false;
    if (!done) {
        done = true;
        r::define<completion>("completion", r::Kind::Component)
            .base<eng::Component>()
            .component()
            .field("wordsbylength", &completion::wordsbylength)
            .field("inittime", &completion::inittime)
            .field("curkeywords", &completion::curkeywords)
            .field("compos", &completion::compos)
            .field("completionwindow", &completion::completionwindow)
            .field("complist", &completion::complist)
            .field("help", &completion::help)
            .field("lastprog", &completion::lastprog)
            .field("lastcaretpos", &completion::lastcaretpos)
            .field("posxstartkeyword", &completion::posxstartkeyword)
            .field("posystartkeyword", &completion::posystartkeyword)
            .field("keyw", &completion::keyw)
            .field("dontshowforthispos", &completion::dontshowforthispos)
            .field("updown", &completion::updown)
            .field("downdown", &completion::downdown)
            .field("lastbrutlist", &completion::lastbrutlist)
            .field("prog", &completion::prog)
            .field("syntaxhl", &completion::syntaxhl);
    }
    return r::Registry::global().of<completion>();
}

void completion::init() {
    // For the next 500 ms every pass begins by closing the window.
    inittime = object().world().clock().tickMs() + 500;
    shide = false;
    // Left empty so that the next pass sorts the words again.
    wordsbylength.clear();
    show(completionwindow, false);
    complistison = false;
}

// Sorts indices into words, not the words, longest entry first; equal lengths keep their order, so
// sizes 3, 6, 3 give 1, 0, 2. tosyntaxrtf takes the first match and relies on this order.
void completion::sortwords() {
    wordsbylength.clear();
    for (std::int32_t i = 0; i < std::int32_t(words.size()); ++i) wordsbylength.push_back(i);
    std::stable_sort(wordsbylength.begin(), wordsbylength.end(), [](std::int32_t a, std::int32_t b) {
        return words[std::size_t(a)].first.size() > words[std::size_t(b)].first.size();
    });
}

std::int32_t completion::postocp(const std::string& text, std::int32_t x, std::int32_t y) {
    if (y < 0 || x < 0) return -1;
    std::int32_t base = 0, line = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t lf = text.find('\n', start);
        const std::int32_t len = std::int32_t((lf == std::string::npos ? text.size() : lf) - start);
        // A column equal to the length is valid: it is the offset of the line break or of the
        // text's end.
        if (line == y) return len < x ? -1 : base + x;
        if (lf == std::string::npos) return -1;
        base += len + 1;
        start = lf + 1;
        ++line;
    }
}

// Reverse of postocp, returning column then line: 4 in "ab\ncd" gives {1, 1}. A line break belongs
// to the line it ends, so 2 gives {2, 0}. An offset past the end stays on the last line with its
// column uncut.
std::pair<std::int32_t, std::int32_t> completion::cptopos(const std::string& text, std::int32_t i) {
    std::int32_t line = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t lf = text.find('\n', start);
        const std::int32_t len = std::int32_t((lf == std::string::npos ? text.size() : lf) - start);
        if (len >= i || lf == std::string::npos) return {i, line};
        i -= len + 1;
        start = lf + 1;
        ++line;
    }
}

char completion::getcharat(const std::string& text, std::int32_t x, std::int32_t y) {
    const std::int32_t p = postocp(text, x, y);
    // Just past a line's last character this returns the line break; at the end of the text, or
    // off it, a zero char.
    return p < 0 || p >= std::int32_t(text.size()) ? '\0' : text[std::size_t(p)];
}

// Walks back from a byte offset to the word's start: "x=ran" at 5 gives "ran" and start 2. With no
// word there the result is empty and start equals the caret.
std::string completion::typedword(const std::string& text, std::int32_t caret, std::int32_t& start) {
    caret = std::clamp(caret, 0, std::int32_t(text.size()));
    start = caret;
    while (start > 0 && wordchar(text[std::size_t(start - 1)])) --start;
    return text.substr(std::size_t(start), std::size_t(caret - start));
}

// Indices of the entries that begin with typed, ignoring case; an empty typed would match every
// entry.
std::vector<std::int32_t> completion::candidates(const std::string& typed, bool& exact) {
    exact = false;
    std::vector<std::int32_t> out;
    for (std::int32_t i = 0; i < std::int32_t(words.size()); ++i) {
        const std::string& w = words[std::size_t(i)].first;
        // Also keeps w[k] below within the entry.
        if (w.size() < typed.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < typed.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(w[k])) == std::tolower(static_cast<unsigned char>(typed[k]));
        if (!same) continue;
        // Equality does respect case, and it drops the longer matches already found: "as" ends the
        // search although "assert" begins with it too.
        if (w == typed) {
            exact = true;
            return {};
        }
        out.push_back(i);
    }
    return out;
}

std::string completion::tosyntaxrtf(const std::string& text) {
    // A differing count shows that words has changed since the last sort.
    if (wordsbylength.size() != words.size()) sortwords();
    std::vector<std::string> runs;
    for (std::int32_t k : wordsbylength) {
        const std::string& w = words[std::size_t(k)].first;
        // Only the leading name part of an entry is coloured: "random.randint(1,10)" gives
        // "random.randint" and "if " gives "if".
        std::size_t n = 0;
        while (n < w.size() && runchar(w[n])) ++n;
        if (n) runs.push_back(w.substr(0, n));
    }
    // Runs by first character, longest first as listed.
    std::vector<std::string> byfirst[256];
    for (const std::string& run : runs) byfirst[static_cast<unsigned char>(run[0])].push_back(run);
    std::string out;
    // A size hint only; each tagged piece adds 25 characters of markup.
    out.reserve(text.size() * 8);
    // At most one of the two is set. A comment lasts to the line break; a string lasts to the next
    // double quote, across line breaks too. Keywords are not looked for in either.
    bool comment = false, string = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const std::size_t n = charlen(text, i);
        // The whole UTF-8 character, so that a tag never falls between its bytes.
        const std::string_view ch(text.data() + i, n);
        if (comment) {
            if (c == '\n') {
                comment = false;
                out += c;
            } else {
                tagged(out, "404000ff", ch);
            }
            i += n;
            continue;
        }
        if (string) {
            if (c == '"') {
                string = false;
                out += c;
            } else {
                tagged(out, "000000ff", ch);
            }
            i += n;
            continue;
        }
        if (c == '#') {
            comment = true;
            tagged(out, "404000ff", ch);
            ++i;
            continue;
        }
        if (c == '"') {
            string = true;
            out += c;
            ++i;
            continue;
        }
        bool matched = false;
        // The first hit wins: were "random" tried before "random.random", the dot would be
        // coloured as an ordinary name.
        for (const std::string& run : byfirst[static_cast<unsigned char>(c)])
            if (text.compare(i, run.size(), run) == 0) {
                tagged(out, "006000ff", run);
                i += run.size();
                matched = true;
                break;
            }
        if (matched) continue;
        if (std::isdigit(static_cast<unsigned char>(c))) tagged(out, "c06000ff", ch);
        else if (letter(c)) tagged(out, "8000ffff", ch);
        else out += ch;
        i += n;
    }
    return out;
}

void completion::update() {
    auto* ed = prog.get() ? prog.get()->get<eng::widgets::CodeEditor>() : nullptr;
    auto* input = object().world().findService<eng::Input>();
    if (!ed || !input) return;
    keys k;
    // A key pressed and released between two frames counts as held in the frame that saw it go down.
    auto held = [input](int code) { return input->getKey(code) || input->getKeyDown(code); };
    k.down = held(eng::key::DownArrow);
    k.up = held(eng::key::UpArrow);
    k.escape = held(eng::key::Escape);
    k.enter = held(eng::key::Return) || held(eng::key::KeypadEnter);
    k.tab = held(eng::key::Tab);
    // Other keys that came with the Return in this frame: the list on show was for the text before them.
    k.typedother = k.enter && input->inputString() != "\n";
    pass(*ed, k);
}

bool completion::returnedinto(const eng::widgets::CodeEditor& ed, const std::string& text) const {
    // The list stands for lastprog with the caret at lastcaretpos: the Return's line break is all that changed.
    const std::size_t at = std::size_t(bytesat(lastprog, lastcaretpos));
    // A line break is one byte and one unit, so both counts must have grown by exactly one. The
    // equal sizes also keep text[at] below in range.
    if (ed.caretPosition() != lastcaretpos + 1 || text.size() != lastprog.size() + 1) return false;
    if (text.compare(0, at, lastprog, 0, at) != 0 || text[at] != '\n') return false;
    if (text.compare(at + 1, std::string::npos, lastprog, at, std::string::npos) != 0) return false;
    // And the entry chosen still starts with the word before the caret.
    if (compos < 0 || compos >= std::int32_t(curkeywords.size())) return false;
    bool exact = false;
    // Searches words as it stands now, so an entry removed since the list was made is not
    // accepted.
    for (std::int32_t i : candidates(keyw, exact))
        if (words[std::size_t(i)].first == curkeywords[std::size_t(compos)]) return true;
    return false;
}

void completion::pass(eng::widgets::CodeEditor& ed, const keys& k) {
    const std::int32_t now = object().world().clock().tickMs();
    // complistison has to follow the window, as it decides whether Return chooses. compos and
    // curkeywords are kept.
    auto hide = [&] {
        show(completionwindow, false);
        complistison = false;
        shownlist.clear();
    };
    if (eng::Clock::tickBefore(now, inittime)) hide();
    if (pleaseinit) {
        pleaseinit = false;
        init();
    }
    // Without a watched key the pass goes on only after an edit or a caret move; progchanged
    // counts the passes still owed. Any watched key gets past this gate.
    if (!k.down && !k.up && !k.escape && !k.enter && !k.tab) {
        updown = downdown = false;
        // A caret moved off the word (arrows, a click) refreshes the list as an edit does.
        if (progchanged == 0 && ed.caretPosition() == lastcaretpos) return;
        if (progchanged > 0) --progchanged;
    }
    if (wordsbylength.empty() && !words.empty()) sortwords();
    // Neither colouring nor completion runs while this is set; init() clears it.
    if (shide) {
        hide();
        return;
    }
    const std::string text = ed.text();
    setlabel(syntaxhl, tosyntaxrtf(text));
    setlabel(help, "");
    setlabel(complist, "");
    // Puts back the text of the last full pass and remembers where its word starts, which keeps
    // the list from reopening for that word.
    if (k.escape) {
        hide();
        std::int32_t start = 0;
        typedword(lastprog, bytesat(lastprog, lastcaretpos), start);
        dontshowforthispos = start;
        ed.focus();
        ed.setText(lastprog);
        return;
    }
    if (k.down) {
        // Undoes any caret move the arrow made in the editor, so the word before the caret stays
        // the one listed.
        if (complistison) ed.setCaretPosition(lastcaretpos);
        // downdown makes a held key count once: one step per press, stopping at the last entry.
        if (!downdown && compos + 1 < std::int32_t(curkeywords.size())) ++compos;
        downdown = true;
    } else {
        downdown = false;
    }
    if (k.up) {
        if (complistison) ed.setCaretPosition(lastcaretpos);
        // Same latch as for the down arrow, stopping at the first entry.
        if (!updown && compos > 0) --compos;
        updown = true;
    } else {
        updown = false;
    }
    if (k.enter && complistison && !k.typedother && returnedinto(ed, text)) {
        iseditor::disablescriptwarning = 1;
        // lastprog is the text without the Return's line break, so this removes it; the caret is
        // then set to where the word ended.
        ed.setText(lastprog);
        ed.setCaretPosition(lastcaretpos);
        // The rest of the word at once: typed one character per frame, keys typed meanwhile would land
        // inside it.
        if (compos >= 0 && compos < std::int32_t(curkeywords.size()) && curkeywords[std::size_t(compos)].size() > keyw.size()) {
            if (!ed.isFocused()) {
                ed.focus();
                // Set again in case taking the focus moved the caret, since the insertion goes in
                // there.
                ed.setCaretPosition(lastcaretpos);
            }
            const bool ro = ed.field().readOnly;
            // Lifted for this one insertion and then restored to what it was.
            ed.field().readOnly = false;
            // Only the missing end is inserted: "ran" with "random" chosen adds "dom". The letters
            // already typed stay as they are.
            ed.field().processKey(eng::KeyEvent{0, true, false, 0, curkeywords[std::size_t(compos)].substr(keyw.size())});
            ed.field().readOnly = ro;
        }
        setlabel(complist, "");
        hide();
        return;
    }
    if (k.enter) {
        // With no list open, Return is left to the editor. The caret has moved off lastcaretpos,
        // so the next pass without keys picks up the new text.
        if (!complistison) return;
        // A Return the list does not stand for (other keys came with it, or the text or the caret changed
        // since the list was made) is a line break like any key; the list is made again for the new text.
        hide();
    }
    // From here on the text and caret are the ones the list will stand for; returnedinto and the
    // Escape branch compare with or restore them.
    lastprog = text;
    lastcaretpos = ed.caretPosition();
    std::int32_t start = 0;
    keyw = typedword(text, bytesat(text, lastcaretpos), start);
    if (!keyw.empty()) {
        auto pos = cptopos(text, start);
        posxstartkeyword = pos.first;
        posystartkeyword = pos.second;
    }
    // Still the word dismissed with Escape. Once the word before the caret starts elsewhere, the
    // mark is dropped and lists open again.
    if (start == dontshowforthispos) return;
    dontshowforthispos = -1;
    std::string plain, list;
    if (!keyw.empty()) {
        bool exact = false;
        auto found = candidates(keyw, exact);
        // The word is complete, so there is nothing left to offer.
        if (exact) {
            hide();
            return;
        }
        curkeywords.clear();
        for (std::int32_t i : found) curkeywords.push_back(words[std::size_t(i)].first);
        if (plain.empty())
            for (auto& w : curkeywords) plain += w + "\n";
        // Other candidates put the choice back on the first entry; the same ones keep it, so that
        // an arrow step survives this rebuild.
        if (plain != lastbrutlist) compos = 0;
        lastbrutlist = plain;
        for (std::size_t i = 0; i < curkeywords.size(); ++i) {
            if (std::int32_t(i) == compos) {
                list += "<color=#00c000ff>" + curkeywords[i] + "</color>\n";
                // found and curkeywords run in parallel, so found[i] leads to the help text of the
                // chosen entry.
                setlabel(help, words[std::size_t(found[i])].second);
            } else {
                list += curkeywords[i] + "\n";
            }
        }
        nkw = std::int32_t(curkeywords.size());
        if (!list.empty()) setlabel(complist, list);
    }
    const bool arrow = k.down || k.up;
    // An arrow alone updates a list already open but never opens one, so moving through the text
    // does not bring it up.
    if ((shown(completionwindow) || !arrow) && !list.empty()) {
        shownlist = curkeywords;
        // An open window keeps its place while its content changes; it is positioned only on
        // opening.
        if (complistison) return;
        if (auto* w = completionwindow.get()) {
            // Placed by the start of the word, not by the caret; start is in bytes and the editor
            // expects units.
            const glm::vec2 at = ed.charBottomLeft(unitsat(text, start));
            if (auto* rt = w->get<eng::ui::RectTransform>()) rt->setAnchoredPosition(at + glm::vec2(250, -100));
            w->setActive(true);
        }
        complistison = true;
    } else {
        // Reached with no word before the caret, with no candidates, or on an arrow while the
        // window is closed.
        hide();
    }
}
