// Rich-text parsing, grapheme stepping and the geometry of laid-out text.
#include <gtest/gtest.h>
#include <unicode/ubrk.h>

#include "engine/core/text.h"
#include "engine/text/glyphcache.h"
#include "engine/text/layout.h"

using namespace eng;
using namespace eng::text;

TEST(RichText, TagsStyleAndUnknownOnesStayText) {
    struct Case {
        const char* src;
        const char* visible;
    };
    // A tag that is recognised and well formed disappears from the visible text; anything else is
    // kept letter for letter. In the crossed case the b pair closes and only the stray closer
    // remains.
    const Case cases[] = {
        {"<color=#ff000080>ab</color>c", "abc"},
        {"<COLOR=#00FF00>x</COLOR>", "x"},
        {"<b><i>x</i></b><size=20>y</size>", "xy"},
        {"<u>x</u>", "<u>x</u>"},                   // unknown tag
        {"a</color>b", "a</color>b"},               // closer without opener
        {"<color=#ff0000", "<color=#ff0000"},       // malformed
        {"<color=#ff00>x</color>", "<color=#ff00>x</color>"},  // bad length
        {"<b>x</i></b>", "x</i>"},                  // crossed closer stays text
        {"<size=0>x", "<size=0>x"},
        {"1 < 2 > 0", "1 < 2 > 0"},
    };
    for (auto& c : cases) EXPECT_EQ(toUtf8(parseRich(c.src, {}, true).text), c.visible) << c.src;
    StyledText t = parseRich("<color=#ff000080>ab</color><b>c</b>", {}, true);
    EXPECT_EQ(int(t.style[0].color.r), 255);
    EXPECT_EQ(int(t.style[0].color.a), 128);
    EXPECT_EQ(int(t.style[2].color.r), 0);
    EXPECT_TRUE(t.style[2].bold);
    // The opening tag has 17 characters, so a is at source index 17 and b at 18. The closer takes
    // 19 to 26 and the bold tag 27 to 29, which puts c at 30.
    EXPECT_EQ(t.source[0], 17);  // indexes refer to the source text
    EXPECT_EQ(t.source[2], 30);
    // Plain texts keep their tags.
    EXPECT_EQ(toUtf8(parseRich("<b>x</b>", {}, false).text), "<b>x</b>");
}

TEST(Graphemes, StepOverSurrogatesCombiningMarksAndCrLf) {
    std::u16string s = toUtf16("aé中😀");
    // The first three characters take one UTF-16 unit each and the emoji a surrogate pair: 5 units
    // but 4 graphemes, so a step from 3 lands on 5.
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(graphemeCount(s), 4);
    EXPECT_EQ(nextGrapheme(s, 3), 5);
    EXPECT_EQ(previousGrapheme(s, 5), 3);
    std::u16string crlf = u"a\r\nb";
    EXPECT_EQ(nextGrapheme(crlf, 1), 3);
    EXPECT_EQ(previousGrapheme(crlf, 3), 1);
    std::u16string comb = u"e\u0301x";
    EXPECT_EQ(nextGrapheme(comb, 0), 2);
    // An invalid byte becomes U+FFFD. The literal is split because b would otherwise be read as a
    // further hex digit of the escape.
    EXPECT_EQ(toUtf16("a\xff" "b"), u"a\uFFFDb");
}

// ICU sees only the stretches around non-ASCII characters: the boundaries must be ICU's own over the whole text.
TEST(Graphemes, BoundariesAreIcusOverMixedTexts) {
    // The reference list begins with 0 and takes each boundary up to and including the end of the
    // text. For the empty text ubrk_next() is done at once and the list is just 0.
    auto icu = [](const std::u16string& s) {
        std::vector<int> out{0};
        UErrorCode err = U_ZERO_ERROR;
        UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(s.data()),
                                       int32_t(s.size()), &err);
        for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) out.push_back(b);
        ubrk_close(it);
        return out;
    };
    const char* texts[] = {
        "plain ascii\r\nline\n", "e\xcc\x81x\r\n\xcc\x81", "\r\n\xc3\xa9\r\n", "ab\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd!",
        "x\xf0\x9f\x87\xab\xf0\x9f\x87\xb7\xf0\x9f\x87\xa9" "a",           // regional indicator pairs after ASCII
        "\xd8\x80" "1 \xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8z",             // prepend before ASCII; Hangul jamo
        "a\xe2\x80\x8d" "b \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", // ZWJ
        "Sc\xc3\xa8ne 1 \xe4\xb8\xad\xe6\x96\x87 \xd0\x9e\xd1\x82\xd0\xbc", "\xcc\x81" "a", "",
    };
    for (const char* t : texts) {
        std::u16string s = toUtf16(t);
        EXPECT_EQ(graphemeBoundaries(s), icu(s)) << t;
    }
}

