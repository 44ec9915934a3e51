/*
 * Turns UTF-8 text with optional tags into placed glyphs, lines and caret positions. build() runs
 * the stages in order: parseRich() strips tags and records a style and source index per visible
 * UTF-16 unit, shape() makes clusters with glyphs and advances, then lines are filled, stacked and
 * aligned. Source indexes count units of the tagged text, visible indexes those of the stripped
 * text; visibleOf() goes from the first to the second. caret(), selection() and indexAt() read
 * what the last build() left. Positions are in layout units with y up; settings.scale turns them
 * into pixels.
 */
#include "engine/text/layout.h"

#include <hb.h>
#include <unicode/ubrk.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/text.h"

namespace eng::text {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a digit that passed isHex(). Setting bit 0x20 lowers a letter, so 'F' and 'f' both give
// 15.
int hexv(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

char32_t codePointAt(std::u16string_view s, int i) {
    char32_t c = s[std::size_t(i)];
    // A surrogate without its partner is returned as it stands.
    if (U16_IS_LEAD(c) && i + 1 < int(s.size()) && U16_IS_TRAIL(s[std::size_t(i) + 1]))
        return U16_GET_SUPPLEMENTARY(c, s[std::size_t(i) + 1]);
    return c;
}

// One code point of UTF-8 at i and its length in bytes; a malformed byte is one U+FFFD (as toUtf16).
char32_t decodeAt(std::string_view s, std::size_t i, int& len) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    len = 1;
    if (c < 0x80) return c;
    // The top bits of the first byte give the length. For C3 A9, C3 >> 5 is 6, so two bytes: cp
    // starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    if ((c >> 5) == 6) { cp = c & 0x1F; len = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; len = 3; }
    else if ((c >> 3) == 30) { cp = c & 0x07; len = 4; }
    else return 0xFFFD;
    if (i + std::size_t(len) > s.size()) { len = 1; return 0xFFFD; }
    for (int k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + std::size_t(k)]);
        if ((cc >> 6) != 2) { len = 1; return 0xFFFD; }
        cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects values written longer than needed, such as C0 80, which decodes to 0 but needs at
    // least 0x80 at two bytes. len goes back to 1 so that the next byte is examined on its own.
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { len = 1; return 0xFFFD; }
    return cp;
}

// Case-insensitive prefix test of an ASCII tag word.
bool tagIs(std::string_view tag, std::string_view word) {
    // Only the tag is lowered, so word must be given in lower case. Callers check the full length
    // themselves.
    if (tag.size() < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = tag[k];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != word[k]) return false;
    }
    return true;
}

}  // namespace

