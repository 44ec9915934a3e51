#include "robots/robots.h"

#include "core/readyrobot.h"
#include "robots/dash.h"
#include "robots/gateway.h"
#include "robots/mbot.h"
#include "robots/ruveviz.h"

namespace robots {

void registertypes() {
    static bool done = false;
    if (done) return;
    done = true;
    gateway::registertypes();
    mbot::registertypes();
    ruveviz::registertypes();
    dashanddot::registertypes();
    readyrobot::kinds() = {"mbot", "ruveviz", "dashanddot"};
}

}  // namespace robots
