#pragma once
// Font lookup shared by every text drawer of the process (interface labels, 2D drawing surfaces, text
// meshes): families and styles resolved through fontconfig, a per-character fallback chain, and the FreeType
// faces behind them, opened once and shared.
//
// The chain for a proportional family is: the family itself ("Arial" resolves to Liberation Sans through
// fontconfig's metric aliases; a family fontconfig does not know becomes Liberation Sans, logged once), then
// Noto Sans, Noto Sans CJK (SC, or JP after Fonts::init("jp")), DejaVu Sans. For monospace it is the family
// (DejaVu Sans Mono by default), Noto Sans Mono CJK (SC or JP), DejaVu Sans.
//
// Not thread-safe beyond a lock around the caches: faces are set to a pixel size by whoever draws with them,
// so draw from one thread.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;

namespace eng::text {

struct FontStyle {
    bool bold = false;
    bool italic = false;
    bool operator==(const FontStyle&) const = default;
};

// A font file and the face inside it (collections such as .ttc hold several).
struct FontFile {
    std::string path;
    int index = 0;
    std::string family;  // the family fontconfig reports for the file
    bool operator==(const FontFile& o) const { return path == o.path && index == o.index; }
};

// One opened face. hasGlyph() is cheap (FreeType's character map).
class Face {
public:
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    const FontFile& file() const { return file_; }
    bool hasGlyph(char32_t cp) const;
    // The FreeType face set to this pixel size (the em height in pixels, as FT_Set_Pixel_Sizes takes it).
    FT_Face sized(int pixelSize) const;
    FT_Face ft() const { return face_; }
    // A HarfBuzz font on the same face; its scale follows the last sized() call.
    hb_font_t* hb() const { return hb_; }
    // Vertical metrics at a pixel size, in pixels (ascender positive, descender negative).
    float ascender(int pixelSize) const;
    float descender(int pixelSize) const;
    float lineHeight(int pixelSize) const;

private:
    friend struct FaceOpener;
    Face() = default;
    FontFile file_;
    FT_Face face_ = nullptr;
    hb_font_t* hb_ = nullptr;
    mutable int size_ = 0;
};

class Fonts {
public:
    static constexpr const char* defaultFamily = "Liberation Sans";
    static constexpr const char* monospaceFamily = "DejaVu Sans Mono";

    // The language switch of the whole process: "jp" prefers the Japanese forms of the CJK fonts, any other
    // code the simplified Chinese ones. Callable at any time; chains built later follow it.
    static void init(std::string_view language);
    static std::string cjkLanguage();  // "jp" or "sc"

    // The file for a family and style, through fontconfig. An empty family is defaultFamily.
    static FontFile resolve(std::string_view family, FontStyle style = {});
    // True when fontconfig has the family itself or an alias of it (false means resolve() fell back).
    static bool known(std::string_view family);
    // The fallback chain, first choice first, without repeats.
    static std::vector<FontFile> chain(std::string_view family, FontStyle style = {}, bool monospace = false);

    // The shared face of a file; nullptr (and a log line) when FreeType cannot open it.
    static std::shared_ptr<Face> face(const FontFile& file);
    // The faces of chain(), those that opened.
    static std::vector<std::shared_ptr<Face>> faces(std::string_view family, FontStyle style = {},
                                                     bool monospace = false);
    // The first face of the chain holding the character; the first face when none does (it draws its
    // missing-glyph box). nullptr only when no font at all can be opened.
    static std::shared_ptr<Face> faceFor(std::string_view family, FontStyle style, bool monospace, char32_t cp);
};

}  // namespace eng::text
