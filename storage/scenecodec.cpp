// Scene, program and solution codecs on the byte primitives.
#include "storage/scenecodec.h"

#include <cstring>

#include "core/vantormain.h"
#include "storage/stringcompressor.h"

namespace scenecodec {
namespace {

// The scene and program magics differ in the fourth byte only, so all five bytes have to be
// compared to tell the two kinds of file apart.
constexpr std::uint8_t scenemagic[5] = {'V', 'N', 'T', '1', ':'};
constexpr std::uint8_t programmagic[5] = {'V', 'N', 'T', '2', ':'};
constexpr std::uint8_t solutionmagic[5] = {'V', 'S', 'O', '1', ':'};

// Reads in sequence; the first failed read keeps its code and every later read fails, so a decoder can
// be written as straight-line field reads.
struct reader {
    // Held by reference, so the bytes must outlive the reader. The position is the reader's own
    // copy, and a caller that needs it has to copy it back.
    const eng::Bytes& b;
    std::int32_t pos = 0;
    std::int32_t code = 0;

    template <class T>
    bool get(T& v, std::int32_t failcode) {
        // Once a code is set nothing more is read, so the code names the first missing field and
        // not a later one that failed as a consequence.
        if (code) return false;
        if (vantormain::pop(b, pos, v)) return true;
        code = failcode;
        return false;
    }
    // A position outside the buffer counts as nothing left; a plain unsigned subtraction would
    // wrap round to a huge number and let any length pass.
    std::size_t left() const { return pos >= 0 && std::size_t(pos) <= b.size() ? b.size() - std::size_t(pos) : 0; }
};

bool hasmagic(const eng::Bytes& b, const std::uint8_t (&m)[5]) {
    return b.size() >= 5 && std::memcmp(b.data(), m, 5) == 0;
}

void putmagic(eng::Bytes& b, const std::uint8_t (&m)[5]) { b.insert(b.end(), m, m + 5); }

// An id list whose count is bounded by the bytes left: ids that are not there are never invented.
void readids(reader& r, std::vector<std::int32_t>& ids) {
    ids.clear();
    std::int32_t c = 0;
    std::int32_t save = r.pos;
    if (!vantormain::pop(r.b, r.pos, c)) {
        // The position goes back to where the count was expected, and no code is set, so the next
        // required read decides whether the input is reported as too short.
        r.pos = save;
        return;  // a missing count reads as none
    }
    for (std::int32_t i = 0; i < c; ++i) {
        std::int32_t id;
        // A short list keeps the ids it got and sets no code either. A negative count never enters
        // the loop and gives an empty list.
        if (!vantormain::pop(r.b, r.pos, id)) break;
        ids.push_back(id);
    }
}

// Reads one device in stored order, which encodescene must match field for field. Later versions
// put their fields in the middle of the record, so each is guarded by its version: a version 9
// record has the blocks and Python rights but no frictions and no select right. Fields that are
// not read keep their defaults. The function returns nothing; the caller has to look at the
// reader's code.
void readsystem(reader& r, std::int32_t v, systemrecord& s) {
    r.get(s.name, -4);
    if (v >= 7) r.get(s.internalname, -104);
    r.get(s.ipos, -5);
    r.get(s.irot, -6);
    r.get(s.iscale, -7);
    r.get(s.mass, -8);
    if (v >= 13) {
        r.get(s.staticfriction, -113);
        r.get(s.dynamicfriction, -114);
        r.get(s.bounciness, -115);
        s.hasfrictions = true;
    }
    if (v >= 9) {
        r.get(s.canscratch, -108);
        r.get(s.canpython, -109);
    }
    if (v >= 10) r.get(s.canselect, -110);
    if (v >= 14) r.get(s.canmove, -1110);
    if (v >= 11) r.get(s.cancamera, -111);
    if (v >= 12) r.get(s.deviceid, -112);
    if (v >= 2) r.get(s.blocks, -9);
    if (v >= 3) r.get(s.python, -10);
    if (v >= 4) r.get(s.displayname, -11);
    if (v >= 6) {
        std::int32_t l = 0;
        // This also returns when an earlier field failed, and get then keeps that field's code
        // instead of -12.
        if (!r.get(l, -12)) return;
        if (l > 0) {
            // The length is compared with the bytes left before anything is copied, since the
            // iterators below would otherwise run past the buffer. Zero or a negative length means
            // no payload and consumes nothing more.
            if (std::size_t(l) > r.left()) {
                r.code = -12;
                return;
            }
            s.payload.assign(r.b.begin() + r.pos, r.b.begin() + r.pos + l);
            r.pos += l;
        }
    }
}

// Appends n length-prefixed entries. An entry of length 0 is still added as an empty one, so that
// an entry's index stays its slot number. On failure the entries already read remain in out, and a
// count larger than the data ends at the first missing length.
std::int32_t readentries(reader& r, std::int32_t n, solutionrecord& out) {
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t l = 0;
        if (!r.get(l, -9)) return r.code;
        eng::Bytes e;
        if (l > 0) {
            if (std::size_t(l) > r.left()) return r.code = -9;
            e.assign(r.b.begin() + r.pos, r.b.begin() + r.pos + l);
            r.pos += l;
        }
        out.entries.push_back(std::move(e));
    }
    return 0;
}

std::int32_t solutionheader(reader& r, solutionrecord& out) {
    if (r.b.size() < 5) return r.code = -1;
    // Bytes are compared one by one so that the code tells which differs: a wrong third byte has i
    // = 2 and gives -4.
    for (int i = 0; i < 5; ++i)
        if (r.b[std::size_t(i)] != solutionmagic[i]) return r.code = -2 - i;
    r.pos = 5;
    r.get(out.count, -7);
    return r.code;
}

// A compressed file: -1 when it is empty or no complete Deflate stream, else the decoder's code.
template <class R>
std::int32_t inflated(const eng::Bytes& compressed, R& out, std::int32_t (*decode)(const eng::Bytes&, R&)) {
    // Reset before the early returns, so a failed file never leaves the caller with the contents
    // of an earlier one.
    out = R{};
    if (compressed.empty()) return -1;
    auto in = StringCompressor::Decompress(compressed);
    if (!in) return -1;
    return decode(*in, out);
}

}  // namespace

