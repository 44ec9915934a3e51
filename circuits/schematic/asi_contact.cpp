/*
 * Lays out, connects, draws and operates a contact symbol, all steered by model___. The model
 * number picks a family (normally closed, normally open, change-over or sensor), which decides the
 * connection points and the figure. draw___ makes the static figure with labels and actuator,
 * while visudraw___ redraws the poles with pens chosen from the _etat arrays; both go through
 * pole() or sensorfigure(), which take the blade position from value___. mouseevent___ changes
 * value___ and writes it out under the symbol's name.
 */
#include "circuits/schematic/asi_contact.h"

#include <algorithm>

#include "circuits/schematic/asi.h"

namespace asics {

namespace {
bool among(int m, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), m) != set.end(); }
}  // namespace

// These two lists, changeover() and sensor() share no number and together cover 0 to 43, so a new
// model has to join exactly one of them. A number in none still gets two connection points per
// pole but no figure.
bool asi_contact::normallyclosed(int m) { return among(m, {1, 3, 5, 7, 9, 11, 15, 18, 23, 27, 34, 36, 38, 40, 42}); }
bool asi_contact::normallyopen(int m) {
    return among(m, {0, 2, 4, 6, 8, 10, 14, 16, 17, 19, 20, 21, 22, 26, 33, 35, 37, 39, 41});
}
bool asi_contact::haszone(int m) {
    return among(m, {4, 5, 12, 13, 14, 15, 19, 20, 22, 23, 24, 25, 26, 27, 37, 38, 39, 40, 43});
}

void asi_contact::fields(blockio& io) {
    // Offsets are fixed places in the record. A text takes 512 bytes, so symbol___ at 24 is
    // followed by model___ at 536, and moving a field would make existing records read wrongly.
    head(io, 0);
    io.text(24, symbol___);
    io.i32(536, model___);
    io.u32(540, instance___);
    io.i32(544, value___);
    io.u32(548, num___);
    io.i32(552, dummy1___);
    io.i32(556, dummy2___);
    io.i32(560, quickread___);
    io.u32(564, ncontact___);
    io.arr(568, _etat1___);
    io.arr(1080, _etat2___);
    io.arr(1592, _etat3___);
    io.f64(2104, tempo___);
    io.u32(2112, valtempo___);
    io.i32(2116, tempolancee___);
    io.i32(2120, tempofinie___);
    io.i32(2124, lastvalue___);
    io.u32(2128, valtempo2___);
    io.i32(2132, tempolancee2___);
    io.i32(2136, tempofinie2___);
    io.i32(2140, lastvalue2___);
    io.i32(2144, sens___);
    io.text(2148, desi___);
    io.text(2660, ref___);
    io.text(3172, fourni___);
    io.i32(3684, initialstate___);
    io.arr(3688, _etat4___);
    io.f32(4200, resistance___);
    io.f32(4204, intensity___);
    io.i32(4208, shortcircuit___);
    io.i32(4212, pagenum___);
}

void asi_contact::defaults() {
    largeur___ = 70, hauteur___ = 40, ncontact___ = 1, tempo___ = 0.1;
    value___ = 0, valtempo___ = valtempo2___ = 0;
    tempolancee___ = tempofinie___ = lastvalue___ = tempolancee2___ = tempofinie2___ = lastvalue2___ = 0;
    resistance___ = 0;
    _etat1___.fill(0), _etat2___.fill(0), _etat3___.fill(0), _etat4___.fill(0);
}

// The record's pole count comes from the file; the state arrays hold 128 entries.
int asi_contact::poles() const { return int(std::min<std::uint32_t>(std::max<std::uint32_t>(ncontact___, 1), 128)); }

bool asi_contact::getproperties___(std::uint32_t id, asivalue& v) {
    if (id == 0x10000006) return v = asivalue::ofint(value___), true;
    return asisymbol::getproperties___(id, v);
}

bool asi_contact::setproperties___(std::uint32_t id, const asivalue& v) {
    if (id == 0x10000006) return v.asint(value___);
    return asisymbol::setproperties___(id, v);
}

