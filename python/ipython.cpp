#include "python/ipython.h"

#include "engine/core/reflect.h"

#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "core/runnerhooks.h"
#include "core/vantormain.h"
#include "engine/input/keycodes.h"
#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "python/parser.h"

using namespace Quenlet;

class ipython::RunnerHost : public Host {
public:
    explicit RunnerHost(ipython& r) : r_(r) {}
    void out(const std::string& t) override {
        iseditor::cout(t);
        if (runnerhooks::print) runnerhooks::print(r_.object(), t, true);
    }
    bool keyPressed(const std::string& k) override {
        if (!runnerhooks::keyheld) return false;
        int code = -1;
        if (k == "LEFT") code = eng::key::LeftArrow;
        else if (k == "RIGHT") code = eng::key::RightArrow;
        else if (k == "UP") code = eng::key::UpArrow;
        else if (k == "DOWN") code = eng::key::DownArrow;
        else if (k.size() == 1 && k[0] >= '0' && k[0] <= '9') code = eng::key::Keypad0 + (k[0] - '0');
        else if (k.size() == 1 && k[0] >= 'A' && k[0] <= 'Z') code = eng::key::A + (k[0] - 'A');
        return code >= 0 && runnerhooks::keyheld(r_.world(), code);
    }
    void report(const std::string& t) override {
        // A report at the point of failure carries the interface language's text. With the editor open it
        // goes to its console, and the runner's own report follows it there; otherwise it is the error's
        // one message box, and the runner's English report of the same error is dropped.
        if (vantormain::inpythonedit) {
            if (iseditor::sconsole) *iseditor::sconsole += t + "\n";
            return;
        }
        r_.lasterror = t;
        r_.reported_ = true;
        iseditor::couterr(&r_, t);
    }
    void beginInput() override {
        r_.inputPending_ = true;
        r_.typed_.reset();
        r_.claimInput();
    }
    std::optional<std::string> takeInput() override {
        r_.releaseInput();
        r_.inputPending_ = false;
        auto t = r_.typed_;
        r_.typed_.reset();
        return t.value_or("");
    }
    std::int32_t tickMs() override { return r_.world().clock().tickMs(); }
    void spawn(std::unique_ptr<Task> t) override {
        std::shared_ptr<Task> task(std::move(t));
        r_.world().routines().start(&r_, r_.taskRoutine(task));
    }
    void exit() override { r_.stop(); }
    std::vector<std::string> deviceImports() override {
        std::vector<std::string> v;
        r_.externgetimports.invoke(v);
        return v;
    }
    void importLoaded(int pos) override { r_.externimportloaded.invoke(pos); }
    std::string moduleFolder() override { return r_.modulefolder.empty() ? Host::moduleFolder() : r_.modulefolder; }
    std::optional<std::array<double, 6>> pose() override {
        eng::vec3 p = r_.transform().position();
        eng::vec3 e = r_.transform().eulerAngles();
        return std::array<double, 6>{p.x, p.y, p.z, e.x, e.y, e.z};
    }

private:
    ipython& r_;
};

ipython::ipython() : host_(std::make_unique<RunnerHost>(*this)) {}
ipython::~ipython() = default;

const std::vector<ipython::keyword>& ipython::keywords() {
    static const std::vector<keyword> k = {
        {"time.sleep", "time_sleep"},           {"time.clock", "time_clock"},
        {"random.random", "random_random"},     {"random.randint", "random_randint"},
        {"adb.addcat", "adb_addcat"},           {"adb.addregularblk", "adb_addregularblk"},
        {"adb.readvar", "adb_readvar"},         {"adb.writevar", "adb_writevar"},
        {"adb.isvarexist", "adb_isvarexist"},   {"adb.addvalueblk", "adb_addvalueblk"},
        {"adb.addbvalueblk", "adb_addbvalueblk"}, {"adb.addstring", "adb_addstring"},
        {"adb.addvalue", "adb_addvalue"},       {"adb.addbvalue", "adb_addbvalue"},
        {"adb.addoption", "adb_addoption"},     {"adb.readprop", "adb_readprop"},
        {"adb.custwritevar", "adb_custwritevar"}, {"adb.custreadvar", "adb_custreadvar"},
        {"math.atan", "math_atan"},             {"math.asin", "math_asin"},
        {"math.acos", "math_acos"},             {"math.tan", "math_tan"},
        {"math.sin", "math_sin"},               {"math.cos", "math_cos"},
        {"math.sqrt", "math_sqrt"},             {"keyboard.is_pressed", "keyboard_is_pressed"},
    };
    return k;
}

