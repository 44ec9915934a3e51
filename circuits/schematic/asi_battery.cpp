/*
 * Lays out the battery's record, exposes its voltage as a property and draws it. The voltage has
 * id 0x10000003, which the conversion to a circuit reads; id 0x10000004 sets the overload flag,
 * and visudraw___ shows a crossed box while it is set. Ids not handled here go to the base class.
 */
#include "circuits/schematic/asi_battery.h"

namespace asics {

void asi_battery::fields(blockio& io) {
    head(io, 0);
    io.text(24, desi___);
    io.text(536, ref___);
    io.text(1048, fourni___);
    io.f32(1560, tension___);
    io.f64(1564, delta___);
    io.b32(1572, shortcircuit___);
}

bool asi_battery::getproperties___(std::uint32_t id, asivalue& v) {
    if (id == 0x10000003) {
        v = asivalue::offloat(tension___);
        return true;
    }
    return asisymbol::getproperties___(id, v);
}

bool asi_battery::setproperties___(std::uint32_t id, const asivalue& v) {
    if (id == 0x10000003) return v.asfloat(tension___);
    if (id == 0x10000004) return v.asbool(shortcircuit___);
    return asisymbol::setproperties___(id, v);
}

void asi_battery::getconnexion___(int& count, std::int32_t* kinds, std::int32_t* xs, std::int32_t* ys) {
    // Point 0 becomes the source's lead and point 1 the end behind its series resistor, so
    // swapping them would turn the battery round in the circuit.
    kinds[0] = 2, xs[0] = 0, ys[0] = 20;
    kinds[1] = 2, xs[1] = 80, ys[1] = 20;
    count = 2;
}

// The figure spans 80 x 40 while the default size is 40 x 80, as the symbol library has it.
void asi_battery::draw___(std::uint32_t staticpen, std::uint32_t, std::uint32_t, std::int32_t m) {
    pen(staticpen);
    line_(m, 0, 20, 35, 20);
    line_(m, 35, 0, 35, 40);
    for (int x = 44; x <= 46; ++x) line_(m, x, 15, x, 25);
    line_(m, 45, 20, 80, 20);
}

void asi_battery::visudraw___(std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t m) {
    if (!shortcircuit___) return;
    pen(0xFFFF0000);
    Rectangle_(m, 0, 0, 80, 40);
    line_(m, 0, 0, 80, 40);
    line_(m, 0, 40, 80, 0);
}

}  // namespace asics
