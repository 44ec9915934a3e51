// A device's Python program as an Arduino sketch. The statements' C text comes from the Python folder's
// writer; this driver decides where names are declared so that every function can read the program's
// top-level names: those are declared at file scope, each function gets a prototype before the first
// function body, and a name a function assigns is its own local, starting from the top-level value.
#include "blocks/interpretor.h"

#if VANTOR_HAS_PYTHON
#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/core/text.h"
#include "python/ctext.h"
#include "python/ipython.h"
#include "python/parser.h"
#endif

#if VANTOR_HAS_PYTHON
namespace {

using Quenlet::Expr;
using Quenlet::Stmt;

// Turns a Python program into a sketch in stages: the text is rewritten, parsed to a tree, checked
// for constructs without a C form, and only then written out. The output order is the prelude, the
// top-level names, the prototypes, the function bodies, then setup with the remaining statements
// and an empty loop. The member declaredvars is shared with the statement writer through a pointer
// and is refilled for each function and for setup, so it must match the names declared in the C
// text at that point. Failures return an empty text with the reason in why.
std::string at(int line) { return "line " + std::to_string(line + 1) + ": "; }

// The constructs the C text would drop or get wrong; the first one found, with its line.
bool unsupported(const Expr& e, std::string& why) {
    // Tests the node before its children, so the outermost construct is the one reported.
    switch (e.t) {
        case Expr::T::Attr: why = at(e.line) + "attribute \"" + e.name + "\" has no C form"; return true;
        case Expr::T::List:
        case Expr::T::Dict:
        case Expr::T::Index:
        case Expr::T::Slice: why = at(e.line) + "lists, dictionaries and indexes have no C form"; return true;
        case Expr::T::Call:
            // Only a call through the plain name is caught here; an attribute call is refused by
            // the Attr case when the walk reaches it.
            if (e.a && e.a->t == Expr::T::Name && e.a->name == "input") {
                why = at(e.line) + "\"" + e.a->name + "\" has no C form";
                return true;
            }
            break;
        default: break;
    }
    for (const Expr* k : {e.a.get(), e.b.get(), e.c.get()})
        if (k && unsupported(*k, why)) return true;
    for (auto& k : e.items)
        if (k && unsupported(*k, why)) return true;
    return false;
}

bool unsupported(const Stmt& s, bool toplevel, std::string& why) {
    switch (s.t) {
        case Stmt::T::Try: why = at(s.line) + "try has no C form"; return true;
        case Stmt::T::Class: why = at(s.line) + "class has no C form"; return true;
        case Stmt::T::SetAttr:
        case Stmt::T::SetIndex: why = at(s.line) + "attribute and index assignments have no C form"; return true;
        case Stmt::T::Def:
            // C has no nested functions, and the driver collects definitions from the top level
            // only.
            if (!toplevel) {
                why = at(s.line) + "a function defined inside another statement has no C form";
                return true;
            }
            for (auto& p : s.params)
                if (p.def || p.isList) {
                    why = at(s.line) + "default and list parameters have no C form";
                    return true;
                }
            // Nothing inside a function counts as top level, so a def in its body is refused.
            return s.body && unsupported(*s.body, false, why);
        default: break;
    }
    for (const Expr* k : {s.e1.get(), s.e2.get(), s.e3.get()})
        if (k && unsupported(*k, why)) return true;
    if (s.body && unsupported(*s.body, false, why)) return true;
    if (s.orelse && unsupported(*s.orelse, false, why)) return true;
    // Only a block passes the top-level state on: a def in the program's own list is allowed, one
    // under an if is not.
    for (auto& c : s.list)
        if (c && unsupported(*c, s.t == Stmt::T::Block && toplevel, why)) return true;
    return false;
}

// Names assigned by s (and what it holds, not entering functions), in first-assignment order.
void assigned(const Stmt& s, std::vector<std::string>& names) {
    // Callers that want a function's own names must pass its body, as the def itself yields
    // nothing.
    if (s.t == Stmt::T::Def) return;
    // A for loop assigns its loop name, so that needs a declaration as well.
    if (s.t == Stmt::T::Set || s.t == Stmt::T::For)
        if (std::find(names.begin(), names.end(), s.name) == names.end()) names.push_back(s.name);
    if (s.body) assigned(*s.body, names);
    if (s.orelse) assigned(*s.orelse, names);
    for (auto& c : s.list)
        if (c) assigned(*c, names);
}

// The boards' modules written as call names ("mbot.mot" is "mbot_mot") where a name starts outside texts,
// as the robot's own keyword pairs do when its component is there; Python's conversions called as the
// sketch's prelude names them ("int(" is "py_int(").
std::string modulecalls(const std::string& t) {
    std::string o;
    char quote = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char ch = t[i];
        if (quote) {
            o += ch;
            // The character after a backslash is copied along with it, so an escaped quote does
            // not end the text.
            if (ch == '\\' && i + 1 < t.size()) o += t[++i];
            else if (ch == quote) quote = 0;
            continue;
        }
        if (ch == '"' || ch == '\'') quote = ch;
        // Looks at the source character before, not at the output. "print(" is left alone although
        // it contains "int(", and a name after a dot is a member, not one of these calls.
        bool start = i == 0 || !(std::isalnum(static_cast<unsigned char>(t[i - 1])) || t[i - 1] == '_' || t[i - 1] == '.');
        if (start)
            for (const char* f : {"int(", "float(", "str(", "len(", "abs("}) {
                std::size_t n = std::strlen(f);
                if (t.compare(i, n, f) == 0) {
                    // Only the prefix is added; the name follows through the normal copy, so
                    // "int(x)" becomes "py_int(x)".
                    o += "py_";
                    break;
                }
            }
        if (start)
            for (const char* m : {"mbot.", "uno."}) {
                std::size_t n = std::strlen(m);
                if (t.compare(i, n, m) == 0) {
                    o.append(m, n - 1);
                    o += '_';
                    // Moves to the dot, which the loop then steps over. For "mbot." n is 5, so i
                    // advances by 4 after "mbot_" is written.
                    i += n - 1;
                    // Zero stops the copy below from adding the module's first letter again.
                    ch = 0;
                    break;
                }
            }
        if (ch) o += ch;
    }
    return o;
}

