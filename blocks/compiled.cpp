#include "blocks/compiled.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

#include "blocks/interpretor.h"
#include "engine/core/text.h"

namespace {

// The last block of the chain that starts at f. Bounded: a damaged chain that loops back ends after as many
// steps as there are blocks.
std::int32_t lastofchain(const std::vector<_iSi>& bl, std::int32_t f) {
    std::int32_t last = f;
    for (std::size_t n = 0; n <= bl.size(); ++n) {
        std::int32_t a = bl[std::size_t(last)].after;
        if (a < 0 || std::size_t(a) >= bl.size()) break;
        last = a;
    }
    return last;
}

// Where each block goes when it finishes: below it, back to the loop that holds it, or on past the branch
// owner whose branch it ends.
std::vector<std::int32_t> resolvenext(const std::vector<_iSi>& bl) {
    const std::int32_t n = std::int32_t(bl.size());
    auto valid = [n](std::int32_t v) { return v >= 0 && v < n; };
    std::vector<std::int32_t> next(bl.size(), -1);
    for (std::size_t i = 0; i < bl.size(); ++i) next[i] = valid(bl[i].after) ? bl[i].after : -1;
    for (std::int32_t i = 0; i < n; ++i) {
        const _iSi& b = bl[std::size_t(i)];
        if (b.type == zeravura::bt::forever && valid(b.after2)) {
            next[std::size_t(lastofchain(bl, b.after2))] = i;
            next[std::size_t(i)] = b.after2;
        } else if (b.type == zeravura::bt::loop && valid(b.after2)) {
            next[std::size_t(lastofchain(bl, b.after2))] = i;
        }
        // An empty loop keeps its `next` below it: it waits on its condition or counts in place and then
        // goes on, instead of re-activating itself for ever.
    }
    // An owner nested at the end of another branch learns its own `next` in one pass and passes it on to
    // its branches in the following one.
    for (int pass = 0; pass < 100; ++pass) {
        int unresolved = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            const _iSi& b = bl[std::size_t(i)];
            auto settle = [&](std::int32_t branch) {
                if (!valid(branch)) return;
                next[std::size_t(lastofchain(bl, branch))] = next[std::size_t(i)];
                if (next[std::size_t(i)] == -1) ++unresolved;
            };
            if (b.type == zeravura::bt::ifelse) {
                settle(b.after2);
                settle(b.after3);
            } else if (b.type == zeravura::bt::If) {
                settle(b.after2);
            }
        }
        if (unresolved == 0) break;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const _iSi& b = bl[std::size_t(i)];
        if (b.type == zeravura::bt::forever) next[std::size_t(i)] = valid(b.after2) ? b.after2 : -1;
    }
    return next;
}

cblock::step stepof(std::uint32_t id) {
    using k = cblock::step;
    switch (id) {
        case blockid::start:
        case blockid::keypressed:
        case blockid::keyreleased:
        case blockid::setvariable: return k::next;
        case blockid::forever: return k::forever;
        case blockid::repeatn: return k::repeat;
        case blockid::wait: return k::wait;
        case blockid::ifthen: return k::ifthen;
        case blockid::ifelse: return k::ifelse;
        case blockid::waituntil: return k::waituntil;
        case blockid::repeatuntil: return k::repeatuntil;
        default: return k::other;
    }
}

bool arithmetic(std::uint32_t id) { return id >= blockid::add && id <= blockid::div; }

}  // namespace

