#pragma once
// The schematic engine: the objects of one or more merged ".aso" schematics, their text model, the
// drawing on the board, pointer events, and the conversion into one circuit.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "circuits/schematic/asicanvas.h"
#include "circuits/schematic/asiobj.h"
#include "circuits/solver/circuit.h"
#include "engine/core/values.h"

namespace asics {

// The text model: line 0 is the header, then the item lines of every object. Lookups by key answer the
// first line that begins with the key; an index per key prefix keeps them from scanning the lines.
class asitext {
public:
    const std::vector<std::string>& lines() const { return lines_; }
    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    void append(std::string line);
    void assign(std::vector<std::string> lines);
    // Index of the first line beginning with key, or -1.
    long find(std::string_view key) const;
    void replace(std::size_t i, std::string line);
    // Line i becomes its first keep characters followed by text.
    void replacetail(std::size_t i, std::size_t keep, std::string_view text);

private:
    static std::string_view prefix(std::string_view line);  // up to and with the first '='
    std::vector<std::string> lines_;
    // Open addressing over the prefixes (a power of two of slots, at most half used); a slot keeps the
    // prefix's hash and its first line, and the prefix itself is read off that line.
    struct slot {
        std::size_t hash = 0;
        std::size_t line = 0;  // first line holding the prefix, plus one; 0: empty
    };
    std::vector<slot> slots_;
    std::size_t used_ = 0;
    std::size_t probe(std::string_view key, std::size_t hash) const;  // the key's slot, or the empty one
    // Item keys, "//ASIITEM___<k>:<name>=" with k written plainly, are most of the lines and come in
    // object order: they are listed per k (the entries of one object side by side), so reading a large
    // schematic walks its index in order instead of all over a hash table.
    struct item {
        std::uint32_t hash;  // of the key after k
        std::uint32_t line;  // first line holding the key
        std::uint32_t next;  // the object's next item, plus one; 0: none
    };
    static constexpr std::uint32_t maxitem = 65535;  // larger k take the hash table
    std::vector<std::uint32_t> itemfirst_;  // per k: its first item, plus one; 0: none
    std::vector<item> items_;
    // k, and the length of the key after it, when key is an item key.
    static bool itemkey(std::string_view key, std::uint32_t& k, std::size_t& rest);
    // The first line holding item key (k and rest from itemkey), or -1 with last k's last item, plus one
    // (0: k has none yet).
    long itemline(std::uint32_t k, std::string_view key, std::size_t rest, std::uint32_t& last) const;
};

// One element made from a symbol, or a join of two connection points, as the conversion plans them.
struct createelm {
    int asinum = 0;
    int elementtype = 0;  // the mapping row's element kind
    int asitype = 0;      // the mapping row
    int subasitype = -1;
    bool co0 = false, co1 = false;
};
struct createcon {
    int asinum1 = 0, asico1 = 0, asinum2 = 0, asico2 = 0;
};
struct simc {
    int lA = 0, asiobjnumA = 0, asiobjnumCA = 0, lB = 0, asiobjnumB = 0, asiobjnumCB = 0;
};
struct sime {
    int asiobjnum = 0;
    Voltaris::ElementPtr E;
};
struct sco {
    int o1 = 0, c1 = 0, o2 = 0, c2 = 0;
};

// A cable between two 3D connection objects, as the scene's cable code lists them.
struct asicable {
    eng::Ref<eng::Object> a, b;
    std::uint32_t color = 0;  // ARGB
};

// One entry of the symbol library.
struct asilibentry {
    const char* txtname;
    const char* classtype;
    std::unique_ptr<asiobj> (*make)();
    bool init;  // the class has an init___ of its own (the base one does nothing)
};

class asi {
public:
    static constexpr int MAXASIOBJECT = 10000;
    static constexpr int MAXACTIONZONES = 128;
    static constexpr int MAXCONNEXIONS = 128;
    static constexpr int MAXREMLEN = 512, MAXVARLEN = 512;
    static constexpr int ASIGRIDX = 10, ASIGRIDY = 10;
    // A dashed pen draws dashes of 3 board pixels with gaps of 2.
    static constexpr double dashon = 3, dashoff = 2;
    static constexpr int PNEU = 1, ELEC = 2, HYDR = 3, MEC = 4;
    static constexpr const char* PARVELOXFILESIGN = "ASOTRELMOXA7FILE";
    static constexpr std::uint32_t PARVELOXFILEVERSION = 0x7002;
    static constexpr std::uint32_t DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_SINGLELINE = 0x20,
                                   DT_NOCLIP = 0x100, DT_CALCRECT = 0x400;
    static constexpr int ASI_ROTATION_0 = 0, ASI_ROTATION_90 = 1, ASI_ROTATION_180 = 2, ASI_ROTATION_270 = 3;
    static constexpr int ASI_ROTATION_MASK = 3, ASI_SCALEX_POS = 3, ASI_SCALEY_POS = 11;
    static constexpr int ASI_SCALEX_MASK = 0xFF, ASI_SCALEY_MASK = 0xFF;
    static constexpr int AD_CLOCKWISE = 0, AD_COUNTERCLOCKWISE = 1;
    static constexpr std::uint32_t staticpen = 0xFF000000, mobilepen = 0xFF00FFFF, connexionpen = 0xFFFFC0CB;
    static constexpr std::uint32_t truepen = 0xFFFF0000, falsepen = 0xFF0000FF, unknowpen = 0xFF808080;
    static constexpr std::uint32_t NULL_BRUSH = 0, WHITE_BRUSH = 0xFFFFFFFF, BLACK_BRUSH = 0xFF000000;
    static constexpr std::uint32_t pneupen = 0xFF00FFFF, elecpen = 0xFF008000, hydrpen = 0xFF808000;

