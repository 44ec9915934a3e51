#pragma once
// vantormain: the main scene controller. One class whose operations several subsystems define; each
// operation lives in the folder of the subsystem that owns it:
//   core/          the per-frame loop, run/stop/reset, the statics below
//   storage/       push / pop (byte primitives)
//   localisation/  tolanguagespecific / tolanguagespecific2
// Strings are UTF-8 std::string everywhere in the system; stored forms count UTF-16 units.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"
#include "engine/core/values.h"

class vantormain : public eng::Component {
public:
    // --- App-wide statics. Initial values are set once per run; the main scene sets some again when it
    // starts. Other code raises a request flag or countdown; the per-frame routine executes it. ---

    // Request flags.
    static inline bool pleaseseteditmode = false, pleasestopsim = false, pleaserunsim = false;
    static inline bool pleaseexitscratch = false, pleaseexitpython = false, pleasequit = false;
    static inline bool pleasedisableinteract = false, pleaseenableinteract = false;
    static inline bool pleaseplayerscratchmode = false, pleasesetautosimulation = false, pleasesetautosim = false;

    // Countdowns (frames) and phases.
    static inline std::int32_t pleasereset = 0;               // frames of putting every device back
    static inline std::int32_t pleaserefreshpanelobject = 0;  // frames until the object panel is rebuilt
    static inline std::int32_t pleaseloaddefered = 0;
    static inline std::string pleaseloadsimulation;
    static inline std::int32_t loadanotherscenephase = -1;
    static inline std::int32_t loadcount = 0;
    static inline std::int32_t pleasestartplayer = 0;
    static inline std::int32_t firstloadcount = 0;  // tick (ms) before which physics stepping stays off
    static inline std::int32_t openscratchtime = 0;

    // Selection, modes and scene state.
    static inline std::vector<eng::Ref<eng::Object>> selectedObjects;
    static inline bool playermode = false;
    static inline bool inpythonedit = false;   // the Python editor has the keyboard
    static inline bool inscratchedit = false;  // the block editor is open
    static inline bool globalrun = false;      // the simulation is running
    static inline bool playmodeisrun = false;
    static inline bool interactdisabled = false;
    static inline bool scenechanged = false;
    static inline bool justloaded = false;
    static inline eng::Ref<eng::Object> fitthis;
    static inline std::int32_t lengthunit = 0;  // 0 metre, 1 centimetre, 2 millimetre
    static inline std::string lastsceneid;
    static inline std::int32_t lastsceneopentime = 0;
    static inline std::vector<eng::Ref<eng::Object>> loadedcustomdevices;
    // Placed devices of the last scene load in record order (an empty entry for a record that placed
    // nothing); none when no version-15+ scene was loaded, which is not the same as an empty list.
    static inline std::optional<std::vector<eng::Ref<eng::Object>>> lastinstanciatedgo;
    // Library device templates in library order (the scene-editing kit's libraries, each in order).
    static inline std::vector<eng::Ref<eng::Object>> librarytemplates;
    static inline std::int32_t scratchcycles = 0;
    static inline std::int32_t maxheap = 0;

    // Cables.
    static inline std::int32_t selectedwire = -1;
    static inline std::int32_t onvlinkui = 0;
    static inline float defpipew = 0.01f;
    static inline eng::Color defpipecolor{1, 1, 1, 1};
    static inline bool lastvsource = false;

    // Multi-user sessions.
    static inline bool waitformultiusersessionconnection = false;
    static inline std::int32_t multiuserclientconnected = 0;  // 0 none; >0 a client (5 running)
    static inline std::string multiuserclientsessionid;
    static inline std::int32_t gnremote = 0;
    static inline std::int32_t maxremoteclient = 8;
    // Per client slot s, the 41 key states last received, at [s * 41 + k] (key order of keystats).
    static inline std::array<std::uint8_t, 8 * 41> remotekeystats{};
    static inline std::array<std::uint8_t, 41> lastsentekeystats{};
    static inline std::int32_t networkkeyframedelay = 1000;
    static inline std::int32_t cmsgcount = 0;

