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

    // --- Multi-language names (defined in localisation/) ---
    static std::string tolanguagespecific(const std::string& s);
    static std::string tolanguagespecific2(const std::string& s);
};