    // The library, in order (class file names compared in lower case).
    static const std::array<asilibentry, 8> libasiobjs;

    asi();
    ~asi();
    asi(const asi&) = delete;
    asi& operator=(const asi&) = delete;

    // --- Objects ---
    std::vector<std::unique_ptr<asiobj>> asiobjs;  // index = object number
    int nobjects = 0;                              // = asiobjs.size()
    std::vector<std::span<std::uint8_t>> acodata;  // data block per object (empty when none)
    std::vector<std::uint32_t> acodatasize;
    // A data block owned by the engine, zero-filled unless the caller fills every byte of it (zero false).
    // Blocks are carved from shared chunks, each block on its own cache lines, so a schematic of many
    // objects costs few allocations and its blocks lie side by side.
    std::span<std::uint8_t> newblock(std::size_t n, bool zero = true);
    // Copies a record's file image into its block (from newblock) with stores that bypass the cache:
    // nothing reads a block while a file loads, and a large file's blocks would otherwise push the
    // engine's objects and text index out of it. AddObject orders these stores before it returns.
    static void fillblock(std::span<std::uint8_t> block, const std::uint8_t* image);
    std::vector<std::vector<int>> grouplist;       // lists of object numbers
    asitext txt;
    std::vector<std::string> atxt;                 // reader work area
    std::vector<int> addedobjects;                 // objects of the last AddObject
    int selectedobject = -1;
    asiobj* object(int num) const {
        return num >= 0 && num < int(asiobjs.size()) ? asiobjs[std::size_t(num)].get() : nullptr;
    }

    // --- Text model ---
    std::optional<std::string> getvalue(std::string_view key) const;
    bool setvalue(std::string_view key, std::string_view text);
    std::optional<std::string> getintvalue(std::string_view key, std::int32_t& n) const;
    bool setintvalue(std::string_view key, std::int32_t n);
    int GetObjectNumber();
    int objectnumber() const;  // the same without creating the header
    bool SetObjectNumber(int n);

    // --- Object operations (every number checked) ---
    bool getprop(int o, std::uint32_t id, asivalue& v) const;
    bool setprop(int o, std::uint32_t id, const asivalue& v);
    bool GetObjectPos(int o, std::int32_t& x, std::int32_t& y, std::int32_t& r) const;
    bool SetObjectPos(int o, std::int32_t x, std::int32_t y, std::int32_t r);
    bool GetObjectSize(int o, std::uint32_t& w, std::uint32_t& h) const;
    bool SelectThisObject(int num, bool sel, bool group);
    bool IsSelectedObject(int num) const;
    int getobjectgroup(int o, int& pos) const;
    bool gotorunmode();
    void asiinit(int num);

