#pragma once
// zeravura: the block program model (records, constants, block ids), the palette statics and the parsers
// of the category and block definition texts with their label markup.
//
// Records are value records held in lists: code reads the element at an index, changes the copy and writes
// it back. Links between blocks are list indexes, -1 for none.
#include <cstdint>
#include <string>
#include <vector>

#include "blocks/blocklabel.h"
#include "engine/core/handle.h"
#include "engine/draw2d/types.h"

class interpretor;
namespace eng {
class Object;
}

// One part of a block label (see zeravura::iS_parseblockname).
struct _iSu {
    std::int32_t type = 0;  // a zeravura::su value
    std::string str;        // text of a String or String2 part
    std::string options;    // ";"-separated choices of a value slot, empty when free
    std::string initvalue;  // default literal of a value slot
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    std::int32_t editx = 0, edity = 0;
    std::uint32_t editcx = 0, editcy = 0;
};

// One block instance of a program, also one palette block definition.
struct _iSi {
    // What a running program changes, in one place: the block VM writes these while it runs.
    std::int32_t stat = 0;   // run state: 0 idle, 1 activated in this cycle, 2 active
    std::int32_t next = -1;  // block that becomes active when this one finishes (set at warm-up)
    double time = 0;         // start of a running wait, seconds
    double curtime = 0;      // elapsed seconds of a running wait
    std::int32_t extrastatus = 0;
    std::int32_t extradata = 0;  // the repeat-n block keeps its counter here
    std::uint32_t id = 0;
    blocklabel name;              // label with slot markup, e.g. "Attendre {V:1} secondes"
    std::uint32_t pcolor = 0;     // pen colour as written in the definition
    std::uint32_t fcolor = 0;     // fill colour as written in the definition
    std::uint32_t textcolor = 0;  // label colour, derived from fcolor
    std::int32_t type = 0;        // a zeravura::bt value
    std::int32_t cat = -1;        // 1-based position of the category in the palette when parsed
    std::int32_t before = -1;     // block this one hangs from (above it, or the branch owner)
    std::int32_t beforearea = 0;  // connector of `before`: 0 none, 1 after, 2 after2, 3 after3
    std::int32_t after = -1;      // block directly below
    std::int32_t after2 = -1;     // first block of the first inner branch
    std::int32_t after3 = -1;     // first block of the else branch
    std::int32_t valueof = -1;    // holder of this plugged value block
    std::int32_t posvalueof = -1; // label-part position of that slot in the holder
    std::int32_t x = 0, y = 0;    // position of a top block in the program area
    std::vector<std::string> values;        // one literal per label part
    std::vector<std::int32_t> valuesblock;  // one plugged block index per label part, -1 literal
    std::int32_t valueoflevel = -1, enclosedlevel = -1;
    std::uint32_t cx = 0, cy = 0;  // measured size of the drawn block
    std::int32_t area2x = 0, area3x = 0, area2y = 0, area3y = 0;
    std::int32_t dontdraw = 0, preview = 0;
    std::vector<double> pcvalues;         // per part: number of the literal (0 when not numeric)
    std::vector<std::int32_t> isnum;      // per part: 1 when the literal holds only "0123456789.-"
    std::vector<std::int32_t> pccvalues;  // per part: position of the literal among the options, -1
    std::vector<std::int32_t> varindex;   // per part of a set-variable block: variable of slot 1, -1
    eng::Handle obj;
    std::string lastdebuginfos;
    float screenpos[4] = {0, 0, 0, 0};  // last drawn rectangle in window pixels (y down): x, y, width, height
};

// One variable of a program, made as {name, value, svalue, isnum}. What a running program reads and writes
// comes first, so its variables' values lie close together.
struct _iVi {
    _iVi() = default;
    _iVi(std::string n, double v, std::string sv, std::int32_t num)
        : value(v), isnum(num), name(std::move(n)), svalue(std::move(sv)) {}
    double value = 0;
    std::int32_t isnum = 1;  // 1: holds `value`; 0: holds `svalue`
    std::string name;        // matched ignoring case by the VM
    std::string svalue;
};

