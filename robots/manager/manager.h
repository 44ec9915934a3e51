#pragma once
// manager: the "Manager" device a scene author drops into a scene to script it in player mode. Its block
// palette and its Python modules "manager" and "tuto" start, stop, reset, select, show and hide the
// scene's devices (by the start of their names), count contacts with zones, read positions, read and write
// the custom objects' published variables, run the scene's challenge (challengehandle) and ask the
// tutorial engine for its messages.
//
// A device list is the start of the devices' display names ("Robot" matches "Robot", "Robot 2" and
// "Robot10", not "robot"); the empty list is every device, the Manager itself included.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "python/ifunction.h"
#include "python/ipython.h"
#include "robots/robotlink.h"

class contactmanager;
class interpretor;
class msystem;
class tuto;
class theevents;
namespace eng::reflect {
struct Member;
}

class manager : public eng::Component, public Quenlet::Language::IFunction {
public:
    // Fields in stored order.
    eng::Ref<eng::Component> M, INTER, IPY;  // the root's msystem, block VM and Python runner
    Quenlet::Machine* machine = nullptr;      // the interpreter of the current run (not stored)
    eng::Ref<eng::Component> Tuto;            // the tutorial engine on the object tagged "tutoforge"
    std::string frcatdef, frblockdef;         // translation keys of the palette
    std::vector<std::string> pwordsfr, pwordsen;
    std::string startpythonfr, startpythonen;
    std::vector<std::string> _imports{"manager", "tuto"};
    std::vector<std::int32_t> _importloaded{0, 0};  // [0] manager, [1] tuto; 1 = imported in this run
    eng::Ref<eng::Object> manualimage, autoimage, whenrun;
    bool manual = false, run = false, uidirty = true;
    std::int32_t domessage = 0;  // 1: a Python message waits for the next frame
    std::int32_t mode = 0;       // 0 regular, 1 hook two blocks, 2 order blocks, 3 menu button
    std::string text, b1, b2, menu = "play";
    std::int32_t firstblock = 0, lastblock = 1;
    std::int32_t i = 0;                // mood: 0 regular, 1 happy, 2 sad
    std::int32_t tutoeventresult = 0;  // 0 none, 1 green, 2 red, 100 target clicked
    std::optional<std::vector<std::int32_t>> blklist;  // block numbers of the current test
    std::int32_t blklistmode = 0;                      // 0 hook test, 1 ordering test

    // A lesson's result is reported once: 1 only on the change from unsatisfied to satisfied.
    static inline std::int32_t lasttestblocstat = 0;
    static inline bool hidechronometers = false;  // every chronometer hidden; a run start clears it

    static const std::vector<robotlink::function>& functions();
    static const std::vector<robotlink::module>& modules();

    // --- Device lists ---
    static bool matches(const std::string& displayname, const std::string& list);
    // Every device root of the scene (creation order) whose name the list matches.
    std::vector<eng::Object*> systems(const std::string& list) const;
    std::int32_t startedsystems(const std::string& list) const;
    void startsystems(const std::string& list);
    void stopsystems(const std::string& list);
    void selectsystems(const std::string& list);
    void showsystems(const std::string& list, bool on);
    void resetsystems(const std::string& list);
    // Devices of list in (entered: ever since the run started; else now) a zone of zones, once per zone.
    std::int32_t contacts(const std::string& list, const std::string& zones, bool entered) const;
    void forgetcontacts(const std::string& list, const std::string& zones);
    // 0, 1, 2: world x, y, z of the first device of the list / 10; 1000: 1 when its content has arrived.
    double systemproperty(std::int32_t property, const std::string& name) const;

    // --- Custom objects' published variables ---
    static const eng::reflect::Member* customvariable(const std::string& cls, const std::string& var);
    // For blocks: the value's text read as a number (a bool 1 or 0), 0 when none or not a number.
    static double readcustomnumber(const std::string& cls, const std::string& var);
    // For blocks: the value's text written as a program's value; nothing for an unknown variable.
    static void writecustomtext(const std::string& cls, const std::string& var, const std::string& value);

    // --- Tutorial messages ---
    // tuto.message's named arguments into the next message (opened at the next frame).
    void parsemessage(Quenlet::Kwargs* named);
    // tuto.result and its block: the button pressed, or for a block lesson 1 once it is done.
    std::int32_t result();
    void opensimulation(const std::string& name);
    // Only web pages open (the address comes from a shared scene's program); others are logged.
    void openurl(const std::string& address);
    static bool openable(const std::string& address);

    // Hook handlers.
    void ip_getscratchblocksandcats(std::string& cats, std::string& blks);
    void is_externwarmup();
    void is_externterminate();
    bool load(eng::Bytes& payload, std::int32_t& pos);
    bool save(eng::Bytes& buff);
    void clone(msystem& source);
    void is_externcycle(std::uint32_t id, _iS& piS, std::int32_t& tobeactivated, std::int32_t next, std::int32_t index);
    void is_externvalue(std::uint32_t id, _iS& piS, double& v, std::uint32_t index, std::uint32_t slot);
    void is_externbvalue(std::uint32_t id, _iS& piS, bool& v, std::uint32_t index, std::uint32_t slot);
    void is_debuginfos(std::uint32_t id, std::vector<_iSi>& blocks, std::uint32_t index, std::string& result);
    void ip_getpwords(std::vector<std::string>& v);
    void ip_getstartprog(std::string& s);
    void ip_getimports(std::vector<std::string>& v);
    void ip_importloaded(std::int32_t module) { robotlink::markimported(_importloaded, module); }
    void ip_addpfunctions(Quenlet::Machine& m);
    void ip_getrkeywords(std::vector<ipython::keyword>& v);

    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine& host, Quenlet::Scope* scope,
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;

    void setmanual();
    void setauto();

    void start() override;
    void update() override;
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

    // The tutorial engine of the scene (none: messages wait).
    tuto* engine();
    // The block numbers of a lesson: mode 1 the two given, mode 2 first..last, else none.
    static std::vector<std::int32_t> lessonblocks(std::int32_t mode, std::int32_t first, std::int32_t last);

private:
    // The scene's devices and zones as the counting queries walk them, gathered again only when objects or
    // components come, go or move (a program polling every step would walk the scene each time).
    struct device {
        eng::Ref<eng::Object> o;
        eng::Ref<msystem> m;
        eng::Ref<interpretor> blocks;
        eng::Ref<ipython> py;
    };
    struct zone {
        eng::Ref<contactmanager> cm;
        eng::Ref<msystem> m;  // of the zone's root
    };
    const std::vector<device>& scenedevices() const;
    const std::vector<zone>& scenezones() const;
    mutable std::vector<device> devices_;
    mutable std::vector<zone> zones_;
    mutable bool gathered_ = false;
    mutable std::uint64_t gatheredtree_ = 0;
    mutable std::vector<const void*> gatheredparts_;
    void findtuto();
    void listen(theevents& e);
    void openmessage();
    bool messagelogged_ = false;  // the reason a waiting message cannot open is logged once per request
    std::string slottext(_iS& piS, std::int32_t index, std::uint32_t k);
};
