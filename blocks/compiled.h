#pragma once
// compiled: the dense form of a block program that the block VM runs. Built from the program at warm-up and
// again whenever the program's edit count moved (see the edit rule beside `_iS`); the program stays the
// stored form and the source of truth, and the VM reads nothing else of it while it cycles.
//
// A slot is resolved once: a literal keeps its number, its "reads as a number" flag, its option position
// and its text; a plugged variable keeps the variable's number; a plugged block keeps its index, its id
// and where its own slots start, so an expression is walked slot to slot without going back to the
// records. Plug cycles of a damaged program stay cycles here: the evaluators bound their depth.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "blocks/zeravura.h"

// One step of a slot's arithmetic, in post-order. A step takes its operand from the stack, or directly when
// it is a literal or a variable: `push` puts the operand on the stack, the others combine the top of the
// stack with it. Four bytes, so a long sum lies in a line or two.
struct cop {
    enum class kind : std::uint8_t { push, add, sub, mul, div };
    enum class from : std::uint8_t { stack, constant, variable };
    kind k = kind::push;
    from src = from::constant;
    std::uint16_t arg = 0;  // variable: its number; constant: its place among the program's `constants`
};
static_assert(sizeof(cop) == 4);

// One slot (label-part position) of a compiled block, in 16 bytes: a cycle reads a dozen of them, and a
// world runs many devices one after another. What each kind needs shares one place; what only a device's
// hooks, key starters and interface calls read (the slot's position, its option and the plugged block's
// index) lies apart, in `slotinfo`.
struct alignas(16) cslot {
    enum class kind : std::uint8_t {
        literal,   // nothing plugged (or a plug naming no other block)
        variable,  // a variable reporter is plugged
        block,     // any other block is plugged
    };
    // block: whether the slot is text, as far as the compile can tell. `leaves`: it is text when one of
    // the variables of its chain of "+" is (its `leafcount` leaves start its `aux` words).
    enum class textrule : std::uint8_t { walk, never, always, leaves };
    kind k : 2 = kind::literal;
    textrule text_ : 2 = textrule::walk;
    bool number : 1 = true;    // literal: reads as a number ("." or "," format; the empty literal too)
    bool inparts : 1 = false;  // the slot is one of the holder's label parts (below its `values` count)
    bool bvalue : 1 = false;   // variable, block: the plugged block is a boolean block
    // block: laid out as steps and its text test reads its leaves only (`never` has none).
    bool plain : 1 = false;
    // block: a plugged expression of literals, variables and "+", "-", "*", "/" only (nothing with an
    // effect, no plug cycle) is also laid out as post-order steps, after its leaves in its `aux` words.
    std::uint8_t codelength = 0;
    std::uint8_t leafcount = 0;
    // variable, block: how many slots the plugged block has, up to 255 (operands are read below that).
    std::uint8_t count = 0;
    union {
        std::uint32_t id;       // variable, block: id of the plugged block
        std::uint32_t str = 0;  // literal: the text as typed, `texts[str]` of its program
    };
    union {
        double num = 0;  // literal: its number (0 when it is not one)
        struct {
            std::uint32_t first;  // variable, block: where the plugged block's slots start
            union {
                std::int32_t var;   // variable: its number
                std::uint32_t aux;  // block: its first word among the program's leaves and steps
            };
        };
    };
};
static_assert(sizeof(cslot) == 16);

// What the cycle seldom reads of a slot.
struct slotinfo {
    std::uint32_t part = 0;    // position of the slot in its holder
    std::int32_t option = -1;  // position of its literal among the slot's options, -1
    std::int32_t child = -1;   // variable, block: index of the plugged block
};

// One compiled block: 32 bytes, as a cycle reads the blocks it runs and the blocks they start. Its run
// state lies in it too: `stat` as the walk sees it, and `written`, what the block's record holds (the VM
// writes the records only where the two differ). A record's state that is none of 0, 1 and 2 and does not
// fit here reads as 3, which the walk treats the same way.
struct alignas(32) cblock {
    // What the cycle does when the block is active, and what happens when it becomes active.
    enum class step : std::uint8_t { next, forever, repeat, wait, ifthen, ifelse, waituntil, repeatuntil, other };
    enum class onstart : std::uint8_t { plain, wait, assign };
    step run = step::other;
    onstart starts = onstart::plain;
    std::int8_t stat = 0;
    std::int8_t written = 0;
    std::uint32_t id = 0;
    std::int32_t next = -1;    // block that becomes active when this one finishes
    std::int32_t after2 = -1;  // first block of the first branch (-1 also for a link naming no block)
    // What the block's kind needs: set-variable the variable its slot 1 names (-1 none), repeat-n with
    // `fixedtimes` its count, if-else the first block of its else branch (-1 none).
    union {
        std::int32_t var = -1;
        std::int32_t times;
        std::int32_t after3;
    };
    std::uint32_t first = 0;   // where its slots start
    std::uint32_t count = 0;   // how many slots it has (its parts and any longer plug list)
    std::uint32_t parts : 30 = 0;       // its `values` count
    std::uint32_t keystarter : 1 = 0;   // a key-pressed or key-released starter
    std::uint32_t fixedtimes : 1 = 0;   // repeat-n: its count is a literal, `times`
    static std::int8_t narrow(std::int32_t stat) { return stat >= -128 && stat <= 127 ? std::int8_t(stat) : 3; }
};
static_assert(sizeof(cblock) == 32);

// The turns of a repeat-n block whose slot reads v: the whole part, and the least count for what no count
// can hold.
std::int32_t repeatcount(double v);

