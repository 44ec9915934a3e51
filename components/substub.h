#pragma once
// substub: the device stub on the root of an assembled device. It connects the device's parts (which hold
// no program machinery of their own) to the device's msystem, block VM (interpretor) and Python runner
// (ipython): it registers itself once on each of them and re-broadcasts every call on its own hooks, which
// the parts fill. It also runs the load sequence of a rebuilt device (cold start in the first frame,
// initialisation, block ids and I/O panel in the third), builds the block catalogue and the Python module,
// dispatches the per-step work, frames the network packet and switches the panel between manual and auto.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "blocks/zeravura.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/hook.h"
#include "engine/core/values.h"
#include "python/ipython.h"

class interpretor;
class msystem;
class substub;

namespace Quenlet {
class Machine;
}

// The hooks of a device's network packet. Their handlers run in the order of their parts in the device's
// tree, not in the order the parts linked: a copy rebuilt from scene bytes links its parts in another order
// than the device it came from (there every part is in gs; a placed device may link most of them on their
// own), and each peer must read a piece as the part that wrote it.
struct packethookorder {
    // Where the part being linked sits: its child index at each level below the device root. A handler
    // added with no part being linked goes after every part's.
    static inline std::vector<std::int32_t> linking{INT32_MAX};
};
template <class Sig>
class packethook;
template <class... Args>
class packethook<void(Args...)> {
public:
    using Handler = std::function<void(Args...)>;
    void add(Handler h) {
        auto at = std::upper_bound(entries_.begin(), entries_.end(), packethookorder::linking,
                                   [](const std::vector<std::int32_t>& k, const Entry& e) { return k < e.key; });
        entries_.insert(at, Entry{packethookorder::linking, std::move(h)});
    }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    // A handler must not add another while the hook runs.
    void invoke(Args... args) const {
        for (const Entry& e : entries_) e.fn(args...);
    }

private:
    struct Entry {
        std::vector<std::int32_t> key;
        Handler fn;
    };
    std::vector<Entry> entries_;
};

// A part that registers handlers on the stub. The stub links the parts of `gs` in list order in its first
// frame, so ids follow `gs` whatever the order in which objects were created; packet pieces follow the
// device's tree (packethook).
class stubpart {
public:
    virtual ~stubpart() = default;
    // Registers the part's handlers on stub once; later calls do nothing.
    virtual void linkstub(substub& stub) = 0;
    // Appends the comment lines that list the part's Python functions ("# module.part.fn(help)"), as the
    // stub puts them in front of a device's program; also asked by the device editor, without a stub.
    virtual void getstartprog(std::string& prelude, const std::string& module) {
        (void)prelude;
        (void)module;
    }
};