void asi_contact::getconnexion___(int& count, std::int32_t* kinds, std::int32_t* xs, std::int32_t* ys) {
    // Points are appended to the caller's count, which therefore has to start at 0. Their order
    // matters, because the conversion to a circuit treats points 0 and 1 as the element's two
    // leads.
    auto add = [&](int x, int y) {
        if (count >= 128) return;  // at most 128 points: the rest are dropped
        kinds[count] = 2, xs[count] = x, ys[count] = y, ++count;
    };
    int m = model___;
    if (sensor(m)) {
        add(0, 30), add(70, 30), add(20, 70);
        return;
    }
    // Pole k sits at y = 30 + 20 * k, as in pole(). With two points per pole the 128 places are
    // used up after 64 poles, so later poles get none.
    for (int k = 0; k < poles(); ++k) {
        int y = 30 + 20 * k;
        // In the change-over models the common lead comes first, then the lower contact, then the
        // upper one: the first pole of model 12 gives (0, 30), (70, 30) and (70, 20).
        if (m == 12 || m == 43) add(0, y), add(70, y), add(70, y - 10);
        else if (m == 13) add(0, y), add(70, y + 10), add(70, y - 10);
        else if (m == 24) add(70, y), add(0, y), add(0, y - 10);
        else if (m == 25) add(70, y), add(0, y + 10), add(0, y - 10);
        else add(0, y), add(70, y);
    }
}

// The blade position follows value___ while the pens come from the caller, so movement and live
// colours are independent. A model outside the three contact families draws nothing.
void asi_contact::pole(std::int32_t m, int k, std::uint32_t left, std::uint32_t right, std::uint32_t third) {
    int md = model___;
    double y = 30 + 20 * k;
    bool on = value___ != 0;
    if (normallyclosed(md)) {
        pen(left);
        line_(m, 0, y, 25, y);
        // The fixed contact hangs down to y + 12. At rest the blade crosses it and ends at (47, y
        // + 12); operated, it ends at (45, y + 15), three units below.
        if (on) line_(m, 25, y, 45, y + 15);
        else line_(m, 25, y, 47, y + 12);
        if (md == 18) {
            if (on) polyline_(m, {25, y, 40, y + 2, 35, y + 8});
            else polyline_(m, {25, y, 40, y - 2, 37, y + 6});
        }
        pen(right);
        polyline_(m, {45, y + 12, 45, y, 70, y});
        if (md == 15 || md == 23 || md == 27) {
            brush(asi::WHITE_BRUSH);
            Ellipse_(m, 45, y - 2, 50, y + 2);
            // Goes back to the hollow brush, so that shapes drawn later are not filled white.
            brush(asi::NULL_BRUSH);
            Ellipse_(m, 45, y - 2, 50, y + 2);
        }
    } else if (normallyopen(md)) {
        pen(left);
        line_(m, 0, y, 25, y);
        // Open, the tip is ten units above the lead; closed, it drops to the lead at x = 44.
        // Models 0 and 16 put a circle wherever the tip ended up.
        double tipx = md == 19 ? 39 : 40, tipy = y - 10;
        if (on) {
            line_(m, 26, y, 44, y);
            tipx = 44, tipy = y;
        } else if (md == 17) {
            polyline_(m, {25, y, 32, y - 3, 40, y - 10});
        } else {
            line_(m, 25, y, tipx, tipy);
        }
        if (md == 0) Ellipse_(m, 23, y - 2, 27, y + 2), Ellipse_(m, tipx - 2, tipy - 2, tipx + 2, tipy + 2);
        if (md == 16) Ellipse_(m, tipx - 2, tipy - 2, tipx + 2, tipy + 2);
        if (md == 19) {
            if (on) Rectangle_(m, 28, y - 5, 42, y + 5);
            else {
                std::int32_t p[8] = {28, std::int32_t(y - 4), 30, std::int32_t(y - 7), 39, std::int32_t(y - 12),
                                     37, std::int32_t(y - 9)};
                Polygon_(m, p, 4);
            }
        }
        pen(right);
        line_(m, 45, y, 70, y);
        if (md == 14 || md == 22) Ellipse_(m, 42, y - 2, 46, y + 2);
        if (md == 19 || md == 20 || md == 26) line_(m, 45, y - 4, 45, y + 5);
        if (md == 26) Ellipse_(m, 41, 28, 45, 32);
        if (md == 21) line_(m, 40, y - 5, 50, y + 5), line_(m, 40, y + 5, 50, y - 5);
    } else if (changeover(md)) {
        // Mirrored models put the common lead on the right.
        bool mir = md == 24 || md == 25;
        auto X = [&](double x) { return mir ? 70 - x : x; };
        bool three = md == 13 || md == 25;
        double up = y - 10, low = three ? y + 10 : y;
        // For the first pole of a three-position model y is 30, so value 1 puts the blade at 20,
        // value 2 at 40 and any other at 30, between both contacts. A two-position model rests on
        // low, which is y itself.
        double to = three ? (value___ == 1 ? up : value___ == 2 ? low : y) : (on ? up : low);
        pen(left);
        line_(m, X(0), y, X(25), y);
        line_(m, X(25), y, X(45), to);
        pen(right);
        line_(m, X(45), low, X(70), low);
        Ellipse_(m, X(45) - 2, low - 2, X(45) + 2, low + 2);
        pen(third);
        line_(m, X(45), up, X(70), up);
        Ellipse_(m, X(45) - 2, up - 2, X(45) + 2, up + 2);
    }
}

