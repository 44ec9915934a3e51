#pragma once
// vantormainmenustate: what the start menu hands the main scene, readable from every folder: the mode (0 scene
// editor, 1 play or join, 2 device editor), the session code to join, and the pupil signed in under a class
// account, with the rights of the pupil's group. The menu scene itself (vantormainmenu) is in mainscene/.
#include <cstdint>
#include <string>

struct vantormainmenustate {
    static inline std::int32_t mode = 0;
    static inline std::string multiusercode, multiuserdisplayname;
    static inline std::string subuserid, subusername;  // subusername "group:name"
    static inline std::string subuservisiblescenes;    // ";"-separated name prefixes the pupil may open
    static inline std::string subusercanuseeditor, subusercanusedeviceeditor;

    // Scene numbers the menu leads to.
    static constexpr int scene_signin = 1, scene_menu = 2, scene_main = 3, scene_deviceeditor = 4, scene_setup = 5;
};