// Edit counter of a program. Copying a program copies its count; assigning one program over another counts
// as an edit of the one assigned to, so a VM running that program compiles it again.
struct editcount {
    std::uint64_t n = 0;
    editcount() = default;
    editcount(const editcount&) = default;
    editcount& operator=(const editcount& o) {
        n = (n > o.n ? n : o.n) + 1;
        return *this;
    }
};

// One block program.
//
// The edit rule: every change to the program's blocks, links, literal values or variable list bumps
// `edits`, through the operations below or by calling edited() after changing the lists directly. Reading
// the program never does. The block VM runs a compiled form of the program and compiles it again when the
// count moved since its last compile, so an edit made during a run is seen at the next cycle; an edit that
// does not bump is not seen until the next run. Runtime state (block `stat`, timers, counters, the `pc*`
// lists the VM writes back, variable values) is not an edit.
struct _iS {
    std::vector<_iSi> _iSis;  // the blocks; position = block index
    std::vector<_iVi> _iVis;  // the variables; position = variable number
    editcount edits;          // see the edit rule above
    std::int32_t modified = 0;
    std::int32_t runing = 0;
    std::int32_t stopped = 0;
    std::int32_t pause = 0;  // single-step mode (kept for the file format; nothing sets it)
    std::int32_t step = 0;
    double cycletime = 0;
    std::uint32_t cycles = 0;
    std::int32_t optionlangfixed = 0;

    void edited() { ++edits.n; }
    std::uint64_t editcounter() const { return edits.n; }
    // Literal `part` of block `block` becomes text (the block's lists grow to hold it); false when there is
    // no such block.
    bool setliteral(std::size_t block, std::size_t part, std::string text) {
        if (block >= _iSis.size()) return false;
        _iSi& b = _iSis[block];
        if (part >= b.values.size()) b.values.resize(part + 1);
        if (part >= b.valuesblock.size()) b.valuesblock.resize(part + 1, -1);
        b.values[part] = std::move(text);
        edited();
        return true;
    }
};

// One palette category.
struct _iSc {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t color = 0;
    std::int32_t x = 0, y = 0;
    std::uint32_t cx = 0, cy = 0;
    eng::Handle obj;
};

// One palette item as laid out by the palette view.
struct _iPi {
    std::uint32_t index = 0;
    std::int32_t x = 0, y = 0, cx = 0, cy = 0, area2y = 0, area3y = 0;
    std::vector<_iSu> iSus;
};

// One clickable zone of the editor.
struct _iUi {
    std::int32_t id = 0, type = 0, x = 0, y = 0;
    std::uint32_t cx = 0, cy = 0;
};

// Block ids the VM dispatches on.
namespace blockid {
inline constexpr std::uint32_t print = 0x3000001;
inline constexpr std::uint32_t start = 0x6000001;
inline constexpr std::uint32_t keypressed = 0x6000002;
inline constexpr std::uint32_t keyreleased = 0x6000003;
inline constexpr std::uint32_t wait = 0x7000001;
inline constexpr std::uint32_t forever = 0x7000002;
inline constexpr std::uint32_t ifthen = 0x7000003;
inline constexpr std::uint32_t ifelse = 0x7000004;
inline constexpr std::uint32_t waituntil = 0x7000005;
inline constexpr std::uint32_t repeatuntil = 0x7000006;
inline constexpr std::uint32_t repeatn = 0x7000007;
inline constexpr std::uint32_t add = 0x8000002;
inline constexpr std::uint32_t sub = 0x8000003;
inline constexpr std::uint32_t mul = 0x8000004;
inline constexpr std::uint32_t div = 0x8000005;
inline constexpr std::uint32_t lt = 0x8000006;
inline constexpr std::uint32_t eq = 0x8000007;
inline constexpr std::uint32_t gt = 0x8000008;
inline constexpr std::uint32_t and_ = 0x8000009;
inline constexpr std::uint32_t or_ = 0x800000A;
inline constexpr std::uint32_t not_ = 0x800000B;
inline constexpr std::uint32_t random = 0x800000C;
inline constexpr std::uint32_t le = 0x800000D;
inline constexpr std::uint32_t ge = 0x800000E;
inline constexpr std::uint32_t openconsole = 0xFFF0001;
inline constexpr std::uint32_t closeconsole = 0xFFF0002;
inline constexpr std::uint32_t printconsole = 0xFFF0003;
inline constexpr std::uint32_t property = 0xFFF0004;
inline constexpr std::uint32_t send = 0xFFF0020;
inline constexpr std::uint32_t msgcount = 0xFFF0021;
inline constexpr std::uint32_t msgdata = 0xFFF0022;
inline constexpr std::uint32_t setvariable = 0x10000000;
inline constexpr std::uint32_t variable0 = 0x10000001;  // + variable number
inline constexpr std::uint32_t variablelast = 0x1FFFFFFF;
inline constexpr std::uint32_t interfacefirst = 0x20000000;  // 0x20000001 + i: interface block i+1
inline constexpr std::uint32_t interfacelast = 0x2FFFFFFF;
inline constexpr std::uint32_t device0 = 0x0E000000;  // + n: device block n
inline bool isinterface(std::uint32_t id) { return id >= interfacefirst && id <= interfacelast; }
inline bool isvariable(std::uint32_t id) { return id >= variable0 && id <= variablelast; }
// Ids whose records carry their own name, colours, type and category in a stored program.
inline bool storesname(std::uint32_t id) { return id >= setvariable && id <= interfacelast; }
}  // namespace blockid