void asi_contact::sensorfigure(std::int32_t m, std::uint32_t left, std::uint32_t right, std::uint32_t third) {
    int md = model___;
    bool on = value___ != 0;
    pen(left);
    line_(m, 0, 30, 10, 30);
    if (on) line_(m, 30, 30, 45, 30);
    else line_(m, 30, 30, 40, 25);
    pen(right);
    line_(m, 45, 30, 70, 30);
    pen(third);
    polyline_(m, {20, 70, 20, 30, 30, 30});
    pen(asi::staticpen);
    Rectangle_(m, 10, 0, 60, 60);
    std::int32_t d[8] = {24, 4, 31, 11, 24, 18, 17, 11};
    Polygon_(m, d, 4);
    line_(m, 21, 9, 27, 9);
    line_(m, 21, 13, 27, 13);
    if (md == 29) line_(m, 40, 5, 40, 17), line_(m, 44, 5, 44, 17);
    if (md == 30) Arc_(m, 38, 5, 44, 11, 0, 0, 0, 0), Arc_(m, 38, 11, 44, 17, 0, 0, 0, 0);
    if (md == 31) polyline_(m, {38, 5, 38, 15, 46, 15, 46, 5});
    if (md == 32) {
        brush(asi::BLACK_BRUSH);
        line_(m, 36, 4, 44, 12);
        std::int32_t h1[6] = {44, 12, 40, 11, 43, 8};
        Polygon_(m, h1, 3);
        line_(m, 42, 2, 50, 10);
        std::int32_t h2[6] = {50, 10, 46, 9, 49, 6};
        Polygon_(m, h2, 3);
        brush(asi::NULL_BRUSH);
    }
}

