// The variables of the edited program (the add and edit dialogs, rename, delete) and the program as
// indented text for the text view.
#include <algorithm>

#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/ui/inputfield.h"

namespace {

void show(const eng::Ref<eng::Object>& o, bool on) {
    if (eng::Object* p = o.get()) p->setActive(on);
}

// A missing field reads as empty text, which validvariablename refuses, so the dialogs then accept
// nothing.
std::string fieldtext(const eng::Ref<eng::ui::InputField>& f) {
    eng::ui::InputField* p = f.get();
    return p ? p->text() : std::string();
}

// Links use -1 for "no block"; the sign is tested before the cast, as a negative number would turn
// into a huge index.
bool valid(std::int32_t n, const std::vector<_iSi>& l) { return n >= 0 && std::size_t(n) < l.size(); }

}  // namespace

// An exact match is refused even for except, so renaming "x" to "x" fails. The looser test skips
// except, so "x" may become "X" as long as no other variable matches it ignoring case.
bool iseditor::validvariablename(const _iS& s, const std::string& name, const std::string& except) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    // These characters delimit the set-variable label's option list and the program text's markup.
    if (name.find_first_of(";[]{}#") != std::string::npos) return false;
    for (const _iVi& v : s._iVis) {
        if (v.name == name) return false;
        // The VM binds names ignoring case: "X" beside "x" would write the other one.
        if (v.name != except && eng::text::equalsIgnoreCase(v.name, name)) return false;
    }
    return true;
}

void iseditor::openaddvariable() {
    if (auto* f = variablename.get()) f->setTextWithoutNotify("");
    // The field starts empty, and an empty name is invalid, so the button stays hidden until
    // addavariablechanged finds a usable one.
    show(addavariableokbutton, false);
    show(addavariable, true);
    if (auto* f = variablename.get()) f->activate();
}

void iseditor::openeditvariable(std::int32_t k) {
    _iS* s = prog();
    if (!s || k < 0 || std::size_t(k) >= s->_iVis.size()) return;
    const std::string& n = s->_iVis[std::size_t(k)].name;
    if (auto* f = editvariablename.get()) f->setTextWithoutNotify(n);
    // From here on the dialog finds its variable by this name and not by k; both editaviableok and
    // editaviabledelete rely on it.
    oldvariablename = n;
    show(editavariableokbutton, false);
    show(editavariable, true);
    if (auto* f = editvariablename.get()) f->activate();
}

void iseditor::addavariablechanged() {
    _iS* s = prog();
    show(addavariableokbutton, s && validvariablename(*s, fieldtext(variablename)));
}

void iseditor::editavariablechanged() {
    _iS* s = prog();
    show(editavariableokbutton, s && validvariablename(*s, fieldtext(editvariablename), oldvariablename));
}

void iseditor::addaviableok() {
    _iS* s = prog();
    const std::string name = fieldtext(variablename);
    // Checked again on confirming, so the list stays free of duplicates whatever state the button
    // is in.
    if (!s || !validvariablename(*s, name)) return;
    show(addavariable, false);
    _iVi v;
    v.name = name;
    // Appending keeps the places of the existing variables, on which the ids of their reporters
    // depend.
    s->_iVis.push_back(v);
    s->edited();
    ++changed;
    ++display::pleaseinvalidate;
}

void iseditor::addaviablecancel() { show(addavariable, false); }
void iseditor::editaviablecancel() { show(editavariable, false); }

void iseditor::editaviableok() {
    _iS* s = prog();
    const std::string name = fieldtext(editvariablename);
    if (!s || !validvariablename(*s, name, oldvariablename)) return;
    show(editavariable, false);
    iS_renamevariable(*s, oldvariablename, name);
    ++display::pleaseinvalidate;
}

void iseditor::editaviabledelete() {
    show(editavariable, false);
    // Deletes the variable the dialog was opened for; text typed into the field since then plays
    // no part.
    if (_iS* s = prog()) iS_deletevariable(*s, oldvariablename);
    forcepaletteupdate = 1;
    ++display::pleaseinvalidate;
}

