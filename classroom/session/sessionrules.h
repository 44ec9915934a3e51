#pragma once
// sessionrules: what the session loop does with the service's status answers and the master's data frames,
// apart from the scene, so the loop, the harness (vantor-session status, clientstatus, replay) and the
// tests read one set of rules.
#include <cstdint>
#include <string>
#include <vector>

#include "classroom/session/remoteframes.h"

namespace sessionrules {

// One thing the master does for a pupils' status answer ("2*"). Per system: Name, Restore (status 1 or 3:
// reset and put back), Run (status 3, after Restore: its program starts again, whichever it holds, so a
// device the pupil may not program runs its own program again after the pupil's Stop), Stop (status 4),
// Initial (status 0: its initial program back). Per pupil: Left (once, whatever number of devices it has),
// Fetch (its program counter rose: read it with "5*").
struct Action {
    enum Kind { Name, Initial, Restore, Run, Stop, Left, Fetch };
    Kind kind;
    std::int32_t index;  // the system (Name … Stop) or the pupil's client index (Left, Fetch)
    std::string text;    // the name
};

// The master's state the answer changes: per system its client index (-1: the teacher's) and stored status
// and name; per client index the last program counter seen; whether a "5*" is in flight (a second pupil
// whose counter rose waits for a later answer).
struct MasterView {
    std::vector<std::int32_t> clients;
    std::vector<std::int32_t> status;
    std::vector<std::string> names;
    std::vector<std::int32_t> progchanged;  // 8 entries
    bool solutioninflight = false;
};

// Every piece is read (one per slot, no trailing "$"), c < min(8, pieces). Not "*OKI*": nothing.
std::vector<Action> masterstatus(MasterView& v, const std::string& answer);

// The pupil's copy of the statuses ("4*"/"3*" answers): per system its client index, name and status.
struct ClientView {
    std::vector<std::int32_t> clients;
    std::vector<std::string> names;
    std::vector<std::int32_t> status;
};
// Applies an answer; false when it is not "*OKI*" (nothing changes).
bool clientstatus(ClientView& v, const std::string& answer);

// The records of a data frame that reach a system, on a client whose list holds `count` systems in the
// reverse of the master's order: the master's k is count - 1 - k here. Other k are skipped with their bytes.
struct Delivery {
    std::size_t system;
    remoteframes::Bytes bytes;
};
std::vector<Delivery> replay(const remoteframes::Bytes& frame, std::size_t count);

// The first held frame due at `elapsed` ms since the client entered its session, the first stamp seen
// being `first`: stamp - first + delay <= elapsed. stamps.size() when none is due.
template <class Stamps>
std::size_t dueframe(const Stamps& stamps, std::int32_t elapsed, std::int32_t first, std::int32_t delay) {
    for (std::size_t i = 0; i < stamps.size(); ++i)
        if (elapsed >= stamps[i] - first + delay) return i;
    return stamps.size();
}

// The master sends a data frame once more than `rate` ms passed since the last (at 20 ms steps, every
// third step).
inline bool dataframedue(std::int32_t sincelast, std::int32_t rate) { return sincelast > rate; }
// A pupil sends its keys on a change, and again once `delay` ms passed since it last sent them, so a key
// frame lost on the way is repaired by the next one.
inline bool keyframedue(bool changed, std::int32_t sincelast, std::int32_t delay) { return changed || sincelast >= delay; }

// Without a relay nothing tells the master that a pupil's process has gone: its peer just stops answering,
// and the stack raised nothing for a killed peer in over a minute. So a pupil holding a key resends it every
// `heldkeyframedelay` ms, and the master releases the held keys of a pupil that resends once nothing came
// from it for `silentkeydelay` ms. A pupil seen sending on a change only keeps its keys until the next one.
constexpr std::int32_t heldkeyframedelay = 200;
constexpr std::int32_t silentkeydelay = 700;
inline std::int32_t keyframedelay(bool webrtc, bool held, std::int32_t delay) {
    return webrtc && held && delay > heldkeyframedelay ? heldkeyframedelay : delay;
}
inline bool silentkeys(bool held, bool resends, std::int32_t sincelast) { return held && resends && sincelast > silentkeydelay; }

}  // namespace sessionrules
