#pragma once
// vantormainmenu: the start menu (scene 2) and what it hands the main scene: the mode (0 scene editor,
// 1 play or join, 2 device editor), the session code to join, and the pupil signed in under a class
// account, with the rights of the pupil's group.
#include <cstdint>
#include <string>

#include "core/vantormainmenustate.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"

class xyz;
namespace eng {
class World;
}

// The statics it hands on (mode, session code, pupil and rights, scene numbers) are vantormainmenustate's.
class vantormainmenu : public eng::Component, public vantormainmenustate {
public:
    // Fields in stored order; scene objects are set by the scene builder.
    eng::Ref<eng::Object> startingpanel, fullscreenbutton, setupbutton, versioninfo, muif, mualiasif;
    eng::Ref<eng::Object> sceneeditorpanel, deviceeditorpanel;
    eng::Ref<::xyz> xyz;
    std::int32_t lastulogtime = 0;
    bool insublogin = false, sublogged = false;

    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

    void onleveleditor();
    void onplay();
    void ondeviceeditor();
    void setup();
    void onquit();
    void onfullscreenmode();

    // A class account: signed in with a connection code, pupils sign in one by one.
    static bool connectioncodeaccount();
    // The answer of a pupil's sign-in and of the group's rights (the frame pass's steps 3 and 4).
    void subuseranswer(const std::string& answer);
    void groupanswer(const std::string& answer);
    // Sends a pupil's sign-in; false (nothing sent) when the name or the password is empty.
    bool sendsubuser(const std::string& name, const std::string& password);

    // Observer of what the menu does (the driver and tests); names and passwords never reach it.
    static inline void (*trace)(const std::string&) = nullptr;

private:
    void say(const std::string& line) const;
    void askpupil();
    void loadnext(int scene);
    std::int32_t now() const;
};

// Builds scene 2, the start menu: the three entries, session code and alias, full screen, quit.
void buildMenuScene(eng::World& w);
// Scenes 4 (device editor) and 5 (administration home) as far as they are built: a title and the way
// back to the menu.

void buildSetupScene(eng::World& w);
