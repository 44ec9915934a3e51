#pragma once
// The gallery: every control and widget on one screen, each named after its kind, printing its events.
// Shared by `vantor --ui-gallery` and the vantor-ui harness.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/world.h"

namespace eng {
class Object;
}

namespace eng::widgets {

class Gallery {
public:
    // Builds the gallery in the world; print receives one line per event ("event PATH key=value").
    Gallery(World& w, std::function<void(const std::string&)> print);

    eng::Object& canvas() const { return *canvas_; }
    // An object by path from the gallery canvas ("InputField", "Dropdown/Dropdown List/Viewport/Content/#4");
    // "Canvas" is the canvas itself; nullptr when it names nothing.
    eng::Object* find(const std::string& path) const;
    // The dump lines of an object ("PATH key=value"), or of the clipboard for "clipboard".
    std::vector<std::string> dump(const std::string& path) const;
    // "layout PATH x y w h" for each gallery object, pixels from the top left of the screen.
    std::vector<std::string> layout() const;
    // "layout Dialog/NAME/PART x y w h" for the parts of each open dialog's box (and the rows of its
    // lists, "List/Row_0"), blanks in names written "_"; empty while no dialog is open.
    std::vector<std::string> dialogLayout() const;

private:
    World& world_;
    eng::Object* canvas_ = nullptr;
    std::function<void(const std::string&)> print_;
    std::vector<std::string> names_;
};

// Escapes a dumped value: "\n" and "\\".
std::string escapeDump(const std::string& v);

}  // namespace eng::widgets
