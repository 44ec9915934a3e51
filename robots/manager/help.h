#pragma once
// help: the scene editor's help button and panel: the manual, the forum, a mail to the makers and the
// videos (their addresses are settings: VANTOR_MANUAL_URL, VANTOR_FORUM_URL, VANTOR_CONTACT_MAIL,
// VANTOR_VIDEOS_URL; an empty one disables its button), and a short introduction in panels shown one after
// the other, the second pointing an arrow at the main-menu button and showing that button's tip as a
// pointer resting on it would.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"

class help : public eng::Component {
public:
    eng::Ref<eng::Object> helpbuttonobj;
    eng::Ref<eng::Component> helpbutton;  // the button's image: it pulses while shown
    eng::Ref<eng::Object> helppanelobj;
    eng::Ref<eng::Object> helpcircle;
    eng::Ref<eng::Object> sceneeditormainmenubutton;
    eng::Ref<eng::Component> sceneeditormainmenubuttonhltooltip;  // its highlightandtooltip
    // Sets that button's simulated hover (on, at pixels from the bottom left); the scene that builds the
    // button sets it (the tip's class is the main scene's).
    std::function<void(bool on, eng::vec3 at)> simulatetooltip;
    eng::Ref<eng::Object> tutoarrow;
    bool pleasemovearrow = false;
    eng::vec3 movearrowstart{0.0f}, movearrowend{0.0f};
    std::int32_t arrowmovestarttime = 0, arrowmoveendttime = 0;
    float a = 0;
    std::int32_t sa = 0;  // 0 rising, 1 falling
    static inline std::int32_t tutomode = 0, tutophase = 0;
    std::vector<eng::Ref<eng::Object>> tutopanel;  // the introduction's panels, in order
    // The panel's four link buttons: manual, forum, mail, videos.
    eng::Ref<eng::Object> manualbutton, forumbutton, contactbutton, videosbutton;

    // A setting's value (empty when unset).
    static std::string setting(const char* name);
    void onhelpbutton();
    void onhelpquitbutton();
    void onopenmanual();
    void gotoforum();
    void contactorbeck();
    void seevideos();
    // Asks whether to start the introduction.
    void tuto();
    void starttuto();
    void continuetuto();
    void stoptuto();
    // The arrow from where it is to the target's place in `seconds`.
    void movearrow(eng::Object& target, float seconds);

    void start() override;
    void fixedUpdate() override;
    bool wantsUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
};