// The variable keeps its place in the list, so reporter ids stay right and only texts change: the
// option in values[1] of set-variable blocks and the label of reporters.
void iseditor::iS_renamevariable(_iS& s, const std::string& oldname, const std::string& newname) {
    auto it = std::find_if(s._iVis.begin(), s._iVis.end(), [&](const _iVi& v) { return v.name == oldname; });
    if (it == s._iVis.end()) return;
    it->name = newname;
    for (_iSi& b : s._iSis) {
        if (b.id == blockid::setvariable && b.values.size() > 1 && b.values[1] == oldname) b.values[1] = newname;
        // Variable reporters only: interface blocks may carry the same label.
        if (blockid::isvariable(b.id) && b.name == oldname) b.name = newname;
    }
    s.edited();
    ++changed;
    forcepaletteupdate = 1;
}

void iseditor::iS_deletevariable(_iS& s, const std::string& name) {
    auto it = std::find_if(s._iVis.begin(), s._iVis.end(), [&](const _iVi& v) { return v.name == name; });
    if (it == s._iVis.end()) return;
    // A reporter's id is variable0 plus its variable's place, so this must be worked out before
    // the erase. With a, b, c and b deleted, gone is variable0 + 1, and reporters of c go from
    // variable0 + 2 to variable0 + 1.
    const std::uint32_t gone = blockid::variable0 + std::uint32_t(it - s._iVis.begin());
    s._iVis.erase(it);
    std::vector<std::int32_t> doomed;
    for (std::size_t i = 0; i < s._iSis.size(); ++i) {
        const _iSi& b = s._iSis[i];
        if ((b.id == blockid::setvariable && b.values.size() > 1 && b.values[1] == name) ||
            (blockid::isvariable(b.id) && b.name == name))
            doomed.push_back(std::int32_t(i));
    }
    // Reporters of later variables follow their variable down one place.
    for (_iSi& b : s._iSis)
        if (blockid::isvariable(b.id) && b.id > gone && b.name != name) --b.id;
    // Highest index first, so that an entry erased from the list does not shift the lower indices
    // still waiting in doomed.
    for (auto k = doomed.rbegin(); k != doomed.rend(); ++k) {
        auto& l = s._iSis;
        const _iSi b = l[std::size_t(*k)];
        // A set-variable block inside a stack leaves the rest of the stack where it was.
        if (b.id == blockid::setvariable && valid(b.after, l)) {
            // Joins the neighbours around the block. In a stack 3, 5, 7 with 5 doomed, 7 gets
            // before = 3 and takes over 5's beforearea, and the matching link of 3 now leads to 7.
            _iSi& a = l[std::size_t(b.after)];
            a.before = b.before;
            a.beforearea = b.before == -1 ? 0 : b.beforearea;
            if (valid(b.before, l)) {
                _iSi& q = l[std::size_t(b.before)];
                (b.beforearea == 1 ? q.after : b.beforearea == 2 ? q.after2 : q.after3) = b.after;
            } else {
                // With nothing above it, the next block becomes the top of the stack and takes
                // over the deleted block's position.
                a.x = b.x;
                a.y = b.y;
            }
            // Cut before deleting, so the doomed block no longer leads to the rest of the stack.
            l[std::size_t(*k)].after = -1;
        }
        zeravura::is_deleteblock(s, *k);
    }
    // Runs once, after all relinking and deleting, because levels depend on the final links.
    iseditor::updatealldeeplevels(s._iSis);
    s.edited();
    ++changed;
}