// Reads UTF-8 straight into the visible text: a tagged program is mostly tags, and none of them needs
// decoding (a tag that is taken is ASCII, so its bytes are its UTF-16 units).
StyledText parseRich(std::string_view utf8, CharStyle base, bool rich) {
    StyledText out;
    // For tagged text a quarter of the bytes is only a first guess; the vectors grow past it when
    // needed.
    out.text.reserve(rich ? utf8.size() / 4 : utf8.size());
    out.style.reserve(out.text.capacity());
    out.source.reserve(out.text.capacity());
    enum Kind { KColor, KBold, KItalic, KSize };
    struct Open {
        Kind kind;
        // The style to return to when this tag closes.
        CharStyle before;
    };
    std::vector<Open> stack;
    CharStyle cur = base;
    auto closer = [&](Kind k) {
        // Only the innermost open tag can close. In "<b><i>x</b>" the "</b>" meets an open italic
        // and stays as text.
        if (stack.empty() || stack.back().kind != k) return false;
        cur = stack.back().before;
        stack.pop_back();
        return true;
    };
    // A tag at the start of t (up to its '>'); false leaves it as text.
    auto takeTag = [&](std::string_view tag) {
        std::size_t len = tag.size();
        // Eight characters of prefix, 6 or 8 hex digits and the '>' make 15 or 17.
        // "<color=#FF8000>" gives 255, 128, 0 with alpha 255. A bad digit returns before the stack
        // is touched.
        if (tagIs(tag, "<color=#") && (len == 15 || len == 17)) {
            for (std::size_t k = 8; k + 1 < len; ++k)
                if (!isHex(tag[k])) return false;
            auto byte = [&](std::size_t k) { return std::uint8_t(hexv(tag[k]) * 16 + hexv(tag[k + 1])); };
            stack.push_back({KColor, cur});
            cur.color = Color32{byte(8), byte(10), byte(12), len == 17 ? byte(14) : std::uint8_t(255)};
            return true;
        }
        if (tagIs(tag, "<size=") && len > 7) {
            int v = 0;
            for (std::size_t k = 6; k + 1 < len; ++k) {
                if (tag[k] < '0' || tag[k] > '9') return false;
                // Capping at each digit keeps a long number from overflowing: "<size=99999>" gives
                // 1000. A size of 0 is refused below and stays as text.
                v = std::min(v * 10 + (tag[k] - '0'), 1000);
            }
            if (v <= 0) return false;
            stack.push_back({KSize, cur});
            cur.size = v;
            return true;
        }
        if (len == 3 && tagIs(tag, "<b>")) {
            stack.push_back({KBold, cur});
            cur.bold = true;
            return true;
        }
        if (len == 3 && tagIs(tag, "<i>")) {
            stack.push_back({KItalic, cur});
            cur.italic = true;
            return true;
        }
        if (len == 8 && tagIs(tag, "</color>")) return closer(KColor);
        if (len == 4 && tagIs(tag, "</b>")) return closer(KBold);
        if (len == 4 && tagIs(tag, "</i>")) return closer(KItalic);
        if (len == 7 && tagIs(tag, "</size>")) return closer(KSize);
        return false;
    };
    // The three vectors grow together, so one visible index works for all of them.
    auto emit = [&](char16_t c, int at) {
        out.text.push_back(c);
        out.style.push_back(cur);
        out.source.push_back(at);
    };
    std::size_t i = 0, n = utf8.size();
    int u = 0;  // source index in UTF-16 units
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '<' && rich) {
            // Tags are shorter than 32 units; looking no further keeps a text of many '<' linear.
            std::size_t limit = std::min(n - i, std::size_t(31));
            const void* gt = std::memchr(utf8.data() + i + 1, '>', limit > 0 ? limit - 1 : 0);
            if (gt) {
                std::size_t len = std::size_t(static_cast<const char*>(gt) - (utf8.data() + i)) + 1;
                // A tag that is refused falls through, and its '<' is emitted like other ASCII.
                if (takeTag(utf8.substr(i, len))) {
                    i += len;
                    u += int(len);
                    continue;
                }
            }
        }
        if (c < 0x80) {
            emit(char16_t(c), u);
            ++i;
            ++u;
            continue;
        }
        int len = 1;
        char32_t cp = decodeAt(utf8, i, len);
        i += std::size_t(len);
        // Four UTF-8 bytes become two units, each with its own source index, so u moves by 2 while
        // i moves by 4.
        if (cp >= 0x10000) {
            emit(char16_t(U16_LEAD(cp)), u);
            emit(char16_t(U16_TRAIL(cp)), u + 1);
            u += 2;
        } else {
            emit(char16_t(cp), u);
            ++u;
        }
    }
    // Tags are counted too: "<b>a</b>" has length 8, one visible unit, and source[0] is 3.
    out.sourceLength = u;
    return out;
}

// Two ASCII units other than CR LF always have a boundary between them, so ICU only sees the stretches
// around other characters, each from a boundary to a boundary (its rules look no further).
std::vector<int> graphemeBoundaries(std::u16string_view s) {
    // The result starts with 0 and ends with n: "ab" gives 0, 1, 2. Empty text gives just 0, which
    // makes graphemeCount() 0.
    std::vector<int> out{0};
    int n = int(s.size());
    if (n == 0) return out;
    out.reserve(std::size_t(n) + 1);
    auto plain = [&](int i) {  // a sure boundary before unit i (0 < i < n)
        char16_t a = s[std::size_t(i) - 1], b = s[std::size_t(i)];
        return a < 0x80 && b < 0x80 && !(a == '\r' && b == '\n');
    };
    UBreakIterator* it = nullptr;
    int i = 1;
    while (i < n) {
        if (plain(i)) {
            out.push_back(i++);
            continue;
        }
        char16_t a = s[std::size_t(i) - 1], b = s[std::size_t(i)];
        // No boundary is stored between CR and LF, so the pair stays one grapheme.
        if (a == '\r' && b == '\n') {
            ++i;
            continue;
        }
        // The stretch starts at the last stored boundary, so a letter goes to ICU with the
        // combining mark after it. For e, U+0301, x, y the stretch is units 0 to 3; ICU reports 2
        // and 3, and the end, 4, is added after the loop.
        int from = out.back(), to = i + 1;
        while (to < n && !plain(to)) ++to;
        UErrorCode err = U_ZERO_ERROR;
        if (!it) it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &err);
        if (it && U_SUCCESS(err))
            ubrk_setText(it, reinterpret_cast<const UChar*>(s.data()) + from, int32_t(to - from), &err);
        if (!it || U_FAILURE(err)) {
            // Without ICU each unit counts as its own grapheme.
            for (int k = from + 1; k <= to; ++k) out.push_back(k);
        } else {
            for (int32_t bd = ubrk_next(it); bd != UBRK_DONE; bd = ubrk_next(it)) out.push_back(from + bd);
        }
        // to is already stored as the end of the stretch, so the scan goes on one past it.
        i = to + 1;
    }
    if (it) ubrk_close(it);
    if (out.back() != n) out.push_back(n);
    return out;
}

