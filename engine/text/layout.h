#pragma once
// Text layout: UTF-8 text, plain or rich, placed in a rectangle. Indexes count UTF-16 units of the source
// text, as the system's texts do; invalid UTF-8 shows U+FFFD.
//
// Space of a layout: the rectangle's bottom-left is (0, 0), y up, in layout units (canvas units). Glyphs
// are shaped and rasterised at fontSize x scale pixels (the final pixel size); baselines fall on whole
// pixels.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/values.h"
#include "engine/text/fonts.h"

namespace eng::text {

enum class Align : std::int32_t {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight
};

struct TextSettings {
    std::string family;  // empty: the default family (or the monospace one)
    bool monospace = false;
    int fontSize = 14;  // layout units
    float scale = 1;    // layout unit -> pixels (the canvas scale)
    FontStyle style;
    Align align = Align::UpperLeft;
    bool wrap = true;       // false: lines overflow the width
    bool truncate = false;  // true: lines below the rectangle are dropped
    float lineSpacing = 1;
    bool rich = false;  // colour, bold, italic and size tags
    Color32 color{0, 0, 0, 255};
    bool operator==(const TextSettings&) const = default;
};

// --- Rich text -------------------------------------------------------------------------------------------

struct CharStyle {
    Color32 color{0, 0, 0, 255};
    bool bold = false, italic = false;
    int size = 0;  // 0: the settings' size
    bool operator==(const CharStyle&) const = default;
};

// The visible text of a rich source: tags removed; per visible UTF-16 unit its style and source index.
struct StyledText {
    std::u16string text;
    std::vector<CharStyle> style;  // per unit of text
    std::vector<int> source;       // per unit of text, its index in the source (UTF-16 units)
    int sourceLength = 0;
};
// Tags: <color=#RRGGBB> and <color=#RRGGBBAA> (either case) closed by </color>, <b></b>, <i></i>,
// <size=N></size>, nested. An unknown tag, a malformed one or a closer without its opener stays text.
StyledText parseRich(std::string_view utf8, CharStyle base, bool rich);

// --- Graphemes -----------------------------------------------------------------------------------------

// Boundaries of user-perceived characters in a UTF-16 text (CR LF is one), from 0 to size inclusive.
std::vector<int> graphemeBoundaries(std::u16string_view s);
int nextGrapheme(std::u16string_view s, int index);
int previousGrapheme(std::u16string_view s, int index);
int graphemeCount(std::u16string_view s);

// --- Layout ----------------------------------------------------------------------------------------------

struct PlacedGlyph {
    std::shared_ptr<Face> face;
    std::uint32_t glyph = 0;
    int pixelSize = 0;
    glm::vec2 pen{0.0f};  // baseline origin, layout units
    Color32 color{0, 0, 0, 255};
    int index = 0;  // source index of its character
};

struct TextLine {
    float baseline = 0;  // y of the baseline
    float ascent = 0, descent = 0;  // above and below the baseline (both positive)
    float left = 0, width = 0;
    int begin = 0, end = 0;  // visible UTF-16 range
};

struct CaretBox {
    float x = 0, bottom = 0, height = 0;
    int line = 0;
};

class TextLayout {
public:
    void build(std::string_view utf8, glm::vec2 rectSize, const TextSettings& s);
    bool matches(std::string_view utf8, glm::vec2 rectSize, const TextSettings& s) const {
        return built_ && utf8 == source_ && rectSize == size_ && s == settings_;
    }

    const std::vector<PlacedGlyph>& glyphs() const { return glyphs_; }
    const std::vector<TextLine>& lines() const { return lines_; }
    const StyledText& styled() const { return styled_; }
    // The size the text needs: unwrapped width of the widest line, height of all lines.
    glm::vec2 preferredSize() const { return preferred_; }
    // Size of the laid-out text inside the rectangle (after wrapping).
    glm::vec2 contentSize() const;

    // Caret before the visible character at index (0..length), in layout space.
    CaretBox caret(int visibleIndex) const;
    // Rectangles (x, y, w, h) covering the visible range [a, b).
    std::vector<glm::vec4> selection(int a, int b) const;
    // Bottom-left point of a character by source index (the caret box's foot).
    glm::vec2 charBottomLeft(int sourceIndex) const;
    // The visible caret index nearest to a point.
    int indexAt(glm::vec2 p) const;
    int visibleLength() const { return int(styled_.text.size()); }
    // Visible index of a source index (the first visible unit at or after it).
    int visibleOf(int sourceIndex) const;

private:
    bool built_ = false;
    std::string source_;
    glm::vec2 size_{0.0f};
    TextSettings settings_;
    StyledText styled_;
    std::vector<PlacedGlyph> glyphs_;
    std::vector<TextLine> lines_;
    std::vector<float> caretX_;  // per visible index 0..length
    std::vector<int> caretLine_;
    glm::vec2 preferred_{0.0f};
};

// Width of one line of plain text, unwrapped (a quick measure).
float measureWidth(std::string_view utf8, const TextSettings& s);

}  // namespace eng::text
