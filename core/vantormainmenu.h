#pragma once
// vantormainmenu: what the start menu hands the main scene: the mode (0 editor, 1 player), the session
// code to join, and the pupil signed in under a teacher's account.
#include <cstdint>
#include <string>

class vantormainmenu {
public:
    static inline std::int32_t mode = 0;
    static inline std::string multiusercode, multiuserdisplayname;
    static inline std::string subuserid, subusername;  // subusername "group:name"
    static inline std::string subuservisiblescenes;    // ";"-separated name prefixes the pupil may open
    static inline std::string subusercanuseeditor, subusercanusedeviceeditor;
};
