#pragma once
// login: the signed-in account as the sign-in screen leaves it for the scenes (filled by the local
// sign-in from its answer). Never logged, never exposed to programs.
#include <string>

class login {
public:
    static inline std::string vantoruserid, vantorusername, vantorfullname, vantoruserstatus;
    static inline std::string lastconnectioncode, connectionusername, connectionpassword;
    static inline std::string pleaseselectmode;
    static inline std::string pleasesloadscene;      // a scene name the main scene opens when idle
    static inline std::string pleaseseshowaitscreen;  // "1": the main scene starts behind the wait overlay
};

// startwebgl: start-up switches of the embedded player.
class startwebgl {
public:
    static inline bool dizizidaderir = false;  // the player-only load button is hidden
};

// theme: the interface theme (1 swaps the toolbar sprites).
class theme {
public:
    static inline int thetheme = 0;
};
