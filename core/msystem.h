#pragma once
// msystem: the component on the root of every device (a "system"): its names and rights, the recorded
// initial state that Run and Reset put back, the block-language message queues, a floating console, and the
// hooks through which device classes plug in. There is no device class hierarchy: device classes find the
// msystem on their object when they start and add handlers to its hooks.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/hook.h"
#include "engine/core/object.h"
#include "engine/core/values.h"

namespace eng {
class Material;
class PhysicMaterial;
class Texture2D;
}  // namespace eng

class msystem : public eng::Component {
public:
    // Fields in declaration order: the object stream and the inspector read them by these names.
    float defaulthigh = 0;  // world height at which a newly placed copy is put
    std::vector<std::shared_ptr<eng::Material>> tobeinstanciedmaterials;
    std::vector<eng::Ref<eng::Component>> renderers;  // parallel to tobeinstanciedmaterials; none = by name
    std::vector<std::shared_ptr<eng::PhysicMaterial>> tobeinstanciedphysicmaterials;
    std::shared_ptr<eng::Texture2D> icon;
    eng::vec3 ipos{0.0f};           // recorded initial world position
    eng::quat irot{1, 0, 0, 0};     // recorded initial world rotation
    eng::vec3 iscale{1.0f};         // recorded initial local scale
    float imass = 0;                // 0 when the root has no rigid body
    float isfriction = 0, idfriction = 0, ibouncing = 0;
    std::string internalname;  // the device kind's name ("Mbot")
    std::string displayname;   // unique in the scene: internalname + "#" + a number
    eng::Ref<eng::Object> ios;  // the I/O panel: child 0 shown while running, child 1 always
    eng::Ref<eng::Object> ioscanvas;
    eng::Ref<eng::Object> iosextra;  // authored; nothing reads it
    bool monitoredios = false;
    std::optional<eng::Bytes> deferedload;  // payload read from a scene, loaded in the next frame
    float miny = 0;
    std::int32_t remotenum = -1;        // multi-user client slot (0..7) driving this device, -1 none
    std::vector<std::string> msgdatas;  // inbound block messages, oldest first
    std::vector<std::string> msgfrom;   // parallel: sender display names
    bool cansetmove = false, cansetrotate = false, cansetscale = false, cansetmass = false;
    bool cansetfixed = false, cansetphysmat = false, resetneedreload = false;
    bool playercanselect = false, playercanmove = false, playercanusescratch = false;
    bool playercanusepython = false, playercanattachcamera = false, playercanberemote = false;
    eng::Ref<eng::Object> saveo;
    float EPSILONMASS = 1e-5f;  // a restored mass below this makes the body kinematic
    eng::Ref<eng::Object> pleaseclone;  // source device of a pending clone
    bool pleaserun = false;
    std::int32_t G_G = 0;

    // Hooks, in hook-table order. Wrappers below supply the defaults.
    eng::Hook<void(std::string& cats, std::string& blks)> getscratchblockandcats;
    eng::Ref<eng::Object> miniconsole;  // the floating console panel
    bool miniconsolevisible = false;
    eng::Hook<void()> externwarmupeevent;
    eng::Hook<void()> externterminateevent;
    eng::Hook<void()> externreset;
    eng::Hook<bool(eng::Bytes& buff)> externsave;
    eng::Hook<bool(eng::Bytes& buff, std::int32_t& pos)> externload;
    // A root whose downloaded content has not arrived keeps its payload until it has: the part that
    // downloads it (components/subcustom) installs this; true when it kept the payload.
    static inline bool (*deferload)(eng::Object& root, eng::Bytes& buff, std::int32_t& pos) = nullptr;
    eng::Hook<void(msystem& src)> externclone;
    eng::Hook<void(bool running)> externprogmodechanged;
    eng::Hook<void()> externsaveinitial;
    eng::Hook<void()> externrestore;
    eng::Hook<std::int32_t(bool forsending)> getnetworkpacketlen;
    eng::Hook<eng::Bytes()> getnetworkpacket;
    eng::Hook<void(const eng::Bytes& b)> receivenetworkpacket;
    eng::Hook<std::optional<eng::Bytes>(const eng::Bytes& datain)> externalexchange;
    eng::Hook<void(int& nv3, int& nq, int& nf, int& ni)> getnetworkvars;  // declared only
    eng::Hook<void(std::vector<eng::vec3>& v3, std::vector<eng::quat>& q, std::vector<float>& f,
                   std::vector<int>& i)>
        writenetwork;  // declared only

    bool isruning = false;
    // The console's text field: present when the device has a console. Its screen position (pixels, y from
    // the bottom) follows the device while the console is shown.
    std::optional<std::string> console;
    eng::vec3 consoleposition{0.0f};

    static inline std::int32_t maxline = 3;  // lines the floating console keeps

    // --- Operations ---
    void saveinitial();
    void restore();
    void run();
    void warmup();
    void stop();
    void reset();
    void recursiveresetvelocity(eng::Object& o);
    void clone(msystem& src);
    bool save(eng::Bytes& buff);
    bool load(eng::Bytes& buff, std::int32_t& pos);
    bool externloadexist() const { return !externload.empty(); }
    void progmondechange(bool running);
    std::int32_t _getnetworkpacketlen(bool forsending);
    eng::Bytes _getnetworkpacket();
    void _receivenetworkpacket(const eng::Bytes& b);
    std::optional<eng::Bytes> _externalexchange(const eng::Bytes& datain);
    std::string getpaldef();
    std::string getblockdef();

    static std::string replacesyslist(const std::string& s);
    static std::string replacesharp(const std::string& s);
    static std::int32_t howmanylines(const std::string& s);
    static void supfirstline(std::string& s);
    static bool issamemat(const eng::Material* a, const eng::Material* b);
    static bool issamename(std::string a, std::string b);  // names cut at the first " (Instance)"

    void openminiconsole();
    void closeminisconsole();
    void printminiconsole(const std::string& s);
    void changelastlineminiconsole(const std::string& s);
    // One step of the console's follow rule toward the screen point of the device.
    void followconsole(const eng::vec3& screen);

    void awake() override;
    // Records the initial state again: a scene reader sets scale, mass and frictions after awake.
    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

private:
    void activation();
};