TEST(Layout, WrapsAlignsAndPlacesCarets) {
    TextSettings s;
    s.family = "Arial";
    s.fontSize = 20;
    TextLayout l;
    l.build("hello world again", {80, 200}, s);
    ASSERT_GE(l.lines().size(), 2u);
    for (auto& line : l.lines()) EXPECT_LE(line.width, 80.5f);
    // Baselines on whole pixels, first line below the top.
    EXPECT_FLOAT_EQ(l.lines()[0].baseline, std::round(l.lines()[0].baseline));
    // y grows upward from the rectangle's bottom edge, so with a height of 200 the first baseline
    // lies a little under 200, while the LowerRight text further down sits near 0.
    EXPECT_LT(l.lines()[0].baseline, 200.0f);
    EXPECT_GT(l.lines()[0].baseline, 170.0f);
    // Caret advances left to right on a line.
    EXPECT_LT(l.caret(0).x, l.caret(3).x);
    // The probe is just right of caret 3 and 3 px above its bottom, inside the same line, so the
    // nearest caret is 3 itself.
    EXPECT_EQ(l.indexAt({l.caret(3).x + 0.1f, l.caret(3).bottom + 3}), 3);

    s.wrap = false;
    s.align = Align::MiddleCenter;
    l.build("abc", {200, 100}, s);
    ASSERT_EQ(l.lines().size(), 1u);
    float w = l.lines()[0].width;
    EXPECT_NEAR(l.lines()[0].left, (200 - w) / 2, 1.0f);
    s.align = Align::LowerRight;
    l.build("abc", {200, 100}, s);
    EXPECT_NEAR(l.lines()[0].left + w, 200, 1.0f);
    EXPECT_LT(l.lines()[0].baseline, 20.0f);
}