int nextGrapheme(std::u16string_view s, int i) {
    if (i >= int(s.size())) return int(s.size());
    auto b = graphemeBoundaries(s);
    // Strictly after i, so an index inside a grapheme moves to its end. With boundaries 0, 2, 3,
    // index 1 goes to 2. The whole text is scanned on each call.
    auto it = std::upper_bound(b.begin(), b.end(), std::max(i, 0));
    return it == b.end() ? int(s.size()) : *it;
}

int previousGrapheme(std::u16string_view s, int i) {
    if (i <= 0) return 0;
    auto b = graphemeBoundaries(s);
    // Finds the first boundary at or after i and steps back one. With boundaries 0, 2, 3, index 3
    // goes to 2 and index 1 goes to 0.
    auto it = std::lower_bound(b.begin(), b.end(), std::min(i, int(s.size())));
    return it == b.begin() ? 0 : *(it - 1);
}

int graphemeCount(std::u16string_view s) { return int(graphemeBoundaries(s).size()) - 1; }

namespace {

struct Cluster {
    int begin = 0, end = 0;  // visible UTF-16 range
    float advance = 0;       // layout units
    std::uint32_t g0 = 0, g1 = 0;  // its glyphs in Shaped::glyphs, pens relative to the cluster's origin
    bool newline = false;
    bool space = false;
    float ascent = 0, descent = 0;
};

struct Shaped {
    std::vector<Cluster> clusters;
    std::vector<PlacedGlyph> glyphs;
};

int pixelSizeOf(const TextSettings& s, const CharStyle& st) {
    int size = st.size > 0 ? st.size : s.fontSize;
    // A size of 14 at scale 1.5 is 21 pixels. At least 1, however small the scale.
    return std::max(1, int(std::lround(float(size) * s.scale)));
}

// Shapes the visible text into clusters (one per grapheme), each with its glyphs and advance.
Shaped shape(const StyledText& t, const TextSettings& s) {
    Shaped sh;
    auto& out = sh.clusters;
    auto bounds = graphemeBoundaries(t.text);
    out.reserve(bounds.size());
    sh.glyphs.reserve(bounds.size());
    // Shaping works in pixels and inv brings the results back to layout units: 21 pixels at scale
    // 1.5 are 14 units. The lower bound avoids a division by zero.
    float inv = 1.0f / std::max(s.scale, 1e-6f);
    // Runs of graphemes with one face and style.
    std::size_t g = 0;
    hb_buffer_t* buf = hb_buffer_create();
    // The fallback chain of each style, found once per layout (the lookup builds names and locks), and the
    // chain position of each ASCII character once found.
    struct Chain {
        bool found = false;
        std::vector<std::shared_ptr<Face>> faces;
        signed char ascii[128];
    } chains[4];
    auto faceOf = [&](const FontStyle& fs, char32_t cp) -> int {
        Chain& c = chains[(fs.bold ? 1 : 0) + (fs.italic ? 2 : 0)];
        if (!c.found) {
            c.faces = Fonts::faces(s.family, fs, s.monospace);
            c.found = true;
            std::fill(std::begin(c.ascii), std::end(c.ascii), -1);
        }
        // With no face at all the clusters are still made, but without glyphs or advance.
        if (c.faces.empty()) return -1;
        if (cp < 128 && c.ascii[cp] >= 0) return c.ascii[cp];
        // Stays 0 when no face has the character, so the first face draws its missing-glyph box.
        int pick = 0;
        for (std::size_t k = 0; k < c.faces.size(); ++k)
            if (c.faces[k]->hasGlyph(cp)) {
                pick = int(k);
                break;
            }
        if (cp < 128) c.ascii[cp] = static_cast<signed char>(pick);
        return pick;
    };
    std::vector<int> clusterOf;  // per glyph of a run
    // n graphemes have n + 1 boundaries, so an empty text skips the loop.
    while (g + 1 < bounds.size()) {
        int b0 = bounds[g];
        CharStyle st = t.style[std::size_t(b0)];
        FontStyle fs{s.style.bold || st.bold, s.style.italic || st.italic};
        // Taken before faceOf() has filled the entry; as a reference into a fixed array it sees
        // the faces afterwards.
        const auto& chain = chains[(fs.bold ? 1 : 0) + (fs.italic ? 2 : 0)];
        // The first code point of a grapheme picks the face for all of it, so a mark is shaped
        // with its base letter.
        char32_t cp = codePointAt(t.text, b0);
        int faceIndex = faceOf(fs, cp);
        std::size_t g1 = g + 1;
        while (g1 + 1 < bounds.size()) {
            int c0 = bounds[g1];
            // Colour does not change shaping: a run spans colour changes (each glyph takes its own).
            const CharStyle& sc = t.style[std::size_t(c0)];
            if (sc.bold != st.bold || sc.italic != st.italic || sc.size != st.size) break;
            char32_t c = codePointAt(t.text, c0);
            // A line break starts a new run, and a lone line feed also ends its run: "a\nb" makes
            // three.
            if (c == '\n' || c == '\r' || t.text[std::size_t(bounds[g1 - 1])] == '\n') break;
            if (faceOf(fs, c) != faceIndex) break;
            ++g1;
        }
        int runBegin = b0, runEnd = bounds[g1];
        int px = pixelSizeOf(s, st);
        std::size_t first = out.size();
        for (std::size_t k = g; k < g1; ++k) {
            Cluster c;
            c.begin = bounds[k];
            c.end = bounds[k + 1];
            char16_t ch = t.text[std::size_t(c.begin)];
            // Looks at the last unit, so CR LF counts as a line break too, while a lone CR does
            // not.
            c.newline = t.text[std::size_t(c.end) - 1] == '\n';
            c.space = ch == ' ' || ch == '\t' || ch == 0x3000;
            // An empty glyph range, which stays valid for clusters that get no glyph.
            c.g0 = c.g1 = std::uint32_t(sh.glyphs.size());
            out.push_back(c);
        }
        if (faceIndex >= 0) {
            const std::shared_ptr<Face>& face = chain.faces[std::size_t(faceIndex)];
            // The face is shared and may stand at another size. This must come before hb_shape(),
            // since the HarfBuzz scale follows it.
            face->sized(px);
            // FreeType's descender is negative below the baseline; the sign is turned so that
            // descent is a positive depth.
            float asc = face->ascender(px) * inv, desc = -face->descender(px) * inv;
            for (std::size_t k = first; k < out.size(); ++k) {
                out[k].ascent = asc;
                out[k].descent = desc;
            }
            hb_buffer_reset(buf);
            // The whole text goes in with the run marked inside it, so HarfBuzz sees the
            // neighbouring characters and its cluster values are indexes into t.text, not into the
            // run.
            hb_buffer_add_utf16(buf, reinterpret_cast<const std::uint16_t*>(t.text.data()), int(t.text.size()),
                                unsigned(runBegin), runEnd - runBegin);
            hb_buffer_guess_segment_properties(buf);
            hb_shape(face->hb(), buf, nullptr, 0);
            unsigned n = 0;
            hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
            hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
            // The cluster of each drawn glyph, then the glyphs grouped by cluster in shaping order.
            clusterOf.assign(n, -1);
            std::size_t ci = first;
            // Cluster values rise in left-to-right runs and fall in right-to-left ones, so ci
            // walks both ways. A ligature of f and i belongs to the f; the i gets no glyph and no
            // advance.
            for (unsigned k = 0; k < n; ++k) {
                int cl = int(info[k].cluster);
                while (ci + 1 < out.size() && cl >= out[ci + 1].begin) ++ci;
                while (ci > first && cl < out[ci].begin) --ci;
                char16_t ch = t.text[std::size_t(out[ci].begin)];
                // Line breaks draw nothing; a tab neither (fonts draw it as a missing-glyph box).
                if (ch == '\n' || ch == '\r' || ch == '\t') continue;
                clusterOf[k] = int(ci);
                ++out[ci].g1;  // a count for now
            }
            std::uint32_t at = std::uint32_t(sh.glyphs.size()), drawn = 0;
            // Turns counts into start positions. With 10 glyphs stored already, counts of 2, 0 and
            // 1 start at 10, 12 and 12, and the total becomes 13. g1 is set back to the start to
            // serve as the write position below.
            for (std::size_t k = first; k < out.size(); ++k) {
                std::uint32_t count = out[k].g1 - out[k].g0;
                out[k].g0 = out[k].g1 = at;
                at += count;
                drawn += count;
            }
            sh.glyphs.resize(sh.glyphs.size() + drawn);
            for (unsigned k = 0; k < n; ++k) {
                if (clusterOf[k] < 0) continue;
                Cluster& c = out[std::size_t(clusterOf[k])];
                // Each placed glyph moves g1 on, so it ends one past the cluster's last glyph.
                PlacedGlyph& pg = sh.glyphs[c.g1++];
                pg.face = face;
                pg.glyph = info[k].codepoint;
                pg.pixelSize = px;
                // c.advance holds what earlier glyphs of this cluster took up, so the pen is
                // relative to the cluster's origin. HarfBuzz positions are in 1/64 pixel here.
                pg.pen = glm::vec2(c.advance + float(pos[k].x_offset) / 64.0f * inv,
                                   float(pos[k].y_offset) / 64.0f * inv);
                pg.color = t.style[std::size_t(c.begin)].color;
                pg.index = t.source[std::size_t(c.begin)];
                c.advance += float(pos[k].x_advance) / 64.0f * inv;
            }
            // A tab advances as far as four spaces of its face.
            hb_codepoint_t space = 0;
            // The width is fixed, not measured to a tab stop. A face without a space glyph uses
            // twice the pixel size.
            float tab = hb_font_get_nominal_glyph(face->hb(), ' ', &space)
                            ? 4 * float(hb_font_get_glyph_h_advance(face->hb(), space)) / 64.0f * inv
                            : 2.0f * float(px) * inv;
            for (std::size_t k = first; k < out.size(); ++k)
                if (t.text[std::size_t(out[k].begin)] == '\t') out[k].advance = tab;
        }
        g = g1;
    }
    hb_buffer_destroy(buf);
    return sh;
}

// Break opportunities (visible indexes where a line may start).
std::vector<char> lineBreaks(const std::u16string& s) {
    // One entry more than there are units, as ICU also reports the end of the text. If ICU fails
    // no entry is set, and wrapping cuts right before the cluster that overflows.
    std::vector<char> ok(s.size() + 1, 0);
    if (s.empty()) return ok;
    UErrorCode err = U_ZERO_ERROR;
    UBreakIterator* it =
        ubrk_open(UBRK_LINE, "", reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), &err);
    if (U_FAILURE(err) || !it) return ok;
    for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) ok[std::size_t(b)] = 1;
    ubrk_close(it);
    return ok;
}

}  // namespace