// Serves both the prototype and the definition, so the two can't differ. Two parameters give "pvar
// f(pvar a,pvar b)".
std::string signature(const Stmt& d) {
    std::string f = "pvar " + d.name + "(";
    for (std::size_t i = 0; i < d.params.size(); ++i) f += (i ? ",pvar " : "pvar ") + d.params[i].name;
    return f + ")";
}

}  // namespace
#endif

std::string interpretor::pythontoc(const std::string& program, eng::Object* host, std::string& why) {
    why.clear();
#if VANTOR_HAS_PYTHON
    std::string text = program;
    // Comments are handled before modulecalls, which takes any quote, even an apostrophe in a
    // comment, as the start of a text.
    ipython::replacecomments(text);
    ipython::replacekeywords(host, text);
    text = modulecalls(text);
    Quenlet::StmtP tree;
    try {
        Quenlet::Parser p(eng::text::toUtf16(text), false);
        tree = p.CompileCommandList();
    } catch (const Quenlet::PyError& e) {
        why = at(Quenlet::Lexer::gerrline) + e.description();
        return {};
    }
    if (!tree) {
        why = "the Python program is empty";
        return {};
    }
    if (unsupported(*tree, true, why)) return {};

    // Borrowed pointers into tree, which has to live until the last statement is written. A
    // program that isn't a block is treated as a list of one.
    std::vector<const Stmt*> top;
    if (tree->t == Stmt::T::Block)
        for (auto& c : tree->list) top.push_back(c.get());
    else
        top.push_back(tree.get());
    std::vector<const Stmt*> defs, body;
    for (const Stmt* s : top) (s->t == Stmt::T::Def ? defs : body).push_back(s);
    std::vector<std::string> globals;
    for (const Stmt* s : body) assigned(*s, globals);
    for (const Stmt* d : defs) {
        // Both would be declared at file scope, where C++ doesn't allow one name to be a function
        // and a variable.
        std::string clash = std::find(globals.begin(), globals.end(), d->name) != globals.end() ? d->name : "";
        if (!clash.empty()) {
            why = at(d->line) + "\"" + clash + "\" names both a function and a variable";
            return {};
        }
    }

    std::string c = vnttoc;
    for (auto& g : globals) c += "pvar " + g + ";\n";
    // With the prototypes first, functions may call each other whatever their order in the
    // program.
    for (const Stmt* d : defs) c += signature(*d) + ";\n";
    try {
        for (const Stmt* d : defs) {
            c += signature(*d) + "\n{\n";
            std::vector<std::string> locals;
            if (d->body) assigned(*d->body, locals);
            // Starts afresh for each function, so one function's locals are not taken as declared
            // in the next.
            declaredvars = globals;
            for (auto& p : d->params) declaredvars.push_back(p.name);
            for (auto& n : locals) {
                bool param = std::any_of(d->params.begin(), d->params.end(), [&](auto& p) { return p.name == n; });
                // The signature already declares it; a second declaration in the body would not
                // compile.
                if (param) continue;
                bool global = std::find(globals.begin(), globals.end(), n) != globals.end();
                // The :: is needed because the new local hides the global within its own
                // initializer: "pvar n=::n;" copies the global, "pvar n=n;" would read itself.
                // Names unknown at the top level start at _d(0).
                c += "pvar " + n + "=" + (global ? "::" + n : std::string("_d(0)")) + ";\n";
                if (!global) declaredvars.push_back(n);
            }
            Quenlet::CExport x;
            x.declaredvars = &declaredvars;
            if (d->body) Quenlet::toc(*d->body, c, x);
            // Gives a value to a function that reaches its end without a return.
            c += "return _d(0);\n}\n";
        }
        // The top-level names are listed but not declared again in setup, so its statements work
        // on the file-scope variables that the functions read.
        declaredvars = globals;
        c += "void setup()\n{\n";
        Quenlet::CExport x;
        x.declaredvars = &declaredvars;
        for (const Stmt* s : body) Quenlet::toc(*s, c, x);
    } catch (const Quenlet::PyError& e) {
        // Emptied on failure as well as on success, so no names stay behind in the member.
        declaredvars.clear();
        why = e.description();
        return {};
    }
    declaredvars.clear();
    // The program runs once, in setup; loop stays empty so that it does not repeat.
    return c + "}\n\nvoid loop()\n{\n}\n";
#else
    (void)program;
    (void)host;
    why = "this build has no Python reader";
    return {};
#endif
}
