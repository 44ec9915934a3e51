#pragma once
// mainscript: what the classroom screens hand the main scene (a pupil's solution or challenge to open).
#include <string>

class mainscript {
public:
    static inline std::string pleaseopensubuserid, pleaseopensceneid, pleaseopensubusedchallenge;
    // A random alias of letters and digits (a session join without a typed name).
    static std::string randomstring();
};
