#pragma once
// The built-in block catalogue (French texts, which are also the translation keys), a device's palette
// built from it, and the mapping of option values to the current language.
#include <string>

#include "blocks/zeravura.h"

namespace eng {
class Object;
class World;
}  // namespace eng
class blockdevice;

namespace blockcatalogue {

// The five built-in categories and the thirty built-in blocks, lines joined by CR LF.
extern const std::string builtincats;
extern const std::string builtinblocks;
// The 41 key options in keystats order, as the key starters list them.
extern const char* const keyoptions;

// The device component of an object (nullptr when it carries none).
blockdevice* deviceof(eng::Object* o);

// "(édition...)" translated, then the display names of every device of the world sorted ordinally
// ignoring case, joined by ";", "#" written "$SHARP$"; every "$syslist$" of s is replaced by that list.
std::string replacesyslist(eng::World& world, const std::string& s);

// Builds the palette (zeravura::_iScs, iSis) for device o: the built-in texts translated, the device's
// own definitions and the system list. Nothing happens when o is no device.
void initblockandcats(eng::Object* o);
// Number of palette builds asked for so far (the option mapping costs two per value it tries to map).
inline int buildcount = 0;

// While one is alive, palette builds list the world's devices under the names the first build found, and
// a build from the same texts as the last one keeps the palette that one made: a scene's load builds a
// palette for each programmed device, each listing every device. The holder adds, removes and renames no
// device, and draws nothing, while it lives.
class samedevices {
public:
    samedevices();
    ~samedevices();
    samedevices(const samedevices&) = delete;
    samedevices& operator=(const samedevices&) = delete;
};

// Maps option values that are not among their block's current options through the paired language
// (fr <-> en, any other language <-> fr). Changes iS in place.
void iS_fixoptions(_iS& iS, eng::Object* o);

}  // namespace blockcatalogue
