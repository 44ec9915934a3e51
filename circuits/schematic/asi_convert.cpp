// Schematic -> circuit: one element (two for a battery) per mapped symbol, one wire per pair of points
// joined through virtual links and cables, nothing dangling.
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "circuits/schematic/asi.h"
#include "circuits/schematic/asi_contact.h"
#include "circuits/schematic/asi_led.h"
#include "circuits/schematic/asi_light.h"
#include "circuits/schematic/asi_mot.h"
#include "circuits/schematic/asi_virtuallink.h"
#include <unordered_map>
#include "circuits/solver/elements.h"

namespace asics {

// Rows in order; the conversion makes every row that matches, in this order.
const std::array<asi::asitovoltaris, 10> asi::mapping = {{
    {"asi_light", 0, EL_LAMP},
    {"asi_battery", -1, EL_DCSOURCE},
    {"asi_hlink", -1, EL_WIRE},
    {"asi_vlink", -1, EL_WIRE},
    {"asi_contact", -1, EL_SWITCH},
    {"asi_mot", -1, EL_MOTOR},
    {"asi_led", -1, EL_LED},
    {"asi_light", 3, EL_RESISTOR},
    {"asi_light", 6, EL_RESISTOR},
    {"asi_light", 7, EL_RESISTOR},
}};

namespace {
// Takes 64-bit input, so a sum is formed without overflow first and then held at the int32 limits.
std::int32_t sat(long long v) {
    return std::int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}
// Packs object and point into one sortable key, object in the upper half: object 3, point 1 gives
// 0x300000001. The cast through uint32 keeps a negative point from spilling into the object's
// half.
std::uint64_t pairkey(int o, int c) { return (std::uint64_t(std::uint32_t(o)) << 32) | std::uint32_t(c); }
}  // namespace

// Scales the point, then turns it by quarter turns inside a box of w by h. With w 7, h 4 and scale
// 1, the point (7, 3) goes to (1, 7), (0, 1) and (3, 0) for rotations 1, 2 and 3. Other rotation
// values only scale.
void asi::rotatepoint_(std::int32_t modifier, std::int32_t& x, std::int32_t& y, std::int32_t w, std::int32_t h) {
    long long sx = (long long)(x * scalefactor((modifier >> ASI_SCALEX_POS) & ASI_SCALEX_MASK));
    long long sy = (long long)(y * scalefactor((modifier >> ASI_SCALEY_POS) & ASI_SCALEY_MASK));
    long long a = sx, b = sy;
    switch (modifier & ASI_ROTATION_MASK) {
    case 1: a = (long long)h - sy, b = sx; break;
    case 2: a = (long long)w - sx, b = (long long)h - sy; break;
    case 3: a = sy, b = (long long)w - sx; break;
    default: break;
    }
    x = sat(a), y = sat(b);
}

// Turns connection points from figure units into matrix cells, ten units to a cell, then rotates
// and shifts them to the object's place. A supply symbol's point (20, 50) becomes (2, 5) and,
// unturned at scale 1 and position (12, 4), cell (14, 9). The output arrays need room for
// MAXCONNEXIONS entries; an unknown object gives count 0 and false.
bool asi::getmatrixconnexions(int num, int& count, std::int32_t* xs, std::int32_t* ys, std::int32_t* kinds) const {
    count = 0;
    asiobj* o = object(num);
    if (!o) return false;
    std::int32_t px[MAXCONNEXIONS], py[MAXCONNEXIONS];
    int n = 0;
    o->getconnexion___(n, kinds, px, py);
    n = std::clamp(n, 0, MAXCONNEXIONS);
    std::int32_t x = 0, y = 0, r = 0;
    GetObjectPos(num, x, y, r);
    std::uint32_t w = 0, h = 0;
    GetObjectSize(num, w, h);
    for (int i = 0; i < n; ++i) {
        std::int32_t cx = px[i] / 10, cy = py[i] / 10;  // integer division cuts toward zero
        rotatepoint_(r, cx, cy, std::int32_t(w / 10), std::int32_t(h / 10));
        xs[i] = sat((long long)cx + x);
        ys[i] = sat((long long)cy + y);
    }
    count = n;
    return true;
}

// Maps each occupied cell to the points lying in it, in object order. The map does not follow
// later changes, so it has to be rebuilt once an object moves or turns.
void asi::buildcells(cellindex& ci) const {
    ci.cells.clear();
    for (std::size_t o = 0; o < asiobjs.size(); ++o) {
        std::int32_t xs[MAXCONNEXIONS], ys[MAXCONNEXIONS], kinds[MAXCONNEXIONS];
        int n = 0;
        getmatrixconnexions(int(o), n, xs, ys, kinds);
        for (int i = 0; i < n; ++i) ci.cells[cellkey(xs[i], ys[i])].push_back({int(o), i, kinds[i]});
    }
}

int asi::objectsincell(const cellindex& ci, std::int32_t xt, std::int32_t yt, std::vector<int>& objs) const {
    objs.clear();
    auto it = ci.cells.find(cellkey(xt, yt));
    if (it == ci.cells.end()) return 0;
    for (auto& e : it->second) {
        if (objs.size() >= std::size_t(MAXCONNEXIONS)) break;  // the first 128 count
        objs.push_back(e.obj);
    }
    return int(objs.size());
}

// Rebuilds the index on every call, so the answer fits the present positions at the cost of a walk
// over all objects.
int asi::GetObjectsFromConnexion(std::int32_t xt, std::int32_t yt, std::vector<int>& objs) const {
    buildcells(cells_);
    return objectsincell(cells_, xt, yt, objs);
}

// Lists the other objects sharing the cell of point co of object num; cons holds for each the
// first of its points there whose kind is tech, or 0 if none has that kind. It reads cells_ as it
// stands, so buildcells has to run first. A bad object or point gives -1, while finding nobody
// gives 0 with n at 0.
int asi::getconnectedobjects3(int num, int co, int tech, std::vector<int>& list, std::vector<int>& cons, int& n) const {
    list.clear(), cons.clear();
    n = 0;
    std::int32_t xs[MAXCONNEXIONS], ys[MAXCONNEXIONS], kinds[MAXCONNEXIONS];
    int count = 0;
    if (!getmatrixconnexions(num, count, xs, ys, kinds) || co < 0 || co >= count) return -1;
    auto it = cells_.cells.find(cellkey(xs[co], ys[co]));
    if (it == cells_.cells.end()) return 0;
    int seen = 0;
    for (auto& e : it->second) {
        if (seen++ >= MAXCONNEXIONS) break;
        if (e.obj == num) continue;
        int first = 0;
        for (auto& f : it->second)
            if (f.obj == e.obj && f.tech == tech) {
                first = f.point;
                break;
            }
        list.push_back(e.obj);
        cons.push_back(first);
    }
    n = int(list.size());
    return 0;
}

bool asi::addC(int lA, int asiobjnumA, int asiobjnumCA, int lB, int asiobjnumB, int asiobjnumCB) {
    // The same two (object, point) pairs in either order are one join.
    auto a = pairkey(asiobjnumA, asiobjnumCA), b = pairkey(asiobjnumB, asiobjnumCB);
    if (!simckeys_.insert({std::min(a, b), std::max(a, b)}).second) return false;
    simcs.push_back({lA, asiobjnumA, asiobjnumCA, lB, asiobjnumB, asiobjnumCB});
    return true;
}

void asi::addE(int asiobjnum, const Voltaris::ElementPtr& e) { simes.push_back({asiobjnum, e}); }

// Builds the circuit in stages: index the cells and cables, choose elements, collect joins, drop
// whatever dangles, make the elements, then wire them. Elements come before wires because a wire
// is attached to the entries of each object's voltaris list.
int asi::tovoltaris() {
    _pleasedrawvlinkx1.clear(), _pleasedrawvlinky1.clear(), _pleasedrawvlinkx2.clear(), _pleasedrawvlinky2.clear();
    _pleasedrawvlinkcolor.clear();
    simcs.clear(), simes.clear(), simckeys_.clear();
    sim = std::make_unique<Voltaris::Circuit>();
    // The lists have to be empty here, since front() and back() are later taken as the symbol's
    // two ends.
    for (auto& o : asiobjs) o->voltaris.clear();
    buildcells(cells_);
    assoccount_ = 0;
    // The cables and the links on each connection, taken once for every link's lookup.
    std::vector<asicable> cablelist;
    if (cables) cablelist = cables();
    linksbyconnection.clear();
    for (std::size_t i = 0; i < asiobjs.size(); ++i)
        if (auto* l = dynamic_cast<asi_virtuallink*>(asiobjs[i].get()))
            if (eng::Object* c = l->linkedconnection.get()) linksbyconnection[c].push_back(int(i));
    convcables = &cablelist;
    // convcables points at a local, so this guard clears it on every way out, exceptions included.
    // Being declared after cablelist it is destroyed first, and the pointer never outlives the
    // list.
    struct done {
        asi& e;
        ~done() { e.convcables = nullptr, e.linksbyconnection.clear(); }
    } restore{*this};
    const int n = int(asiobjs.size());

    // Elements to make.
    std::vector<createelm> elms;
    for (int o = 0; o < n; ++o) {
        const char* cls = asiobjs[std::size_t(o)]->classname();
        auto* light = dynamic_cast<asi_light*>(asiobjs[std::size_t(o)].get());
        for (std::size_t row = 0; row < mapping.size(); ++row) {
            const auto& m = mapping[row];
            if (std::string_view(m.asiclass) != cls) continue;
            // Type -1 accepts the symbol whatever its model; lights need the exact model, so a
            // light of model 1 gets no element.
            if (m.subasitype == -1) elms.push_back({o, m.element, int(row), -1, false, false});
            else if (light && light->model___ == m.subasitype) elms.push_back({o, m.element, int(row), m.subasitype, false, false});
        }
    }

    // Joins through virtual links.
    std::vector<createcon> cons;
    std::set<std::pair<std::uint64_t, std::uint64_t>> lines;
    std::vector<int> S, Sc, T, Tc;
    for (int f = 0; f < n; ++f) {
        asiobj& fo = *asiobjs[std::size_t(f)];
        std::int32_t fx[MAXCONNEXIONS], fy[MAXCONNEXIONS], fk[MAXCONNEXIONS];
        int fc = 0;
        getmatrixconnexions(f, fc, fx, fy, fk);
        if (fc == 0) continue;
        for (int m = 0; m < fc; ++m) {
            std::vector<asilink> links = fo.getvconnexion___(0);
            if (links.empty()) continue;
            int tech = fk[0];
            for (const asilink& l : links) {
                int sn = 0, tn = 0;
                // A link joins what shares a cell with its two ends, not the end objects
                // themselves: two symbols in the near cell and three in the far one give six
                // joins. When both ends report the link, the joins come again reversed, and addC
                // later refuses the second set.
                getconnectedobjects3(f, 0, tech, S, Sc, sn);
                if (sn > 0) {
                    getconnectedobjects3(l.onum, 0, tech, T, Tc, tn);
                    for (int i = 0; i < sn; ++i)
                        for (int j = 0; j < tn; ++j) cons.push_back({S[std::size_t(i)], Sc[std::size_t(i)], T[std::size_t(j)], Tc[std::size_t(j)]});
                }
                std::int32_t ox[MAXCONNEXIONS], oy[MAXCONNEXIONS], ok[MAXCONNEXIONS];
                int oc = 0;
                getmatrixconnexions(l.onum, oc, ox, oy, ok);
                // A line is drawn only to a far object with exactly one point, of the same kind;
                // the joins above are already recorded by then.
                if (oc != 1 || ok[0] != tech) break;
                std::int32_t ax = sat(10LL * fx[m]), ay = sat(10LL * fy[m]), bx = sat(10LL * ox[0]), by = sat(10LL * oy[0]);
                auto A = cellkey(ax, ay), B = cellkey(bx, by);
                if (lines.count({A, B}) || lines.count({B, A})) continue;
                lines.insert({A, B});
                _pleasedrawvlinkx1.push_back(ax), _pleasedrawvlinky1.push_back(ay);
                _pleasedrawvlinkx2.push_back(bx), _pleasedrawvlinky2.push_back(by);
                _pleasedrawvlinkcolor.push_back(l.color);
            }
        }
    }

    // Dangling elements: an element needs a join on point 0 and on point 1 whose far end keeps an element
    // too. Removing them pass by pass reaches the same fixed point as this count-down, which visits each
    // join a bounded number of times.
    std::vector<int> elmof(std::size_t(n), -1);
    for (std::size_t e = 0; e < elms.size(); ++e)
        if (elmof[std::size_t(elms[e].asinum)] < 0) elmof[std::size_t(elms[e].asinum)] = int(e);
    std::vector<char> elmalive(elms.size(), 1), conalive(cons.size(), 1);
    std::vector<int> cnt0(std::size_t(n), 0), cnt1(std::size_t(n), 0);
    std::vector<std::vector<int>> incident(asiobjs.size());
    auto valid = [&](int o) { return o >= 0 && o < n; };
    for (std::size_t c = 0; c < cons.size(); ++c) {
        const createcon& k = cons[c];
        // A join to an object without an element is dead from the start and never counted, so it
        // cannot keep its other end alive.
        if (!valid(k.asinum1) || !valid(k.asinum2) || elmof[std::size_t(k.asinum1)] < 0 || elmof[std::size_t(k.asinum2)] < 0) {
            conalive[c] = 0;
            continue;
        }
        for (auto [o, p] : {std::pair{k.asinum1, k.asico1}, std::pair{k.asinum2, k.asico2}}) {
            // Points from 2 up are not counted, so a join on a contact's third terminal does not
            // keep the contact.
            if (p == 0) ++cnt0[std::size_t(o)];
            if (p == 1) ++cnt1[std::size_t(o)];
            incident[std::size_t(o)].push_back(int(c));
        }
    }
    std::vector<int> work;
    for (int o = 0; o < n; ++o)
        if (elmof[std::size_t(o)] >= 0 && (cnt0[std::size_t(o)] == 0 || cnt1[std::size_t(o)] == 0)) work.push_back(o);
    std::vector<char> objalive(std::size_t(n), 0);
    for (int o = 0; o < n; ++o) objalive[std::size_t(o)] = elmof[std::size_t(o)] >= 0;
    // Each removal may strand a neighbour: in a chain A, B, C with C's far point free, C goes, its
    // join to B dies, B loses its count on that side and follows, then A. An object can be queued
    // twice, but objalive lets it through once.
    while (!work.empty()) {
        int o = work.back();
        work.pop_back();
        if (!objalive[std::size_t(o)]) continue;
        objalive[std::size_t(o)] = 0;
        for (int c : incident[std::size_t(o)]) {
            // A join is listed with both its objects but may be taken off the counts only once.
            if (!conalive[std::size_t(c)]) continue;
            conalive[std::size_t(c)] = 0;
            const createcon& k = cons[std::size_t(c)];
            for (auto [q, p] : {std::pair{k.asinum1, k.asico1}, std::pair{k.asinum2, k.asico2}}) {
                if (p == 0) --cnt0[std::size_t(q)];
                if (p == 1) --cnt1[std::size_t(q)];
                if (objalive[std::size_t(q)] && (cnt0[std::size_t(q)] == 0 || cnt1[std::size_t(q)] == 0)) work.push_back(q);
            }
        }
    }

    // Elements.
    for (const createelm& e : elms) {
        if (!objalive[std::size_t(e.asinum)]) continue;
        asiobj& o = *asiobjs[std::size_t(e.asinum)];
        Voltaris::ElementPtr el;
        switch (e.elementtype) {
        case EL_LAMP: el = std::make_shared<Voltaris::Lamp>(); break;
        case EL_DCSOURCE: el = std::make_shared<Voltaris::DCVoltageSource>(); break;
        case EL_WIRE: el = std::make_shared<Voltaris::Wire>(); break;
        case EL_SWITCH: el = std::make_shared<Voltaris::SwitchSPST>(); break;
        case EL_MOTOR: el = std::make_shared<Voltaris::DCMotor>(); break;
        case EL_LED: el = std::make_shared<Voltaris::LEDElm>(); break;
        default: el = std::make_shared<Voltaris::Resistor>(); break;
        }
        o.voltaris.push_back(el);
        sim->AddElement(o.voltaris.front());
        if (auto* r = dynamic_cast<Voltaris::Resistor*>(el.get())) {
            // Lights of model 3, 6 and 7 become resistors of 1e6, 1e-7 and the symbol's own
            // property value. If that property can't be read, the resistor keeps the value it was
            // constructed with.
            if (e.subasitype == 3) r->resistance = 1e6;
            else if (e.subasitype == 6) r->resistance = 1e-7;
            else if (e.subasitype == 7) {
                asivalue v;
                float f = 0;
                if (o.getproperties___(0x10000009, v) && v.asfloat(f)) r->resistance = double(f);
            }
        }
        // A battery is a source followed by a 1e-4 resistor, source lead 1 to resistor lead 0. The
        // symbol's point 1 is then the resistor's free lead, and the resistor holds a shorted 4.5
        // V battery to at most 45000 A.
        if (e.elementtype == EL_DCSOURCE) {
            auto series = sim->Create<Voltaris::Resistor>(1e-4);
            o.voltaris.push_back(series);
            sim->Connect(el.get(), 1, series.get(), 0);
            asivalue v;
            float f = 0;
            if (o.getproperties___(0x10000003, v) && v.asfloat(f))
                static_cast<Voltaris::DCVoltageSource*>(el.get())->maxVoltage = double(f);
        }
        addE(e.asinum, o.voltaris.front());
    }

    // Wires.
    for (std::size_t c = 0; c < cons.size(); ++c) {
        if (!conalive[c]) continue;
        const createcon& k = cons[c];
        asiobj& a = *asiobjs[std::size_t(k.asinum1)];
        asiobj& b = *asiobjs[std::size_t(k.asinum2)];
        if (a.voltaris.empty() || b.voltaris.empty()) continue;
        // Wires go to leads 0 and 1 only, so joins on further points make none.
        if (k.asico1 < 0 || k.asico1 > 1 || k.asico2 < 0 || k.asico2 > 1) continue;
        if (!addC(k.asico1, k.asinum1, k.asico1, k.asico2, k.asinum2, k.asico2)) continue;
        // Point 0 belongs to the first element and point 1 to the last. For a single element these
        // are the same; for a battery they are the source and its series resistor.
        auto* ea = k.asico1 == 0 ? a.voltaris.front().get() : a.voltaris.back().get();
        auto* eb = k.asico2 == 0 ? b.voltaris.front().get() : b.voltaris.back().get();
        auto w = sim->Create<Voltaris::Wire>();
        sim->Connect(ea, k.asico1, w.get(), 0);
        sim->Connect(w.get(), 1, eb, k.asico2);
        scos.push_back({k.asinum1, k.asico1, k.asinum2, k.asico2});
    }
    return 0;
}

int asi::modelof(const asiobj& o) {
    if (auto* p = dynamic_cast<const asi_light*>(&o)) return p->model___;
    if (auto* p = dynamic_cast<const asi_contact*>(&o)) return p->model___;
    if (auto* p = dynamic_cast<const asi_led*>(&o)) return p->model___;
    if (auto* p = dynamic_cast<const asi_mot*>(&o)) return p->model___;
    return -1;
}

// Names the elements in the circuit's own order. A battery that is object 4 gives o4.battery and
// o4.series; elements no symbol owns, such as the joining wires, read w0, w1 and so on. The list
// is empty before a conversion.
std::vector<std::string> asi::elementnames() const {
    std::vector<std::string> names;
    if (!sim) return names;
    std::unordered_map<const Voltaris::ICircuitElement*, std::string> owner;
    for (std::size_t o = 0; o < asiobjs.size(); ++o) {
        const auto& list = asiobjs[o]->voltaris;
        std::string cls = asiobjs[o]->classname();
        std::string role = cls == "asi_battery" ? "battery" : cls == "asi_contact" ? "switch" : cls == "asi_mot" ? "motor"
                         : cls == "asi_led" ? "led" : cls == "asi_light" ? "light" : "link";
        for (std::size_t i = 0; i < list.size(); ++i)
            owner[list[i].get()] = "o" + std::to_string(o) + "." + (i == 0 ? role : "series");
    }
    int wires = 0;
    for (const auto& e : sim->elements()) {
        auto it = owner.find(e.get());
        names.push_back(it != owner.end() ? it->second : "w" + std::to_string(wires++));
    }
    return names;
}

// Advances the simulation by one tick, and returns false while no circuit has been built.
bool asi::runsc() {
    if (!sim) return false;
    sim->doTick();
    return true;
}

}  // namespace asics