std::int32_t repeatcount(double v) {
    if (std::isnan(v) || v >= 2147483648.0 || v < -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

// The constants of a program's arithmetic, each value (to the bit) once.
struct compiledprogram::constpool {
    std::vector<double> values;
    std::unordered_map<std::uint64_t, std::uint16_t> index;
    // False when the program has more distinct constants than a step can name.
    bool place(double v, std::uint16_t& at) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
        auto it = index.find(bits);
        if (it != index.end()) {
            at = it->second;
            return true;
        }
        if (values.size() > std::numeric_limits<std::uint16_t>::max()) return false;
        at = std::uint16_t(values.size());
        index.emplace(bits, at);
        values.push_back(v);
        return true;
    }
};

// The slots as the compile makes them, before they are laid out.
struct compiledprogram::draft {
    std::vector<cslot> slots;
    const cslot& operand(const cslot& s, std::uint32_t p) const {
        return s.k != cslot::kind::literal && p < s.count ? slots[s.first + p] : none;
    }
};

// A literal or a plain variable is a step's own operand (a variable number a step cannot hold is walked).
bool compiledprogram::leaf(const cslot& s, cop& op, constpool& pool) {
    if (s.k == cslot::kind::literal) {
        op.src = cop::from::constant;
        return pool.place(s.num, op.arg);
    }
    if (s.k != cslot::kind::variable || s.bvalue) return false;
    if (s.var < 0 || s.var > std::numeric_limits<std::uint16_t>::max()) return false;
    op.src = cop::from::variable;
    op.arg = std::uint16_t(s.var);
    return true;
}

bool compiledprogram::emit(const draft& d, const cslot& s, int& budget, std::vector<cop>& out, constpool& pool) {
    if (--budget < 0) return false;
    cop op;
    if (leaf(s, op, pool)) {
        out.push_back(op);
        return true;
    }
    if (s.k != cslot::kind::block || s.bvalue || !arithmetic(s.id)) return false;
    if (!emit(d, d.operand(s, 0), budget, out, pool)) return false;
    const cslot& r = d.operand(s, 2);
    if (leaf(r, op, pool)) {
        if (--budget < 0) return false;
    } else {
        op = cop{};
        if (!emit(d, r, budget, out, pool)) return false;
        op.src = cop::from::stack;
    }
    static constexpr cop::kind ops[] = {cop::kind::add, cop::kind::sub, cop::kind::mul, cop::kind::div};
    op.k = ops[s.id - blockid::add];
    out.push_back(op);
    return true;
}

// The text test of a "+" slot without its texts: literal operands are known now, variables only while the
// program runs. False when the chain is not plain enough to tell.
bool compiledprogram::textleaves(const draft& d, const cslot& s, int& budget, bool& always,
                                 std::vector<leafvar>& out) {
    if (--budget < 0) return false;
    switch (s.k) {
        case cslot::kind::literal:
            if (!s.number) always = true;
            return true;
        case cslot::kind::variable:
            if (!s.inparts) return false;
            out.push_back({s.var, std::uint32_t(&s - d.slots.data())});
            return true;
        case cslot::kind::block: break;
    }
    if (s.id == blockid::add) {
        if (!s.inparts) {
            always = true;
            return true;
        }
        return textleaves(d, d.operand(s, 0), budget, always, out) && textleaves(d, d.operand(s, 2), budget, always, out);
    }
    // The other blocks that have no text.
    return !blockid::isinterface(s.id) && s.id != blockid::msgdata;
}

compiledprogram::~compiledprogram() {
    for (const std::string& t : texts()) t.~basic_string();
}

void compiledprogram::freer::operator()(compiledprogram* p) const {
    if (!p) return;
    p->~compiledprogram();
    ::operator delete(static_cast<void*>(p), std::align_val_t(64));
}

namespace {
// Where each part of a form goes in its allocation: one after the other, each at its own alignment.
struct layout {
    std::size_t at = 0;
    template <class T>
    std::size_t place(std::size_t n) {
        const std::size_t here = (at + alignof(T) - 1) & ~(alignof(T) - 1);
        at = here + n * sizeof(T);
        return here;
    }
};
template <class T>
void carve(std::byte* base, std::size_t offset, const std::vector<T>& from) {
    std::uninitialized_copy(from.begin(), from.end(), reinterpret_cast<T*>(base + offset));
}
}  // namespace

compiledprogram::handle compiledprogram::make(_iS& s) {
    auto& bl = s._iSis;
    const std::size_t n = bl.size();
    // Made in these lists, then moved into one allocation.
    std::vector<cblock> blocks(n);
    draft d;
    std::vector<cslot>& slots = d.slots;
    std::vector<slotinfo> infos;
    std::vector<cop> code;
    std::vector<leafvar> leaves;
    std::vector<std::uint32_t> aux;  // the slots' leaves and steps as they are laid out
    constpool pool;
    bool keystarters = false;
    std::vector<std::string> texts(1);
    std::unordered_map<std::string, std::uint32_t> textat{{std::string(), 0}};
    // Blocks and the per-part lists the records carry.
    for (std::size_t i = 0; i < n; ++i) {
        _iSi& b = bl[i];
        cblock& c = blocks[i];
        const std::size_t parts = b.values.size();
        if (b.valuesblock.size() < parts) b.valuesblock.resize(parts, -1);
        c.id = b.id;
        c.after2 = b.after2;
        if (b.id == blockid::ifelse) c.after3 = b.after3;
        c.parts = std::uint32_t(parts);
        c.count = std::uint32_t(b.valuesblock.size());
        c.keystarter = b.id == blockid::keypressed || b.id == blockid::keyreleased;
        keystarters = keystarters || c.keystarter;
        c.run = stepof(b.id);
        c.starts = b.id == blockid::wait          ? cblock::onstart::wait
                   : b.id == blockid::setvariable ? cblock::onstart::assign
                                                  : cblock::onstart::plain;
        if (b.id == blockid::setvariable && parts >= 2)
            for (std::size_t k = 0; k < s._iVis.size(); ++k)
                if (eng::text::equalsIgnoreCase(s._iVis[k].name, b.values[1])) {
                    c.var = std::int32_t(k);
                    break;
                }
        b.varindex.assign(parts, c.var);
        b.isnum.assign(parts, 0);
        b.pcvalues.assign(parts, 0.0);
        b.pccvalues.assign(parts, -1);
        for (std::size_t p = 0; p < parts; ++p) {
            // Literals with a decimal comma are numbers too, and only literals that read as numbers count
            // as numeric ("-" alone is text), so the text test can trust the flag.
            const std::string& v = b.values[p];
            const bool reads = v.empty() || interpretor::readsasnumber(v);
            b.isnum[p] = reads ? 1 : 0;
            b.pcvalues[p] = (reads || interpretor::isnum(v)) ? interpretor::todouble(v) : 0.0;
        }
        std::vector<_iSu> labels = zeravura::parseblockname(b.name);
        for (std::size_t p = 0; p < labels.size() && p < parts; ++p) {
            if (labels[p].options.empty()) continue;
            std::vector<std::string> opts = interpretor::parse(labels[p].options, ';');
            // The last match wins.
            for (std::size_t o = 0; o < opts.size(); ++o)
                if (eng::text::equalsIgnoreCase(opts[o], b.values[p])) b.pccvalues[p] = std::int32_t(o);
        }
    }
    // Where each block's slots start, for the compile (block order; laid out again below).
    std::uint32_t total = 0;
    for (cblock& c : blocks) {
        c.first = total;
        total += c.count;
    }
    // Slots, now that every block knows where its own slots start.
    slots.resize(total);
    infos.resize(total);
    for (std::size_t i = 0; i < n; ++i) {
        const _iSi& b = bl[i];
        const cblock& c = blocks[i];
        for (std::uint32_t p = 0; p < c.count; ++p) {
            cslot& sl = slots[c.first + p];
            infos[c.first + p].part = p;
            sl.inparts = p < c.parts;
            if (p < c.parts) infos[c.first + p].option = b.pccvalues[p];
            const std::int32_t k = b.valuesblock[p];
            // A block plugged into itself would evaluate for ever: it reads as the literal.
            if (k < 0 || std::size_t(k) >= n || std::size_t(k) == i) {
                sl.k = cslot::kind::literal;
                if (p < c.parts) {
                    if (!b.values[p].empty()) {
                        auto [it, added] = textat.try_emplace(b.values[p], std::uint32_t(texts.size()));
                        if (added) texts.push_back(b.values[p]);
                        sl.str = it->second;
                    }
                    sl.number = b.isnum[p] == 1;
                    sl.num = b.pcvalues[p];
                }
                continue;
            }
            const _iSi& child = bl[std::size_t(k)];
            infos[c.first + p].child = k;
            sl.id = child.id;
            sl.bvalue = child.type == zeravura::bt::bvalue;
            sl.first = blocks[std::size_t(k)].first;
            // Operands are read at positions 0 to 3 only.
            sl.count = std::uint8_t(std::min<std::uint32_t>(blocks[std::size_t(k)].count, 255));
            if (blockid::isvariable(child.id)) {
                sl.k = cslot::kind::variable;
                sl.var = std::int32_t(child.id - blockid::variable0);
            } else {
                sl.k = cslot::kind::block;
                sl.aux = 0;
            }
        }
    }
    // Arithmetic as steps, and the text test of each plugged block where the compile can tell it.
    // Where each slot's steps and leaves start in `code` and `leaves` (laid out after the slots below).
    std::vector<std::uint32_t> codeat(slots.size(), 0), leafat(slots.size(), 0);
    std::vector<cop> steps;
    std::vector<leafvar> found;
    for (cslot& sl : slots) {
        if (sl.k != cslot::kind::block) continue;
        const std::size_t at = std::size_t(&sl - slots.data());
        steps.clear();
        int budget = int(maxcode);
        if (emit(d, sl, budget, steps, pool)) {
            codeat[at] = std::uint32_t(code.size());
            sl.codelength = std::uint8_t(steps.size());
            code.insert(code.end(), steps.begin(), steps.end());
        }
        found.clear();
        bool always = false;
        budget = int(maxcode);
        if (textleaves(d, sl, budget, always, found)) {
            if (always) {
                sl.text_ = cslot::textrule::always;
            } else if (found.empty()) {
                sl.text_ = cslot::textrule::never;
            } else {
                sl.text_ = cslot::textrule::leaves;
                leafat[at] = std::uint32_t(leaves.size());
                sl.leafcount = std::uint8_t(found.size());
                leaves.insert(leaves.end(), found.begin(), found.end());
            }
        }
        sl.plain = sl.codelength != 0 && (sl.text_ == cslot::textrule::never || sl.text_ == cslot::textrule::leaves);
    }
    // The slots in the order a cycle reads them: a block's slots, those of the blocks plugged into them,
    // then its branches and the blocks below it. The value of a set-variable read as steps has its blocks'
    // slots put last, as the cycle does not read them.
    {
        std::vector<std::uint32_t> at(n, 0);
        std::vector<char> placed(n, 0);
        std::vector<std::int32_t> todo, later;
        std::uint32_t next = 0;
        auto visit = [&](std::int32_t top) {
            todo.push_back(top);
            while (!todo.empty()) {
                const std::int32_t k = todo.back();
                todo.pop_back();
                if (k < 0 || std::size_t(k) >= n || placed[std::size_t(k)]) continue;
                placed[std::size_t(k)] = 1;
                const cblock& c = blocks[std::size_t(k)];
                at[std::size_t(k)] = next;
                next += c.count;
                const _iSi& r = bl[std::size_t(k)];
                todo.push_back(r.after);
                todo.push_back(r.after3);
                todo.push_back(r.after2);
                for (std::uint32_t p = c.count; p-- > 0;)
                    (c.starts == cblock::onstart::assign && p == 3 && slots[c.first + p].plain ? later : todo)
                        .push_back(r.valuesblock[p]);
            }
        };
        for (std::size_t top = 0; top < n; ++top) visit(std::int32_t(top));
        while (!later.empty()) {
            std::vector<std::int32_t> now;
            now.swap(later);
            for (std::int32_t k : now) visit(k);
        }
        std::vector<cslot> laid(slots.size());
        std::vector<slotinfo> laidinfo(infos.size());
        std::vector<std::uint32_t> from(slots.size()), to(slots.size());  // draft place of each laid slot, and back
        for (std::size_t k = 0; k < n; ++k) {
            const cblock& c = blocks[k];
            for (std::uint32_t p = 0; p < c.count; ++p) {
                cslot sl = slots[c.first + p];
                if (sl.k != cslot::kind::literal) sl.first = at[std::size_t(infos[c.first + p].child)];
                laid[at[k] + p] = sl;
                laidinfo[at[k] + p] = infos[c.first + p];
                from[at[k] + p] = c.first + p;
                to[c.first + p] = at[k] + p;
            }
        }
        for (std::size_t k = 0; k < n; ++k) blocks[k].first = at[k];
        slots.swap(laid);
        infos.swap(laidinfo);
        // Each block slot's leaves, then its steps, in the order of the slots.
        for (std::size_t k = 0; k < slots.size(); ++k) {
            cslot& sl = slots[k];
            if (sl.k != cslot::kind::block || (sl.leafcount == 0 && sl.codelength == 0)) continue;
            sl.aux = std::uint32_t(aux.size());
            for (std::uint32_t f = 0; f < sl.leafcount; ++f) {
                leafvar v = leaves[leafat[from[k]] + f];
                v.slot = to[v.slot];
                aux.push_back(std::uint32_t(v.var));
                aux.push_back(v.slot);
            }
            for (std::uint32_t f = 0; f < sl.codelength; ++f) {
                std::uint32_t w = 0;
                std::memcpy(&w, &code[codeat[from[k]] + f], sizeof w);
                aux.push_back(w);
            }
        }
    }
    for (cblock& c : blocks)
        if (c.run == cblock::step::repeat && c.count > 1 && slots[c.first + 1].k == cslot::kind::literal) {
            c.fixedtimes = true;
            c.times = repeatcount(slots[c.first + 1].num);
        }
    std::vector<std::int32_t> next = resolvenext(bl);
    for (std::size_t i = 0; i < n; ++i) {
        blocks[i].next = next[i];
        bl[i].next = next[i];
    }
    layout l;
    l.place<compiledprogram>(1);
    // The header and the first word of active-block bits share a line.
    static_assert(sizeof(compiledprogram) <= 56);
    const std::size_t atactive = l.place<std::uint64_t>((n + 63) / 64), atblocks = l.place<cblock>(n),
                      atslots = l.place<cslot>(slots.size()), ataux = l.place<std::uint32_t>(aux.size()),
                      atconstants = l.place<double>(pool.values.size()), attexts = l.place<std::string>(texts.size()),
                      atinfo = l.place<slotinfo>(infos.size());
    // The parts are found by 32-bit offsets.
    if (l.at > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    std::byte* base = static_cast<std::byte*>(::operator new(l.at, std::align_val_t(64)));
    handle h(new (base) compiledprogram);
    compiledprogram& f = *h;
    carve(base, atactive, std::vector<std::uint64_t>((n + 63) / 64));
    carve(base, atblocks, blocks);
    carve(base, atslots, slots);
    std::uninitialized_move(texts.begin(), texts.end(), reinterpret_cast<std::string*>(base + attexts));
    f.attexts_ = std::uint32_t(attexts);
    f.ntexts_ = std::uint32_t(texts.size());
    // The leaves and steps are plain words; they are read as those types where each lies.
    if (!aux.empty()) std::memcpy(base + ataux, aux.data(), aux.size() * sizeof(std::uint32_t));
    carve(base, atconstants, pool.values);
    carve(base, atinfo, infos);
    f.atblocks_ = std::uint32_t(atblocks);
    f.atslots_ = std::uint32_t(atslots);
    f.ataux_ = std::uint32_t(ataux);
    f.atconstants_ = std::uint32_t(atconstants);
    f.keystarters = keystarters;
    f.count = std::uint32_t(n);
    f.edits = s.editcounter();
    f.begin = bl.data();
    return h;
}

std::uint64_t compiledprogram::lines(const cblock& b) const {
    std::uint64_t m = 0;
    const std::byte* base = reinterpret_cast<const std::byte*>(this);
    auto mark = [&](const void* p, std::size_t size) {
        const std::size_t from = std::size_t(static_cast<const std::byte*>(p) - base) / 64;
        const std::size_t to = (std::size_t(static_cast<const std::byte*>(p) - base) + size - 1) / 64;
        for (std::size_t l = from; l <= to && l < hotlines; ++l) m |= std::uint64_t(1) << l;
    };
    // A plug cycle of a damaged program would never end: the walk gives up as the evaluators do.
    int budget = 256;
    auto slot = [&](auto& self, const cslot& s) -> void {
        if (--budget < 0 || &s == &none) return;
        mark(&s, sizeof s);
        switch (s.k) {
            case cslot::kind::literal:
                if (!s.number && s.str < ntexts_) mark(&texts()[s.str], sizeof(std::string));
                return;
            case cslot::kind::variable: return;
            case cslot::kind::block:
                if (s.leafcount != 0 || s.codelength != 0) {
                    const std::byte* aux = base + ataux_ + 4 * s.aux;
                    mark(aux, sizeof(leafvar) * s.leafcount + sizeof(cop) * s.codelength);
                    const cop* c = code(s);
                    for (std::uint32_t k = 0; k < s.codelength; ++k)
                        if (c[k].src == cop::from::constant) mark(constants() + c[k].arg, sizeof(double));
                }
                if (s.codelength != 0) return;  // walked as steps, not slot by slot
                for (std::uint32_t p = 0; p < s.count; ++p) self(self, operand(s, p));
                return;
        }
    };
    mark(&b, sizeof b);
    for (std::uint32_t p = 0; p < b.count; ++p) slot(slot, this->slot(b, p));
    return m;
}
