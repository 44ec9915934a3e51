#pragma once
// Scene 4, the device editor, and the loading of its parts libraries.
#include <string>
#include <vector>

class vantordeviceeditor;
namespace eng {
class Object;
class World;
namespace kit {
class Libraries;
}
}  // namespace eng

void buildDeviceEditorScene(eng::World& w);

namespace deviceeditorscene {
// Makes the libraries data/deviceeditor/libraries.json lists, each item's template from data/parts; the
// reasons of the items that could not be made (err: the file itself).
std::vector<std::string> loadlibraries(eng::kit::Libraries& libs, eng::World& w, std::string& err);
// The library and item whose template is the part of that internal name.
bool findinternal(eng::kit::Libraries& libs, const std::string& internalname, int& library, int& item);
// The interface editor of a block-interface part, its palette view and runner, hooked to the editor.
void buildinterface(eng::Object* canvasroot, vantordeviceeditor& ed);
}  // namespace deviceeditorscene
