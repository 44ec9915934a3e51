#pragma once
// The script driver's block editor commands:
//   blocks open NAME             the block editor opened on the device's block program, as its edit button does
//   blocks dump NAME             the device's block program, one line a block, then its ZERAVURA text
//   blocks layout                palette, program boxes, literal slots, palette buttons and categories as last drawn, in
//                                window pixels (x right, y down from the window's top left)
//   blocks drag X1 Y1 X2 Y2      a press at one window pixel, moved in steps to the other, released
//   blocks click X Y             a press and release at a window pixel
//   blocks dragpalette CAT ID X Y  category CAT clicked, its palette block ID (hexadecimal) dragged to X Y
//   blocks dragunder N M         program block N dragged by its top-left corner to the bottom of block M
//   blocks waitfile FILE [SECONDS]  frames until FILE exists (a test driving the window says it is done)
//   blocks buttons               the editor's file and send buttons: shown or hidden, window rectangle
//   blocks press export|import|send [PATH]   a button pressed; its dialog answered with PATH, or left open
// Window pixels are what a screenshot and a real pointer use; the driver's `pointer` takes engine pixels.
#include <functional>
#include <string>
#include <vector>

namespace eng {
class World;
class Object;
}  // namespace eng

namespace scriptblocks {

struct hooks {
    eng::World& world;
    std::function<void()> frame;
    std::function<void(const std::string&)> out;
    std::function<void(const std::string&)> fail;  // does not return
    std::function<void(const std::string&)> bad;   // does not return
    std::function<eng::Object*(const std::string&)> device;
};

void command(hooks& h, const std::vector<std::string>& a);
// While the block editor is open: its program blocks and literal slots in window pixels
// ("program I at X Y W H", "slot I K at X Y W H"); nothing otherwise.
void shown(hooks& h);

}  // namespace scriptblocks
