#pragma once
// kitadjust: how the scene-editing kit shows and picks devices in the device editor (mode 2: every part of
// a device is registered and picked) and in the main scene (whole devices): library names and labels in the
// interface language, the hovered label, each preview button's picture, registration and the hit filter.
#include <functional>
#include <memory>
#include <string>

namespace eng {
class Object;
class Texture2D;
namespace kit {
class EditKit;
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
// Installs them on the kit and its library view; pickAllowed false makes the kit ignore a pick.
void install(eng::kit::EditKit& kit, eng::kit::LibraryView& view, int mode, std::function<bool()> pickAllowed);
}  // namespace kitadjust