    // --- Reader ---
    // image (n bytes, may be none) is the record's block image from the file: it replaces the block's
    // start and the record is read from it.
    int addobject(std::string_view classname, const std::uint8_t* image = nullptr, std::size_t n = 0);
    const asilibentry* lastmade = nullptr;  // the entry of the last object addobject made
    // The data is the file when a name is given, else buff. num receives the engine number of every record.
    int AddObject(const std::string* objectfile, const eng::Bytes* objectbuff, std::vector<int>& num, int& nadded,
                  bool dontaddextrafolder = false, bool putinafreeplace = false);
    void startup(const std::string* asofilename, const eng::Bytes* asobuff);

    // --- Drawing and pointer ---
    asicanvas* ge = nullptr;
    float dx = 0, dy = 0;  // origin of the object being drawn
    std::int32_t gx = 0, gy = 0;
    std::uint32_t drawpencolor = 0xFF808000;
    int drawpenstyle = 0;
    std::uint32_t drawbrushcolor = 0xFF808000;  // below 0x01000000: no fill
    std::uint32_t drawtextcolor = 0xFF000000;
    int arcdirection = AD_CLOCKWISE;
    bool runing = false;
    bool LASTLDOWN = false, LASTRDOWN = false;
    int clickedobject = -1, clickedzone = -1;
    float fscale = 1;
    bool xengine = false;
    std::vector<std::int32_t> _pleasedrawvlinkx1, _pleasedrawvlinky1, _pleasedrawvlinkx2, _pleasedrawvlinky2;
    std::vector<std::uint32_t> _pleasedrawvlinkcolor;

    // Paints every object (the board cleared to white first) after the pointer step.
    void loop(asicanvas* g, int MOUSEX, int MOUSEY, bool LDOWN, bool RDOWN);
    // The pointer part of loop alone: the board runs it every frame so a short click is not lost.
    void pointerstep(int MOUSEX, int MOUSEY, bool LDOWN, bool RDOWN);
    bool GetActionZone(double xp, double yp, int& num, int& zone, double zoomlevel) const;
    void mouseevent(int o, int evt, int zone);
    // The board pixel origin of object o's drawing (false when it answers no position).
    bool objectorigin(int o, double& ox, double& oy) const;
    static double scalefactor(int s) { return s == 0 ? 1.0 : s < 64 ? 0.0 : double(s - 63); }
    static void transformpoint(std::int32_t modifier, double& x, double& y);
    static int scale(int value, std::int32_t field) {
        return int(double(value) * scalefactor(field & 0xFF));
    }

    void MoveToEx(double x, double y);
    void LineTo(double x, double y);
    void Ellipse(double x1, double y1, double x2, double y2);
    void Rectangle(double x1, double y1, double x2, double y2);
    void RoundRect(double x1, double y1, double x2, double y2, double, double);
    void Arc(double x1, double y1, double x2, double y2);
    void Polygon(const std::int32_t* points, int n);
    void DrawText(const std::string& text, std::int32_t* rect, std::uint32_t format);
    void selectobject(const gdiobj& o);

    // --- Conversion ---
    struct asitovoltaris {
        const char* asiclass;
        int subasitype;
        int element;  // elementkind
    };
    enum elementkind { EL_LAMP, EL_DCSOURCE, EL_WIRE, EL_SWITCH, EL_MOTOR, EL_LED, EL_RESISTOR };
    static const std::array<asitovoltaris, 10> mapping;
    std::unique_ptr<Voltaris::Circuit> sim;
    std::vector<sime> simes;
    std::vector<simc> simcs;
    std::vector<sco> scos;

    int tovoltaris();
    // A name per element of sim, in circuit order: "o3.battery", "o3.series", "o5.light", ..., "w0".
    std::vector<std::string> elementnames() const;
    // The model of a symbol that has one (contact, diode, light, motor); -1 otherwise.
    static int modelof(const asiobj& o);
    bool runsc();
    // Connection points of object num in board cells (false when num is no object).
    bool getmatrixconnexions(int num, int& count, std::int32_t* xs, std::int32_t* ys, std::int32_t* kinds) const;
    static void rotatepoint_(std::int32_t modifier, std::int32_t& x, std::int32_t& y, std::int32_t w, std::int32_t h);
    int GetObjectsFromConnexion(std::int32_t xt, std::int32_t yt, std::vector<int>& objs) const;
    int getconnectedobjects3(int num, int co, int tech, std::vector<int>& list, std::vector<int>& cons, int& n) const;
    bool addC(int lA, int asiobjnumA, int asiobjnumCA, int lB, int asiobjnumB, int asiobjnumCB);
    void addE(int asiobjnum, const Voltaris::ElementPtr& e);

