/*
 * Builds the static block palette from two definition texts, cuts block labels into parts, and
 * deletes program blocks while keeping index links valid. Categories must be parsed before blocks,
 * since each block line looks its category up in _iScs. Each parser empties its list first and
 * returns at the first bad line, so after an error the palette holds the lines accepted before it.
 * The counters parses and parselogs tell callers when the palette was remade and whether anything
 * was logged.
 */
#include "blocks/zeravura.h"

#include <algorithm>

#include "blocks/blocklang.h"
#include "engine/core/log.h"
#include "engine/core/text.h"

namespace {

// The definition texts separate lines by CR LF and never end with one.
std::vector<std::string> deflines(const std::string& def) { return eng::text::split(def, "\r\n"); }

std::optional<std::uint32_t> hexfield(const std::string& s) { return eng::text::parseHex(s); }

}  // namespace

_iSi zeravura::newblock() { return _iSi{}; }

std::int32_t zeravura::kindfromkeyword(const std::string& s) {
    // Exact and case-sensitive, in bt order.
    static const char* const kinds[] = {"starter", "regular", "value", "bvalue",
                                        "if",      "ifelse",  "forever", "loop"};
    // bt counts from starter = 1, so position plus one is the kind: "ifelse" at position 5 gives
    // 6.
    for (int i = 0; i < 8; ++i)
        if (s == kinds[i]) return i + 1;
    return -1;
}

std::int32_t zeravura::init(std::string cats, const std::string& blocks, int dontaddvars) {
    if (!dontaddvars) {
        cats += "\r\n" + blocklang::tr("Variables") + "#1000#1a8cff";
    }
    // On failure init returns before the block parser runs, so iSis keeps its former contents.
    std::int32_t r = iS_parsecatsdef(cats);
    if (r < 0) {
        ++parselogs;
        eng::Log::error("zEravura: error " + std::to_string(r) + " parsing categories definitions");
        return ERR_CATS;
    }
    r = iS_parseblockdef(blocks);
    if (r < 0) {
        ++parselogs;
        eng::Log::error("zEravura: error " + std::to_string(r) + " parsing blocks definitions");
        return ERR_BLOCKS;
    }
    return 0;
}

std::int32_t zeravura::iS_parsecatsdef(const std::string& def) {
    // Counted before any line is read, so a parse that fails still shows as a change of the
    // palette.
    ++parses;
    _iScs.clear();
    for (const std::string& line : deflines(def)) {
        std::vector<std::string> f = eng::text::split(line, '#');
        if (line.empty() || f.size() < 3) return ERR_FIELDS;
        // A category line with an id or colour that is not hexadecimal is malformed like a short one.
        auto id = hexfield(f[1]);
        auto col = hexfield(f[2]);
        if (!id || !col) return ERR_FIELDS;
        for (const _iSc& c : _iScs)
            if (c.id == *id) return ERR_CATEGORY;
        _iSc c;
        c.id = *id;
        c.name = f[0];
        c.color = *col;
        _iScs.push_back(std::move(c));
    }
    return 0;
}

// Fields are keyword#category#id#label, then optional pen and fill. In "value#8#8000002#{V} +
// {V}#306030" the kind is 3, the category id 8, the pen 0x306030 and the fill 0, which gives white
// text. A label cannot contain '#', as it would be split there.
std::int32_t zeravura::iS_parseblockdef(const std::string& def) {
    ++parses;
    iSis.clear();
    for (const std::string& line : deflines(def)) {
        std::vector<std::string> f = eng::text::split(line, '#');
        if (f.size() < 4) return ERR_FIELDS;
        std::int32_t kind = kindfromkeyword(f[0]);
        if (kind < 0) return ERR_KIND;
        auto catid = hexfield(f[1]);
        // Stays -1 both for an id that is not hexadecimal and for one no category has; a match
        // stores the position from 1.
        std::int32_t cat = -1;
        if (catid)
            for (std::size_t i = 0; i < _iScs.size(); ++i)
                if (_iScs[i].id == *catid) {
                    cat = std::int32_t(i) + 1;
                    break;
                }
        if (cat < 0) return ERR_CATEGORY;
        std::uint32_t pen = 0, fill = 0;
        if (f.size() > 4) {
            auto p = hexfield(f[4]);
            if (p)
                pen = *p;
            else {
                // A bad colour does not reject the line, but counting it keeps callers from
                // reusing this build.
                ++parselogs;
                eng::Log::warning("zEravura: pen colour '" + f[4] + "' is not hexadecimal, taken as 0");
            }
        }
        if (f.size() > 5) {
            auto p = hexfield(f[5]);
            if (p)
                fill = *p;
            else {
                ++parselogs;
                eng::Log::warning("zEravura: fill colour '" + f[5] + "' is not hexadecimal, taken as 0");
            }
        }
        // A missing fill field is a fill of 0, as the "value#8#8000002#{V} + {V}#306030" line shows.
        auto id = hexfield(f[2]);
        if (!id) return ERR_FIELDS;
        for (const _iSi& b : iSis)
            if (b.id == *id) return ERR_DUPLICATE;
        _iSi b = newblock();
        b.id = *id;
        b.name = f[3];
        b.pcolor = pen;
        b.fcolor = fill;
        b.textcolor = gettextcolorfromfillcolor(fill);
        b.type = kind;
        b.cat = cat;
        iSis.push_back(std::move(b));
    }
    return 0;
}

