// Lookup rules of the translation table: each language code, unknown codes, misses and the log line.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"
#include "localisation/language.h"

namespace {

// Restores the language statics and the log ring around each test.
class languagetest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::setPrintLevel(eng::LogLevel::Error);
        eng::Log::clear();
    }
    void TearDown() override {
        // These statics outlive a single test. Without the reset, a language set in one test would
        // carry over and the test of the starting values could fail.
        language::newlang = "fr";
        language::oldlang = "fr";
        eng::Log::clear();
    }
    // Counts the log entries that contain the fixed miss text, so unrelated entries do not disturb
    // the result.
    static std::size_t misses() {
        std::size_t n = 0;
        for (const auto& e : eng::Log::recent()) {
            if (e.text.find(" can't be found in translations") != std::string::npos) ++n;
        }
        return n;
    }
};

// One lookup: the language set, the key asked for, the text expected back and the number of miss
// entries it leaves in the log.
struct lookupcase {
    const char* lang;
    std::string key;
    std::string expected;
    std::size_t loglines;
};

const std::string crlf = "\r\n";

TEST_F(languagetest, LookupByLanguageCode) {
    // Two fallbacks must be kept apart: a known code whose cell is empty gives the English text,
    // while an unknown code gives the key itself. The log entry depends on the key alone, so with
    // "FR" the key "Annuler" logs nothing and "not a key" logs one line. An empty key is a miss
    // too.
    const lookupcase cases[] = {
        {"en", "Annuler", "Cancel", 0},
        {"fr", "Annuler", "Annuler", 0},
        {"cn", "Annuler", "取消", 0},
        {"sp", "Annuler", "Cancelar", 0},
        {"cl", "Annuler", "Cancel·la", 0},
        {"cr", "Annuler", "Otkaži", 0},
        {"pt", "Annuler", "Cancelar", 0},
        {"it", "Annuler", "Annulla", 0},
        {"ru", "Annuler", "Отменить", 0},
        {"jp", "Annuler", "キャンセル", 0},
        {"it", "Connexion", "Log in", 0},
        {"pt", "Connexion", "Log in", 0},
        // Rows without a cell in the language fall back to English.
        {"jp", "Chargement d'une simulation", "Load a simulation", 0},
        {"ru", "Chargement d'une simulation", "Load a simulation", 0},
        {"cn", "Echec de l'initialisation de la session multi utilisateurs",
         "Online multi users session initialization failed", 0},
        {"cl", "La connexion a échoué, vérifiez svp vos informations de connexion.",
         "Login failed, please check your login details.", 0},
        {"sp", "Composante rouge", "Red component", 0},
        {"en", "Oui", "Yes", 0},
        // Codes are exact: anything else gives the key back, without a log line.
        {"FR", "Annuler", "Annuler", 0},
        {"EN", "Annuler", "Annuler", 0},
        {"", "Annuler", "Annuler", 0},
        {"en ", "Annuler", "Annuler", 0},
        {"de", "Annuler", "Annuler", 0},
        // Keys are whole texts: spaces and case count.
        {"en", "Code SKU de publication ", "Publishing SKU code ", 0},
        {"en", "Code SKU de publication", "Code SKU de publication", 1},
        {"en", "Annuler ", "Annuler ", 1},
        {"en", "annuler", "annuler", 1},
        {"en", "", "", 1},
        {"FR", "not a key", "not a key", 1},
        {"en", "Bascule en mode \"player\"", "Switches to \"player\" mode", 0},
        {"en", "Ajouter un système modifiable\n(les utilisateurs pourront utiliser ET modifier ce système)",
         "Add an editable device\n(users will be able to use AND edit this device)", 0},
        // Definition texts come back whole; a trailing CR LF makes the text a non-key.
        {"en", "Manager#2#ffffff" + crlf + "Tutoriel#3#f0f0f0", "Manager#2#ffffff" + crlf + "Tutorial#3#f0f0f0", 0},
        {"en", "Manager#2#ffffff" + crlf + "Tutoriel#3#f0f0f0" + crlf,
         "Manager#2#ffffff" + crlf + "Tutoriel#3#f0f0f0" + crlf, 1},
        {"fr", "mBot#2#ff6699", "mBot#2#ff6699", 0},
    };
    for (const lookupcase& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " / " + c.key);
        // Emptied for each case, so that misses() counts this lookup and not the ones before it.
        eng::Log::clear();
        // Setting newlang is enough to switch the language of the lookup; oldlang stays as it was.
        language::newlang = c.lang;
        EXPECT_EQ(language::gettranslation(c.key), c.expected);
        EXPECT_EQ(misses(), c.loglines);
    }
}

TEST_F(languagetest, MissLogsTheTextWithTheFixedSuffix) {
    language::newlang = "en";
    // The key in the table ends with a space, so this text without it is a miss.
    language::gettranslation("Code SKU de publication");
    const auto lines = eng::Log::recent();
    // The entry is read by index below, so the test must stop here if the log is empty.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, eng::LogLevel::Error);
    EXPECT_EQ(lines[0].text, "Code SKU de publication can't be found in translations");
}

TEST_F(languagetest, LanguageCodesByIndex) {
    EXPECT_EQ(language::getlanguagenum(), 10);
    // The position in this list is the cell index used by the table rows. The two functions have
    // to undo each other: 3 gives "sp", and "sp" gives 3.
    const char* codes[] = {"fr", "en", "cn", "sp", "cl", "cr", "pt", "it", "ru", "jp"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(language::getlanguageidstr(i), codes[i]);
        EXPECT_EQ(language::getlanguageindex(codes[i]), i);
    }
    // An index outside 0 to 9 gives no value at all, not an empty string.
    EXPECT_EQ(language::getlanguageidstr(10), std::nullopt);
    EXPECT_EQ(language::getlanguageidstr(-1), std::nullopt);
    // Codes must match exactly, including case. The -1 for an unknown code is also outside the
    // valid cell range.
    EXPECT_EQ(language::getlanguageindex("FR"), -1);
    EXPECT_EQ(language::getlanguageindex(""), -1);
}

TEST_F(languagetest, StaticsStartInFrenchAndByebyembKeepsItsText) {
    // Holds in whatever order the tests run, because the fixture puts both values back after each
    // test.
    EXPECT_EQ(language::newlang, "fr");
    EXPECT_EQ(language::oldlang, "fr");
    // The text comes back unchanged, with its brackets kept.
    EXPECT_EQ(language::byebyemb("Robot [v2]"), "Robot [v2]");
    EXPECT_EQ(language::byebyemb(""), "");
}

}  // namespace