namespace {
// Marks which bytes of a program are code (not inside a text literal nor a comment), reading texts the
// way the lexer does: both quote kinds, triple quotes, a backslash protecting the next character, a
// single-quoted text that may run over line ends.
// 0: code, 1: text literal, 2: comment.
std::vector<char> codeMask(const std::string& t, bool hashComments) {
    std::vector<char> code(t.size(), 0);
    std::size_t i = 0;
    while (i < t.size()) {
        char c = t[i];
        if (hashComments && c == '#') {
            while (i < t.size() && t[i] != '\n') code[i++] = 2;
            continue;
        }
        if (c != '"' && c != '\'') {
            ++i;
            continue;
        }
        bool triple = i + 2 < t.size() && t[i + 1] == c && t[i + 2] == c;
        std::size_t open = triple ? 3 : 1;
        for (std::size_t k = 0; k < open; ++k) code[i + k] = 1;
        i += open;
        while (i < t.size()) {
            code[i] = 1;
            if (t[i] == '\\' && i + 1 < t.size()) {
                code[i + 1] = 1;
                i += 2;
                continue;
            }
            if (t[i] == c) {
                if (!triple) {
                    ++i;
                    break;
                }
                if (i + 2 < t.size() && t[i + 1] == c && t[i + 2] == c) {
                    code[i + 1] = code[i + 2] = 1;
                    i += 3;
                    break;
                }
            }
            ++i;
        }
    }
    return code;
}
bool wordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           (static_cast<unsigned char>(c) & 0x80);
}
}  // namespace

void ipython::replacecomments(std::string& text) {
    // A "#" in code starts a comment up to the line feed (kept); inside either kind of text it is text.
    std::vector<char> mask = codeMask(text, true);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (mask[i] != 2) out += text[i];
    text = out;
}

namespace {
// Rewrites a dotted name where a name starts in code; texts and longer names are left alone. A pattern
// may be a prefix ("uno.p" for "uno.p13_set").
void applyPair(std::string& text, const std::string& o, const std::string& n) {
    // Most programs name few of the patterns: one not in the text at all leaves it as it is.
    if (o.empty() || text.find(o) == std::string::npos) return;
    std::vector<char> code = codeMask(text, false);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (code[i] == 0 && text.compare(i, o.size(), o) == 0 && (i == 0 || !wordChar(text[i - 1]))) {
            out += n;
            i += o.size();
        } else {
            out += text[i++];
        }
    }
    text = out;
}
}  // namespace

void ipython::replacekeywords(eng::Object* obj, std::string& text) {
    for (auto& k : keywords()) applyPair(text, k.o, k.n);
    if (!obj) return;
    if (auto* r = obj->get<ipython>()) {
        std::vector<keyword> extra;
        r->externgetrkeywords.invoke(extra);
        for (auto& k : extra) applyPair(text, k.o, k.n);
    }
}

std::string ipython::preprocess() const {
    std::string t = prog;
    replacecomments(t);
    replacekeywords(&object(), t);
    return t;
}

std::string ipython::displayname() const {
    if (runnerhooks::displayname)
        if (const std::string* n = runnerhooks::displayname(object())) return *n;
    return name;
}

void ipython::run() {
    vantormain::pleaserefreshpanelobject = 10;  // frames until the object panel is rebuilt
    pleaserunpython = 1;
    setFixedUpdating(true);  // the next fixed step starts it
}

void ipython::stop() {
    pleaserunpython = 0;
    vantormain::pleaserefreshpanelobject = 10;  // frames until the object panel is rebuilt
    pythonhasrun = false;
    if (pythonruning) {
        // Every end of a run counts, with or without error, so waiters always see it.
        pythonruning = false;
        ++runpythoncount;
    }
    if (machine_) machine_->halted = true;
    inputPending_ = false;
    releaseInput();
    if (runnerhooks::running) runnerhooks::running(object(), false);
    world().routines().stopAll(this);
}

