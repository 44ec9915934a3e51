#pragma once
// The base of every schematic symbol: sixteen virtual operations the engine calls (their declared order
// is the order of the symbol interface and must stay), the symbol's circuit elements, and forwards of
// the drawing operations to its engine.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "circuits/schematic/asivalue.h"
#include "circuits/schematic/blockio.h"
#include "circuits/schematic/gdiobj.h"
#include "circuits/solver/circuit.h"
#include "engine/core/object.h"

namespace asics {

class asi;

// A virtual link's partner across a cable: the other link's object number and the cable colour.
struct asilink {
    int onum = -1;
    std::uint32_t color = 0;  // ARGB
};

class asiobj {
public:
    static constexpr std::uint32_t NULL_BRUSH = 0, WHITE_BRUSH = 0xFFFFFFFF, BLACK_BRUSH = 0xFF000000;
    static constexpr std::uint32_t NULL_PEN = 0, BLACK_PEN = 0xFF000000, WHITE_PEN = 0xFFFFFFFF;

    virtual ~asiobj() = default;

    // --- The symbol interface, in slot order ---
    virtual bool run___() { return false; }         // 1
    virtual bool beforerun___() { return false; }   // 2
    virtual bool afterrun___() { return false; }    // 3
    // 4: connection points; the arrays hold 128 entries and count comes in as 0.
    virtual void getconnexion___(int& count, std::int32_t* kinds, std::int32_t* xs, std::int32_t* ys) {
        (void)count, (void)kinds, (void)xs, (void)ys;
    }
    virtual std::vector<asilink> getvconnexion___(int n) { (void)n; return {}; }              // 5
    virtual bool getproperties___(std::uint32_t id, asivalue& v) { (void)id, (void)v; return false; }  // 6
    // 7: sets the defaults and answers the data block, made by the engine (empty when the class has none).
    virtual std::span<std::uint8_t> dllinit___(asi* engine);
    // What dllinit___, filling the block with image and validatedata___(false) do, for an image that
    // covers the whole block: the block is written once and the record is read from the image.
    std::span<std::uint8_t> dllinitfrom(asi* engine, const std::uint8_t* image);
    virtual int load___(const std::uint8_t* bytes, std::size_t pos) { (void)bytes, (void)pos; return 0; }  // 8
    virtual void afterloadinit___() {}                                                             // 9
    virtual bool setproperties___(std::uint32_t id, const asivalue& v) { (void)id, (void)v; return false; }  // 10
    virtual void init___() {}                                                                      // 11
    virtual void draw___(std::uint32_t staticpen, std::uint32_t mobilepen, std::uint32_t connexionpen,
                         std::int32_t modifier) {
        (void)staticpen, (void)mobilepen, (void)connexionpen, (void)modifier;
    }  // 12
    virtual void visudraw___(std::uint32_t truepen, std::uint32_t falsepen, std::uint32_t unknowpen,
                             std::int32_t modifier) {
        (void)truepen, (void)falsepen, (void)unknowpen, (void)modifier;
    }  // 13
    // 14: true writes the record into the block, false reads the block into the record.
    virtual void validatedata___(bool read);
    // 15: zones as x1 y1 x2 y2 (already turned by the modifier) in rect[512], their ids in id[128].
    virtual void getactionzones___(std::int32_t modifier, int& count, std::int32_t* rect, std::int32_t* id) {
        (void)modifier, (void)count, (void)rect, (void)id;
    }
    virtual void mouseevent___(int evt, int zone) { (void)evt, (void)zone; }  // 16

    // --- Beside the interface ---
    virtual const char* classname() const = 0;
    virtual std::size_t blocksize() const { return 0; }
    // The record's fields in block order; validatedata___ and dllinit___ run it in either direction.
    virtual void fields(blockio& io) { (void)io; }
    virtual void defaults() {}

