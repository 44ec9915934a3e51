/*
 * Ties one motor's members to its record, sets two thresholds by model, and supplies its terminals
 * and drawing. fields lists each member once with its byte offset, and the blockio passed in
 * decides the direction of the copy. init___ works from model___, so the record must have been
 * loaded before it runs.
 */
#include "circuits/schematic/asi_mot.h"

namespace asics {

void asi_mot::fields(blockio& io) {
    head(io, 0);
    io.text(24, symbol___);
    io.i32(536, model___);
    io.u32(540, instance___);
    io.u32(544, num___);
    io.i32(548, etat___);
    io.i32(552, moteurpos___);
    io.i32(556, lastmoteurpos___);
    io.i32(560, moteursens___);
    io.f64(564, moteurangle___);
    io.text(572, desi___);
    io.text(1084, ref___);
    io.text(1596, fourni___);
    io.f64(2108, seuilmotor___);
    io.f64(2116, seuilminimotor___);
    io.f64(2124, speed___);
    io.f32(2132, resistance___);
    io.f32(2136, intensity___);
}

// Overwrites the thresholds the record brought in. A model outside 0 to 6 ends with seuilmotor___
// at 0 and keeps the seuilminimotor___ it was loaded with.
void asi_mot::init___() {
    seuilmotor___ = 0;
    switch (model___) {
    case 0: case 2: seuilmotor___ = 230, seuilminimotor___ = 50; break;
    case 1: seuilmotor___ = 200, seuilminimotor___ = 40; break;
    case 3: seuilmotor___ = 12, seuilminimotor___ = 6; break;
    case 4: case 5: case 6: seuilmotor___ = 200, seuilminimotor___ = 50; break;
    default: break;
    }
}

bool asi_mot::setproperties___(std::uint32_t id, const asivalue& v) {
    if (id == 0x10000002) return v.asint(etat___);
    return asisymbol::setproperties___(id, v);
}

void asi_mot::getconnexion___(int& count, std::int32_t* kinds, std::int32_t* xs, std::int32_t* ys) {
    // Appends at count, so the caller sets count beforehand and the order of the calls fixes each
    // point's index. Model 2 adds the most, seven points, and the three arrays need room for them.
    auto add = [&](int x, int y) { kinds[count] = 2, xs[count] = x, ys[count] = y, ++count; };
    int m = model___;
    if (m < 5 || m == 6) add(0, 0);
    if (m == 0 || m == 2 || m == 5 || m == 6) add(20, 0);
    add(40, 0);
    if (m == 2) add(0, 80), add(20, 80), add(40, 80);
    add(0, 40);
}

void asi_mot::draw___(std::uint32_t staticpen, std::uint32_t, std::uint32_t, std::int32_t m) {
    if (model___ != 3) return;
    pen(staticpen);
    line_(m, 0, 0, 10, 0);
    line_(m, 30, 0, 40, 0);
    Ellipse_(m, 10, -10, 30, 10);
    text_(m, "M", 10, -5, 22, 10);
}

}  // namespace asics