void asi_contact::actuator(std::int32_t m) {
    int md = model___;
    bool on = value___ != 0;
    // An operated actuator is drawn four units lower. Where it ends in a bar, top moves with it so
    // that the stem still starts at the bar: 14 at rest, 18 when operated.
    double drop = on ? 4 : 0;
    double top = 14;  // where the link stem meets the actuator
    switch (md) {
    case 2: case 3: {
        std::int32_t d[8] = {34, 14, 27, 7, 34, 0, 41, 7};
        Polygon_(m, d, 4);
        break;
    }
    case 4: case 5:  // a T: its bar, the link below it is the stem
        line_(m, 29, 14 + drop, 39, 14 + drop);
        top = 14 + drop;
        break;
    case 43:
        polyline_(m, {29, 10, 29, 8, 39, 8, 39, 10});
        line_(m, 34, 8, 34, 14);
        break;
    case 6: case 7: case 8: case 9: case 10: case 11:
        line_(m, 32, 4 + drop, 32, 14);
        line_(m, 36, 4 + drop, 36, 14);
        if (md == 6 || md == 7 || md == 10 || md == 11) Arc_(m, 28, 0 + drop, 40, 8 + drop, 0, 0, 0, 0);
        if (md == 8 || md == 9 || md == 10 || md == 11) Arc_(m, 28, 8 + drop, 40, 16 + drop, 0, 0, 0, 0);
        break;
    case 12: case 13: case 24: case 25:
        line_(m, 29, 4, 39, 4);
        line_(m, 34, 4, 34, 14);
        line_(m, 39, 4, 44, on ? 8 : 0);
        break;
    case 14: case 15: case 19: case 20: case 26:
        line_(m, 29, 14 + drop, 39, 14 + drop);
        line_(m, 34, 4 + drop, 34, 14 + drop);
        top = 14 + drop;
        break;
    case 22: case 23:
        Rectangle_(m, 29, 6, 39, 10);
        line_(m, 34, 10, 34, 14);
        break;
    case 27: {
        line_(m, 20, on ? 10 : 0, 34, 14);
        // The height of the lowest pole, so that the hook sits under it: with three poles yl is 70
        // and the hook spans 80 to 84.
        double yl = 30 + 20 * (poles() - 1);
        polyline_(m, {30, yl + 10, 30, yl + 14, 38, yl + 14, 38, yl + 10});
        break;
    }
    case 33: case 34: Rectangle_(m, 27, 0, 41, 14); break;
    case 35: case 36: Ellipse_(m, 30, 6, 38, 14); break;
    case 37: case 38: {
        std::int32_t p[14] = {28, 14, 29, 11, 31, 9, 34, 8, 37, 9, 39, 11, 40, 14};
        Polygon_(m, p, 7);
        break;
    }
    case 39: case 40:
        line_(m, 27, 3, 41, 3);
        line_(m, 27, 11, 41, 11);
        polyline_(m, {41, 3, 44, 7, 41, 11});
        break;
    case 41: case 42:
        RoundRect_(m, 24, 0, 44, 15, 4, 4);
        polyline_(m, {14, 4, 31, 4, 39, 8});
        polyline_(m, {54, 10, 37, 10, 29, 6});
        break;
    default: return;  // no actuator, no link
    }
    // The link, dashed: a stem from the actuator to the first blade, then on to each further pole.
    SelectObject(gdiobj(gdiobj::GDIPEN, gasi ? gasi->drawpencolor : asi::staticpen, gdiobj::PS_DASH));
    line_(m, 34, top, 34, 24);
    // For k = 1 this runs from 30 to 44, six units above that pole's lead at 50, just as the stem
    // stops at 24 above the first lead at 30.
    for (int k = 1; k < poles(); ++k) line_(m, 34, 30 + 20 * (k - 1), 34, 24 + 20 * k);
    pen(gasi ? gasi->drawpencolor : asi::staticpen);
}