class substub : public eng::Component {
public:
    // Fields in declaration order (the object stream and the inspector name them). The hooks' order is the
    // order of the handler table below; parts fill them in their registration order.
    std::vector<eng::Ref<eng::Object>> gs;  // the device's objects, depth first as the stream rebuilds them
    eng::Ref<eng::Component> INTER;         // interpretor
    eng::Ref<eng::Component> IPY;           // ipython
    eng::Ref<eng::Component> M;             // msystem
    eng::Hook<void(std::int32_t& blkid, std::string& cats, std::string& blks)> sgetscratchblockandcats;
    std::vector<std::int32_t> _importloaded{0};
    eng::Hook<void(interpretor& INTER, std::uint32_t id, _iS& piS, std::int32_t& tobeactivated, std::int32_t next,
                   std::int32_t count)>
        sexterncycle;
    eng::Hook<void(interpretor& INTER, std::uint32_t id, _iS& piS, bool& v, std::uint32_t pos, std::uint32_t valuepos)>
        sexternbvalue;
    eng::Hook<void(interpretor& INTER, std::uint32_t id, _iS& piS, double& v, std::uint32_t pos,
                   std::uint32_t valuepos)>
        sexternvalue;
    eng::Hook<void(interpretor& INTER, std::uint32_t id, std::vector<_iSi>& blocks, std::uint32_t pos,
                   std::string& result)>
        sexterndebuginfos;
    eng::Hook<void()> sexternreset;
    std::int32_t pleasedocoldstart = 0;  // frames until the cold start (1 after start)
    std::int32_t pleaseinitialize = 0;   // frames until initialisation (3 after start)
    eng::Hook<void()> swarmup;
    eng::Hook<void()> sterminate;
    eng::Hook<void(std::string& startprog, const std::string& module)> sgetstartprog;
    eng::Hook<void(Quenlet::Machine& m, const std::string& module)> saddpfunctions;
    std::vector<std::string> _imports{""};
    eng::Hook<void(std::int32_t pos)> simportloaded;
    eng::Hook<void(std::vector<std::string>& words, const std::string& module)> sgetpwords;
    eng::Hook<void(std::vector<ipython::keyword>& keywords, const std::string& module)> sgetrkeywords;
    bool run = false;
    bool manual = false;
    bool progrunning = false;
    eng::Hook<void()> sexternsimnoprog;
    eng::Hook<void()> sexternsim;
    eng::Hook<void()> sexterntouis;
    eng::Hook<void()> sexternfromuis;
    eng::Hook<void()> sexterntouis2;
    packethook<void(bool forsending, std::int32_t& len)> _externgetnetworkpacketlen;
    packethook<void(eng::Bytes& b)> _externgetnetworkpacket;
    packethook<void(const eng::Bytes& b, std::int32_t& pos, std::int32_t len)> _externreceivenetworkpacket;
    eng::Hook<void(const eng::Bytes& datain, eng::Bytes& dataout)> _externexternalexchange;
    eng::Ref<eng::Object> whenrun;      // panel rows shown while running
    eng::Ref<eng::Object> anytime;      // panel rows always shown
    eng::Ref<eng::Object> manualimage;  // mode images of the panel
    eng::Ref<eng::Object> autoimage;
    eng::Hook<void()> ssetmanu;
    eng::Hook<void()> ssetauto;

    // Module name of a device or part name: lower case, only a-z and 0-9 kept ("Mon Robot n°2" -> "monrobotn2").
    static std::string nametopythonclass(const std::string& s);
    // The device's display name (midevice.devicename in the current language) and module name.
    std::string devicename() const;
    std::string modulename() const;

    // The handlers registered on msystem, interpretor and ipython.
    void ip_getscratchblocksandcats(std::string& cats, std::string& blks);
    void ip_getimports(std::vector<std::string>& v);
    void ip_importloaded(std::int32_t pos);
    void ip_addpfunctions(Quenlet::Machine& m);
    void ip_getpwords(std::vector<std::string>& v);
    void ip_getrkeywords(std::vector<ipython::keyword>& v);
    void ip_getstartprog(std::string& s);
    void is_externwarmup();
    void is_externterminate();
    std::int32_t getnetworkpacketlen(bool forsending);
    eng::Bytes getnetworkpacket();
    void receivenetworkpacket(const eng::Bytes& b);
    std::optional<eng::Bytes> externalexchange(const eng::Bytes& datain);

    // Gathers the panel rows of every part below g under the two targets (screen y from ypos down).
    void collectios(eng::Object& g, eng::Object* targwhenrun, eng::Object* targanytime, double& ypos);
    void setmanual();
    void setauto();
    static void saveinitial(eng::Object& g);  // children first, then g's msubsystem
    static void restore(eng::Object& g);      // g first, then the children

    // One fixed step of the device (client, run, mode, monitoring and program state decide the hooks).
    void step();
    // The load sequence, once per frame.
    void loadframe();

    msystem* system() const;
    interpretor* vm() const;
    ipython* runner() const;
    bool linkedgs() const { return linkedgs_; }
    // Links part p of object o, its packet handlers at o's place in the device's tree.
    void linkpart(stubpart& p, eng::Object& o);

    void start() override;
    void update() override;
    void fixedUpdate() override { step(); }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

private:
    void dropdestroyed();
    bool linkedgs_ = false;  // the parts of gs have been linked in list order
    bool registered_ = false;
};