// A form lies in one allocation that starts with this header, in the order a cycle reads it (the header
// and the active-block bits, the blocks with their run state, the slots, the arithmetic): a world runs many
// devices one after another, and each device's lines are cache misses. Made by `make` only; the parts are
// found at offsets from the header.
struct compiledprogram {
    struct freer {
        void operator()(compiledprogram* p) const;
    };
    using handle = std::unique_ptr<compiledprogram, freer>;
    // Compiles s. The VM's per-block lists (`pcvalues`, `isnum`, `pccvalues`, `varindex`, `next`) are
    // written back to the records, as device hooks and the debug view read them.
    static handle make(_iS& s);

    compiledprogram(const compiledprogram&) = delete;
    compiledprogram& operator=(const compiledprogram&) = delete;

    // The fields every cycle reads first.
    std::uint32_t count = 0;     // blocks().size()
    bool keystarters = false;    // some block is a key starter
    std::uint64_t edits = 0;     // the program's edit count when it was compiled
    // The program's block list when it was compiled (its start, and `count` blocks): a list that moved or
    // changed size was edited even if its count did not say so.
    const _iSi* begin = nullptr;

    // One bit per block, set while its `stat` is 2 (active), so a cycle finds its active blocks without
    // reading every block.
    std::span<std::uint64_t> active() const { return {part<std::uint64_t>(sizeof(compiledprogram)), (count + 63) / 64}; }
    std::span<cblock> blocks() const { return {part<cblock>(atblocks_), count}; }  // position = block index
    // The slots end where their leaves and steps start (these need no padding after 16-byte slots).
    std::span<cslot> slots() const { return {part<cslot>(atslots_), (ataux_ - atslots_) / sizeof(cslot)}; }
    // A variable a text test looks at: its number, and the slot it is plugged into.
    struct leafvar {
        std::int32_t var = -1;
        std::uint32_t slot = 0;
    };
    // Block slot s's leaves, and its arithmetic right after them: a cycle reads both.
    const leafvar* leaves(const cslot& s) const { return part<leafvar>(ataux_ + 4 * s.aux); }
    const cop* code(const cslot& s) const {
        return part<cop>(ataux_ + 4 * s.aux + std::uint32_t(sizeof(leafvar)) * s.leafcount);
    }
    const double* constants() const { return part<double>(atconstants_); }   // the steps' constants, each once
    // The literals' texts, "" first, each text once.
    std::span<const std::string> texts() const { return {part<std::string>(attexts_), ntexts_}; }
    // Longest arithmetic laid out as steps; longer ones (and plug cycles) are walked.
    static constexpr std::uint32_t maxcode = 64;

    // The lines of this form (the first `hotlines` of them, one bit each) that block b's step and start read:
    // its own, its slots', and those of what is plugged into them. A world runs many devices one after
    // another, so a device fetches the lines its next cycle reads while the one before it runs.
    static constexpr std::uint32_t hotlines = 64;
    std::uint64_t lines(const cblock& b) const;
    void prefetch(std::uint64_t lines) const {
        const char* p = reinterpret_cast<const char*>(this);
        for (lines |= 1; lines != 0; lines &= lines - 1) __builtin_prefetch(p + 64 * __builtin_ctzll(lines));
    }
    // True while this is the form of s as it stands.
    bool current(const _iS& s) const {
        return edits == s.editcounter() && begin == s._iSis.data() && count == s._iSis.size();
    }
    // Slot posvalue of block pos; an empty literal slot when there is none.
    const cslot& slot(std::uint32_t pos, std::uint32_t posvalue) const {
        if (pos >= count) return none;
        return slot(blocks()[pos], posvalue);
    }
    const cslot& slot(const cblock& b, std::uint32_t posvalue) const {
        return posvalue < b.count ? part<cslot>(atslots_)[b.first + posvalue] : none;
    }
    // The text of literal slot s as typed.
    const std::string& textof(const cslot& s) const {
        return s.str < ntexts_ ? part<std::string>(attexts_)[s.str] : empty;
    }
    // Slot p of the block plugged into s.
    const cslot& operand(const cslot& s, std::uint32_t p) const {
        return s.k != cslot::kind::literal && p < s.count ? part<cslot>(atslots_)[s.first + p] : none;
    }
    // The seldom read part of slot s (of this form, or `none`).
    const slotinfo& info(const cslot& s) const {
        const cslot* first = part<cslot>(atslots_);
        if (&s < first || &s >= first + slots().size()) return noinfo;
        return part<slotinfo>(attexts_ + ntexts_ * sizeof(std::string))[&s - first];
    }

    static inline const cslot none{};
    static inline const slotinfo noinfo{};
    static inline const std::string empty{};

private:
    compiledprogram() = default;
    ~compiledprogram();
    template <class T>
    T* part(std::uint32_t at) const {
        return reinterpret_cast<T*>(reinterpret_cast<std::byte*>(const_cast<compiledprogram*>(this)) + at);
    }
    // The parts follow the header in this order, each at its alignment: the active-block bits (right after
    // the header, so a program of up to 64 blocks reads them in the header's line), blocks, slots, each
    // block slot's leaves and arithmetic, constants, texts and the slots' seldom read part.
    std::uint32_t atblocks_ = 0, atslots_ = 0, ataux_ = 0, atconstants_ = 0, attexts_ = 0;
    std::uint32_t ntexts_ = 0;

    // What the compile makes before it is laid out in one allocation.
    struct draft;
    struct constpool;
    // Both give up once they visited `budget` slots: a plug cycle never ends otherwise. Constants go to
    // pool, each value once.
    static bool emit(const draft& d, const cslot& s, int& budget, std::vector<cop>& out, constpool& pool);
    static bool leaf(const cslot& s, cop& op, constpool& pool);
    static bool textleaves(const draft& d, const cslot& s, int& budget, bool& always, std::vector<leafvar>& out);
};