void ipython::newMachine() {
    machine_.reset();  // the old instance's values go first
    machine_ = std::make_unique<Machine>(host_.get());
    machine_->setMemoryLimit(memoryBudget);
    // Code run at once inside a frame (exec, eval, module files) has the bounds of a step-mode drive.
    machine_->stepBudget = stepBudget;
    machine_->stepTimeLimitMs = stepTimeLimitMs;
    externaddpfunctions.invoke(*machine_);
}

bool ipython::compile(bool fresh) {
    if (fresh || !machine_) {
        iterator_.reset();
        newMachine();
    }
    machine_->halted = false;
    std::string localized;
    auto savedReport = Parser::report;
    Parser::report = [&](const std::string& t) { localized = t; };
    Lexer::gerrpos = -1;
    try {
        Parser p(eng::text::toUtf16(preprocess()));
        tree_ = p.CompileCommandList();
        code_ = tree_ ? compileProgram(tree_.get()) : nullptr;
        Parser::report = savedReport;
    } catch (const PyError& e) {
        Parser::report = savedReport;
        code_ = nullptr;
        couterr(" " + (localized.empty() ? e.message : localized) + "\n");
        Lexer::gerrpos = -1;
        return false;
    }
    Lexer::gerrpos = -1;
    // The program being edited compiles: its error mark and message go.
    if (pythonprog.alive() && vantormain::inpythonedit) {
        if (iseditor::onHighlight) iseditor::onHighlight(-1);
        if (sconsole && !lasterror.empty() && *sconsole == lasterror) sconsole->clear();
        lasterror.clear();
    }
    return true;
}

void ipython::fixedUpdate() {
    if (pleaserunpython != 1) {
        setFixedUpdating(false);  // until run() asks again
        return;
    }
    pleaserunpython = 2;
    world().routines().stopAll(this);
    const std::int32_t before = runpythoncount;
    if (!compile(true)) {
        // A program that does not compile has ended too: whoever waits for the run's end sees it.
        if (runpythoncount == before) ++runpythoncount;
        return;
    }
    if (!code_) {
        ++runpythoncount;  // an empty program has ended at once
        return;
    }
    world().routines().start(this, runRoutine());
}

void ipython::onDestroy() {
    world().routines().stopAll(this);
    releaseInput();
}

void ipython::update() {
    if (interpretor::inputstring && consoleframe) consoleframe(world(), object());
    else setUpdating(false);  // back when a program claims the console input
}

void ipython::claimInput() {
    if (ownsInput_ || interpretor::inputstring) return;
    interpretor::inputstring = std::string();
    interpretor::ebi = false;
    interpretor::inputowner = object().ref();
    ownsInput_ = true;
    world().wakeUpdaters();  // the runners' and VMs' updates feed it the typed characters
}

void ipython::releaseInput() {
    if (!ownsInput_) return;
    ownsInput_ = false;
    interpretor::inputstring.reset();
    interpretor::ebi = false;
    interpretor::inputowner = nullptr;
}

bool ipython::inputArrived() {
    if (typed_) return true;
    if (!inputPending_) return false;
    claimInput();
    if (!ownsInput_ || !interpretor::ebi) return false;
    typed_ = *interpretor::inputstring;
    releaseInput();
    return true;
}

void ipython::reportRuntime(const Task& t) {
    if (!t.error) return;
    if (std::exchange(reported_, false)) return;
    lasterror = " " + t.error->message;
    iseditor::couterr(this, lasterror);
}

eng::Routine ipython::taskRoutine(std::shared_ptr<Task> task) {
    while (true) {
        Task::Status s = task->run();
        if (s == Task::Status::Yield) {
            co_await eng::NextFrame{};
        } else if (s == Task::Status::Wait) {
            co_await eng::WaitSeconds{task->waitSeconds};
        } else if (s == Task::Status::Input) {
            co_await eng::WaitUntil{[this] { return inputArrived(); }};
        } else {
            if (s == Task::Status::Error) reportRuntime(*task);
            co_return;
        }
    }
}

eng::Routine ipython::runRoutine() {
    if (sconsole) sconsole->clear();
    reported_ = false;
    pythonruning = true;
    pythonhasrun = true;
    if (runnerhooks::running) runnerhooks::running(object(), true);
    auto task = std::make_shared<Task>(*machine_, code_, machine_->global(), false);
    if (checkonly) {
        pythonruning = false;
        checkonly = false;
        world().routines().stopAll(this);
        co_return;
    }
    co_await taskRoutine(task);
    if (pythonruning && !task->error) {
        pythonruning = false;
        ++runpythoncount;
    }
}