    // The objects whose linkedo's topmost ancestor is o, in order. Indexed once per conversion (or when
    // objects arrive); every answer is checked again, so a stale entry is never answered.
    std::vector<int> associatedwith(const eng::Object* o);
    const std::vector<int>* associatedindex(const eng::Object* o);  // unchecked candidates, or none
    // While tovoltaris runs: the scene's cables taken once, and the virtual links bound to each connection.
    const std::vector<asicable>* convcables = nullptr;
    std::unordered_map<const eng::Object*, std::vector<int>> linksbyconnection;

    // --- Statics over the scene's engine diagrams ---
    static std::uint32_t GetTickCount();
    static asi* getasi();
    static bool getpropfromassociatedasi(const eng::Object* o, std::uint32_t id, asivalue& v);
    static bool setpropfromassociatedasi(const eng::Object* o, std::uint32_t id, const asivalue& v);
    static std::vector<Voltaris::ElementPtr> getvoltariselementfromassociatedasi(const eng::Object* o,
                                                                                 std::string_view classname,
                                                                                 int companions);
    // Supplied by the diagram part: the engines of the scene's engine diagrams in scene order (an entry is
    // none for an engine diagram without an engine). Empty until a scene provides it.
    static std::function<std::vector<asi*>()> enginediagrams;
    // Supplied by the scene's cable code: every cable, in order.
    static std::function<std::vector<asicable>()> cables;
    // The millisecond clock (tests drive it); the platform's tick when unset.
    static std::function<std::uint32_t()> tickclock;

    std::string readerror;  // why the last AddObject answered 0 ("record R at offset O: why")

private:
    // Cell index of the connection points, built once per conversion (and for marks once per loop).
    struct cellentry {
        int obj, point, tech;
    };
    struct cellindex {
        std::unordered_map<std::uint64_t, std::vector<cellentry>> cells;  // in object, then point order
    };
    static std::uint64_t cellkey(std::int32_t x, std::int32_t y) {
        return (std::uint64_t(std::uint32_t(x)) << 32) | std::uint32_t(y);
    }
    void buildcells(cellindex& ci) const;
    int objectsincell(const cellindex& ci, std::int32_t xt, std::int32_t yt, std::vector<int>& objs) const;
    mutable cellindex cells_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> simckeys_;  // joins of simcs, for addC
    std::unordered_map<const eng::Object*, std::vector<int>> assoc_;
    std::size_t assoccount_ = 0;  // objects indexed in assoc_ (0: rebuild)
    // Chunks of blocks: small ones first; once an engine holds hugeafter bytes of blocks, chunks of 2 MB
    // on 2 MB boundaries that the system may map as one huge page (a large schematic's blocks then cost
    // a few address translations instead of one per 4 KB). A block larger than its chunk gets its own.
    static constexpr std::size_t blockchunk = 64 * 1024;
    static constexpr std::size_t hugechunk = 2 * 1024 * 1024;
    static constexpr std::size_t hugeafter = 1024 * 1024;
    struct chunk {
        std::uint8_t* p = nullptr;  // on a cache line
        std::size_t size = 0;
        bool huge = false;
    };
    struct chunkpool;
    static chunk newchunk(std::size_t size, bool huge);
    static void freechunk(const chunk& c);
    std::vector<chunk> blockchunks_;
    std::size_t blockbytes_ = 0;  // bytes of the chunks in blockchunks_
    std::uint8_t* blocknext_ = nullptr;
    std::size_t blockleft_ = 0;  // free bytes at the end of the last chunk
    void drawmarks(int o);
    // Asks for object num's first cache lines (a pass over many objects reaches them from memory).
    void prefetchobject(int num) const;
};

// A text file image as lines: UTF-8 unless a byte-order mark selects UTF-16 or UTF-32; malformed input
// becomes U+FFFD; lines split at CR LF, LF or CR.
std::vector<std::string> asidecodetext(const std::uint8_t* p, std::size_t n);

}  // namespace asics
