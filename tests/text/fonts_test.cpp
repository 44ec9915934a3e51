/*
 * Checks how a family name and style become a font file, and how a fallback chain gives each
 * character a face. Fonts keeps state between calls, namely the language set by init() and the
 * unknown names already logged, so the calls inside a test depend on their order.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/text/fonts.h"

using namespace eng::text;

TEST(Fonts, ArialResolvesToLiberationSansThroughItsAlias) {
    EXPECT_TRUE(Fonts::known("Arial"));
    FontFile f = Fonts::resolve("Arial");
    EXPECT_EQ(f.family, "Liberation Sans");
    EXPECT_NE(f.path.find("LiberationSans-Regular"), std::string::npos) << f.path;
    EXPECT_NE(Fonts::resolve("Arial", {true, false}).path.find("LiberationSans-Bold"), std::string::npos);
}

TEST(Fonts, UnknownFamilyIsLiberationSansLoggedOnce) {
    eng::Log::clear();
    // The name must be one that no earlier lookup in this process used, or its message would
    // already have been spent.
    FontFile f = Fonts::resolve("Nonexistent Family Qq");
    EXPECT_EQ(f.family, "Liberation Sans");
    EXPECT_TRUE(eng::Log::contains("Nonexistent Family Qq"));
    eng::Log::clear();
    // This lookup differs in style only, so the once-only rule goes by family name and not by name
    // and style together.
    Fonts::resolve("Nonexistent Family Qq", {true, false});
    EXPECT_FALSE(eng::Log::contains("Nonexistent Family Qq"));
}

TEST(Fonts, FallbackChainPicksAFacePerCharacter) {
    Fonts::init("fr");
    auto chain = Fonts::chain("Arial");
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(chain[0].family, "Liberation Sans");
    EXPECT_EQ(chain[1].family, "Noto Sans");
    EXPECT_EQ(Fonts::faceFor("Arial", {}, false, U'a')->file().family, "Liberation Sans");
    // Cyrillic is still in the first face; the Chinese character below makes the lookup go further
    // down the chain.
    EXPECT_EQ(Fonts::faceFor("Arial", {}, false, U'Я')->file().family, "Liberation Sans");
    EXPECT_EQ(Fonts::faceFor("Arial", {}, false, U'中')->file().family, "Noto Sans CJK SC");
    Fonts::init("jp");
    EXPECT_EQ(Fonts::faceFor("Arial", {}, false, U'キ')->file().family, "Noto Sans CJK JP");
    Fonts::init("ru");  // any other code is the simplified Chinese forms
    EXPECT_EQ(Fonts::cjkLanguage(), "sc");
}

TEST(Fonts, MonospaceChain) {
    auto chain = Fonts::chain("", {}, true);
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(chain[0].family, "DejaVu Sans Mono");
    EXPECT_EQ(Fonts::faceFor("", {}, true, U'中')->file().family, "Noto Sans Mono CJK SC");
    auto f = Fonts::faceFor("", {}, true, U'x');
    EXPECT_GT(f->lineHeight(20), 15.0f);
    EXPECT_GT(f->ascender(20), 0.0f);
    EXPECT_LT(f->descender(20), 0.0f);
}