void asi_contact::draw___(std::uint32_t staticpen, std::uint32_t, std::uint32_t, std::int32_t m) {
    pen(staticpen);
    int md = model___;
    // The name is shown only while there is no reference text. DT_CALCRECT measures without
    // drawing, and since the rectangle starts at 0, its right and bottom are the width and height.
    if (tostr(ref___).empty() && !tostr(symbol___).empty()) {
        std::string name = tostr(symbol___);
        std::int32_t calc[4] = {0, 0, 0, 0};
        DrawText_(0, name, int(name.size()), calc, asi::DT_CALCRECT);
        std::int32_t w = calc[2], h = calc[3];
        text_(m, name, 35 - w / 2, -h - 10, 35 + w / 2, -10);
        line_(m, 35, -10, 35, 0);
    }
    if (sensor(md)) {
        sensorfigure(m, staticpen, staticpen, staticpen);
        return;
    }
    if (!normallyclosed(md) && !normallyopen(md) && !changeover(md)) return;
    for (int k = 0; k < poles(); ++k) {
        pen(staticpen);
        pole(m, k, staticpen, staticpen, staticpen);
        double y = 30 + 20 * k;
        pen(staticpen);
        if (normallyopen(md)) {
            // A single pole is numbered 13 and 14. With more, pole k gets 2k + 1 on the right and
            // 2k + 2 on the left, so the second pole shows 3 and 4.
            std::string l = poles() == 1 ? "14" : std::to_string(2 * k + 2);
            std::string r = poles() == 1 ? "13" : std::to_string(2 * k + 1);
            text_(m, l, 10, std::int32_t(y), 20, std::int32_t(y + 10));
            text_(m, r, 55, std::int32_t(y), 65, std::int32_t(y + 10));
        } else if (changeover(md)) {
            bool mir = md == 24 || md == 25;
            text_(m, "11", mir ? 55 : 10, std::int32_t(y), mir ? 65 : 20, std::int32_t(y + 10));
            text_(m, "14", mir ? 10 : 55, std::int32_t(y - 20), mir ? 20 : 65, std::int32_t(y - 10));
            text_(m, "12", mir ? 10 : 55, std::int32_t(y), mir ? 20 : 65, std::int32_t(y + 10));
        }
    }
    pen(staticpen);
    actuator(m);
}

void asi_contact::visudraw___(std::uint32_t truepen, std::uint32_t falsepen, std::uint32_t, std::int32_t m) {
    // Just the value 1 counts as live; 0 and any other value take falsepen.
    auto flag = [&](std::int32_t f) { return f == 1 ? truepen : falsepen; };
    if (sensor(model___)) {
        sensorfigure(m, flag(_etat1___[0]), flag(_etat2___[0]), flag(_etat3___[0]));
        return;
    }
    for (int k = 0; k < poles(); ++k) {
        auto i = std::size_t(k);
        pole(m, k, flag(_etat1___[i]), flag(_etat2___[i]), flag(_etat3___[i]));
    }
}

void asi_contact::getactionzones___(std::int32_t modifier, int& count, std::int32_t* rect, std::int32_t* id) {
    // Leaves count untouched when there is no zone, so the caller has to set it to 0 first.
    if (!haszone(model___)) return;
    // One zone serves all poles: the square around the first blade, turned with the symbol.
    std::int32_t x1 = 25, y1 = 10, x2 = 45, y2 = 30;
    rotaterect_(modifier, x1, y1, x2, y2);
    rect[0] = x1, rect[1] = y1, rect[2] = x2, rect[3] = y2;
    id[0] = 1;
    count = 1;
}

void asi_contact::mouseevent___(int evt, int) {
    int md = model___;
    std::int32_t before = value___;
    auto toggle = [&] { value___ = value___ == 0 ? 1 : 0; };  // any value other than 0 or 1 gives 0
    if (among(md, {4, 5, 43})) {
        if (evt == 2) value___ = 1;
        else if (evt == 1) value___ = 0;
        else if (evt == 3) toggle();
    } else if (among(md, {12, 14, 15, 19, 20, 22, 23, 24, 26, 27, 37, 38})) {
        if (evt == 1) toggle();
    } else if (md == 13 || md == 25) {
        // Event 1 steps 0, 1, 2, 0 and event 3 steps the other way, 0, 2, 1, 0; an unexpected
        // value falls back to 0.
        if (evt == 1) value___ = value___ == 0 ? 1 : value___ == 1 ? 2 : 0;
        else if (evt == 3) value___ = value___ == 0 ? 2 : value___ == 2 ? 1 : 0;
    }
    // Written only on a real change, so event 2 on a model 4 contact already at 1 writes nothing.
    if (value___ != before) quickvarwrite(tostr(symbol___), value___);
}

}  // namespace asics
