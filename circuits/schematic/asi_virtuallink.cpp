/*
 * Maps a virtual link to its record, exposes its name as property 10, and finds the links it
 * reaches through cables. The search goes from the bound connection to each cable touching it,
 * then to the links bound at the cable's other end. It uses the engine's conversion tables while
 * they are set and scans the engine's objects otherwise.
 */
#include "circuits/schematic/asi_virtuallink.h"

#include "circuits/schematic/asi.h"

namespace asics {

void asi_virtuallink::fields(blockio& io) {
    head(io, 0);
    io.text(24, symbol___);
    io.u32(536, instance___);
    io.u32(540, num___);
    io.i32(544, displaysymbol___);
    io.u32(548, color___);
    io.i32(552, realfloat___);
    io.i32(556, obj___);
    io.u32(560, con___);
    io.f32(564, fvalue___);
    io.text(568, linkedsymbol___);
    io.i32(1080, linkedobject___);
    io.i32(1084, shortcircuit___);
    io.f32(1088, intensity___);
}

bool asi_virtuallink::getproperties___(std::uint32_t id, asivalue& v) {
    if (id == 10) {
        v = asivalue::ofchars(tostr(symbol___));
        return true;
    }
    return asisymbol::getproperties___(id, v);
}

bool asi_virtuallink::setproperties___(std::uint32_t id, const asivalue& v) {
    if (id == 10) {
        std::string s;
        if (!v.aschars(s)) return false;
        fromstr(symbol___, s);
        return true;
    }
    return asisymbol::setproperties___(id, v);
}

void asi_virtuallink::getconnexion___(int& count, std::int32_t* kinds, std::int32_t* xs, std::int32_t* ys) {
    // Sets count instead of adding to it: this symbol has exactly one point, index 0, which is why
    // getvconnexion___ returns nothing for any other n.
    kinds[0] = 2, xs[0] = 10, ys[0] = 10;
    count = 1;
}

std::vector<asilink> asi_virtuallink::getvconnexion___(int n) {
    std::vector<asilink> out;
    eng::Object* mine = linkedconnection.get();
    if (n != 0 || !mine || !gasi) return out;
    // During a conversion the engine holds the cables and the links per connection; otherwise look now.
    std::vector<asicable> now;
    const std::vector<asicable>* list = gasi->convcables;
    if (!list) {
        if (!asi::cables) return out;
        now = asi::cables();
        list = &now;
    }
    for (const asicable& c : *list) {
        eng::Object* a = c.a.get();
        eng::Object* b = c.b.get();
        // A cable may name this connection at either end, so the far end is whichever one is not
        // ours; a cable that does not touch it, or has no object at the far end, is skipped.
        eng::Object* other = a == mine ? b : b == mine ? a : nullptr;
        if (!other) continue;
        if (gasi->convcables) {
            auto it = gasi->linksbyconnection.find(other);
            if (it != gasi->linksbyconnection.end())
                for (int i : it->second) out.push_back({i, c.color});
            continue;
        }
        // One entry is added per cable and link, so two cables between the same connections list a
        // link twice, each with its own colour.
        for (std::size_t i = 0; i < gasi->asiobjs.size(); ++i) {
            auto* l = dynamic_cast<asi_virtuallink*>(gasi->asiobjs[i].get());
            if (l && l->linkedconnection.get() == other) out.push_back({int(i), c.color});
        }
    }
    return out;
}

void asi_virtuallink::draw___(std::uint32_t staticpen, std::uint32_t, std::uint32_t, std::int32_t m) {
    pen(staticpen);
    if (!displaysymbol___) return;
    SetTextColor(color___);
    std::string name = tostr(symbol___);
    // A measuring pass with modifier 0 gives the unturned text size, and only the real drawing is
    // turned. A text 30 wide and 13 high gets the box 25, 4, 55, 16, since 13 / 2 is 6.
    std::int32_t calc[4] = {0, 0, 0, 0};
    DrawText_(0, name, int(name.size()), calc, asi::DT_CALCRECT);
    std::int32_t w = calc[2], h = calc[3];
    text_(m, name, 25, 10 - h / 2, 25 + w, 10 + h / 2);
}

}  // namespace asics