void TextLayout::build(std::string_view utf8, glm::vec2 rectSize, const TextSettings& s) {
    built_ = true;
    source_ = std::string(utf8);
    size_ = rectSize;
    settings_ = s;
    glyphs_.clear();
    lines_.clear();
    CharStyle base;
    base.color = s.color;
    styled_ = parseRich(utf8, base, s.rich);
    Shaped shaped = shape(styled_, s);
    auto& clusters = shaped.clusters;
    glyphs_.reserve(shaped.glyphs.size());
    // Break opportunities only matter when lines wrap.
    auto breaks = s.wrap ? lineBreaks(styled_.text) : std::vector<char>();
    int n = int(styled_.text.size());
    // One caret more than there are units, for the place after the last one.
    caretX_.assign(std::size_t(n) + 1, 0.0f);
    caretLine_.assign(std::size_t(n) + 1, 0);

    // Metrics of an empty line: the first face at the base size.
    float inv = 1.0f / std::max(s.scale, 1e-6f);
    // Used when no face opens: a font size of 20 gets ascent 18 and descent 5.
    float baseAsc = float(s.fontSize) * 0.9f, baseDesc = float(s.fontSize) * 0.25f;
    if (auto f = Fonts::faceFor(s.family, s.style, s.monospace, U'x')) {
        int px = std::max(1, int(std::lround(float(s.fontSize) * s.scale)));
        baseAsc = f->ascender(px) * inv;
        baseDesc = -f->descender(px) * inv;
    }

    // Lines: greedy fill, breaking at the last opportunity before the overflow.
    struct LineSpan {
        std::size_t c0, c1;  // clusters [c0, c1)
    };
    std::vector<LineSpan> spans;
    float maxW = rectSize.x;
    std::size_t start = 0;
    float unwrappedWidest = 0, lineW = 0;
    // The preferred width is measured before wrapping, so only line feeds end a line here and
    // trailing blanks count.
    for (auto& c : clusters) {
        if (c.newline) {
            unwrappedWidest = std::max(unwrappedWidest, lineW);
            lineW = 0;
        } else {
            lineW += c.advance;
        }
    }
    unwrappedWidest = std::max(unwrappedWidest, lineW);
    {
        float w = 0;
        // SIZE_MAX means that the current line has no break opportunity yet.
        std::size_t lastBreak = SIZE_MAX;
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            Cluster& c = clusters[i];
            if (c.newline) {
                // The line feed belongs to the line it ends, so "a\n" gives one line with both
                // clusters and an empty one after it.
                spans.push_back({start, i + 1});
                start = i + 1;
                w = 0;
                lastBreak = SIZE_MAX;
                continue;
            }
            // Recorded before the overflow test, so a cluster that may start a line can be the cut
            // itself. Requiring i > start avoids an empty line.
            if (i > start && s.wrap && breaks[std::size_t(c.begin)]) lastBreak = i;
            // Blanks may hang over the edge and never force a break. The 0.01 absorbs rounding,
            // and i > start leaves at least one cluster on a line however narrow the rectangle is.
            if (s.wrap && !c.space && w + c.advance > maxW + 0.01f && i > start) {
                // With width 50 and clusters of 10, "aaa bbb" overflows at the second b. The cut
                // goes back to the first b, whose 10 units are then carried into the new line's w.
                // Without an opportunity the word itself is split at i.
                std::size_t cut = lastBreak != SIZE_MAX ? lastBreak : i;
                spans.push_back({start, cut});
                start = cut;
                lastBreak = SIZE_MAX;
                w = 0;
                for (std::size_t k = start; k < i; ++k) w += clusters[k].advance;
            }
            w += c.advance;
        }
        // Runs for empty text as well, so at least one line comes out.
        spans.push_back({start, clusters.size()});
    }

    // Vertical placement.
    float y = 0;
    std::vector<TextLine> lines;
    for (auto& sp : spans) {
        TextLine l;
        l.ascent = 0;
        l.descent = 0;
        for (std::size_t k = sp.c0; k < sp.c1; ++k) {
            l.ascent = std::max(l.ascent, clusters[k].ascent);
            l.descent = std::max(l.descent, clusters[k].descent);
        }
        // No cluster brought metrics, as on an empty line.
        if (l.ascent == 0) {
            l.ascent = baseAsc;
            l.descent = baseDesc;
        }
        float lh = (l.ascent + l.descent) * s.lineSpacing;
        l.baseline = -(y + l.ascent);  // from the top, negative down; shifted below
        y += lines.empty() ? (l.ascent + l.descent) : lh;
        // Baselines hang from the one above, so line spacing applies from the second line on. With
        // ascent 16, descent 4 and spacing 1.5 they are at -16 and -46.
        if (!lines.empty()) l.baseline = lines.back().baseline - lh;
        float w = 0;
        for (std::size_t k = sp.c0; k < sp.c1; ++k)
            if (!clusters[k].newline) w += clusters[k].advance;
        // Trailing blanks of a wrapped line do not count for alignment.
        float trail = 0;
        // Passes over the line feed without adding it, so blanks in front of it are found too.
        for (std::size_t k = sp.c1; k > sp.c0 && (clusters[k - 1].space || clusters[k - 1].newline); --k)
            if (!clusters[k - 1].newline) trail += clusters[k - 1].advance;
        l.width = w - trail;
        l.begin = sp.c0 < clusters.size() ? clusters[sp.c0].begin : n;
        l.end = sp.c1 > sp.c0 ? clusters[sp.c1 - 1].end : l.begin;
        lines.push_back(l);
    }
    // From the top of the first line to the bottom of the last; the baselines -16 and -46 above
    // give a height of 50.
    float totalH = lines.empty() ? 0 : (lines.front().baseline + lines.front().ascent) -
                                           (lines.back().baseline - lines.back().descent);
    preferred_ = glm::vec2(unwrappedWidest, totalH);

    // The alignment counts row by row, three to a row, from the top left: 5 is column 2, row 1, so
    // right and middle.
    int col = int(s.align) % 3, row = int(s.align) / 3;
    // The y of the text's upper edge. In a rectangle 100 high, a text 50 high gets 100, 75 or 50.
    float top = row == 0 ? rectSize.y : row == 1 ? (rectSize.y + totalH) * 0.5f : totalH;
    // Rounds to whole pixels: at scale 2, 10.3 becomes 20.6, then 21, then 10.5.
    auto snap = [&](float v) { return std::round(v * s.scale) / s.scale; };
    for (std::size_t li = 0; li < lines.size(); ++li) {
        TextLine& l = lines[li];
        l.baseline = snap(top + l.baseline);
        // The first line stays even if it does not fit, and half a unit below the rectangle is
        // allowed. spans shrinks too, since the loop below uses one index for both.
        if (s.truncate && li > 0 && l.baseline - l.descent < -0.5f) {
            lines.resize(li);
            spans.resize(li);
            break;
        }
        l.left = col == 0 ? 0 : col == 1 ? (rectSize.x - l.width) * 0.5f : rectSize.x - l.width;
        l.left = snap(l.left);
    }
    // Glyphs and carets.
    for (std::size_t li = 0; li < lines.size(); ++li) {
        TextLine& l = lines[li];
        float x = l.left;
        for (std::size_t k = spans[li].c0; k < spans[li].c1; ++k) {
            Cluster& c = clusters[k];
            // All units of a cluster get the x of its start, so a caret never stands inside a
            // grapheme.
            for (int u = c.begin; u < c.end; ++u) {
                caretX_[std::size_t(u)] = x;
                caretLine_[std::size_t(u)] = int(li);
            }
            for (std::uint32_t k = c.g0; k < c.g1; ++k) {
                PlacedGlyph& g = shaped.glyphs[k];
                // Turns the pen from cluster-relative to its final place.
                g.pen = glm::vec2(x + g.pen.x, l.baseline + g.pen.y);
                glyphs_.push_back(std::move(g));  // the shaped glyphs go with this call
            }
            if (!c.newline) x += c.advance;
        }
        if (spans[li].c1 > spans[li].c0 && clusters[spans[li].c1 - 1].newline) {
            // The caret after a line feed stands at the next line's start.
            int u = clusters[spans[li].c1 - 1].end;
            // When truncation removed the next line, the caret stays at the end of this one.
            caretX_[std::size_t(u)] = li + 1 < lines.size() ? lines[li + 1].left : x;
            caretLine_[std::size_t(u)] = int(std::min(li + 1, lines.size() - 1));
        } else {
            // After a wrap the next line begins at this same index and overwrites the entry, so
            // the caret there stands at the start of the new line.
            caretX_[std::size_t(l.end)] = x;
            caretLine_[std::size_t(l.end)] = int(li);
        }
    }
    // Characters cut off by truncation keep the last line's end.
    if (!lines.empty())
        for (int u = lines.back().end + 1; u <= n; ++u) {
            caretX_[std::size_t(u)] = caretX_[std::size_t(lines.back().end)];
            caretLine_[std::size_t(u)] = int(lines.size()) - 1;
        }
    // An empty text still has a line for the caret.
    if (lines.empty()) {
        TextLine l;
        l.ascent = baseAsc;
        l.descent = baseDesc;
        lines.push_back(l);
    }
    lines_ = std::move(lines);
}

