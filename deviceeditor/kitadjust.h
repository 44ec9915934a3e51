#pragma once
// kitadjust: how the scene-editing kit shows and picks devices in the device editor (mode 2: every part of
// a device is registered and picked) and in the main scene (whole devices): library names and labels in the
// interface language, the hovered label, each preview button's picture, registration and the hit filter;
// in the main scene also the server's devices in the libraries, a tap selecting the device, and the Shift
// hover highlight.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace eng {
class Object;
class Texture2D;
namespace kit {
class EditKit;
class Libraries;
class LibraryView;
enum class RegistrationMode;
}  // namespace kit
}  // namespace eng

namespace kitadjust {
constexpr int editormode = 2;
// The rules, one by one.
std::string libraryname(const std::string& name);
std::string buttonlabel(const std::string& name);   // names with "[" in the interface language
std::string hoveredlabel(const std::string& name);  // ten blanks and the name; nothing for no name
std::shared_ptr<eng::Texture2D> buttonpicture(eng::Object& templ);  // msystem's icon, else msubsystem's
eng::kit::RegistrationMode registration(int mode);
bool keephit(eng::Object& hit, int mode);
// The items a library of the main scene lists, as indices into its items: misystems' server devices whose
// category is the library's name, then the library's own items, then, for the "My devices" library when it
// has none of its own, the server devices without a category. A server device becomes an item of the
// library the first time that library lists it.
std::vector<int> libraryitems(eng::kit::Libraries& libs, int library);
// What a tap in the main scene selects: each tapped object's hierarchy (up to an object group, which stays
// whole) gives every device (msystem) in it. With the kit ignoring object groups the tap is left as it is.
void devicesof(std::vector<eng::Object*>& selection, bool ignoregroups);
// Installs them on the kit and its library view; pickAllowed false makes the kit ignore a pick. A mode
// other than the editor's adds the main scene's rules and a shifthover on the kit's object.
void install(eng::kit::EditKit& kit, eng::kit::LibraryView& view, int mode, std::function<bool()> pickAllowed);

// The main scene's hover highlight: while Left Shift is held (in player mode, or with no block or Python
// editor open and no colour picker shown) the device under the pointer is highlighted, bouncing without an
// outline, and every other highlight goes; releasing Shift keeps the last one.
class shifthover final : public eng::Component {
public:
    eng::kit::EditKit* kit = nullptr;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
};
}  // namespace kitadjust
