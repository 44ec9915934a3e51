#pragma once
// ipython: the per-device Python runner. Holds the device's program, preprocesses and compiles it, and
// runs it as routines the world's scheduler resumes once a frame, or drives it within one physics step
// (step mode).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/hook.h"
#include "engine/core/routine.h"
#include "python/vm.h"

namespace eng::widgets {
class CodeEditor;
}

class ipython : public eng::Component {
public:
    struct keyword {
        std::string o, n;
    };
    ipython();
    ~ipython() override;

    std::string prog;
    // The code editor showing this runner's program, when one is bound; a program file takes its text.
    eng::Ref<eng::widgets::CodeEditor> pythonprog;
    std::int32_t pleaserunpython = 0;
    std::int32_t runpythoncount = 0;
    bool pythonruning = false;
    bool pythonhasrun = false;
    bool checkonly = false;
    std::string gowner;
    std::string* sconsole = nullptr;
    std::int32_t maxline = 4;
    std::string name = "device";
    // Folder of the program's module files; empty: the "python" folder of the data folder.
    std::string modulefolder;

    // Device hooks (handlers run in the order added).
    eng::Hook<void(std::vector<std::string>&)> externgetpwords;
    eng::Hook<void(std::vector<keyword>&)> externgetrkeywords;
    eng::Hook<void(std::string&)> externgetstartprog;
    eng::Hook<void(std::vector<std::string>&)> externgetimports;
    eng::Hook<void(std::int32_t)> externimportloaded;
    eng::Hook<void(Quenlet::Machine&)> externaddpfunctions;

    static const std::vector<keyword>& keywords();
    static void replacecomments(std::string& text);
    static void replacekeywords(eng::Object* obj, std::string& text);
    std::string preprocess() const;

    bool hasprogram() const { return !prog.empty(); }
    bool isrunning() const { return !prog.empty() && pythonhasrun; }
    void run();
    void stop();
    std::int32_t pythonprepare(const std::string& owner);
    std::int32_t pythonprepare2(const std::string& owner);
    bool pythonstep();
    // Restarts the step-mode walk of the compiled program on the existing interpreter.
    void pythonreset();
    // Compiles a text and prepares it for step mode on the existing interpreter; false when it does not
    // compile (nothing is shown).
    bool pythonexec(const std::string& text);

    // Hook wrappers.
    void addpfunctions(Quenlet::Machine& m) { externaddpfunctions.invoke(m); }
    void importloaded(std::int32_t pos) { externimportloaded.invoke(pos); }
    void getimports(std::vector<std::string>& v) { externgetimports.invoke(v); }
    void getpwords(std::vector<std::string>& v) { externgetpwords.invoke(v); }
    void getrkeywords(std::vector<keyword>& v) { externgetrkeywords.invoke(v); }
    void getstartprog(std::string& s) { externgetstartprog.invoke(s); }
    void couterr(const std::string& message);
    void cout(const std::string& text);

    // Typed input: the runner waiting in input() takes the line.
    bool waitingForInput() const { return inputPending_; }
    void submitInput(const std::string& line);

    std::int32_t currentexecutedline() const { return machine_ ? machine_->currentLine : 0; }
    std::string displayname() const;
    Quenlet::Machine* machine() { return machine_.get(); }
    // Work one step-mode drive may do (statements, and the length of what value operations walk or
    // build), and how long it may take, before the program stops with an error.
    std::int64_t stepBudget = 1000000;
    std::int64_t stepTimeLimitMs = 50;
    // Memory the program's values may hold; past it the program stops with an error.
    std::int64_t memoryBudget = std::int64_t(256) << 20;
    // Last error shown (message as displayed); for callers without a UI.
    std::string lasterror;

    void fixedUpdate() override;
    // Feeds the frame's typed characters to the console input awaited by a program (this one's or another
    // device's), unless a block VM took them first.
    void update() override;
    // The block VM's console pass (the typed characters and their echo); set where the VM is linked.
    static inline void (*consoleframe)(eng::World& world, eng::Object& device) = nullptr;
    bool wantsLateUpdate() const override { return false; }
    void onDestroy() override;
    // Registered as "ipython" with its program, so device copies and stored devices keep their runner.
    const eng::reflect::Type* reflectType() const override;
    // The registered kind (scene files may carry a device's program before any runner exists).
    static const eng::reflect::Type* type();

private:
    class RunnerHost;
    friend class RunnerHost;
    bool compile(bool fresh);
    void newMachine();
    eng::Routine runRoutine();
    eng::Routine taskRoutine(std::shared_ptr<Quenlet::Task> task);
    void reportRuntime(const Quenlet::Task& t);
    std::unique_ptr<RunnerHost> host_;
    std::unique_ptr<Quenlet::Machine> machine_;
    std::shared_ptr<const Quenlet::Code> code_;
    Quenlet::StmtP tree_;  // the syntax tree of the last compile
    std::unique_ptr<Quenlet::Task> iterator_;
    // Console input has one owner at a time: the runner that claimed the shared pending text. Another
    // runner waiting in input() claims it once the owner has its line.
    void claimInput();
    void releaseInput();
    bool inputArrived();
    bool inputPending_ = false;
    bool ownsInput_ = false;
    std::optional<std::string> typed_;
    bool taskEnded_ = false;
    bool reported_ = false;  // the failing error was already shown in the interface language
};