// "Attendre {V:1} secondes" yields the text "Attendre ", a value slot with initvalue "1", and the
// text " secondes". An opening brace without a closing one ends the scan, and the rest is kept as
// plain text.
void zeravura::iS_parseblockname(const std::string& name, std::vector<_iSu>& parts) {
    std::size_t pos = 0;
    auto textpart = [&](std::string s, std::int32_t type) {
        _iSu u;
        u.type = type;
        u.str = std::move(s);
        parts.push_back(std::move(u));
    };
    while (pos < name.size()) {
        std::size_t ob = name.find('{', pos);
        if (ob == std::string::npos) break;
        std::size_t cb = name.find('}', ob);
        if (cb == std::string::npos) break;
        if (ob > pos) textpart(name.substr(pos, ob - pos), su::String);
        // An empty "{}" gets '}' here, which matches no branch, so it adds no part, just like an
        // unknown letter.
        char c = ob + 1 < cb ? name[ob + 1] : '}';
        if (c == 'B') {
            _iSu u;
            u.type = su::Bvalue;
            parts.push_back(std::move(u));
        } else if (c == 'V') {
            _iSu u;
            u.type = su::Value;
            // "{V[a;b]:a}" gives options "a;b" and initvalue "a". Without a ']' before the brace,
            // the options run up to the brace and no initvalue is read.
            std::size_t i = ob + 2;
            if (i < cb && name[i] == '[') {
                std::size_t e = name.find(']', i);
                if (e == std::string::npos || e > cb) e = cb;
                u.options = name.substr(i + 1, e - i - 1);
                i = e < cb ? e + 1 : cb;
            }
            if (i < cb && name[i] == ':') u.initvalue = name.substr(i + 1, cb - i - 1);
            parts.push_back(std::move(u));
        } else if (c == '2') {
            std::size_t i = ob + 2;
            textpart(i < cb && name[i] == ':' ? name.substr(i + 1, cb - i - 1) : std::string(), su::String2);
        }
        pos = cb + 1;
    }
    if (pos < name.size()) textpart(name.substr(pos), su::String);
}

// An index out of range changes nothing and also returns 0. Blocks that hung from the deleted one
// stay in the list with that link cut.
std::int32_t zeravura::is_deleteblock(_iS& iS, std::int32_t item) {
    if (item < 0 || std::size_t(item) >= iS._iSis.size()) return 0;
    iS._iSis.erase(iS._iSis.begin() + item);
    // Deleting block 2 turns a link of 2 into -1 and 5 into 4, while -1 and lower indexes stay.
    auto fix = [item](std::int32_t& v) {
        if (v == item)
            v = -1;
        else if (v > item)
            --v;
    };
    for (_iSi& b : iS._iSis) {
        for (std::int32_t& v : b.valuesblock) fix(v);
        fix(b.before);
        fix(b.after);
        fix(b.after2);
        fix(b.after3);
        fix(b.valueof);
    }
    iS.edited();
    return 0;
}

// 0x306030 has a largest channel of 96, giving white; 0x1a8cff has 255, giving black.
std::uint32_t zeravura::gettextcolorfromfillcolor(std::uint32_t fillcolor) {
    std::uint32_t r = (fillcolor >> 16) & 0xFF, g = (fillcolor >> 8) & 0xFF, b = fillcolor & 0xFF;
    std::uint32_t value = std::max({r, g, b});  // the V of HSV on 0-255 channels
    return value <= 128 ? 0xFFFFFFu : 0u;
}

// The result counts from 0, unlike a block's cat, and holds until iS_parseblockdef next rebuilds
// the list.
std::int32_t zeravura::findpaletteblock(std::uint32_t id) {
    for (std::size_t i = 0; i < iSis.size(); ++i)
        if (iSis[i].id == id) return std::int32_t(i);
    return -1;
}