TEST(Layout, WrappedLinesEndAtTheRightEdgeOrSitInTheMiddle) {
    TextSettings s;
    s.family = "Arial";
    s.fontSize = 20;
    TextLayout l;
    // Where the last visible glyph of each line ends and where its first one starts.
    auto ends = [&](const TextLine& line) {
        // These texts have no tags, so one index serves both the styled text and caret(), which
        // takes source indexes.
        const std::u16string& t = l.styled().text;
        int e = line.end;
        while (e > line.begin && (t[std::size_t(e - 1)] == u' ' || t[std::size_t(e - 1)] == u'\n')) --e;
        // Trailing spaces and the line feed have been stepped over, so the right end is that of
        // the last visible glyph, not of blanks the line may carry.
        return std::pair{l.caret(line.begin).x, l.caret(e).x};
    };
    struct Case {
        const char* text;
        Align align;
        std::size_t lines;
    } cases[] = {
        {"hello world again", Align::UpperRight, 3}, {"hello world again", Align::UpperCenter, 3},
        {"abc   ", Align::UpperRight, 1},           {"abc   ", Align::UpperCenter, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        s.align = c.align;
        l.build(c.text, {80, 200}, s);
        ASSERT_EQ(l.lines().size(), c.lines);
        for (const TextLine& line : l.lines()) {
            auto [x0, x1] = ends(line);
            EXPECT_GT(x1 - x0, 10);
            if (c.align == Align::UpperRight) EXPECT_NEAR(x1, 80, 1.0f);
            else EXPECT_NEAR((x0 + x1) / 2, 40, 1.0f);
        }
    }
}

TEST(Layout, CentredLinesLeaveEqualSpaceAboveAndBelow) {
    TextSettings s;
    s.family = "Arial";
    s.fontSize = 20;
    s.align = Align::MiddleLeft;
    TextLayout l;
    for (const char* text : {"one\ntwo", "one\ntwo\nthree"}) {
        l.build(text, {200, 300}, s);
        const TextLine &first = l.lines().front(), &last = l.lines().back();
        // The rectangle is 300 high: above is the space left over the first line's ascent, below
        // the space left under the last line's descent. descent counts as a positive distance
        // here, unlike a face's negative descender().
        const float above = 300 - (first.baseline + first.ascent), below = last.baseline - last.descent;
        EXPECT_GT(above, 80) << text;
        EXPECT_NEAR(above, below, 1.0f) << text;
    }
}

TEST(Layout, LineFeedsCarriageReturnsAndPreferredSize) {
    TextSettings s;
    s.fontSize = 16;
    TextLayout l;
    // The units are a 0, b 1, CR 2, LF 3 and c 4, so index 4 opens the second line; CR LF makes
    // one break, not two.
    l.build("ab\r\ncd\nef", {500, 500}, s);
    EXPECT_EQ(l.lines().size(), 3u);
    EXPECT_EQ(l.caret(4).line, 1);  // after CR LF
    EXPECT_NEAR(l.caret(4).x, 0, 0.01f);
    for (auto& g : l.glyphs()) EXPECT_NE(g.index, 2);  // CR draws nothing
    EXPECT_GT(l.preferredSize().y, 3 * 16.0f);
    s.truncate = true;
    // A height of 30 has room for one line at size 16 but not for two, and truncation drops the
    // lines that do not fit.
    l.build("a\nb\nc\nd", {100, 30}, s);
    EXPECT_EQ(l.lines().size(), 1u);
}

TEST(Layout, TabsDrawNothingAndAdvanceFourSpaces) {
    TextSettings s;
    s.family = "DejaVu Sans Mono";
    s.fontSize = 16;
    s.wrap = false;
    TextLayout tabbed, spaced;
    tabbed.build("\tab", {500, 100}, s);
    spaced.build("    ab", {500, 100}, s);
    for (auto& g : tabbed.glyphs()) EXPECT_NE(g.index, 0);  // no missing-glyph box
    // In a monospaced face one tab must reach the same x as four spaces, hence caret 1 against
    // caret 4.
    EXPECT_NEAR(tabbed.caret(1).x, spaced.caret(4).x, 0.01f);
    EXPECT_NEAR(tabbed.lines()[0].width, spaced.lines()[0].width, 0.01f);
}

TEST(Layout, FallbackFacesForEveryScript) {
    TextSettings s;
    s.family = "Arial";
    TextLayout l;
    for (const char* sample : {"Annuler", "Cancel", "Отменить", "取消", "キャンセル", "č ć đ š ž l·l ° §"}) {
        l.build(sample, {1000, 100}, s);
        ASSERT_FALSE(l.glyphs().empty()) << sample;
        for (auto& g : l.glyphs()) {
            EXPECT_NE(g.glyph, 0u) << sample;  // no missing-glyph box
            // This fails only when a glyph has no coverage and its face also lacks x, so a blank
            // space passes in a face that has x.
            EXPECT_FALSE(GlyphCache::get(*g.face, g.glyph, g.pixelSize).coverage.empty() &&
                         g.face->hasGlyph(U'x') == false);
        }
    }
}

TEST(Layout, RichColoursReachGlyphsAndSourceIndexes) {
    TextSettings s;
    s.rich = true;
    TextLayout l;
    l.build("<color=#006000ff>if</color> x", {400, 50}, s);
    ASSERT_GE(l.glyphs().size(), 3u);
    EXPECT_EQ(int(l.glyphs()[0].color.g), 0x60);
    // The tag takes 17 characters, so i is source index 17 and f is 18; the closer fills 19 to 26,
    // the space is 27 and x is 28.
    EXPECT_EQ(l.glyphs()[0].index, 17);
    EXPECT_EQ(int(l.glyphs().back().color.g), 0);
    EXPECT_GT(l.charBottomLeft(28).x, l.charBottomLeft(17).x);
}
