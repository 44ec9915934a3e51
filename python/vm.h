#pragma once
// Step code and its executor. A program is compiled to step code in which every pause of the statement
// model is an explicit Yield: one per statement, one more per loop iteration, one when a block ends. A
// Task runs one program (or one finally block) as a stack of frames, so calls of program functions never
// nest on the native stack and the caller's expression resumes where it stopped when the call ends.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "python/ast.h"
#include "python/objects.h"

namespace Quenlet {

enum class Op : std::uint8_t {
    Const, Name, Attr, Bin, Cmp, Not, Neg, AndJump, OrJump, ToBool, MakeList, MakeDict, Index, Slice, Call,
    CallMethod, Line, Store, StoreAttr, StoreIndex, ExprEnd, Yield, Jump, JumpIfFalse, CheckFlags, SetBreak,
    SetContinue, SetReturn, LoopCheck, GetIter, ForNext, PopIter, Def, Class, Import, ImportFrom, Spawn, End,
    EvalEnd, CmpJump
};

// An operand an instruction carries instead of taking it from the stack: 0, none (on the stack); a
// constant (its index + 1); or a name (-(its id + 1)).
struct Ins {
    Op op;
    std::uint8_t x = 0;  // Bin: the operation; CmpJump: the comparison
    int a = 0;
    int b = 0;  // the right operand carried (Bin, Cmp, CmpJump, Index, StoreIndex: the index)
    int c = 0;  // the left operand, the call's target or the written container carried
    int d = 0;  // the line (+ 1) of the statement whose line mark the instruction does too; 0: none
    // Where a name last was found in the scope the instruction runs in (checked before it is used): hint
    // for b (Name, Store: a), hint2 for c, hint3 for a carried value (StoreIndex: a).
    mutable std::uint32_t hint = 0, hint2 = 0, hint3 = 0;
};

struct CallSite {
    int npos = 0;
    std::vector<int> kw;
    std::string name;  // the name written at the call site
    int attr = -1;     // method name for CallMethod
};

struct Code;
struct FuncTpl {
    std::string name;
    std::vector<Param> params;  // defaults filled when the def runs
    std::shared_ptr<const Code> body;
    std::optional<std::string> doc;
};
struct ClassTpl {
    std::string name;
    int nbases = 0;
    std::shared_ptr<const Code> body;
    std::optional<std::string> doc;
};
struct ImportSpec {
    std::string module;
    std::vector<std::string> names;
    bool star = false;
    int bind = -1;  // name the import binds (first component)
};

struct Code {
    std::vector<Ins> ins;
    std::vector<Value> consts;
    std::vector<CallSite> calls;
    std::vector<FuncTpl> funcs;
    std::vector<ClassTpl> classes;
    std::vector<ImportSpec> imports;
    std::vector<std::shared_ptr<const Code>> subs;  // finally blocks
};

std::shared_ptr<const Code> compileProgram(const Stmt* program);
std::shared_ptr<const Code> compileExpression(const Expr& e);

// What the interpreter needs from the component it runs on.
struct Host {
    virtual ~Host() = default;
    virtual void out(const std::string&) {}                    // print and the input echo
    virtual void report(const std::string&) {}                 // bilingual reports at the point of failure
    virtual void beginInput() {}                                // an input() is pending
    virtual std::optional<std::string> takeInput() { return std::string(); }
    virtual std::int32_t tickMs() { return 0; }
    virtual bool keyPressed(const std::string&) { return false; }
    virtual double random01();
    virtual std::int32_t randint(std::int32_t a, std::int32_t b);  // a..b inclusive
    virtual void spawn(std::unique_ptr<Task>);                  // run a routine beside the program
    virtual void exit() {}
    virtual std::vector<std::string> deviceImports() { return {}; }
    virtual void importLoaded(int) {}
    // The program's own module folder, where import finds module files; and the folder of the shipped
    // library (its "Lib" folder is searched after the module folder).
    virtual std::string moduleFolder();
    virtual std::string codeFolder();
    // World position (x, y, z) and world Euler angles in degrees of the device, when it has one.
    virtual std::optional<std::array<double, 6>> pose() { return std::nullopt; }
};

class Machine {
public:
    explicit Machine(Host* host = nullptr);
    ~Machine();
    Scope& environment() { return *global_; }
    Ref<Scope> global() { return global_; }
    Host& host() { return *host_; }
    void setHost(Host* h);
    const Value& inputMarker() const { return inputMarker_; }