glm::vec2 TextLayout::contentSize() const {
    // The widest line as wrapped and without trailing blanks, unlike the width kept in preferred_.
    float w = 0;
    for (auto& l : lines_) w = std::max(w, l.width);
    if (lines_.empty()) return glm::vec2(0.0f);
    return glm::vec2(w, (lines_.front().baseline + lines_.front().ascent) -
                            (lines_.back().baseline - lines_.back().descent));
}

CaretBox TextLayout::caret(int i) const {
    CaretBox c;
    if (lines_.empty()) return c;
    i = std::clamp(i, 0, int(caretX_.size()) - 1);
    if (caretX_.empty()) return c;
    int li = caretLine_[std::size_t(i)];
    li = std::clamp(li, 0, int(lines_.size()) - 1);
    const TextLine& l = lines_[std::size_t(li)];
    c.x = caretX_[std::size_t(i)];
    // An empty text has no glyph to stand by, so x comes straight from the alignment and the
    // rectangle.
    if (visibleLength() == 0) {
        int col = int(settings_.align) % 3;
        c.x = col == 0 ? 0 : col == 1 ? size_.x * 0.5f : size_.x;
    }
    c.bottom = l.baseline - l.descent;
    c.height = l.ascent + l.descent;
    c.line = li;
    return c;
}

