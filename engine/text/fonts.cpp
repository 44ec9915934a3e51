/*
 * Finds font files through fontconfig and opens them as FreeType faces with a HarfBuzz font
 * attached. A request goes from chain(), which lists families, through resolveLocked(), which
 * picks a file for each, to faceLocked(), which opens a path and index once. The answers are
 * cached in one process-wide State behind a mutex. That mutex is not recursive, so match() and the
 * helpers ending in Locked expect the caller to hold it. Face methods take no lock.
 */
#include "engine/text/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <map>
#include <mutex>
#include <set>

#include "engine/core/log.h"
#include "engine/core/text.h"

namespace eng::text {

// Face has a private constructor and names this struct its friend. std::make_shared could not
// reach that constructor, hence the plain new.
struct FaceOpener {
    static std::shared_ptr<Face> make(const FontFile& file, FT_Face ff) {
        std::shared_ptr<Face> f(new Face());
        f->file_ = file;
        f->face_ = ff;
        FT_Set_Pixel_Sizes(ff, 0, 16);
        f->size_ = 16;
        // HarfBuzz takes its scale from the face as it stands now, so the size is set first. The
        // call also takes its own reference to ff, released with hb_.
        f->hb_ = hb_ft_font_create_referenced(ff);
        return f;
    }
};

namespace {

struct State {
    std::mutex mutex;
    FT_Library ft = nullptr;
    bool fcReady = false;
    std::string cjk = "sc";
    // A null entry marks a file FreeType could not open, so it is tried and logged once.
    std::map<std::pair<std::string, int>, std::shared_ptr<Face>> faces;
    std::map<std::string, FontFile> resolved;  // key: lower-case family + style bits
    std::map<std::string, bool> knownCache;
    std::set<std::string> warned;
    std::string defaultsFile;  // what fontconfig gives for a family it has never heard of
};

State& state() {
    static State* s = new State();  // lives for the whole run, like the faces handed out
    return *s;
}

bool fcInit(State& s) {
    if (!s.fcReady) s.fcReady = FcInit() == FcTrue;
    return s.fcReady;
}

// fontconfig's best match for a family; empty path when fontconfig has nothing at all.
FontFile match(State& s, const std::string& family, FontStyle style) {
    // fontconfig answers with its nearest font even for a name it does not have, so a filled path
    // does not prove that the family exists; knownLocked() decides that.
    FontFile out;
    if (!fcInit(s)) return out;
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, style.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, style.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    // The configured rules run first, as they bring in aliases; the defaults then fill what the
    // pattern still lacks. FcFontMatch expects both steps done.
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, p, &r);
    if (m) {
        FcChar8* file = nullptr;
        FcChar8* fam = nullptr;
        int index = 0;
        // The strings belong to m, so they are copied into out before m is destroyed.
        if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) out.path = reinterpret_cast<char*>(file);
        if (FcPatternGetInteger(m, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
        if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch) out.family = reinterpret_cast<char*>(fam);
        // A family name fontconfig lists among several (localised names): prefer the one asked for.
        for (int i = 0; FcPatternGetString(m, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
            if (equalsIgnoreCase(reinterpret_cast<char*>(fam), family)) out.family = reinterpret_cast<char*>(fam);
        FcPatternDestroy(m);
    }
    FcPatternDestroy(p);
    return out;
}

bool knownLocked(State& s, const std::string& family) {
    auto key = toLower(family);
    if (auto it = s.knownCache.find(key); it != s.knownCache.end()) return it->second;
    // The made-up name shows which file strangers are sent to. An alias that leads to that same
    // file under another family name counts as unknown.
    if (s.defaultsFile.empty()) s.defaultsFile = match(s, "vantor-no-such-family-x", {}).path;
    FontFile m = match(s, family, {});
    // Known when fontconfig has the family itself, or an alias of it leads somewhere other than where a
    // name it has never heard of leads.
    bool k = !m.path.empty() && (equalsIgnoreCase(m.family, family) || m.path != s.defaultsFile);
    s.knownCache[key] = k;
    return k;
}

FontFile resolveLocked(State& s, std::string_view familyIn, FontStyle style) {
    std::string family = familyIn.empty() ? std::string(Fonts::defaultFamily) : std::string(familyIn);
    // "Arial" gives "arial|", "arial|b", "arial|i" or "arial|bi", so each style has its own entry.
    std::string key = toLower(family) + (style.bold ? "|b" : "|") + (style.italic ? "i" : "");
    if (auto it = s.resolved.find(key); it != s.resolved.end()) return it->second;
    if (!knownLocked(s, family)) {
        // insert() reports true only for a new name, so a family is logged once whatever styles
        // are asked for.
        if (s.warned.insert(toLower(family)).second)
            Log::warning("fonts: no font of family \"" + family + "\", using " + Fonts::defaultFamily);
        family = Fonts::defaultFamily;
    }
    FontFile f = match(s, family, style);
    // Stored under the name asked for, so the next request for an unknown family finds the
    // default's file directly.
    s.resolved[key] = f;
    return f;
}

std::shared_ptr<Face> faceLocked(State& s, const FontFile& file) {
    if (file.path.empty()) return nullptr;
    auto key = std::make_pair(file.path, file.index);
    if (auto it = s.faces.find(key); it != s.faces.end()) return it->second;
    // FreeType starts with the first face needed. After a failure ft stays null, so a later call
    // tries again.
    if (!s.ft && FT_Init_FreeType(&s.ft) != 0) {
        Log::error("fonts: FreeType does not start");
        s.ft = nullptr;
        return nullptr;
    }
    FT_Face ff = nullptr;
    if (FT_New_Face(s.ft, file.path.c_str(), file.index, &ff) != 0) {
        Log::warning("fonts: cannot open " + file.path);
        s.faces[key] = nullptr;
        return nullptr;
    }
    auto f = FaceOpener::make(file, ff);
    s.faces[key] = f;
    return f;
}

}  // namespace

Face::~Face() {
    // The HarfBuzz font drops its own reference to the face, then FT_Done_Face drops the one from
    // FT_New_Face.
    if (hb_) hb_font_destroy(hb_);
    if (face_) FT_Done_Face(face_);
}

bool Face::hasGlyph(char32_t cp) const { return face_ && FT_Get_Char_Index(face_, FT_ULong(cp)) != 0; }

// A FreeType face has one current size, shared by all holders of this Face. size_ skips needless
// changes, and hb_ft_font_changed makes HarfBuzz read the new scale. Setting a size directly on
// ft() would leave size_ stale.
FT_Face Face::sized(int px) const {
    if (px < 1) px = 1;
    if (px != size_) {
        FT_Set_Pixel_Sizes(face_, 0, FT_UInt(px));
        if (hb_) hb_ft_font_changed(hb_);
        size_ = px;
    }
    return face_;
}

// FreeType gives these metrics in 1/64 pixel: 1216 is 19 pixels.
float Face::ascender(int px) const { return float(sized(px)->size->metrics.ascender) / 64.0f; }
float Face::descender(int px) const { return float(sized(px)->size->metrics.descender) / 64.0f; }
float Face::lineHeight(int px) const { return float(sized(px)->size->metrics.height) / 64.0f; }

void Fonts::init(std::string_view language) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // No cache needs clearing: the language only picks the family names chain() asks for.
    s.cjk = equalsIgnoreCase(language, "jp") ? "jp" : "sc";
}

std::string Fonts::cjkLanguage() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.cjk;
}