    // Runs code to its end at once (eval, exec, module files, class bodies); the code's pauses are skipped.
    Value runSync(std::shared_ptr<const Code> code, Ref<Scope> scope);
    Value importModule(const ImportSpec& spec, Scope& into);
    std::optional<std::string> readModuleFile(const std::string& dottedName);

    // Budget of one step-mode drive: statements, plus the length of every text, list or dictionary an
    // operation walks or builds; and its wall-clock bound (0: none).
    std::int64_t stepBudget = 1000000;
    std::int64_t stepTimeLimitMs = 50;
    std::chrono::steady_clock::time_point stepStart;
    int stepClockDepth = 0;
    // Memory the program's values may hold, in bytes.
    void setMemoryLimit(std::int64_t bytes) { budget_->limit = bytes; }
    std::int64_t memoryLimit() const { return budget_->limit; }
    std::int64_t memoryUsed() const { return budget_->used; }
    int maxDepth = 1000;       // nested calls of program functions
    int currentLine = 0;       // zero-based line of the statement running
    int syncDepth = 0;
    bool halted = false;  // exit() or a stop: the running statement completes, nothing after it
    std::vector<std::pair<std::string, int>> timeStarts;

    // Import flags of the built-in families; sticky for the whole application run.
    static inline bool timeImported = false, mathImported = false, randomImported = false,
                       keyboardImported = false;
    static void resetImportFlags() { timeImported = mathImported = randomImported = keyboardImported = false; }

    bool clockStarted = false;
    std::int32_t clockStart = 0;