std::vector<glm::vec4> TextLayout::selection(int a, int b) const {
    std::vector<glm::vec4> out;
    // The ends may come in either order. Each box is x, y, width and height, one for each line
    // touched.
    if (a > b) std::swap(a, b);
    a = std::clamp(a, 0, visibleLength());
    b = std::clamp(b, 0, visibleLength());
    if (a == b) return out;
    CaretBox ca = caret(a), cb = caret(b);
    for (int li = ca.line; li <= cb.line && li < int(lines_.size()); ++li) {
        const TextLine& l = lines_[std::size_t(li)];
        float x0 = li == ca.line ? ca.x : l.left;
        // Lines before the last are marked to their full width, or at least 4 units, so that an
        // empty line still shows.
        float x1 = li == cb.line ? cb.x : l.left + std::max(l.width, 4.0f);
        out.push_back({x0, l.baseline - l.descent, std::max(x1 - x0, 0.0f), l.ascent + l.descent});
    }
    return out;
}

int TextLayout::visibleOf(int src) const {
    auto& s = styled_.source;
    // Source indexes rise, so a binary search works. An index inside a tag goes to the next
    // visible unit: in "<b>a</b>" 0 gives 0, and 5 gives 1, the end.
    auto it = std::lower_bound(s.begin(), s.end(), src);
    return int(it - s.begin());
}

