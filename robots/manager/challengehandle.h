#pragma once
// challengehandle: the challenge of a scene. A scene's program (through the Manager) sets a number of
// steps, ends them in order or declares the challenge lost; the main scene's one challengehandle shows a
// chronometer per step, an announcement when a step ends, the loss message, and reports the pupil's
// progress ("2/3") to the service. The state is static: the programs that drive it run on other devices.
//
// Programs run per physics step while the display runs per frame, so initialize() sets the step count at
// once: a setstepnumbers(3) then endstep(1) in the same physics step, or an abort before the next frame,
// counts. The next frame only shows and zeroes the chronometers.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"
#include "engine/core/values.h"

class challengehandle : public eng::Component {
public:
    // --- The challenge (static: set by programs, shown by the instance) ---
    static inline std::int32_t nlevels = 0;            // steps of the challenge, 0 none
    static inline std::int32_t curlevel = 0;           // steps ended, 0..nlevels
    static inline std::int32_t lastcurlevel = 0;       // curlevel last announced
    static inline std::int32_t pleasesetnlevels = -1;  // -1 none; the count the next frame shows
    static inline bool pleaseclearmsgs = false;
    static inline bool pleaseabort = false;
    static inline bool aborted = false;
    static inline std::string gabortreason;
    static inline bool initialized = false;  // the next chronometer pass starts from 0
    static inline std::int32_t starttime = 0;    // tick (ms) the current chronometer counts from
    static inline std::int32_t lastelapsed = 0;  // ms shown last, held while the player is paused
    // The chronometers of the live instance (the step count is held to it); 10 with none.
    static inline std::int32_t chronocount = 10;
    // Whether the waiting count came from initialize (which already set nlevels and curlevel).
    static inline bool pleasesetfrominit = false;
    // Lines for the script driver and tests: "challenge steps N", "announce TEXT", "lost TEXT",
    // "report CUR/N".
    static inline std::function<void(const std::string&)> trace;

    static constexpr std::int32_t maxlevels = 10;
    static constexpr std::int32_t announcementms = 3000;

    // --- Authored ---
    std::vector<eng::Ref<eng::Object>> chornos;  // one per step, each with a text
    eng::Ref<eng::Object> bigchallengetext;      // the step announcement
    eng::Ref<eng::Object> bigchallengetext2;     // the loss message
    eng::vec3 gscale{1.0f}, rscale{1.0f};        // their scales at start
    std::int32_t bigchallengetexttime = 0;       // tick the shown announcement appeared
    eng::Ref<eng::Component> xyz;                // the service client (none: the main scene's)

    // --- Operations ---
    static void initialize(std::int32_t n);
    static void endstep(std::int32_t l);
    static void abort(const std::string& reason);
    // "1: 01:02:05.42" for step index 0 at 3,725,420 ms.
    static std::string chronotext(std::int32_t step, std::int32_t ms);

    void start() override;
    void update() override;
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

private:
    std::int32_t now() const;
    void sendreport();
};
