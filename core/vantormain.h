#pragma once
// vantormain: the main scene controller. One class whose operations several subsystems define; each
// operation lives in the folder of the subsystem that owns it:
//   core/          the per-frame loop, run/stop/reset, the statics below
//   storage/       push / pop (byte primitives)
//   localisation/  tolanguagespecific / tolanguagespecific2
// Strings are UTF-8 std::string everywhere in the system; stored forms count UTF-16 units.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"
#include "engine/core/values.h"

class vantormain : public eng::Component {
public:
    // --- App-wide statics (initialised by the main scene at start) ---
    static inline bool globalrun = false;                 // a simulation is running
    static inline bool playermode = false;                // player mode (pupils' view)
    static inline bool multiuserclientconnected = false;  // this instance is a multi-user client
    static inline bool pleaserefreshpanelobject = false;
    static inline bool inpythonedit = false;              // a Python editor has the keyboard
    static inline std::vector<std::int32_t> remotekeystats = std::vector<std::int32_t>(41 * 8, 0);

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

    // --- Multi-language names (defined in localisation/) ---
    static std::string tolanguagespecific(const std::string& s);
    static std::string tolanguagespecific2(const std::string& s);
};