    std::vector<Voltaris::ElementPtr> voltaris;  // element 0 carries point 0, the last one point 1
    eng::Ref<eng::Object> linkedo;               // the object of the diagram part the symbol came from
    asi* gasi = nullptr;
    std::span<std::uint8_t> block;               // this object's data block in the engine (empty: none)
    std::int32_t gx = 0, gy = 0;                 // unused, kept with the record

    // --- Drawing forwards to the engine ---
    void SetArcDirection_(std::int32_t modifier, int d);
    void rotaterect_(std::int32_t modifier, std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2);
    void SetBkMode(int mode);
    void Polygon_(std::int32_t modifier, std::int32_t* points, int n);
    void SelectObject(const gdiobj& o);
    static gdiobj GetStockObject(const gdiobj& o) { return o; }
    void DrawText_(std::int32_t modifier, const std::string& text, int count, std::int32_t* rect, std::uint32_t format);
    void DrawRText_(std::int32_t modifier, const std::string& text, int count, const std::int32_t* rect, std::uint32_t format);
    void Ellipse_(std::int32_t modifier, double x1, double y1, double x2, double y2);
    void Rectangle_(std::int32_t modifier, double x1, double y1, double x2, double y2);
    void RoundRect_(std::int32_t modifier, double x1, double y1, double x2, double y2, double dx, double dy);
    void Arc_(std::int32_t modifier, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    void MoveToEx_(std::int32_t modifier, double x, double y);
    void LineTo_(std::int32_t modifier, double x, double y);
    void SetTextColor(std::uint32_t colour);
    void pen(std::uint32_t argb) { SelectObject(gdiobj(gdiobj::GDIPEN, argb)); }
    void brush(std::uint32_t argb) { SelectObject(gdiobj(gdiobj::GDIBRUSH, argb)); }
    void line_(std::int32_t modifier, double x1, double y1, double x2, double y2) {
        MoveToEx_(modifier, x1, y1);
        LineTo_(modifier, x2, y2);
    }
    // Consecutive lines through n points (x0, y0, x1, y1, ...).
    void polyline_(std::int32_t modifier, std::initializer_list<double> xy);
    void text_(std::int32_t modifier, const std::string& text, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b);

    // --- Helpers of the symbols ---
    static std::string tostr(const asitext512& t);  // to the first NUL, or all of it
    static void fromstr(asitext512& t, const std::string& s);  // cut to 511 bytes, NUL-filled
    bool isxengine___() const;
    bool getsonparameter(int num, std::uint32_t id, asivalue& v, bool& valid);
    bool quickvarwrite(const std::string& symbol, std::int32_t v);
    bool quickvarread(const std::string& symbol, std::int32_t& v);
    bool quickvarwrite___(const std::string& symbol, std::int32_t v) { return quickvarwrite(symbol, v); }
    bool quickvarread___(const std::string& symbol, std::int32_t& v) { return quickvarread(symbol, v); }
};

// A symbol with the common record head (position, modifier, size, selection at offsets 0..20) and the
// common properties 0, 1, 2, 4, 5, 6.
class asisymbol : public asiobj {
public:
    std::int32_t posx___ = 0, posy___ = 0, rotation___ = 0;
    std::uint32_t largeur___ = 0, hauteur___ = 0, selectionne___ = 0;

    bool getproperties___(std::uint32_t id, asivalue& v) override;
    bool setproperties___(std::uint32_t id, const asivalue& v) override;
    void fields(blockio& io) override { head(io, 0); }

protected:
    void head(blockio& io, std::size_t at) {
        io.i32(at + 0, posx___);
        io.i32(at + 4, posy___);
        io.i32(at + 8, rotation___);
        io.u32(at + 12, largeur___);
        io.u32(at + 16, hauteur___);
        io.u32(at + 20, selectionne___);
    }
};

// What a record without a class becomes: it keeps its object number and takes part in nothing.
class asi_static : public asiobj {
public:
    const char* classname() const override { return "asi_static"; }
};

}  // namespace asics
