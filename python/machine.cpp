// The interpreter instance: the global scope with the built-ins bound, eval/exec and imports.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "engine/core/text.h"
#include "engine/io/files.h"
#include "python/adb.h"
#include "python/hostaccess.h"
#include "python/parser.h"
#include "python/vm.h"

namespace Quenlet {

namespace {

Value builtinFn(std::string name, std::function<Value(CallCtx&, Args&, Kwargs&)> fn) {
    auto* b = new Builtin;
    b->name = std::move(name);
    b->fn = std::move(fn);
    return Value::object(b);
}
// The name serves only the message, so the math functions pass the dotted form here, such as
// math.sqrt, although they are bound as math_sqrt.
void noKeywords(const Kwargs& kw, const std::string& name) {
    if (!kw.empty()) typeError(name + "() takes no keyword arguments");
}
std::string str(std::size_t n) { return std::to_string(n); }

// Reads the whole text as one expression and runs it to its end before returning. Text without an
// expression, such as blank lines only, gives a null tree and so None.
Value evalText(CallCtx& c, const std::u16string& text) {
    Parser p(text, false);
    ExprP e = p.CompileExpressionOnly();
    if (!e) return Value();
    // The call context holds the scope as a bare pointer; this reference keeps the scope alive
    // while the nested run uses it.
    Ref<Scope> sc(c.scope);
    return c.machine.runSync(compileExpression(*e), sc);
}

}  // namespace

// The order matters: the budget and the active registry are in place before the first scope and
// built-in are allocated. The budget is counted by reference because values may outlive the
// machine; this is the machine's own share, given back in the destructor.
Machine::Machine(Host* host) : budget_(new MemoryBudget), host_(host) {
    ++budget_->rc;
    registry_.budget = budget_;
    ActiveRegistry active(&registry_);
    if (!host_) {
        ownHost_ = std::make_unique<Host>();
        host_ = ownHost_.get();
    }
    global_ = Ref<Scope>(new Scope);
    // A bare pointer to itself: a counted reference here would be a cycle that keeps the global
    // scope alive.
    global_->global = global_.get();
    inputMarker_ = Value::str8("$#$input");
    bindBuiltins();
}
Machine::~Machine() {
    // Functions keep their defining scope, and the scope holds the functions: break the cycle.
    if (global_) global_->vars.clear();
    moduleCache_.clear();
    inputMarker_ = Value();
    registry_.breakCycles();
    // The registry lets go of the budget before the next line may delete it.
    registry_.budget = nullptr;
    if (--budget_->rc == 0) delete budget_;  // else the values still alive keep it
}
// A null host selects the machine's own default one. That one is created on first need and then
// kept, so switching to an outside host and back finds the same object again.
void Machine::setHost(Host* h) {
    host_ = h ? h : ownHost_.get();
    if (!host_) {
        ownHost_ = std::make_unique<Host>();
        host_ = ownHost_.get();
    }
}

// Runs code to its end inside a native call, as eval, exec and module files need. Each such run
// takes native stack, hence the fixed limit: with 40 runs already nested, the next one raises
// RecursionError. An error of the inner task is thrown again here, so it passes through the native
// function that asked for the run.
Value Machine::runSync(std::shared_ptr<const Code> code, Ref<Scope> scope) {
    if (syncDepth >= 40) raise("RecursionError", "maximum recursion depth exceeded");
    ++syncDepth;
    Task t(*this, std::move(code), std::move(scope), true);
    t.sync = true;
    Task::Status s = t.run();
    // Counted down before the error is thrown, so a run that ends in an error also gives its level
    // back.
    --syncDepth;
    if (s == Task::Status::Error) throw *t.error;
    return t.result;
}

// Returns the text of the first readable match, or nullopt. For "pkg.tool" the candidates in each
// folder are pkg/tool.py, then pkg/tool/__init__.py, so a plain file wins over a package, and the
// program's folder wins over the library.
std::optional<std::string> Machine::readModuleFile(const std::string& name) {
    // Module files come only from the program's own module folder (then the shipped library): every part
    // of the dotted name is a plain name, and the file found must lie inside the folder, links included.
    std::vector<std::string> parts = eng::text::split(name, '.');
    for (auto& p : parts) {
        // Two dots in a row, or one at either end, leave an empty part, so a name like "..x" stops
        // here.
        if (p.empty()) return std::nullopt;
        // The loop variable is unsigned because isalnum is undefined for negative values. Bytes
        // from 0x80 up are let through so that names with UTF-8 letters work.
        for (unsigned char c : p)
            if (!(std::isalnum(c) || c == '_' || c >= 0x80)) return std::nullopt;
    }
    std::string rel;
    for (auto& p : parts) rel += (rel.empty() ? "" : "/") + p;
    namespace fs = std::filesystem;
    for (const std::string& folder : {host_->moduleFolder(), host_->codeFolder() + "/Lib"}) {
        // An empty name means that there is no such folder.
        if (folder.empty()) continue;
        std::error_code ec;
        fs::path root = fs::weakly_canonical(fs::path(folder), ec);
        if (ec) continue;
        for (const std::string& candidate : {rel + ".py", rel + "/__init__.py"}) {
            // Resolving the links before the comparison makes it see where the file really is, not
            // where the name seems to put it.
            fs::path file = fs::weakly_canonical(root / candidate, ec);
            if (ec || !fs::is_regular_file(file, ec)) continue;
            // Paths are compared part by part, not as text: with the root /a/mod, the file
            // /a/mod2/x.py differs at the second part and is refused, though its text begins with
            // the root's.
            auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
            if (r != root.end()) continue;  // a link out of the folder
            if (auto text = eng::files::readText(file.string())) return text;
        }
    }
    return std::nullopt;
}

// Tries the four built-in families, the host's device modules, the modules already loaded, the
// host namespaces and last the module files; the first match wins. Only the names of a "from"
// import are bound in the given scope. The module itself is returned, and binding it for a plain
// import is the caller's work.
Value Machine::importModule(const ImportSpec& spec, Scope& into) {
    const std::string& name = spec.module;
    // A family's functions live in the global scope under prefixed names, so the module object
    // made here has an empty scope of its own. The flag is what unlocks the functions, and it is
    // set before the names are checked: a failed "from time import x" still leaves time imported.
    auto family = [&](bool& flag) {
        flag = true;
        auto* m = new Module;
        m->name = name;
        m->scope = Ref<Scope>(new Scope);
        m->scope->global = global_.get();
        m->scope->isModule = true;
        Value mv = Value::object(m);
        if (!spec.star && spec.names.empty()) return mv;
        // from time import sleep: the family's function under its short name.
        for (auto& n : spec.names) {
            Value* v = global_->vars.find(intern(name + "_" + n));
            if (!v) raise("ImportError", "cannot import name " + n);
            into.vars.set(intern(n), *v);
        }
        if (spec.star)
            for (std::size_t k = 0; k < global_->vars.ids().size(); ++k) {
                // Walked by index with the size read again each turn, because the target may be
                // the global scope itself and then grows during the loop, which would invalidate
                // iterators.
                const std::string& g = nameOf(global_->vars.ids()[k]);
                // "math_sqrt" is bound as "sqrt" for the module math. The test looks at the prefix
                // alone, so a global of the program named math_x is taken along as x.
                if (g.rfind(name + "_", 0) == 0) into.vars.set(intern(g.substr(name.size() + 1)), global_->vars.values()[k]);
            }
        return mv;
    };
    if (name == "time") return family(timeImported);
    if (name == "math") return family(mathImported);
    if (name == "random") return family(randomImported);
    if (name == "keyboard") return family(keyboardImported);
    auto dev = host_->deviceImports();
    for (std::size_t k = 0; k < dev.size(); ++k) {
        if (dev[k] == name) {
            if (spec.star || !spec.names.empty())
                raise("ImportError", "the names of device module " + name +
                                         " are already bound: write import " + name);
            // The host is told the position in its own list, so that list's order is part of the
            // contract between the two.
            host_->importLoaded(int(k));
            return Value();
        }
    }
    // A module found here is not run again: later imports share the one object and its scope.
    for (auto& c : moduleCache_)
        if (c.first == name) {
            if (!spec.names.empty() || spec.star) {
                auto* m = c.second.as<Module>();
                for (auto& n : spec.names) {
                    // The present value is copied, so a later assignment inside the module does
                    // not reach the importer's name.
                    Value* v = m->scope->vars.find(intern(n));
                    if (!v) raise("ImportError", "cannot import name " + n);
                    into.vars.set(intern(n), *v);
                }
                if (spec.star)
                    for (std::size_t k = 0; k < m->scope->vars.ids().size(); ++k)
                        into.vars.set(m->scope->vars.ids()[k], m->scope->vars.values()[k]);
            }
            return c.second;
        }
    // A namespace of host types (only those with something exposed to programs).
    if (Value ns = importHostNamespace(name); !ns.isNone()) {
        auto* m = ns.as<Module>();
        for (auto& n : spec.names) {
            Value* v = m->scope->vars.find(intern(n));
            if (!v) raise("ImportError", "cannot import name " + n);
            into.vars.set(intern(n), *v);
        }
        if (spec.star)
            for (std::size_t k = 0; k < m->scope->vars.ids().size(); ++k)
                into.vars.set(m->scope->vars.ids()[k], m->scope->vars.values()[k]);
        return ns;
    }
    // A module file: its statements run, to their end, in the module's own scope.
    std::optional<std::string> text = readModuleFile(name);
    if (!text) raise("ImportError", "No module named " + name);
    auto* m = new Module;
    m->name = name;
    m->scope = Ref<Scope>(new Scope);
    // Names that the module does not define are looked up in the global scope, which is how its
    // code reaches the built-ins.
    m->scope->parent = global_;
    m->scope->global = global_.get();
    m->scope->isModule = true;
    Value mv = Value::object(m);
    Parser parser(eng::text::toUtf16(*text), false);
    StmtP prog = parser.CompileCommandList();
    // A file without statements gives no tree; the module then exists with an empty scope.
    if (prog) {
        // The text is taken out of the tree before compiling, so it is not run as a statement.
        if (auto doc = takeDocString(*prog)) m->scope->vars.set(intern("__doc__"), Value::str8(*doc));
        runSync(compileProgram(prog.get()), m->scope);
    }
    // Entered only after the statements have ended without error: a module that fails is not kept,
    // and the next import runs its file again.
    moduleCache_.emplace_back(name, mv);
    ImportSpec again = spec;
    // The second pass finds the cache entry just made, and that branch does the binding of names.
    return importModule(again, into);
}

void Machine::bindBuiltins() {
    Scope& g = *global_;
    auto bind = [&](const std::string& n, std::function<Value(CallCtx&, Args&, Kwargs&)> fn) {
        g.vars.set(intern(n), builtinFn(n, std::move(fn)));
    };
    bind("len", [](CallCtx&, Args& a, Kwargs&) {
        if (a.size() != 1) typeError("len() takes exactly one argument (" + str(a.size()) + " given)");
        const Value& v = a[0];
        switch (v.kind()) {
            case Kind::List: return Value::int32(std::int32_t(v.as<List>()->items.size()));
            // Text is counted in UTF-16 units, so a character outside the basic plane counts as
            // two.
            case Kind::Str: return Value::int32(std::int32_t(strOf(v).size()));
            case Kind::Dict: return Value::int32(std::int32_t(v.as<Dict>()->entries.size()));
            default: typeError("object of type '" + typeName(v) + "' has no len()");
        }
    });
    // Each argument is sent with its own newline, and the separator goes out as a piece of its
    // own: print("a", "b", end="!") sends "a\n", " ", "b\n" and "!\n". Without end nothing follows
    // the last argument. Other keywords are ignored.
    bind("print", [this](CallCtx&, Args& a, Kwargs& kw) {
        std::string sep = " ";
        std::optional<std::string> end;
        for (auto& k : kw) {
            const std::string& n = nameOf(k.first);
            if (n != "sep" && n != "end") continue;
            if (!k.second.isStr() && !k.second.isNone()) castError();
            // None counts as an empty text, so end=None still sends one newline.
            std::string t = k.second.isNone() ? "" : toUtf8(k.second);
            if (n == "sep") sep = t;
            else end = t;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i) host_->out(sep);
            std::string t = printText(a[i]);
            work(t.size());
            host_->out(t + "\n");
        }
        if (end) host_->out(*end + "\n");
        return Value();
    });
    // Nothing is read here: the call returns the marker made in the constructor, and obtaining the
    // text is left to whoever recognises it.
    bind("input", [this](CallCtx&, Args& a, Kwargs& kw) {
        if (!a.empty() || !kw.empty()) typeError("input expect no argument");
        return inputMarker_;
    });
    bindAdbFunctions(*this);
    bind("time_sleep", [](CallCtx&, Args& a, Kwargs& kw) {
        if (!timeImported) typeError("no time module imported");
        noKeywords(kw, "time.sleep");
        if (a.size() != 1) typeError("time.sleep expected 1 argument, got 0");
        // The call does not wait. It returns the request as a text, so an argument written 2 gives
        // "$#$wait2".
        return Value::str8("$#$wait" + plainText(a[0]));
    });
    bind("time_clock", [this](CallCtx&, Args& a, Kwargs& kw) {
        if (!timeImported) typeError("no time module imported");
        if (!a.empty() || !kw.empty()) typeError("time.clock expected no arguments");
        std::int32_t now = host_->tickMs();
        // The first call sets the zero point and therefore returns 0.
        if (!clockStarted) {
            clockStarted = true;
            clockStart = now;
        }
        // The subtraction is done unsigned so that a wrapping tick counter does no harm: from
        // 2147483647 to -2147483648 the difference is 1, which gives 0.001 seconds.
        return Value::single(float(std::int32_t(std::uint32_t(now) - std::uint32_t(clockStart))) / 1000.0f);
    });
    for (const char* f : {"atan", "asin", "acos", "tan", "sin", "cos", "sqrt"}) {
        std::string fname = f;
        bind(std::string("math_") + f, [fname](CallCtx& c, Args& a, Kwargs& kw) {
            if (!mathImported) typeError("no math module imported");
            noKeywords(kw, "math." + fname);
            if (a.size() != 1) typeError("math." + fname + " expected 1 argument, got 0");
            if (c.name != "math_" + fname) return Value();
            double x = 0;
            if (isNumber(a[0]) || a[0].isStr()) {
                std::string t = plainText(a[0]);
                // Text that is no number counts as 0, as does an argument of another kind.
                x = eng::text::parseDouble(t).value_or(0.0);
            }
            // The square root is the last, untested choice: a name added to the list above without
            // a branch here would compute a root. Arguments outside a function's domain give NaN
            // and raise no error.
            double r = fname == "atan"   ? std::atan(x)
                       : fname == "asin" ? std::asin(x)
                       : fname == "acos" ? std::acos(x)
                       : fname == "tan"  ? std::tan(x)
                       : fname == "sin"  ? std::sin(x)
                       : fname == "cos"  ? std::cos(x)
                                         : std::sqrt(x);
            return Value::real(r);
        });
    }
    bind("keyboard_is_pressed", [this](CallCtx& c, Args& a, Kwargs& kw) {
        if (!keyboardImported) typeError("no keyboard module imported");
        noKeywords(kw, "keyboard_is_pressed");
        if (a.size() != 1) typeError("keyboard_is_pressed expected 1 argument");
        if (c.name != "keyboard_is_pressed") return Value();
        std::string k = eng::text::toUpper(plainText(a[0]));
        // Accepted are the four arrows and one ASCII letter or digit, after upper-casing, so "a"
        // asks the host for "A".
        bool ok = k == "LEFT" || k == "RIGHT" || k == "UP" || k == "DOWN" ||
                  (k.size() == 1 && ((k[0] >= '0' && k[0] <= '9') || (k[0] >= 'A' && k[0] <= 'Z')));
        if (!ok) typeError("keyboard_is_pressed invalid argument");
        return Value::boolean(host_->keyPressed(k));
    });
    bind("random_random", [this](CallCtx&, Args& a, Kwargs& kw) {
        if (!randomImported) typeError("no random module imported");
        if (!a.empty() || !kw.empty()) typeError("random.random expected no arguments");
        return Value::single(float(host_->random01()));
    });
    bind("random_randint", [this](CallCtx&, Args& a, Kwargs& kw) {
        if (!randomImported) typeError("no random module imported");
        noKeywords(kw, "random.randint");
        if (a.size() != 2) typeError("random.randint expected 2 arguments");
        if (a[0].kind() != Kind::Int || a[1].kind() != Kind::Int) castError();
        return Value::int32(host_->randint(a[0].i(), a[1].i()));
    });
    bind("range", [](CallCtx&, Args& a, Kwargs&) {
        if (a.empty()) typeError("range expected 1 argument, got 0");
        if (a.size() > 3) typeError("range expected at most 3 arguments, got " + str(a.size()));
        std::int32_t x = toInteger(a[0]);
        if (a.size() == 1) return Value::object(new Range(0, x, 1));
        std::int32_t y = toInteger(a[1]);
        if (a.size() == 2) return Value::object(new Range(x, y, 1));
        std::int32_t s = toInteger(a[2]);
        // A zero step would never reach the end.
        if (s == 0) raise("ValueError", "range() arg 3 must not be zero");
        return Value::object(new Range(x, y, s));
    });
    bind("eval", [](CallCtx& c, Args& a, Kwargs&) {
        if (a.empty()) typeError("eval expected at least 1 argument, got 0");
        if (!a[0].isStr()) typeError("eval() arg 1 must be a string, bytes or code object");
        return evalText(c, strOf(a[0]));
    });
    bind("exec", [](CallCtx& c, Args& a, Kwargs&) {
        if (a.empty()) typeError("exec expected at least 1 argument, got 0");
        if (!a[0].isStr()) typeError("exec() arg 1 must be a string, bytes or code object");
        // The statements run at once, to their end, in the caller's scope.
        Parser p(strOf(a[0]), false);
        StmtP s = p.CompileCommandList();
        if (s) {
            // As in evalText, the scope is held for the length of the run; names that the text
            // assigns stay in the caller's scope.
            Ref<Scope> sc(c.scope);
            c.machine.runSync(compileProgram(s.get()), sc);
        }
        return Value();
    });
    bind("dir", [](CallCtx& c, Args& a, Kwargs&) {
        if (a.size() > 1) typeError("dir expected at most 1 argument, got " + str(a.size()));
        const Vars* vars = nullptr;
        if (a.empty()) vars = &c.scope->vars;
        else if (a[0].kind() == Kind::Scope) vars = &a[0].as<Scope>()->vars;
        else if (a[0].kind() == Kind::Module) vars = &a[0].as<Module>()->scope->vars;
        else if (a[0].kind() == Kind::Class) vars = &a[0].as<Class>()->values;
        else if (a[0].kind() == Kind::Instance) vars = &a[0].as<Instance>()->vars;
        else if (a[0].kind() == Kind::Function) vars = &a[0].as<Function>()->attrs;
        std::vector<std::string> n;
        // When the host or the collections supply names, these replace the object's own table.
        // Otherwise only that table is listed, so an instance shows its own attributes and not its
        // class's. A kind with no table gives an empty list.
        if (!a.empty() && (hostNames(a[0], n) || collectionNames(a[0], n))) vars = nullptr;
        if (vars)
            for (int id : vars->ids()) n.push_back(nameOf(id));
        std::sort(n.begin(), n.end());
        std::vector<Value> out;
        for (auto& s : n) out.push_back(Value::str8(s));
        return makeList(std::move(out));
    });
    bind("exit", [this](CallCtx&, Args& a, Kwargs&) {
        if (a.size() > 1) typeError("exit expected at most 1 argument, got " + str(a.size()));
        // Converted only so that a value that is no integer raises an error; the number is not
        // passed on.
        if (!a.empty()) toInteger(a[0]);
        host_->exit();
        return Value();
    });
    bind("id", [](CallCtx&, Args& a, Kwargs&) {
        if (a.size() != 1) typeError("id() takes exactly one argument (" + str(a.size()) + " given)");
        const Value& v = a[0];
        switch (v.kind()) {
            case Kind::None: return Value::int32(0);
            case Kind::Int: return Value::int32(v.i());
            case Kind::Bool: return Value::int32(v.b() ? 1 : 0);
            // Equal texts have equal ids, because the content is hashed and not the address.
            case Kind::Str: return Value::int32(std::int32_t(std::hash<std::u16string>()(strOf(v))));
            default:
                // The low address bits say little, so they are dropped. The rest is cut to 32
                // bits, so two live objects can share an id on a 64-bit system.
                if (v.isObj()) return Value::int32(std::int32_t(std::uintptr_t(v.o()) >> 4));
                return Value::int32(std::int32_t(ValueHash()(v)));
        }
    });
    bind("locals", [](CallCtx& c, Args& a, Kwargs&) {
        if (!a.empty()) typeError("locals() takes no arguments (" + str(a.size()) + " given)");
        // This is the live scope, not a copy of its names.
        return Value::object(c.scope);
    });
    bind("globals", [](CallCtx& c, Args& a, Kwargs&) {
        if (!a.empty()) typeError("globals() takes no arguments (" + str(a.size()) + " given)");
        return Value::object(c.scope->global ? c.scope->global : c.scope);
    });
    g.vars.set(intern("__machine__"), machineValue(*this));
}

}  // namespace Quenlet
