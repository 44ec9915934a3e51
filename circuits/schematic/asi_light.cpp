/*
 * Stores, draws and animates a family of two-terminal electrical symbols, numbered 0 to 10 by
 * model___. One routine holds the line work, split into body, left lead and right lead, so that
 * the static pass can draw it whole and the running pass can redraw single pieces in the colour of
 * a state. The running pass paints over the static one and relies on both using the same
 * coordinates. Properties let other code read and set the voltage and resistance.
 */
#include "circuits/schematic/asi_light.h"

#include <algorithm>

#include "circuits/schematic/asi.h"
#include "engine/core/text.h"

namespace asics {

// The offsets are the block's layout: numbers take 4 bytes and texts 512, as in 40 + 512 = 552. A
// field inserted in the middle would shift everything behind it.
void asi_light::fields(blockio& io) {
    io.i32(0, etat___);
    io.u32(4, selectionne___);
    io.i32(8, posx___);
    io.i32(12, posy___);
    io.i32(16, rotation___);
    io.u32(20, largeur___);
    io.u32(24, hauteur___);
    io.i32(28, etat1___);
    io.i32(32, etat2___);
    io.u32(36, color___);
    io.text(40, desi___);
    io.text(552, ref___);
    io.text(1064, fourni___);
    io.i32(1576, model___);
    io.f32(1580, fetat1___);
    io.text(1584, symbol___);
    io.u32(2096, instance___);
    io.u32(2100, num___);
    io.i32(2104, lastlightstate___);
    io.i32(2108, lightstate___);
    io.f32(2112, resistance___);
    io.f32(2116, intensity___);
    io.u32(2120, intensitywritetime___);
    io.u32(2124, lasttimeon___);
    io.f32(2128, capacitor___);
    io.f32(2132, inductor___);
    io.f32(2136, ddp___);
}

void asi_light::defaults() {
    largeur___ = 70, hauteur___ = 40, etat___ = 0, color___ = 0xffff;
    resistance___ = 100, capacitor___ = 0.1f, inductor___ = 1;
}

// Depends on model___ being set already. The model lettered "A" gets no resistance, so it drops no
// voltage, and the one lettered "V" gets 1e11 so that it draws next to no current: 24 volts give
// 2.4e-10 amperes.
void asi_light::init___() {
    if (model___ == 6) resistance___ = 0;
    if (model___ == 3) resistance___ = 1e11f, capacitor___ = 0, inductor___ = 0;
}

bool asi_light::getproperties___(std::uint32_t id, asivalue& v) {
    if (id == 0x10000001) return v = asivalue::offloat(ddp___), true;
    if (id == 0x10000009) return v = asivalue::offloat(resistance___), true;
    return asisymbol::getproperties___(id, v);
}

bool asi_light::setproperties___(std::uint32_t id, const asivalue& v) {
    if (id == 0x10000001) return v.asfloat(ddp___);
    if (id == 0x10000002) return v.asint(etat___);
    if (id == 0x10000009) return v.asfloat(resistance___);
    return asisymbol::setproperties___(id, v);
}

// The points must match the lead ends in figure. Model 5 has both on its left side, 20 apart; the
// others have one at each end of the 70 width.
void asi_light::getconnexion___(int& count, std::int32_t* kinds, std::int32_t* xs, std::int32_t* ys) {
    auto add = [&](int x, int y) { kinds[count] = 2, xs[count] = x, ys[count] = y, ++count; };
    if (model___ < 0 || model___ > 10) return;
    if (model___ == 5) add(0, 10), add(0, 30);
    else add(0, 20), add(70, 20);
}

void asi_light::terminaltexts(std::int32_t m) {
    text_(m, "1", 0, 4, 10, 14);
    text_(m, "2", 60, 4, 70, 14);
}

// The figure of each model; `part` selects the piece a run flag colours (0 body, 1 left, 2 right), -1 all.
void asi_light::figure(std::int32_t m, int part) {
    // A negative part switches all three pieces on. Models drawn wholly under body show nothing
    // for parts 1 and 2, so the running pass colours their leads with its own lines.
    bool all = part < 0, body = all || part == 0, left = all || part == 1, right = all || part == 2;
    switch (model___) {
    case 0: case 3: case 6:
        if (left) line_(m, 0, 20, 20, 20);
        if (right) line_(m, 50, 20, 70, 20);
        if (body) Ellipse_(m, 20, 5, 50, 35);
        if (body && model___ == 0) line_(m, 25, 10, 45, 30), line_(m, 25, 30, 45, 10);
        break;
    case 1:
        if (left) polyline_(m, {0, 20, 30, 20, 30, 25});
        if (body) {
            Rectangle_(m, 25, 25, 45, 35);
            polyline_(m, {30, 35, 27, 55, 45, 50, 40, 34});
        }
        if (right) line_(m, 40, 25, 40, 20), line_(m, 40, 20, 70, 20);
        break;
    case 2:
        if (body) polyline_(m, {0, 20, 15, 20, 15, 0, 25, 0, 25, 40, 35, 40, 35, 0, 45, 0, 45, 40, 55, 40, 55, 20, 70, 20});
        break;
    case 4:
        if (body) {
            line_(m, 0, 20, 20, 20);
            Rectangle_(m, 20, -10, 50, 50);
            line_(m, 50, 20, 70, 20);
            polyline_(m, {30, 40, 40, 20, 30, 20, 40, 0});
            // The arrow's head is a closed triangle, as every polygon: an outline whatever the brush.
            std::int32_t head[] = {40, 0, 40, 8, 33, 5};
            Polygon_(m, head, 3);
        }
        break;
    case 5:
        if (body) {
            Ellipse_(m, 15, 0, 55, 40);
            line_(m, 0, 10, 18, 10);
            line_(m, 0, 30, 18, 30);
            polyline_(m, {35, 0, 70, 0, 70, 20, 54, 20});
        }
        break;
    case 7: case 8:
        if (body) {
            line_(m, 0, 20, 15, 20);
            line_(m, 55, 20, 70, 20);
            Rectangle_(m, 15, 15, 55, 25);
            if (model___ == 8) {
                line_(m, 20, 35, 50, 5);
                line_(m, 50, 5, 43, 7);
                line_(m, 50, 5, 49, 12);
            }
        }
        break;
    case 9:
        if (body) {
            line_(m, 0, 20, 30, 20);
            line_(m, 30, 0, 30, 40);
            line_(m, 40, 0, 40, 40);
            line_(m, 40, 20, 70, 20);
        }
        break;
    case 10:
        if (body) {
            line_(m, 0, 20, 10, 20);
            line_(m, 55, 20, 70, 20);
            // Three loops, each 15 wide, fill the gap between the leads from 10 to 55.
            Arc_(m, 10, 10, 25, 30, 0, 0, 0, 0);
            Arc_(m, 25, 10, 40, 30, 0, 0, 0, 0);
            Arc_(m, 40, 10, 55, 30, 0, 0, 0, 0);
        }
        break;
    default: break;
    }
}

void asi_light::draw___(std::uint32_t staticpen, std::uint32_t, std::uint32_t, std::int32_t m) {
    if (model___ < 0 || model___ > 10) return;
    pen(staticpen);
    figure(m, -1);
    if (model___ == 1 || model___ == 2 || model___ == 4 || model___ == 5 || model___ == 9 || model___ == 10) terminaltexts(m);
    if (model___ == 3) text_(m, "V", 20, 10, 30, 20);
    if (model___ == 6) text_(m, "A", 20, 10, 30, 20);
}

void asi_light::visudraw___(std::uint32_t truepen, std::uint32_t falsepen, std::uint32_t, std::int32_t m) {
    // A state of exactly 1 takes the true pen; 0, -1 and any other value take the false one.
    auto flag = [&](std::int32_t f) { return f == 1 ? truepen : falsepen; };
    switch (model___) {
    case 0: {
        // The lamp fills as it glows: each channel rises from the lamp colour towards white as etat falls.
        int lvl = 255 - std::min(255, std::max(0, etat___));
        // lvl is a floor under each channel. With colour 0xffff, etat 0 gives a floor of 255 and
        // plain white, etat 100 a floor of 155 and a pale yellow 0xFFFFFF9B, and etat 255 the full
        // yellow.
        auto ch = [&](int shift) { return std::max(lvl, int((color___ >> shift) & 0xFF)); };
        // The lamp colour keeps red in its lowest byte while the brush wants it in bits 16 to 23,
        // so the channels are taken apart and packed again in the other order.
        std::uint32_t r = std::uint32_t(ch(0)), g = std::uint32_t(ch(8)), b = std::uint32_t(ch(16));
        brush(0xFF000000u | (r << 16) | (g << 8) | b);
        Ellipse_(m, 20, 5, 50, 35);
        // The brush must be emptied before the second ellipse, or that would fill again instead of
        // drawing the rim.
        brush(asi::NULL_BRUSH);
        pen(flag(etat1___));
        figure(m, 1);
        pen(flag(etat2___));
        figure(m, 2);
        // The fill has covered the outline and cross from the static pass, so both are drawn once
        // more on top.
        pen(asi::staticpen);
        Ellipse_(m, 20, 5, 50, 35);
        line_(m, 25, 10, 45, 30);
        line_(m, 25, 30, 45, 10);
        break;
    }
    case 1:
        pen(flag(etat1___)); figure(m, 1);
        pen(flag(etat2___)); figure(m, 2);
        pen(flag(etat___)); figure(m, 0);
        break;
    case 2:
        pen(flag(etat___));
        figure(m, 0);
        break;
    // The body alone (the rectangle, the ellipse) or the leads alone take the state's pen.
    case 4: pen(flag(etat___)); Rectangle_(m, 20, -10, 50, 50); break;
    case 5: pen(flag(etat___)); Ellipse_(m, 15, 0, 55, 40); break;
    case 7: case 8: pen(flag(etat___)); line_(m, 0, 20, 15, 20); line_(m, 55, 20, 70, 20); break;
    case 9: pen(flag(etat___)); line_(m, 0, 20, 30, 20); line_(m, 40, 20, 70, 20); break;
    case 10: pen(flag(etat___)); line_(m, 0, 20, 10, 20); line_(m, 55, 20, 70, 20); break;
    // The leads take their own two states, and the reading ddp___ is written in the static pen,
    // below the letter that draw___ placed.
    case 3: case 6: {
        pen(flag(etat1___)); figure(m, 1);
        pen(flag(etat2___)); figure(m, 2);
        pen(asi::staticpen);
        text_(m, eng::text::format(double(ddp___), "0.000"), 20, 20, 40, 40);
        break;
    }
    default: break;
    }
}

}  // namespace asics
