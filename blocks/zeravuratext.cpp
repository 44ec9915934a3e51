/*
 * Converts a block program to hex text and back, and looks up the options written in block labels.
 * Saving writes little-endian fields in which links are block indexes and a value also carries its
 * position in the label's option list. Loading checks counts and indexes, builds the blocks apart,
 * then appends them with their links shifted by merge. Blocks stored without a name take label and
 * colours from the palette, so the catalogue has to be filled first; what it lacks is left to
 * repairprogram. Both directions share small per-thread caches of parsed labels and option lists.
 */
#include "blocks/zeravuratext.h"

#include <array>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "blocks/blockcatalogue.h"
#include "engine/core/log.h"
#include "engine/core/text.h"

// Prefix of a placeholder value, used when an option's position is known but its list is not:
// position 3 becomes "#$#posoption=3" until repairprogram puts the option's text there.
const char* const zeravuratext::POSOPTION = "#$#posoption=";

namespace {

// Written as 8 UTF-16 units, so 16 bytes. The array's closing zero is not part of the image.
const char16_t MAGIC[] = u"ZERAVURA";

class writer {
public:
    // Lowest byte first whatever the host's order: 0x01020304 is written 04 03 02 01. The reader's
    // shifts mirror this.
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
    }
    void i32(std::int32_t v) { u32(std::uint32_t(v)); }
    // The length counts UTF-16 units, neither bytes nor characters: "é" takes 4 + 2 bytes, and a
    // character outside the basic plane counts as 2.
    void str(const std::string& s) {
        std::u16string u = eng::text::toUtf16(s);
        u32(std::uint32_t(u.size()));
        for (char16_t c : u) {
            bytes.push_back(std::uint8_t(c & 0xFF));
            bytes.push_back(std::uint8_t(c >> 8));
        }
    }
    // Two lowercase digits per byte, high half first: 0x4A gives "4a".
    std::string hex() const {
        static const char* d = "0123456789abcdef";
        std::string s;
        s.reserve(bytes.size() * 2);
        for (std::uint8_t b : bytes) {
            s.push_back(d[b >> 4]);
            s.push_back(d[b & 15]);
        }
        return s;
    }
    std::vector<std::uint8_t> bytes;
};