std::string cutclone(const std::string& name) {
    auto p = name.find("(Clone)");
    return p == std::string::npos ? name : name.substr(0, p);
}

// Reads a cable block from pos. Several neighbouring fields share a code, so -14 can mean the
// colour, the radius or either index of the start. A version 15 block has no connector names, and
// they stay empty.
std::int32_t decodecables(const eng::Bytes& b, std::int32_t& pos, std::int32_t version, std::vector<cablerecord>& out) {
    reader r{b, pos};
    std::int32_t k = 0;
    if (!r.get(k, -13)) return r.code;
    for (std::int32_t i = 0; i < k; ++i) {
        cablerecord c;
        r.get(c.colour, -14);
        r.get(c.radius, -14);
        r.get(c.start.system, -14);
        r.get(c.start.connector, -14);
        if (version >= 16) r.get(c.start.name, -15);
        r.get(c.start.offset, -16);
        r.get(c.end.system, -16);
        r.get(c.end.connector, -16);
        if (version >= 16) r.get(c.end.name, -17);
        r.get(c.end.offset, -18);
        // A cable cut off in the middle is dropped, while the complete ones before it stay in out.
        if (r.code) break;
        out.push_back(std::move(c));
    }
    pos = r.pos;
    return r.code;
}

// Names are written unconditionally, so the block can only be read back with the rules of version
// 16 or later.
void encodecables(eng::Bytes& b, const std::vector<cablerecord>& cables) {
    vantormain::push(b, std::int32_t(cables.size()));
    for (const auto& c : cables) {
        vantormain::push(b, c.colour);
        vantormain::push(b, c.radius);
        vantormain::push(b, c.start.system);
        vantormain::push(b, c.start.connector);
        vantormain::push(b, c.start.name);
        vantormain::push(b, c.start.offset);
        vantormain::push(b, c.end.system);
        vantormain::push(b, c.end.connector);
        vantormain::push(b, c.end.name);
        vantormain::push(b, c.end.offset);
    }
}

std::int32_t decodescene(const eng::Bytes& in, scenerecord& out) {
    out = scenerecord{};
    if (!hasmagic(in, scenemagic)) return -1;
    reader r{in, 5};
    if (!r.get(out.version, -2)) return r.code;
    // Negative versions are no version this system ever wrote: refused like future ones.
    if (out.version > sceneversion || out.version < 0) return -100;
    const std::int32_t v = out.version;
    if (v >= 12) {
        readids(r, out.customids);
        readids(r, out.mediaids);
    }
    if (v >= 8) {
        out.hascamera = true;
        r.get(out.camerapos, -101);
        r.get(out.camerarot, -102);
    }
    std::int32_t n = 0;
    if (!r.get(n, -3)) return r.code;
    // Each record takes at least one byte, so the loop ends with the data whatever n claims.
    for (std::int32_t i = 0; i < n; ++i) {
        systemrecord s;
        readsystem(r, v, s);
        if (r.code) return r.code;
        out.systems.push_back(std::move(s));
    }
    if (v >= 15) {
        out.hascables = true;
        // A failure in the cables is returned as the scene's code, although the systems are by
        // then complete in out.
        return decodecables(in, r.pos, v, out.cables);
    }
    return 0;
}

std::int32_t decodescenefile(const eng::Bytes& compressed, scenerecord& out) {
    return inflated(compressed, out, decodescene);
}

