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

// The run state of one block as the VM keeps it: `stat` as the walk sees it, and what the block's record
// holds (the VM writes the records only where the two differ).
struct runstate {
    std::int32_t stat = 0;
    std::int32_t written = 0;
};

// One slot (label-part position) of a compiled block. A slot is one cache line: a cycle reads a dozen of
// them, and a world runs many devices one after another.
struct alignas(64) cslot {
    enum class kind : std::uint8_t {
        literal,   // nothing plugged (or a plug naming no other block)
        variable,  // a variable reporter is plugged
        block,     // any other block is plugged
    };
    // block: whether the slot is text, as far as the compile can tell. `leaves`: it is text when one of
    // the variables of its chain of "+" is (leaves[leaf, leaf + leafcount)).
    enum class textrule : std::uint8_t { walk, never, always, leaves };
    kind k = kind::literal;
    bool number = true;   // literal: reads as a number ("." or "," format; the empty literal too)
    bool inparts = false; // the slot is one of the holder's label parts (below its `values` count)
    bool bvalue = false;  // block: the plugged block is a boolean block
    textrule text_ = textrule::walk;
    // block: laid out as steps and its text test reads its leaves only (`never` has none).
    bool plain = false;
    std::uint32_t part = 0;    // position of the slot in its holder
    std::uint32_t id = 0;      // block: id of the plugged block; variable: the reporter's id
    std::int32_t child = -1;   // variable, block: index of the plugged block
    std::int32_t var = -1;     // variable: its number
    std::int32_t option = -1;  // literal: position among the slot's options, -1
    std::uint32_t first = 0;   // block: where the plugged block's slots start
    std::uint32_t count = 0;   // block: how many slots it has
    std::uint32_t str = 0;     // literal: the text as typed, `texts[str]` of its program
    double num = 0;            // literal: its number (0 when it is not one)
    // block: a plugged expression of literals, variables and "+", "-", "*", "/" only (nothing with an
    // effect, no plug cycle) is also laid out as post-order steps: code[first, first + length).
    std::uint32_t code = 0, codelength = 0;
    std::uint32_t leaf = 0, leafcount = 0;
};
static_assert(sizeof(cslot) == 64);

// One compiled block: 32 bytes, as a cycle reads the blocks it runs and the blocks they start.
struct cblock {
    // What the cycle does when the block is active, and what happens when it becomes active.
    enum class step : std::uint8_t { next, forever, repeat, wait, ifthen, ifelse, waituntil, repeatuntil, other };
    enum class onstart : std::uint8_t { plain, wait, assign };
    step run = step::other;
    onstart starts = onstart::plain;
    bool keystarter = false;   // a key-pressed or key-released starter
    bool fixedtimes = false;   // repeat-n: its count is a literal, `times`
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
    std::uint32_t parts = 0;   // its `values` count
};
static_assert(sizeof(cblock) == 32);

// The turns of a repeat-n block whose slot reads v: the whole part, and the least count for what no count
// can hold.
std::int32_t repeatcount(double v);

// The form lies in one allocation, in the order a cycle reads it (the run state, the blocks, the slots,
// the arithmetic): a world runs many devices one after another, and each device's lines are cache misses.
struct compiledprogram {
    compiledprogram() = default;
    compiledprogram(const compiledprogram&) = delete;
    compiledprogram& operator=(const compiledprogram&) = delete;

    // The fields every cycle reads first.
    std::uint32_t count = 0;     // blocks.size()
    bool keystarters = false;    // some block is a key starter
    bool built = false;
    std::uint64_t edits = 0;     // the program's edit count when it was compiled
    // The program's block list when it was compiled (its start, and `count` blocks): a list that moved or
    // changed size was edited even if its count did not say so.
    const _iSi* begin = nullptr;
    // One per block, all idle after a compile; the block VM keeps them, and one bit per block set while
    // its `stat` is 2 (active), so a cycle finds its active blocks without reading every state.
    std::span<std::uint64_t> active;
    std::span<runstate> state;
    std::span<cblock> blocks;    // position = block index of the program
    std::span<cslot> slots;
    std::span<cop> code;         // the post-order steps of the slots' arithmetic
    std::span<double> constants; // the steps' constant operands, each value once
    // A variable a text test looks at: its number, and the slot it is plugged into.
    struct leafvar {
        std::int32_t var = -1;
        std::uint32_t slot = 0;
    };
    std::span<leafvar> leaves;
    std::vector<std::string> texts;     // the literals' texts, "" first
    // Longest arithmetic laid out as steps; longer ones (and plug cycles) are walked.
    static constexpr std::uint32_t maxcode = 64;

    // Compiles s. The VM's per-block lists (`pcvalues`, `isnum`, `pccvalues`, `varindex`, `next`) are
    // written back to the records, as device hooks and the debug view read them.
    void build(_iS& s);
    // True while this is the form of s as it stands.
    bool current(const _iS& s) const {
        return built && edits == s.editcounter() && begin == s._iSis.data() && count == s._iSis.size();
    }
    // Slot posvalue of block pos; an empty literal slot when there is none.
    const cslot& slot(std::uint32_t pos, std::uint32_t posvalue) const {
        if (pos >= blocks.size()) return none;
        const cblock& b = blocks[pos];
        return posvalue < b.count ? slots[b.first + posvalue] : none;
    }
    const cslot& slot(const cblock& b, std::uint32_t posvalue) const {
        return posvalue < b.count ? slots[b.first + posvalue] : none;
    }
    // The text of literal slot s as typed.
    const std::string& textof(const cslot& s) const { return s.str < texts.size() ? texts[s.str] : empty; }
    // Slot p of the block plugged into s.
    const cslot& operand(const cslot& s, std::uint32_t p) const { return p < s.count ? slots[s.first + p] : none; }

    static inline const cslot none{};
    static inline const std::string empty{};

private:
    struct freer {
        void operator()(std::byte* p) const;
    };
    std::unique_ptr<std::byte[], freer> arena_;
    struct constpool;
    // Both give up once they visited `budget` slots: a plug cycle never ends otherwise. Constants go to
    // pool, each value once.
    bool emit(const cslot& s, int& budget, std::vector<cop>& out, constpool& pool) const;
    static bool leaf(const cslot& s, cop& op, constpool& pool);
    bool textleaves(const cslot& s, int& budget, bool& always, std::vector<leafvar>& out) const;
};