// Bounds-checked reads: any field past the end marks the reader failed instead of reading garbage.
class reader {
public:
    explicit reader(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
    // Cannot wrap below zero, because pos only moves after a check that enough bytes are left.
    std::size_t remaining() const { return bytes.size() - pos; }
    // On failure neither v nor pos changes.
    bool u32(std::uint32_t& v) {
        if (remaining() < 4) return fail();
        v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(bytes[pos + std::size_t(i)]) << (8 * i);
        pos += 4;
        return true;
    }
    bool i32(std::int32_t& v) {
        std::uint32_t u;
        if (!u32(u)) return false;
        v = std::int32_t(u);
        return true;
    }
    bool str(std::string& s) {
        std::uint32_t n;
        if (!u32(n)) return false;
        // Doubled in 64 bits: a length of 0x80000000 would wrap to 0 in 32 bits and pass. The
        // check also comes before the allocation, so a damaged length cannot ask for a huge
        // buffer.
        if (std::uint64_t(n) * 2 > remaining()) return fail();
        std::u16string u(n, u'\0');
        for (std::uint32_t i = 0; i < n; ++i, pos += 2)
            u[i] = char16_t(bytes[pos] | (bytes[pos + 1] << 8));
        s = eng::text::toUtf8(u);
        return true;
    }
    // Returns false so that a read can record the failure and leave in one statement.
    bool fail() {
        failed = true;
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
    bool failed = false;
};

// Takes both cases although the writer only makes lowercase; -1 marks a character that is no hex
// digit.
int hexdigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Smallest possible block record of each layout, so a count can be checked against the bytes left.
std::size_t minrecord(std::uint32_t version) { return version <= 100 ? 4 + 4 + 16 + 40 : 4 + 40; }

constexpr std::size_t indexedlength = 256;  // shorter option lists are read in place

}  // namespace

// Finds or builds the index of an option list. A match by owner and address is tried first since
// it compares no text; the fallback compares the contents.
std::shared_ptr<const zeravuratext::optionindex> zeravuratext::indexof(
    std::string_view options, const std::shared_ptr<const std::string>& owner) {
    // One cache per thread, so no lock is needed. The four entries are replaced in turn, and a
    // caller's shared pointer keeps a replaced entry alive.
    thread_local std::array<std::shared_ptr<const optionindex>, 4> kept;
    thread_local std::size_t next = 0;
    // A list read from a text that is still held lies where it was: the text never changes.
    if (owner)
        for (const auto& e : kept)
            if (e && e->owner == owner && e->at == options.data() && e->options.size() == options.size()) return e;
    for (const auto& e : kept)
        if (e && e->options == options) return e;
    auto e = std::make_shared<optionindex>();
    e->options = options;
    if (owner) {
        // Holding the owner keeps its text allocated, so the address in e->at cannot come to mean
        // another text while the entry exists.
        e->owner = owner;
        e->at = options.data();
    }
    // The items are views into the entry's own copy, not into the caller's text, so the copy has
    // to be made before the split and left unchanged after it.
    std::string_view rest(e->options);
    for (;;) {
        const std::size_t end = rest.find(';');
        // Empty items count, which keeps positions right: "a;;b" gives "a", "" and "b".
        e->items.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    e->first.reserve(e->items.size());
    // emplace keeps the first position of a repeated item, as the in-place scan in optionposition
    // does: in "a;b;a", "a" is 0.
    for (std::size_t i = 0; i < e->items.size(); ++i) e->first.emplace(e->items[i], std::int32_t(i));
    kept[next] = e;
    next = (next + 1) % kept.size();
    return e;
}

// Cached by the identity of the label's shared text, so blocks sharing one label are parsed once
// while the entry lasts. A label without shared text is parsed on each call and not kept.
std::shared_ptr<const zeravuratext::labelparts> zeravuratext::partsof(const blocklabel& name) {
    thread_local std::array<std::shared_ptr<const labelparts>, 4> kept;
    thread_local std::size_t next = 0;
    const std::shared_ptr<const std::string>& owner = name.shared();
    if (owner)
        for (const auto& e : kept)
            if (e && e->owner == owner) return e;
    auto e = std::make_shared<labelparts>();
    // The option views point into the label's text, so the result holds that text for as long as
    // it lives itself.
    e->owner = owner;
    e->options = partoptions(name);
    if (owner) {
        kept[next] = e;
        next = (next + 1) % kept.size();
    }
    return e;
}

namespace {

// Item n of a ";" list (lying in owner's text when given), nullopt past its end.
std::optional<std::string> optionitem(std::string_view options, std::size_t n,
                                      const std::shared_ptr<const std::string>& owner = nullptr) {
    if (options.size() >= indexedlength) {
        const auto x = zeravuratext::indexof(options, owner);
        if (n < x->items.size()) return std::string(x->items[n]);
        return std::nullopt;
    }
    std::string_view rest(options);
    for (std::size_t i = 0;; ++i) {
        const std::size_t end = rest.find(';');
        if (i == n) return std::string(rest.substr(0, end));
        if (end == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace

// Gives one entry per part, empty where there are no options, so entry p belongs to value p. "Set
// {V[x;y]:x} to {V:0}" gives four: empty, "x;y", empty, empty.
std::vector<std::string_view> zeravuratext::partoptions(std::string_view n) {
    // The walk of zeravura::iS_parseblockname, keeping only where each part's options are.
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < n.size()) {
        const std::size_t ob = n.find('{', pos);
        if (ob == std::string_view::npos) break;
        const std::size_t cb = n.find('}', ob);
        if (cb == std::string_view::npos) break;
        // Plain text before a brace is a part of its own and takes up an index.
        if (ob > pos) out.emplace_back();
        // Empty braces yield '}', which matches no case below and adds no part.
        const char c = ob + 1 < cb ? n[ob + 1] : '}';
        if (c == 'B' || c == '2') {
            out.emplace_back();
        } else if (c == 'V') {
            std::string_view options;
            const std::size_t i = ob + 2;
            if (i < cb && n[i] == '[') {
                std::size_t e = n.find(']', i);
                // Without a "]" inside the braces, the options run up to the closing brace.
                if (e == std::string_view::npos || e > cb) e = cb;
                options = n.substr(i + 1, e - i - 1);
            }
            out.push_back(options);
        }
        pos = cb + 1;
    }
    // Text after the last closed brace is one more part, including a brace that was never closed.
    if (pos < n.size()) out.emplace_back();
    return out;
}

std::int32_t zeravuratext::optionposition(std::string_view options, std::string_view text) {
    return optionposition(options, text, nullptr);
}

std::int32_t zeravuratext::optionposition(std::string_view options, std::string_view text,
                                          const std::shared_ptr<const std::string>& owner) {
    // An empty text gives -1 even if the list has an empty item, so empty values are saved without
    // a position.
    if (text.empty() || options.empty()) return -1;
    if (options.size() >= indexedlength) {
        const auto x = indexof(options, owner);
        auto it = x->first.find(text);
        return it == x->first.end() ? -1 : it->second;
    }
    // Read in place: a device list holds every device's name, and each save of each device asked for it.
    std::string_view rest(options);
    for (std::int32_t i = 0;; ++i) {
        const std::size_t end = rest.find(';');
        if (rest.substr(0, end) == text) return i;
        if (end == std::string_view::npos) return -1;
        rest.remove_prefix(end + 1);
    }
}

// Without saveonlythis the whole program is written. With it, only the listed blocks are, in that
// order and without variables, and their links are renumbered to places in the list. The result is
// 0 in both cases.
std::int32_t zeravuratext::iS_save(const _iS& iS, std::string& sout,
                                   const std::optional<std::vector<std::int32_t>>& saveonlythis) {
    writer w;
    for (char16_t c : std::u16string_view(MAGIC)) {
        w.bytes.push_back(std::uint8_t(c & 0xFF));
        w.bytes.push_back(std::uint8_t(c >> 8));
    }
    w.u32(FILEVERSION);
    const std::size_t nblocks = saveonlythis ? saveonlythis->size() : iS._iSis.size();
    w.i32(saveonlythis ? 0 : std::int32_t(iS._iVis.size()));
    w.i32(std::int32_t(nblocks));
    if (!saveonlythis)
        for (const _iVi& v : iS._iVis) w.str(v.name);
    // Turns a program index into a place in the subset: saving blocks 5 and 9, a link to 9 becomes
    // 1 and a link to 7 becomes -1.
    auto map = [&](std::int32_t v) -> std::int32_t {
        if (!saveonlythis || v == -1) return v;
        for (std::size_t i = 0; i < saveonlythis->size(); ++i)
            if ((*saveonlythis)[i] == v) return std::int32_t(i);
        eng::Log::warning("map error, can't find block " + std::to_string(v));
        return -1;
    };
    for (std::size_t k = 0; k < nblocks; ++k) {
        std::int32_t index = saveonlythis ? (*saveonlythis)[k] : std::int32_t(k);
        if (index < 0 || std::size_t(index) >= iS._iSis.size()) {
            // A subset naming a block that does not exist: an empty record keeps the count right.
            eng::Log::warning("map error, can't find block " + std::to_string(index));
            w.u32(0);
            // Links are -1, while beforearea (field 1), x and y (fields 7 and 8) are 0. iS_load
            // refuses a beforearea below 0, so -1 there would make the whole text unreadable.
            for (int i = 0; i < 9; ++i) w.i32(i == 1 || i >= 7 ? 0 : -1);
            w.i32(0);
            continue;
        }
        const _iSi& b = iS._iSis[std::size_t(index)];
        const auto parts = partsof(b.name);
        w.u32(b.id);
        // iS_load applies the same storesname test to know whether these fields follow, so both
        // sides must agree.
        if (blockid::storesname(b.id)) {
            w.str(b.name);
            w.u32(b.pcolor);
            w.u32(b.fcolor);
            w.i32(b.type);
            w.i32(b.cat);
        }
        w.i32(map(b.before));
        w.i32(b.beforearea);
        w.i32(map(b.after));
        w.i32(map(b.after2));
        w.i32(map(b.after3));
        w.i32(map(b.valueof));
        w.i32(b.posvalueof);
        w.i32(b.x);
        w.i32(b.y);
        w.i32(std::int32_t(b.values.size()));
        for (std::size_t p = 0; p < b.values.size(); ++p) {
            w.str(b.values[p]);
            // The position is stored beside the text so that loading can take the palette's own
            // wording. It is -1 for a free value or one beyond the label's parts.
            w.i32(p < parts->options.size() ? optionposition(parts->options[p], b.values[p], parts->owner) : -1);
            w.i32(map(p < b.valuesblock.size() ? b.valuesblock[p] : -1));
        }
    }
    sout = w.hex();
    return 0;
}

// Returns 0 or an error code, and on error iS is untouched. Blocks are appended, so merge must be
// the number of blocks iS already holds for the links to land right.
std::int32_t zeravuratext::iS_load(eng::Object* o, _iS& iS, const std::string& sin, std::int32_t merge) {
    if (o) blockcatalogue::initblockandcats(o);
    ++changed;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(sin.size() / 2);
    for (std::size_t i = 0; i + 1 < sin.size(); i += 2) {
        int hi = hexdigit(sin[i]), lo = hexdigit(sin[i + 1]);
        if (hi < 0 || lo < 0) return ERR_HEX;
        bytes.push_back(std::uint8_t(hi * 16 + lo));
    }
    reader r(std::move(bytes));
    if (r.remaining() < 16) return ERR_MAGIC;
    for (int i = 0; i < 8; ++i)
        if (r.bytes[std::size_t(2 * i)] != (MAGIC[i] & 0xFF) || r.bytes[std::size_t(2 * i + 1)] != 0)
            return ERR_MAGIC;
    r.pos = 16;
    std::uint32_t version;
    std::int32_t nvars, nblocks;
    if (!r.u32(version) || !r.i32(nvars) || !r.i32(nblocks)) return ERR_TRUNCATED;
    if (version > FILEVERSION) return ERR_VERSION;
    // Both counts are checked against the least space they could take, 4 bytes per variable and 44
    // or 64 per block, before reserve uses them.
    if (nvars < 0 || nblocks < 0 || std::uint64_t(nvars) * 4 > r.remaining() ||
        std::uint64_t(nblocks) * minrecord(version) > r.remaining())
        return ERR_COUNT;

    // Everything is read into new lists first: a damaged image adds nothing.
    std::vector<_iVi> vars;
    for (std::int32_t i = 0; i < nvars; ++i) {
        _iVi v;
        if (!r.str(v.name)) return ERR_TRUNCATED;
        vars.push_back(std::move(v));
    }
    bool repair = false;
    std::vector<_iSi> blocks;
    blocks.reserve(std::size_t(nblocks));
    // Links are checked as indexes within this image, before merge is added.
    auto validindex = [nblocks](std::int32_t v) { return v == -1 || (v >= 0 && v < nblocks); };
    for (std::int32_t k = 0; k < nblocks; ++k) {
        _iSi b = zeravura::newblock();
        bool ok = true;
        std::string name;
        if (version <= 100) ok = r.str(name);
        ok = ok && r.u32(b.id);
        if (!ok) return ERR_TRUNCATED;
        // Up to version 100 the name stands before the id in each block. From 102 it follows the
        // id, only for ids that store one. Version 101 stores none, so its blocks go to the
        // palette.
        if (version <= 100 || (version >= 102 && blockid::storesname(b.id))) {
            if (version > 100) ok = r.str(name);
            b.name = std::move(name);
            ok = ok && r.u32(b.pcolor) && r.u32(b.fcolor) && r.i32(b.type) && r.i32(b.cat);
            if (!ok) return ERR_TRUNCATED;
            if (version >= 102 && b.id >= blockid::interfacefirst) repair = true;
        } else {
            std::int32_t j = zeravura::findpaletteblock(b.id);
            if (j >= 0) {
                const _iSi& p = zeravura::iSis[std::size_t(j)];
                b.name = p.name;
                b.pcolor = p.pcolor;
                b.fcolor = p.fcolor;
                b.type = p.type;
                b.cat = p.cat;
            } else {
                // The block stays without a name, which is how repairprogram recognises it later.
                repair = true;
            }
        }
        std::int32_t* links[] = {&b.before, &b.beforearea, &b.after, &b.after2, &b.after3,
                                 &b.valueof, &b.posvalueof, &b.x, &b.y};
        for (std::int32_t* f : links)
            if (!r.i32(*f)) return ERR_TRUNCATED;
        for (std::int32_t v : {b.before, b.after, b.after2, b.after3, b.valueof})
            if (!validindex(v)) return ERR_INDEX;
        if (b.beforearea < 0 || b.beforearea > 3 || b.posvalueof < -1) return ERR_INDEX;
        std::int32_t nvalues;
        if (!r.i32(nvalues)) return ERR_TRUNCATED;
        // A value takes at least a text length and a link, 8 bytes, plus 4 for the option position
        // from version 103 on.
        if (nvalues < 0 || std::uint64_t(nvalues) * (version >= 103 ? 12 : 8) > r.remaining()) return ERR_COUNT;
        std::shared_ptr<const labelparts> palparts;
        for (std::int32_t p = 0; p < nvalues; ++p) {
            std::string text;
            std::int32_t option = -1, vb;
            if (!r.str(text)) return ERR_TRUNCATED;
            if (version >= 103 && !r.i32(option)) return ERR_TRUNCATED;
            // For these ids the position wins over the stored text: option 2 of "a;b;c" gives "c"
            // whatever was saved. A position past the end of the list keeps the stored text.
            if (option >= 0 && (b.id < blockid::setvariable || blockid::isinterface(b.id))) {
                std::int32_t j = zeravura::findpaletteblock(b.id);
                if (j >= 0) {
                    if (!palparts) palparts = partsof(zeravura::iSis[std::size_t(j)].name);
                    const auto& opts = palparts->options;
                    if (std::size_t(p) < opts.size() && !opts[std::size_t(p)].empty())
                        if (auto item = optionitem(opts[std::size_t(p)], std::size_t(option), palparts->owner))
                            text = *item;
                } else {
                    text = std::string(POSOPTION) + std::to_string(option);
                    repair = true;
                }
            }
            if (!r.i32(vb)) return ERR_TRUNCATED;
            if (!validindex(vb)) return ERR_INDEX;
            b.values.push_back(std::move(text));
            b.valuesblock.push_back(vb);
        }
        // Not stored in the image, so it is worked out from the fill colour.
        b.textcolor = zeravura::gettextcolorfromfillcolor(b.fcolor);
        blocks.push_back(std::move(b));
    }
    // Bytes after the last record are ignored, as the odd final digit is.

    for (_iSi& b : blocks) {
        // Moves links to where the blocks will lie: with 10 blocks present and merge 10, link 2
        // becomes 12. The -1 of an absent link must stay as it is.
        for (std::int32_t* f : {&b.before, &b.after, &b.after2, &b.after3, &b.valueof})
            if (*f != -1) *f += merge;
        for (std::int32_t& v : b.valuesblock)
            if (v != -1) v += merge;
    }
    // Variables bind by name: an imported variable the program already has (the VM matches names ignoring
    // case) is that variable, and the imported reporters are renumbered to the variables' places in this
    // program. Appending every name again left the reporters reading the program's first variables.
    // Only variables the program had before are matched: a text read into an empty program comes back
    // exactly as it was written.
    std::vector<std::int32_t> varmap;
    const std::size_t had = iS._iVis.size();
    // varmap[i] is the place of imported variable i. A program with x and y importing y and z
    // gives 1 and 2, so the imported reporter variable0 + 1 becomes variable0 + 2.
    for (_iVi& v : vars) {
        std::int32_t at = -1;
        for (std::size_t k = 0; k < had; ++k)
            if (eng::text::equalsIgnoreCase(iS._iVis[k].name, v.name)) {
                at = std::int32_t(k);
                break;
            }
        if (at < 0) {
            at = std::int32_t(iS._iVis.size());
            iS._iVis.push_back(std::move(v));
        }
        varmap.push_back(at);
    }
    for (_iSi& b : blocks)
        if (blockid::isvariable(b.id)) {
            // A reporter whose number is beyond the imported variables keeps its id.
            std::uint32_t n = b.id - blockid::variable0;
            if (n < varmap.size()) b.id = blockid::variable0 + std::uint32_t(varmap[n]);
        }
    for (_iSi& b : blocks) iS._iSis.push_back(std::move(b));
    const std::int32_t count = std::int32_t(iS._iSis.size());
    // Runs over the whole program, not just the new blocks, and clears links outside the final
    // list, such as those a wrong merge produces.
    for (_iSi& b : iS._iSis) {
        for (std::int32_t* f : {&b.before, &b.after, &b.after2, &b.after3, &b.valueof})
            if (*f >= count || *f < -1) *f = -1;
        for (std::int32_t& v : b.valuesblock)
            if (v >= count || v < -1) v = -1;
    }
    if (repair) postloadprocessrequired = 10;
    iS.edited();
    return 0;
}

// Fills in blocks from the palette once their definitions are there. Returns how many blocks still
// have no palette entry, so 0 means none is left.
std::int32_t zeravuratext::repairprogram(_iS& iS, eng::Object* o) {
    if (o) blockcatalogue::initblockandcats(o);
    std::int32_t unresolved = 0;
    const std::string marker = POSOPTION;
    bool repaired = false;
    for (_iSi& b : iS._iSis) {
        // Named blocks below interfacefirst are complete. Interface blocks are refreshed even when
        // named, since their stored label may differ from the palette's.
        if (!b.name.empty() && b.id < blockid::interfacefirst) continue;
        std::int32_t j = zeravura::findpaletteblock(b.id);
        if (j < 0) {
            ++unresolved;
            continue;
        }
        const _iSi& p = zeravura::iSis[std::size_t(j)];
        repaired = true;
        b.name = p.name;
        b.pcolor = p.pcolor;
        b.fcolor = p.fcolor;
        b.textcolor = p.textcolor;
        b.type = p.type;
        b.cat = p.cat;
        std::vector<_iSu> parts = zeravura::parseblockname(b.name);
        for (std::size_t k = 0; k < b.values.size(); ++k) {
            if (!eng::text::startsWith(b.values[k], marker)) continue;
            auto n = eng::text::parseInt32(b.values[k].substr(marker.size()));
            // A placeholder that does not parse or has no matching part stays in the value
            // unchanged.
            if (!n || *n < 0 || k >= parts.size()) continue;
            if (parts[k].options.empty()) continue;
            if (auto item = optionitem(parts[k].options, std::size_t(*n))) b.values[k] = *item;
        }
    }
    if (repaired) iS.edited();
    return unresolved;
}
