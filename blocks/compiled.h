#pragma once
// compiled: the dense form of a block program that the block VM runs. Built from the program at warm-up and
// again whenever the program's edit count moved (see the edit rule beside `_iS`); the program stays the
// stored form and the source of truth, and the VM reads nothing else of it while it cycles.
//
// A slot is resolved once: a literal keeps its number, its "reads as a number" flag, its option position
// and its text; a plugged variable keeps the variable's number; a plugged block keeps its index, its id
// and where its own slots start, so an expression is walked slot to slot without going back to the
// records. Plug cycles of a damaged program stay cycles here: the evaluators bound their depth.
#include <cstdint>
#include <string>
#include <vector>

#include "blocks/zeravura.h"

// One slot (label-part position) of a compiled block.
struct cslot {
    enum class kind : std::uint8_t {
        literal,   // nothing plugged (or a plug naming no other block)
        variable,  // a variable reporter is plugged
        block,     // any other block is plugged
    };
    kind k = kind::literal;
    bool number = true;   // literal: reads as a number ("." or "," format; the empty literal too)
    bool inparts = false; // the slot is one of the holder's label parts (below its `values` count)
    bool bvalue = false;  // block: the plugged block is a boolean block
    std::uint32_t part = 0;    // position of the slot in its holder
    std::uint32_t id = 0;      // block: id of the plugged block; variable: the reporter's id
    std::int32_t child = -1;   // variable, block: index of the plugged block
    std::int32_t var = -1;     // variable: its number
    std::int32_t option = -1;  // literal: position among the slot's options, -1
    std::uint32_t first = 0;   // block: where the plugged block's slots start
    std::uint32_t count = 0;   // block: how many slots it has
    double num = 0;            // literal: its number (0 when it is not one)
    std::string text;          // literal: the text as typed
};

// One compiled block.
struct cblock {
    std::uint32_t id = 0;
    std::int32_t type = 0;     // a zeravura::bt value
    std::int32_t next = -1;    // block that becomes active when this one finishes
    std::int32_t after2 = -1;  // first block of the first branch (-1 also for a link naming no block)
    std::int32_t after3 = -1;  // first block of the else branch
    std::int32_t var = -1;     // set-variable: the variable its slot 1 names, -1
    std::uint32_t first = 0;   // where its slots start
    std::uint32_t count = 0;   // how many slots it has (its parts and any longer plug list)
    std::uint32_t parts = 0;   // its `values` count
    bool keystarter = false;   // a key-pressed or key-released starter
};

struct compiledprogram {
    std::vector<cblock> blocks;  // position = block index of the program
    std::vector<cslot> slots;
    std::uint64_t edits = 0;     // the program's edit count when it was compiled
    bool built = false;

    // Compiles s. The VM's per-block lists (`pcvalues`, `isnum`, `pccvalues`, `varindex`, `next`) are
    // written back to the records, as device hooks and the debug view read them.
    void build(_iS& s);
    // True while this is the form of s as it stands.
    bool current(const _iS& s) const {
        return built && edits == s.editcounter() && blocks.size() == s._iSis.size();
    }
    // Slot posvalue of block pos; an empty literal slot when there is none.
    const cslot& slot(std::uint32_t pos, std::uint32_t posvalue) const {
        if (pos >= blocks.size()) return none;
        const cblock& b = blocks[pos];
        return posvalue < b.count ? slots[b.first + posvalue] : none;
    }
    // Slot p of the block plugged into s.
    const cslot& operand(const cslot& s, std::uint32_t p) const { return p < s.count ? slots[s.first + p] : none; }

    static inline const cslot none{};
};
