/*
 * Loads, draws and answers for a two-lead diode, its light-emitting variant and a four-lead
 * opto-coupler, all told apart by model___. The figure, the connection points and the reported
 * width each branch on that number, so a change to one model must be made in all three. The static
 * figure is drawn first, and the run-time pass adds a mark over it when the part is destroyed.
 */
#include "circuits/schematic/asi_led.h"

#include "circuits/schematic/asi.h"

namespace asics {

// The offsets are the block's layout and must not move. Each text takes 512 bytes (52 + 512 =
// 564), and the last field ends at 1608 + 4 = 1612, the value of blocksize.
void asi_led::fields(blockio& io) {
    head(io, 0);
    io.i32(24, model___);
    io.u32(28, truecolor___);
    io.u32(32, falsecolor___);
    io.i32(36, etat1___);
    io.i32(40, etat2___);
    io.f64(44, seuiltension___);
    io.text(52, desi___);
    io.text(564, ref___);
    io.text(1076, fourni___);
    io.f64(1588, fetat1___);
    io.u32(1596, color___);
    io.i32(1600, unit___);
    io.u32(1604, remplissage___);
    io.b32(1608, destroyed___);
}

bool asi_led::getproperties___(std::uint32_t id, asivalue& v) {
    if (id == 0) {
        // The diodes' figure is half their stored width; other models have no size at all.
        if (model___ == 0 || model___ == 2) return v = asivalue::ofuint(largeur___ / 2), true;
        if (model___ == 1) return v = asivalue::ofuint(largeur___), true;
        return false;
    }
    return asisymbol::getproperties___(id, v);
}

bool asi_led::setproperties___(std::uint32_t id, const asivalue& v) {
    if (id == 0x10000014) return v.asbool(destroyed___);
    return asisymbol::setproperties___(id, v);
}

// The points must stay on the ends of the leads in draw___. The caller's count is advanced, not
// reset, so it has to come in as zero.
void asi_led::getconnexion___(int& count, std::int32_t* kinds, std::int32_t* xs, std::int32_t* ys) {
    auto add = [&](int x, int y) { kinds[count] = 2, xs[count] = x, ys[count] = y, ++count; };
    if (model___ == 0 || model___ == 2) add(0, 10), add(30, 10);
    else if (model___ == 1) add(0, 10), add(0, 30), add(60, 10), add(60, 30);
}

void asi_led::draw___(std::uint32_t staticpen, std::uint32_t, std::uint32_t, std::int32_t m) {
    pen(staticpen);
    auto triangle = [&](std::initializer_list<std::int32_t> xy) {
        // Room for four points; a longer list would overrun the array.
        std::int32_t p[8];
        int n = 0;
        for (auto v : xy) p[n++] = v;
        Polygon_(m, p, n / 2);
    };
    if (model___ == 0 || model___ == 2) {
        // The plain diode's lead runs through the triangle to the far side, while the other
        // model's stops at the triangle's base.
        if (model___ == 0) line_(m, 0, 10, 30, 10);
        else line_(m, 0, 10, 10, 10);
        line_(m, 20, 0, 20, 20);
        brush(asi::BLACK_BRUSH);
        triangle({10, 0, 10, 20, 20, 10});
        brush(asi::NULL_BRUSH);
        if (model___ == 2) {
            // Light arrows, each head 5 left and 5 down of its tip.
            line_(m, 18, 0, 30, -12);
            polyline_(m, {25, -12, 30, -12, 30, -7});
            line_(m, 28, -2, 40, -14);
            polyline_(m, {35, -14, 40, -14, 40, -9});
        }
    } else if (model___ == 1) {
        Rectangle_(m, 0, 0, 60, 40);
        polyline_(m, {0, 10, 10, 10, 10, 30, 0, 30});
        triangle({10, 22, 5, 17, 15, 17});
        line_(m, 5, 22, 15, 22);
        line_(m, 20, 20, 30, 20);
        triangle({30, 20, 25, 17, 25, 23});
        line_(m, 35, 15, 35, 25);
        polyline_(m, {35, 20, 50, 10, 60, 10});
        polyline_(m, {35, 20, 50, 30, 60, 30});
        triangle({50, 30, 46, 25, 43, 28});
    }
}

void asi_led::visudraw___(std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t m) {
    // Destruction shows on model 2 alone, as a red box with a cross over the 30 by 20 figure.
    if (model___ != 2 || !destroyed___) return;
    pen(0xFFFF0000);
    Rectangle_(m, 0, 0, 30, 20);
    line_(m, 0, 0, 30, 20);
    line_(m, 0, 20, 30, 0);
}

}  // namespace asics