std::int32_t ipython::pythonprepare(const std::string& owner) {
    gowner = owner;
    world().routines().stopAll(this);
    if (!compile(true) || !code_) return -1;
    machine_->environment().nocoroutine = true;
    iterator_ = std::make_unique<Task>(*machine_, code_, machine_->global(), true);
    return 0;
}

std::int32_t ipython::pythonprepare2(const std::string& owner) {
    gowner = owner;
    if (machine_ && code_) {
        // Same interpreter and program: globals keep their values; flags start clear in the new walk.
        machine_->halted = false;
        iterator_ = std::make_unique<Task>(*machine_, code_, machine_->global(), true);
        return 0;
    }
    if (!compile(true) || !code_) return -1;
    machine_->environment().nocoroutine = true;
    iterator_ = std::make_unique<Task>(*machine_, code_, machine_->global(), true);
    return 0;
}

bool ipython::pythonstep() {
    if (!iterator_) return false;
    machine_->stepBudget = stepBudget;
    machine_->stepTimeLimitMs = stepTimeLimitMs;
    reported_ = false;
    Task::Status s = iterator_->run();
    if (s == Task::Status::Error && !std::exchange(reported_, false)) {
        lasterror = " " + iterator_->error->message;
        // A runaway drive or a program out of memory is reported: it would otherwise come back every
        // cycle unseen.
        const std::string& kind = iterator_->error->kind;
        if (kind == "RuntimeError" || kind == "MemoryError") iseditor::couterr(this, lasterror);
    }
    iterator_.reset();
    return false;
}

void ipython::pythonreset() {
    if (machine_ && code_) {
        machine_->halted = false;
        iterator_ = std::make_unique<Task>(*machine_, code_, machine_->global(), true);
    }
}

bool ipython::pythonexec(const std::string& text) {
    if (!machine_) newMachine();
    try {
        Parser p(eng::text::toUtf16(text), false);
        StmtP s = p.CompileCommandList();
        if (!s) return false;
        code_ = compileProgram(s.get());
        tree_ = std::move(s);
    } catch (const PyError&) {
        return false;
    }
    machine_->halted = false;
    iterator_ = std::make_unique<Task>(*machine_, code_, machine_->global(), true);
    return true;
}

void ipython::couterr(const std::string& message) {
    stop();
    const std::u16string& src = Lexer::tobecompiled;
    int p = Lexer::gerrpos;
    std::string before, after;
    if (p >= 0) {
        if (p > 10 && std::size_t(p) <= src.size()) before = eng::text::toUtf8(src.substr(std::size_t(p) - 10, 10));
        if (std::size_t(p) + 11 <= src.size()) after = eng::text::toUtf8(src.substr(std::size_t(p), 10));
        else if (std::size_t(p) < src.size()) after = eng::text::toUtf8(src.substr(std::size_t(p)));
    }
    // The lexer counts line feeds from 0; the user reads lines from 1.
    const int line = Lexer::gerrline + 1;
    std::string shown = message + before + "{ERR, line" + std::to_string(line) + "}" + after;
    lasterror = shown;
    if (vantormain::inpythonedit) {
        if (sconsole) *sconsole = shown;
        if (line >= 1 && iseditor::onHighlight) iseditor::onHighlight(line - 1);
        return;
    }
    if (iseditor::onMessageBox) iseditor::onMessageBox(displayname(), shown);
}

void ipython::cout(const std::string& text) {
    if (!sconsole) return;
    std::string t = *sconsole + text;
    while (iseditor::howmanylines(t) > maxline) iseditor::supfirstline(t);
    *sconsole = t;
}

void ipython::submitInput(const std::string& line) {
    if (!inputPending_) return;
    releaseInput();
    typed_ = line;
    iseditor::changelastline(line);
    iseditor::cout("\n");
    if (runnerhooks::changelastline) runnerhooks::changelastline(object(), line);
    if (runnerhooks::print) runnerhooks::print(object(), "\n", false);
}

const eng::reflect::Type* ipython::reflectType() const { return type(); }

const eng::reflect::Type* ipython::type() {
    namespace r = eng::reflect;
    static const r::Type* t = &r::define<ipython>("ipython", r::Kind::Component)
                                   .base<eng::Component>()
                                   .component()
                                   .field("prog", &ipython::prog)
                                   .type();
    return t;
}