// Category ids.
namespace blockcat {
inline constexpr std::uint32_t events = 6, control = 7, operators = 8, debugging = 0x200,
                               communication = 0x201, variables = 0x1000, interfacefirst = 0x2000;
}

class zeravura {
public:
    // Block shapes.
    struct bt {
        static constexpr std::int32_t unknow = 0, starter = 1, regular = 2, value = 3, bvalue = 4, If = 5,
                                      ifelse = 6, forever = 7, loop = 8;
    };
    // Label part kinds.
    struct su {
        static constexpr std::int32_t String = 1, String2 = 2, Value = 3, Bvalue = 4;
    };
    // View metrics and colours (colour words as the view reads them).
    struct K {
        static constexpr std::int32_t VOIDVALUEWIDTH = 5, HEIGHT = 80, VALUEHEIGHT = 60, CATHEIGHT = 80;
        static constexpr std::uint32_t FILLCOLORBUTTON = 0xFFFFFBF7, PENCOLORBUTTON = 0xFFC0C0C0,
                                       PALETTEBACKGROUNDCOLOR = 0x00FFFBF7,
                                       PALETTELIMITLINECOLOR = 0x00FFEBCD, SCROLLBARCOLOR = 0x80FFFFFF;
    };
    // Codes of the definition parsers and of init.
    static constexpr std::int32_t ERR_CATS = -1, ERR_BLOCKS = -2, ERR_KIND = -3, ERR_FIELDS = -4,
                                  ERR_CATEGORY = -5, ERR_DUPLICATE = -6;
    // Lines the definition parsers and init have logged so far: a caller that keeps a build instead of
    // making it again keeps only builds that logged nothing.
    static inline std::uint64_t parselogs = 0;
    // Moves each time a definition parser remakes _iScs or iSis.
    static inline std::uint64_t parses = 0;

    // --- Palette of the device whose palette was built last ---
    static inline std::vector<_iSc> _iScs;
    static inline std::vector<_iSi> iSis;
    static inline eng::Ref<interpretor> INTER;  // VM of the device open in the block editor; dead once it is destroyed
    static inline std::int32_t curpalette = -1;
    static inline std::int32_t previewpalette = -1;

    // --- Scale of the paint pass in progress ---
    static inline float globalscale = 1;
    static inline eng::draw2d::Matrix initialmat;  // transform before the pass's first scaling
    static inline std::int32_t BD = 0;             // beforedraw calls in the pass
    static inline std::int32_t drawruncount = 0;   // iS_render calls since the editor opened or a run started

