// Any answers to a pupil's sign-in and to the group's rights: never a crash, and the sign-in always
// leaves "in progress" unless the group's rights were asked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mainscene/vantormainmenu.h"
#include "engine/core/world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static eng::World* w = [] {
        auto* world = new eng::World;
        world->makeCurrent();
        return world;
    }();
    static vantormainmenu* menu = w->create("menu")->add<vantormainmenu>();
    std::string all(reinterpret_cast<const char*>(data), size);
    const auto cut = all.find('\n');
    const std::string a = all.substr(0, cut), b = cut == std::string::npos ? "" : all.substr(cut + 1);
    vantormainmenu::subusername = "p";  // no group: the first answer decides
    menu->insublogin = true;
    menu->sublogged = false;
    menu->subuseranswer(a);
    if (menu->insublogin) __builtin_trap();
    menu->insublogin = true;
    menu->groupanswer(b);
    if (menu->insublogin || !menu->sublogged) __builtin_trap();
    return 0;
}
