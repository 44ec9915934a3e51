#pragma once
// What the block VM needs of the device it runs on, of the device's Python runner and of the editor
// console. The device model, the runner and the editor implement these through small adapters; blockhost
// is the plain device used by the headless harness and the tests.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/component.h"

// The Python runner of a device, in step mode.
class blockrunner {
public:
    virtual ~blockrunner() = default;
    virtual bool hasinterpreter() const = 0;
    virtual void dropinterpreter() = 0;
    virtual void setprog(const std::string& prog) = 0;
    // 0 when the program is ready to be stepped from its start, -1 when it does not compile.
    virtual int pythonprepare2(const std::string& owner) = 0;
    // Executes the next statement; false at the end or after an error.
    virtual bool pythonstep() = 0;
};

// A programmable device as the VM sees it. Found on the VM's object (any component implementing it);
// every such component of the world is a possible message receiver.
class blockdevice {
public:
    virtual ~blockdevice() = default;
    virtual std::string displayname() const = 0;
    // The text displayname() answers, where the device keeps it (read in place, for as long as the
    // device lives); nullptr when the name is made on each call.
    virtual const std::string* nameref() const { return nullptr; }
    // -1 for an ordinary device, 0..7 for a device driven by a multi-user client slot.
    virtual std::int32_t remotenum() const { return -1; }
    // Incoming messages: texts and their senders' display names, parallel lists. Both stay the same lists
    // for as long as the device lives (a send reaches them without asking the device again).
    virtual std::vector<std::string>& msgdatas() = 0;
    virtual std::vector<std::string>& msgfrom() = 0;
    virtual void openminiconsole() {}
    virtual void closeminisconsole() {}
    virtual void printminiconsole(const std::string& /*text*/) {}
    virtual void changelastlineminiconsole(const std::string& /*text*/) {}
    virtual void progmondechange(bool /*running*/) {}
    // The device's own category and block definition texts (empty when none).
    virtual std::string getpaldef() { return {}; }
    virtual std::string getblockdef() { return {}; }
    // Programs of the device's block-interface parts, in hierarchy order.
    virtual std::vector<std::string> interfaceprograms() { return {}; }
    virtual blockrunner* runner() { return nullptr; }
};

// A device's incoming lists as a send reaches them (they live as long as the device). Receivers are kept
// as a run of these ending at the one marked last; a run's entry without a device receives nothing.
struct messagequeue {
    blockdevice* device = nullptr;
    std::vector<std::string>* datas = nullptr;
    std::vector<std::string>* froms = nullptr;
    bool last = true;
    bool notsender = false;  // the sender itself is passed over (a send to every other device)
};

// A bare device: a display name, its message queue and a floating console that keeps 3 lines.
class blockhost : public eng::Component, public blockdevice {
public:
    // What a send to the device reads and writes, side by side.
    std::string name = "System";
    std::vector<std::string> datas, froms;
    std::int32_t remote = -1;
    std::string paldef, blockdef;
    std::vector<std::string> programs;
    blockrunner* pyrunner = nullptr;
    bool consoleopen = false;
    std::vector<std::string> consolelines;  // last 3 lines of the floating console
    // Every line printed, for tools that show the console as it goes.
    std::function<void(const std::string&)> onprint;
    int modechanges = 0;
    bool running = false;

    std::string displayname() const override { return name; }
    const std::string* nameref() const override { return &name; }
    std::int32_t remotenum() const override { return remote; }
    std::vector<std::string>& msgdatas() override { return datas; }
    std::vector<std::string>& msgfrom() override { return froms; }
    void openminiconsole() override { consoleopen = true; }
    void closeminisconsole() override { consoleopen = false; }
    void printminiconsole(const std::string& text) override;
    void changelastlineminiconsole(const std::string& text) override;
    void progmondechange(bool on) override {
        ++modechanges;
        running = on;
        if (on) {
            datas.clear();
            froms.clear();
        }
    }
    std::string getpaldef() override { return paldef; }
    std::string getblockdef() override { return blockdef; }
    std::vector<std::string> interfaceprograms() override { return programs; }
    blockrunner* runner() override { return pyrunner; }
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
};

// The block editor's console (iseditor's once the Python runner is part of the build).
namespace blockconsole {
// Appends to the editor console (no line end added).
void cout(const std::string& s);
// Replaces the last line of the editor console.
void changelastline(const std::string& s);
}  // namespace blockconsole

// Texts shared by the VM and a device's block-interface program (the interpreter's gvarp).
std::map<std::string, std::string>& blockgvarp();