    // --- Program view (drawn through display's drawing layer during a paint pass) ---
    // Sets the scale of a drawing; the pass's first call also scales the graphics.
    static void beforedraw(float scale);
    // Lays out and (unless calconly) draws program s in the area (x, y, cx, cy); 1 when a block's value list
    // was rebuilt. maxx, maxy are set to 0 (the extent is display::__maxx, __maxy).
    static std::int32_t iS_render(std::int32_t calconly, _iS& s, std::int32_t x, std::int32_t y, std::uint32_t cx,
                                  std::uint32_t cy, float scale, std::vector<_iPi>& iPis, std::int32_t highlight,
                                  std::int32_t run, std::vector<_iVi>& piVis, std::uint32_t& maxx,
                                  std::uint32_t& maxy, std::uint32_t offsetx, std::uint32_t offsety);
    // Draws block curpos at (x, y) and what hangs from it; 1 when its value list was rebuilt.
    static std::int32_t iS_renderblock(std::int32_t dontdrawafters, std::int32_t palette, std::int32_t calconly,
                                       std::uint32_t curpos, std::int32_t xref, std::int32_t yref, std::int32_t x,
                                       std::int32_t y, std::int32_t i, std::uint32_t& getcx, std::uint32_t& getcy,
                                       std::int32_t highligth, std::int32_t drawshadow, std::int32_t lowcol,
                                       std::vector<_iPi>& piPis, std::vector<_iSi>& iSis, std::int32_t run,
                                       std::vector<_iVi>& piVis, std::uint32_t offsetx, std::uint32_t offsety);
    // While the editor moves a block (iseditor::movingitem) a chain walk stops after drawing it, and the
    // palette turns into the duplicate and delete zones.
    // Draws the palette (categories, the blocks of category cat, "..." and "+" buttons) or, while a block is
    // moved, its two drop zones; keeps the Variables category in step with piS. 1 when a repaint is due.
    static std::int32_t iS_renderpalette(std::int32_t calconly, std::int32_t cat, std::vector<_iSi>& iSis,
                                         std::int32_t x, std::int32_t y, std::uint32_t cx, std::uint32_t cy,
                                         float scale, std::vector<_iPi>& iPis, std::int32_t highlight,
                                         std::vector<_iUi>& piUis, _iS& piS, std::int32_t forceupdate,
                                         std::uint32_t& maxcy, std::int32_t offsetscrollpalettey);
    static inline std::int32_t lastcat = -1, lastnvars = -1;
    static inline std::int32_t onduplicate = 0, ondelete = 0;
    static inline std::int32_t palmidx1 = 0, palmidx2 = 0, palmidy11 = 0, palmidy12 = 0, palmidy21 = 0,
                               palmidy22 = 0;

    // Parses both texts into the palette. Unless dontaddvars, the variables category is appended to
    // cats first. 0, or -1 (categories) / -2 (blocks) with the parser's code in the log.
    static std::int32_t init(std::string cats, const std::string& blocks, int dontaddvars);
    static std::int32_t iS_parsecatsdef(const std::string& def);
    static std::int32_t iS_parseblockdef(const std::string& def);
    // Appends the label parts of name to parts.
    static void iS_parseblockname(const std::string& name, std::vector<_iSu>& parts);
    static std::vector<_iSu> parseblockname(const std::string& name) {
        std::vector<_iSu> p;
        iS_parseblockname(name, p);
        return p;
    }
    // Keyword of a block kind ("regular" ...) to its bt value; -1 when it is none.
    static std::int32_t kindfromkeyword(const std::string& s);

    // Removes block item and renumbers every link of the remaining blocks. Returns 0.
    static std::int32_t is_deleteblock(_iS& iS, std::int32_t item);
    // 0xFFFFFF (white) when the largest of the three colour bytes is at most 128, else 0 (black).
    static std::uint32_t gettextcolorfromfillcolor(std::uint32_t fillcolor);
    static std::uint32_t getlowcol(std::uint32_t col) { return col | 0x30000000u; }

    // Index of the first palette block with that id, -1 when none.
    static std::int32_t findpaletteblock(std::uint32_t id);
    // A fresh block record as the parsers and readers start it.
    static _iSi newblock();
};