FontFile Fonts::resolve(std::string_view family, FontStyle style) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return resolveLocked(s, family, style);
}

bool Fonts::known(std::string_view family) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return knownLocked(s, std::string(family));
}

std::vector<FontFile> Fonts::chain(std::string_view family, FontStyle style, bool monospace) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::string cjk = s.cjk == "jp" ? "JP" : "SC";
    std::vector<std::string> names;
    if (monospace) {
        names = {family.empty() ? std::string(monospaceFamily) : std::string(family), "Noto Sans Mono CJK " + cjk,
                 "DejaVu Sans"};
    } else {
        names = {std::string(family), "Noto Sans", "Noto Sans CJK " + cjk, "DejaVu Sans"};
    }
    std::vector<FontFile> out;
    for (auto& n : names) {
        FontFile f = resolveLocked(s, n, style);
        if (f.path.empty()) continue;
        bool dup = false;
        // Two names can lead to one file, as when missing families all fall back to the default.
        // Equality looks at path and index, not at the family name.
        for (auto& o : out) dup = dup || o == f;
        if (!dup) out.push_back(f);
    }
    return out;
}

std::shared_ptr<Face> Fonts::face(const FontFile& file) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return faceLocked(s, file);
}

std::vector<std::shared_ptr<Face>> Fonts::faces(std::string_view family, FontStyle style, bool monospace) {
    std::vector<std::shared_ptr<Face>> out;
    // chain() and face() each take the lock, so holding it here would deadlock.
    for (auto& f : chain(family, style, monospace))
        if (auto x = face(f)) out.push_back(std::move(x));
    return out;
}

std::shared_ptr<Face> Fonts::faceFor(std::string_view family, FontStyle style, bool monospace, char32_t cp) {
    auto all = faces(family, style, monospace);
    for (auto& f : all)
        if (f->hasGlyph(cp)) return f;
    return all.empty() ? nullptr : all.front();
}

}  // namespace eng::text