eng::Bytes encodescene(const scenerecord& s) {
    eng::Bytes b;
    b.reserve(64 + s.systems.size() * 128);
    putmagic(b, scenemagic);
    // The current version is written and not s.version, because the full current layout follows: a
    // record read from version 9 is stored as version 16.
    vantormain::push(b, sceneversion);
    vantormain::push(b, std::int32_t(s.customids.size()));
    for (auto id : s.customids) vantormain::push(b, id);
    vantormain::push(b, std::int32_t(s.mediaids.size()));
    for (auto id : s.mediaids) vantormain::push(b, id);
    vantormain::push(b, s.camerapos);
    vantormain::push(b, s.camerarot);
    vantormain::push(b, std::int32_t(s.systems.size()));
    for (const auto& d : s.systems) {
        vantormain::push(b, d.name);
        vantormain::push(b, d.internalname);
        vantormain::push(b, d.ipos);
        vantormain::push(b, d.irot);
        vantormain::push(b, d.iscale);
        vantormain::push(b, d.mass);
        vantormain::push(b, d.staticfriction);
        vantormain::push(b, d.dynamicfriction);
        vantormain::push(b, d.bounciness);
        vantormain::push(b, d.canscratch);
        vantormain::push(b, d.canpython);
        vantormain::push(b, d.canselect);
        vantormain::push(b, d.canmove);
        vantormain::push(b, d.cancamera);
        vantormain::push(b, d.deviceid);
        vantormain::push(b, d.blocks);
        vantormain::push(b, d.python);
        vantormain::push(b, d.displayname);
        vantormain::push(b, std::int32_t(d.payload.size()));
        b.insert(b.end(), d.payload.begin(), d.payload.end());
    }
    encodecables(b, s.cables);
    return b;
}

eng::Bytes encodescenefile(const scenerecord& s) { return StringCompressor::Compress(encodescene(s)); }

std::int32_t decodeprogram(const eng::Bytes& in, programrecord& out) {
    out = programrecord{};
    if (in.size() <= 4 || !hasmagic(in, programmagic)) return -1;
    reader r{in, 5};
    if (!r.get(out.version, -2)) return r.code;
    if (out.version > programversion) return -100;
    if (!r.get(out.internalname, -6)) return r.code;
    if (!r.get(out.kind, -3)) return r.code;
    // Both kinds fill the same text field; only the code for a missing text differs.
    if (out.kind == 0) r.get(out.text, -4);
    else if (out.kind == 1) r.get(out.text, -5);
    else return -7;  // a kind this system cannot install is a failure, not a silent success
    return r.code;
}

std::int32_t decodeprogramfile(const eng::Bytes& compressed, programrecord& out) {
    return inflated(compressed, out, decodeprogram);
}

eng::Bytes encodeprogram(const programrecord& p) {
    eng::Bytes b;
    putmagic(b, programmagic);
    vantormain::push(b, programversion);
    vantormain::push(b, p.internalname);
    vantormain::push(b, p.kind);
    vantormain::push(b, p.text);
    return b;
}

eng::Bytes encodeprogramfile(const programrecord& p) { return StringCompressor::Compress(encodeprogram(p)); }

std::int32_t decodesolution(const eng::Bytes& b, solutionrecord& out, std::int32_t expected) {
    out = solutionrecord{};
    reader r{b};
    if (solutionheader(r, out)) return r.code;
    // Returns before any entry is read, so out holds the count and nothing else.
    if (expected >= 0 && out.count != expected) return -8;
    if (readentries(r, out.count, out)) return r.code;
    std::int32_t marker = 0;
    // Fewer than four bytes, or another number, mean that there is no cable block, and the
    // solution still counts as complete.
    if (r.left() >= 4 && vantormain::pop(b, r.pos, marker) && marker == solutionmarker) {
        out.hasmarker = true;
        // The block carries no version of its own, so the current one is assumed. Its code is
        // stored and not returned: damaged cables do not make the entries unusable.
        out.cablecode = decodecables(b, r.pos, sceneversion, out.cables);
    }
    return 0;
}

std::int32_t decodesolutionmultiuser(const eng::Bytes& b, solutionrecord& out, std::int32_t slotentries) {
    out = solutionrecord{};
    reader r{b};
    if (solutionheader(r, out)) return r.code;
    // The caller's number decides how many entries are read, and the stored count is left in out
    // for information.
    return readentries(r, slotentries, out);
}

eng::Bytes encodesolution(const solutionrecord& s) {
    eng::Bytes b;
    putmagic(b, solutionmagic);
    // The stored count is written, not the size of entries, so the caller must keep the two equal.
    // With a count of 3 and two entries, decodesolution would take the marker for the third
    // entry's length.
    vantormain::push(b, s.count);
    for (const auto& e : s.entries) {
        vantormain::push(b, std::int32_t(e.size()));
        b.insert(b.end(), e.begin(), e.end());
    }
    if (s.hasmarker) {
        vantormain::push(b, solutionmarker);
        encodecables(b, s.cables);
    }
    return b;
}

}  // namespace scenecodec
