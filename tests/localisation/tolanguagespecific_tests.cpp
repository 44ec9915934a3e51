// Multi-language names: separated ("|") and run-on forms, missing parts, what is not a tag.
#include <gtest/gtest.h>

#include <string>

#include "core/vantormain.h"
#include "localisation/language.h"

namespace {

struct namecase {
    std::string input;
    const char* lang;
    std::string expected;
};

class multilangtest : public ::testing::Test {
protected:
    void TearDown() override { language::newlang = "fr"; }
};

TEST_F(multilangtest, SeparatedForm) {
    const namecase cases[] = {
        {"[SP]s|[FR]f|[EN]e", "sp", "s"},
        {"[SP]s|[FR]f|[EN]e", "fr", "f"},
        {"[SP]s|[FR]f|[EN]e", "it", "e"},
        {"[SP]s|[FR]f|[EN]e", "en", "e"},
        {"[SP]s|[FR]f|[EN]e", "FR", "e"},
        {"[EN]e|[FR]f", "sp", "e"},
        // No part for the language and no English part: the text as it stands.
        {"[FR]f|[SP]s", "en", "[FR]f|[SP]s"},
        {"[FR]f|[SP]s", "ru", "[FR]f|[SP]s"},
        // An empty French part is still the French part; no trimming.
        {"[FR]|[EN]e", "fr", ""},
        {"[FR] a |[EN]b", "fr", " a "},
        // The first matching part wins; empty parts are skipped.
        {"||[EN]one|[EN]two", "en", "one"},
        // Tags are upper case at the start of a part.
        {"[fr]f|[en]e", "fr", "[fr]f|[en]e"},
        {"[fr]f|[en]e", "en", "[fr]f|[en]e"},
        {"x[EN]e|y", "en", "x[EN]e|y"},
        // Without "|" nothing is chosen.
        {"[FR]Ruban[EN]Strip", "fr", "[FR]Ruban[EN]Strip"},
        {"plain text", "en", "plain text"},
        {"", "en", ""},
    };
    for (const namecase& c : cases) {
        SCOPED_TRACE(c.input + " / " + c.lang);
        language::newlang = c.lang;
        EXPECT_EQ(vantormain::tolanguagespecific(c.input), c.expected);
    }
}

TEST_F(multilangtest, RunOnAndEitherForm) {
    const namecase cases[] = {
        {"[FR]Ruban[EN]Strip", "fr", "Ruban"},
        {"[FR]Ruban[EN]Strip", "en", "Strip"},
        {"[FR]Ruban[EN]Strip", "sp", "Strip"},
        {"[FR]Ruban[EN]Strip", "cn", "Strip"},
        {"[FR]Ruban[EN]Strip", "ru", "Strip"},
        {"[FR]Ligne d'arrivée[EN]Finishing line", "ru", "Finishing line"},
        {"[FR]Ligne d'arrivée[EN]Finishing line[SP]Línea de meta", "sp", "Línea de meta"},
        // A separated text gains empty parts in the rebuild, which are skipped.
        {"[SP]s|[FR]f|[EN]e", "fr", "f"},
        {"[SP]s|[FR]f|[EN]e", "jp", "e"},
        // A single tagged part has no "|" after the rebuild: it comes back whole.
        {"[EN]only", "en", "[EN]only"},
        {"[EN]only", "fr", "[EN]only"},
        // Ordinary brackets are not a run-on name: the text is kept whole.
        {"Robot [v2]", "en", "Robot [v2]"},
        {"abc [x]", "fr", "abc [x]"},
        {"[x] y [z]", "en", "[x] y [z]"},
        {"Robot [FR]a[EN]b", "fr", "Robot [FR]a[EN]b"},
        // Blanks before the first tag are dropped, as the rebuild always did.
        {" [FR]Ruban[EN]Strip", "fr", "Ruban"},
        {"plain text", "fr", "plain text"},
        {"", "fr", ""},
    };
    for (const namecase& c : cases) {
        SCOPED_TRACE(c.input + " / " + c.lang);
        language::newlang = c.lang;
        EXPECT_EQ(vantormain::tolanguagespecific2(c.input), c.expected);
    }
}

TEST_F(multilangtest, TemporaryEnglishSwitchGivesTheEnglishPart) {
    language::newlang = "fr";
    const std::string saved = language::newlang;
    language::newlang = "en";
    const std::string id = vantormain::tolanguagespecific2("[FR]Roue gauche[EN]Left wheel");
    language::newlang = saved;
    EXPECT_EQ(id, "Left wheel");
    EXPECT_EQ(vantormain::tolanguagespecific2("[FR]Roue gauche[EN]Left wheel"), "Roue gauche");
}

}  // namespace
