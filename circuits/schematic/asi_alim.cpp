/*
 * Gives the two supply symbols their record layout, their single connection point at (20, 50) and
 * their two drawings. The subclass's high() alone decides the label and the run-time pen.
 */
#include "circuits/schematic/asi_alim.h"

namespace asics {

void asi_alim::fields(blockio& io) {
    head(io, 0);
    io.text(24, desi___);
    io.text(536, ref___);
    io.text(1048, fourni___);
    io.text(1560, scsymbol___);
    io.f64(2072, delta___);
    io.u32(2080, num___);
    io.i32(2084, shortcircuit___);
}

void asi_alim::getconnexion___(int& count, std::int32_t* kinds, std::int32_t* xs, std::int32_t* ys) {
    kinds[0] = 2, xs[0] = 20, ys[0] = 50;
    count = 1;
}

void asi_alim::draw___(std::uint32_t staticpen, std::uint32_t, std::uint32_t, std::int32_t m) {
    pen(staticpen);
    Ellipse_(m, 5, 5, 35, 35);
    line_(m, 20, 35, 20, 50);
    text_(m, high() ? "24V" : "0V", 0, 0, 40, 40);
}

void asi_alim::visudraw___(std::uint32_t truepen, std::uint32_t falsepen, std::uint32_t, std::int32_t m) {
    // Redraws just the lead, in truepen for 24 V and falsepen for 0 V.
    pen(high() ? truepen : falsepen);
    line_(m, 20, 35, 20, 50);
}

}  // namespace asics
