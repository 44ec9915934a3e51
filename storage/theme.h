#pragma once
// theme: the interface theme (1 themed pictures, 0 the authored ones), the loading animation's stripes,
// and the components a browser build carries (the close hook, the text-field list, the message gateway).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace eng {
class World;
namespace ui {
struct Sprite;
}
}  // namespace eng
class xyz;

class theme : public eng::Component {
public:
    static inline int thetheme = 1;
    void start() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
    // Every image and raw image, inactive ones included, whose picture has a themed picture of the same
    // name shows that one; the others stay. Nothing when thetheme is 0.
    static void doit(eng::World& w);
    // The themed picture of a name (data/theme/<name>.png), none when there is no such picture.
    static inline std::function<std::shared_ptr<eng::ui::Sprite>(const std::string&)> themed;
    static std::shared_ptr<eng::ui::Sprite> themedfile(const std::string& name);
};

class transition : public eng::Component {
public:
    eng::Ref<eng::Object> item, itemsparent, img1, img2;
    std::int32_t icount = 0, i = 0;
    // Screen width in canvas units; 0: the canvas's.
    float screenwidth = 0;

    void start() override;
    void fixedUpdate() override { step(); }
    bool wantsFixedUpdate() const override { return true; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
    void step();
    // The stripes' x positions for a screen width: 125, 200, ... while x < width + 200.
    static std::vector<float> stripesfor(float width);
    // One step of the stripes: each moves 1 left, one below -100 jumps to 75 past the rightmost
    // (at least 0) as it stood before the step.
    static void movestripes(std::vector<float>& xs);
    std::vector<eng::Object*> stripes;
};

class OnCloseFromWebGL : public eng::Component {
public:
    eng::Ref<::xyz> xyz;
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
    bool wantsFixedUpdate() const override { return false; }
    // The application closing: a pupil still signed in (subuserid, the menu's) is signed out; nothing
    // is sent without a pupil. Returns whether a request left.
    bool OnClose(const std::string& subuserid);
    // The window closing: OnClose with the menu's pupil, given up to a second to leave.
    void onApplicationQuit() override;
};

class newwebglinputtext : public eng::Component {
public:
    std::vector<eng::Ref<eng::Object>> IFS;
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
    bool wantsFixedUpdate() const override { return false; }
};

class mtgateway : public eng::Component {
public:
    std::string savemess = "blank";
    std::vector<eng::Ref<eng::Object>> G;
    std::string show;
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
    bool wantsFixedUpdate() const override { return false; }
    void start() override;
    // Keeps a message; "login:" ones are recognised and kept the same way (no effect on the program).
    void message(const std::string& m);
};
