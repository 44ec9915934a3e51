#pragma once
// The floating console of a device: a panel that follows the device on screen and shows the last lines
// its program printed. Devices carry the panel as the root's second child named "miniconsolepanel"; a
// panel that arrived without its interface (the object stream keeps no interface parts) gets the standard
// one when it first opens: a screen canvas scaled from 1024 x 1024, under its first child a title label
// and the text field.
namespace eng {
class Object;
}
class msystem;

namespace miniconsole {

// Builds the interface on a "miniconsolepanel" object when it has no text field; true when it has one.
bool ensure(eng::Object& panel);
// A new panel as the root's second child (a first child is made when the root has none). The panel.
eng::Object& make(eng::Object& root);
// Per frame while shown: the field shows the console text and stands at the console's screen position.
void sync(msystem& m);

}  // namespace miniconsole