namespace {

// Builds a block's label by recursion into the blocks plugged into it. seen marks the blocks on
// the current path, so a block that contains itself yields empty text there instead of endless
// recursion.
std::string blocktext(const _iS& s, std::int32_t b, std::vector<char>& seen) {
    const auto& l = s._iSis;
    if (!valid(b, l) || seen[std::size_t(b)]) return {};
    seen[std::size_t(b)] = 1;
    const _iSi& blk = l[std::size_t(b)];
    std::string r;
    const std::vector<_iSu> parts = zeravura::parseblockname(blk.name);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const _iSu& p = parts[k];
        // Parts, values and valuesblock share the index k, with plain text parts counted too. A
        // missing entry counts as nothing plugged in.
        const std::int32_t in = k < blk.valuesblock.size() ? blk.valuesblock[k] : -1;
        if (p.type == zeravura::su::String) {
            r += p.str;
        } else if (p.type == zeravura::su::Value) {
            if (in == -1)
                r += k < blk.values.size() ? blk.values[k] : std::string();
            else
                r += blocktext(s, in, seen);
        } else if (p.type == zeravura::su::Bvalue) {
            // An empty slot of this kind adds nothing, whereas an empty Value slot falls back to
            // its typed value.
            if (in != -1) r += blocktext(s, in, seen);
        }
    }
    seen[std::size_t(b)] = 0;  // a block may be written again in another chain, never inside itself
    return r;
}

// Writes a stack one block per line, with nested areas one tab deeper. walked is shared by all
// nested calls, so a block is written once at most and circular links end the loop. Nesting beyond
// depth 200 is left out.
void chaintext(const _iS& s, std::int32_t level, std::int32_t start, std::string& out, std::vector<char>& walked,
               std::int32_t depth) {
    const auto& l = s._iSis;
    if (depth > 200) return;
    const std::string tabs(std::size_t(std::max(0, level)), '\t');
    for (std::int32_t a = start; valid(a, l) && !walked[std::size_t(a)]; a = l[std::size_t(a)].after) {
        walked[std::size_t(a)] = 1;
        const _iSi& b = l[std::size_t(a)];
        if (!out.empty()) out += '\n';
        std::vector<char> seen(l.size(), 0);
        out += tabs + blocktext(s, a, seen);
        if (b.after2 != -1) {
            out += '\n';
            // The nested call needs its own empty string: given out, it would add a second line
            // break before its first block. A with B and C inside gives "A", then "B" and "C" on
            // lines of their own, one tab in.
            std::string inner;
            chaintext(s, level + 1, b.after2, inner, walked, depth + 1);
            out += inner;
        }
        // Written even when the second area is empty.
        if (b.type == zeravura::bt::ifelse) out += '\n' + tabs + "else:";
        if (b.after3 != -1) {
            out += '\n';
            std::string inner;
            chaintext(s, level + 1, b.after3, inner, walked, depth + 1);
            out += inner;
        }
    }
}

}  // namespace

std::string iseditor::blocktotext(const _iS& s, std::int32_t b) {
    std::vector<char> seen(s._iSis.size(), 0);
    return blocktext(s, b, seen);
}

// A level above 0 writes just the stack from start at that indentation. Otherwise start is ignored
// and the whole program is written.
std::string iseditor::topython(const _iS& s, std::int32_t level, std::int32_t start) {
    std::string out;
    std::vector<char> walked(s._iSis.size(), 0);
    if (level > 0) {
        chaintext(s, level, start, out, walked, 0);
        return out;
    }
    for (std::size_t i = 0; i < s._iSis.size(); ++i) {
        const _iSi& b = s._iSis[i];
        // Only starters that head a stack and are not plugged into another block count, so loose
        // stacks without a starter do not appear in the text.
        if (b.type != zeravura::bt::starter || b.before != -1 || b.valueof != -1) continue;
        std::string chain;
        chaintext(s, 0, std::int32_t(i), chain, walked, 0);
        // Chains carry no trailing line break, so stacks follow each other without a blank line
        // between them.
        if (!out.empty() && !chain.empty()) out += '\n';
        out += chain;
    }
    return out;
}

std::string iseditor::topython(std::int32_t level, std::int32_t start) const {
    _iS* s = prog();
    return s ? topython(*s, level, start) : std::string();
}