    // File versions.
    static inline std::int32_t fileversion = 16;
    static inline std::int32_t progfileversion = 1;

    // Message codes: indexes of the banner's message panels.
    static constexpr std::int32_t MSG_LOADOK = 0, MSG_SAVEOK = 1, MSG_LOADERR = 2, MSG_SAVEERR = 3,
                                  MSG_LOADING = 4, MSG_SAVING = 5, MSG_CLONEOK = 6, MSG_DELETING = 7,
                                  MSG_DELETEOK = 8, MSG_DELETEERR = 9, MSG_REALUPLOADING = 10,
                                  MSG_REALUPLOAOK = 11, MSG_REALUPLOADERR = 12;

    // --- Byte primitives (defined in storage/) ---
    // Little-endian wire forms shared by every stored file and device payload. push appends exactly the
    // value's bytes; pop reads at pos and advances it, or returns false and leaves v and pos unchanged
    // (a failed string read leaves v empty and pos after the count and the units read so far).
    // colour: a, r, g, b; string: int32 count of UTF-16 units + the units; vector x, y, z; quaternion
    // x, y, z, w.
    static void push(eng::Bytes& buff, eng::Color32 v);
    static void push(eng::Bytes& buff, std::int32_t v);
    static void push(eng::Bytes& buff, bool v);
    static void push(eng::Bytes& buff, float v);
    static void push(eng::Bytes& buff, double v);
    static void push(eng::Bytes& buff, const std::string& v);
    static void push(eng::Bytes& buff, const char* v) { push(buff, std::string(v ? v : "")); }
    static void push(eng::Bytes& buff, const eng::vec3& v);
    static void push(eng::Bytes& buff, const eng::quat& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, eng::Color32& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, std::int32_t& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, bool& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, float& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, double& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, std::string& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, eng::vec3& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, eng::quat& v);

    // --- Stored scenes, programs and solutions (defined in storage/) ---
    // The one device enumeration every writer uses: roots carrying msystem in creation order, active and
    // inactive, never library or downloaded templates.
    static std::vector<eng::Object*> systems();
    // lastinstanciatedgo's list, nullptr when none.
    static const std::vector<eng::Ref<eng::Object>>* placeddevices();
    // The compressed scene of the current world (never fails).
    static eng::Bytes projecttobytes();
    // Reads a compressed scene: pass 1 (onlygetdependancies) decodes the whole file and hands back the id
    // lists; pass 2 places the devices. 0 or the scene file's negative code.
    static std::int32_t bytestoproject(const eng::Bytes& cbuff, std::vector<std::int32_t>& customdeviceids,
                                       std::vector<std::int32_t>& mediaids, bool onlygetdependancies);
    static std::vector<std::int32_t> getcustomdevicesids();
    static std::vector<std::int32_t> getmediasids() { return {}; }
    // Appends the cable block of the cables (the live ones while running, else those waiting to be
    // made) whose both ends resolve to devices of objs.
    static void pushvlinks(eng::Bytes& buff, const std::vector<eng::Ref<eng::Object>>& objs);
    // Reads a cable block at pos against the placed devices; 0 or -13 .. -18.
    static std::int32_t popvlinks(std::int32_t version, const eng::Bytes& buff, std::int32_t& pos,
                                  const std::vector<eng::Ref<eng::Object>>& instanciatedgo,
                                  bool deleteinitialwiresifsomewires);
    // The compressed program file of a device; none without msystem or without a program.
    static std::optional<eng::Bytes> programtobytes(eng::Object& o);
    static std::int32_t bytestoprogram(const eng::Bytes& cbuff, const std::vector<eng::Object*>& o);
    static eng::Bytes solutiontobytes();
    static std::int32_t bytestosolution(const eng::Bytes& b);
    static eng::Bytes solutiontobytesmultiuser(const std::string& slot);
    static std::int32_t bytestosolutionmultiuser(const eng::Bytes& b, const std::string& slot);

    // --- Multi-language names (defined in localisation/) ---
    static std::string tolanguagespecific(const std::string& s);
    static std::string tolanguagespecific2(const std::string& s);
};