glm::vec2 TextLayout::charBottomLeft(int sourceIndex) const {
    CaretBox c = caret(visibleOf(sourceIndex));
    return {c.x, c.bottom};
}

int TextLayout::indexAt(glm::vec2 p) const {
    if (lines_.empty() || caretX_.empty()) return 0;
    // The line under the point (nearest by its band), then the nearest caret on it.
    int best = 0;
    float bestD = 1e30f;
    for (std::size_t li = 0; li < lines_.size(); ++li) {
        const TextLine& l = lines_[li];
        float y0 = l.baseline - l.descent, y1 = l.baseline + l.ascent;
        float d = p.y < y0 ? y0 - p.y : p.y > y1 ? p.y - y1 : 0;
        // The distance is 0 inside a line's band. Being strict, the test keeps the upper line when
        // two are equally near.
        if (d < bestD) {
            bestD = d;
            best = int(li);
        }
    }
    const TextLine& l = lines_[std::size_t(best)];
    auto bounds = graphemeBoundaries(styled_.text);
    int pick = l.begin;
    float pickD = 1e30f;
    for (int b : bounds) {
        if (b < l.begin || b > l.end) continue;
        // The end index of a wrapped line belongs to the next line, so a point far to the right
        // picks the start of this line's last cluster.
        if (caretLine_[std::size_t(b)] != best) continue;
        float d = std::abs(caretX_[std::size_t(b)] - p.x);
        if (d < pickD) {
            pickD = d;
            pick = b;
        }
    }
    return pick;
}

float measureWidth(std::string_view utf8, const TextSettings& s) {
    TextLayout l;
    TextSettings t = s;
    // With wrapping off in a copy of the settings, only line feeds split the text. This is a full
    // build(), with the same cost.
    t.wrap = false;
    l.build(utf8, glm::vec2(1e6f, 1e6f), t);
    return l.preferredSize().x;
}

}  // namespace eng::text