    Registry& registry() { return registry_; }

private:
    void bindBuiltins();
    Registry registry_;  // first: it outlives every other member
    MemoryBudget* budget_;
    Ref<Scope> global_;
    Host* host_;
    std::unique_ptr<Host> ownHost_;
    Value inputMarker_;
    std::vector<std::pair<std::string, Value>> moduleCache_;
};

// The operand stack of a task: a bare array of values, so that a push or a pop stays a few instructions
// inside the dispatch loop (a vector's out-of-line push was an eighth of a program's time).
class ValueStack {
public:
    ValueStack() = default;
    ValueStack(const ValueStack&) = delete;
    ValueStack& operator=(const ValueStack&) = delete;
    ~ValueStack() {
        clear();
        ::operator delete(data_);
    }
    std::size_t size() const { return std::size_t(top_ - data_); }
    bool empty() const { return top_ == data_; }
    [[gnu::always_inline]] Value& back() { return top_[-1]; }
    Value& operator[](std::size_t i) { return data_[i]; }
    Value* begin() { return data_; }
    Value* end() { return top_; }
    [[gnu::always_inline]] void push_back(const Value& v) {
        if (top_ == cap_) [[unlikely]] {
            Value keep(v);  // v may lie in the array that grows
            grow();
            new (top_++) Value(std::move(keep));
            return;
        }
        new (top_++) Value(v);
    }
    [[gnu::always_inline]] void push_back(Value&& v) {
        if (top_ == cap_) [[unlikely]] {
            Value keep(std::move(v));
            grow();
            new (top_++) Value(std::move(keep));
            return;
        }
        new (top_++) Value(std::move(v));
    }
    [[gnu::always_inline]] void pop_back() { (--top_)->~Value(); }
    void resize(std::size_t n) {
        while (size() > n) pop_back();
        while (size() < n) push_back(Value());
    }
    void clear() { resize(0); }

private:
    [[gnu::noinline]] void grow() {
        std::size_t n = size(), cap = n < 32 ? 64 : n * 2;
        Value* d = static_cast<Value*>(::operator new(cap * sizeof(Value)));
        for (std::size_t i = 0; i < n; ++i) {
            new (d + i) Value(std::move(data_[i]));
            data_[i].~Value();
        }
        ::operator delete(data_);
        data_ = d;
        top_ = d + n;
        cap_ = d + cap;
    }
    Value* data_ = nullptr;
    Value* top_ = nullptr;
    Value* cap_ = nullptr;
};

class Task {
public:
    enum class Status { Yield, Wait, Input, Ended, Error };
    // A task over a whole program (or finally block) in a scope.
    Task(Machine& m, std::shared_ptr<const Code> code, Ref<Scope> scope, bool stepMode = false);
    // One drive: up to the next pause (frame-paced) or to the end or the budget (step mode). Inline, so
    // that a frame-paced routine's resume reaches the statement without a call in between.
    Status run() {
        if (stepMode) [[unlikely]] return runStepped();
        ActiveRegistry active(&m_.registry());
        return guardedStep();
    }
    double waitSeconds = 0;
    std::optional<PyError> error;
    int errorLine = 0;
    Value result;
    bool stepMode;
    bool sync = false;  // run to its end at once by runSync: an input() inside gives its marker
    std::int64_t statements = 0;  // work done in step mode (against the budget)
    Machine& machine() { return m_; }

private:
    enum class FrameKind : std::uint8_t { Program, Call, Init, ClassBody };
    static constexpr std::uint8_t kBreak = 1, kContinue = 2, kReturn = 4;
    struct Frame {
        const Code* code = nullptr;
        // What keeps the code: a program or finally block owns it; a call holds its function (which a
        // statement of the body may unbind); a class body's code is kept by the code of the frame below.
        std::shared_ptr<const Code> own;
        Value callee;
        int pc = 0;
        Ref<Scope> scope;
        std::size_t base = 0;
        std::uint8_t flow = 0;  // kBreak, kContinue, kReturn: one test sees whether any is set
        FrameKind kind = FrameKind::Program;
        Value retval;
        Value extra;
    };
    Status step();
    Status runStepped();
    // Ends the task on an error (nullptr: out of memory).
    [[gnu::cold]] Status failed(const PyError* e);
    // A drive whose failure ends the task instead of leaving it.
    Status guardedStep() {
        try {
            return step();
        } catch (const PyError& e) {
            return failed(&e);
        } catch (const std::bad_alloc&) {
            return failed(nullptr);
        }
    }
    bool callValue(const Value& target, Args& args, Kwargs& kw, const std::string& name, Scope* scope);
    void callMethod(const Value& obj, int attr, Args& args, Kwargs& kw, const std::string& name, Scope* scope);
    void pushFunction(Function* f, Args& args, Kwargs& kw, FrameKind kind, Value extra);
    // A call of a function whose parameters are all plain, with as many positionals (on the stack from
    // args on, taken from there).
    void pushPlain(Value fn, Value* args);
    Ref<Scope> callScope(Function* fn);
    void recycle(Frame& f);
    Machine& m_;
    std::vector<Frame> frames_;
    std::vector<Ref<Scope>> spare_;  // scopes of ended calls nothing else held, emptied for the next calls
    ValueStack stack_;
    Args argsBuf_;
    Kwargs kwBuf_;
    int inputTarget_ = -1;
    bool inputValue_ = false;
    std::int64_t workSeen_ = workDone;
};

// Conversion of a typed input line: int, then a number with its first comma read as the point, then text.
Value convertInput(const std::string& typed);
// Attribute read and index access shared with the host-access layer.
Value getAttribute(Machine& m, const Value& o, int attr);
// The host collection and text members of a list, dictionary or text (what dir() lists); false otherwise.
bool collectionNames(const Value& o, std::vector<std::string>& out);
Value getIndex(const Value& target, const Value& index);
void setIndex(const Value& target, const Value& index, Value v);

}  // namespace Quenlet
