// Re-translation of loaded labels: both label kinds, hidden and template ones, typed text left alone, and
// rows sharing a text in one language coming back to their own French key.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/ui/graphic.h"
#include "localisation/language.h"

namespace {

void switchto(const std::string& code) {
    language::newlang = code;
    language::init();
    language::oldlang = code;
}

struct Retranslate : ::testing::Test {
    eng::World world;
    void SetUp() override {
        world.makeCurrent();
        language::oldlang = language::newlang = "fr";
    }
    void TearDown() override { language::oldlang = language::newlang = "fr"; }
    template <class T>
    T* label(const std::string& text, bool active = true) {
        auto* o = world.create("label");
        auto* t = o->add<T>();
        t->setText(text);
        o->setActive(active);
        return t;
    }
};

TEST_F(Retranslate, BothKindsHiddenOnesIncludedTypedTextLeftAlone) {
    auto* plain = label<eng::ui::Text>("Oui");
    auto* mesh = label<eng::ui::MeshLabel>("Non");
    auto* hidden = label<eng::ui::Text>("Oui", false);
    auto* typed = label<eng::ui::Text>("Oui");
    typed->setShowsUserInput(true);
    auto* other = label<eng::ui::Text>("not a key");
    auto* empty = label<eng::ui::Text>("");
    switchto("en");
    EXPECT_EQ(plain->text(), "Yes");
    EXPECT_EQ(mesh->text(), "No");
    EXPECT_EQ(hidden->text(), "Yes");
    EXPECT_EQ(typed->text(), "Oui");
    EXPECT_EQ(other->text(), "not a key");
    EXPECT_EQ(empty->text(), "");
    switchto("ru");
    EXPECT_EQ(plain->text(), "Да");
    switchto("fr");
    EXPECT_EQ(plain->text(), "Oui");
    EXPECT_EQ(mesh->text(), "Non");
}

TEST_F(Retranslate, RowsSharingATextComeBackToTheirOwnKey) {
    auto* a = label<eng::ui::Text>("Met le port");
    auto* b = label<eng::ui::Text>("Défini le port");
    for (const char* code : {"en", "ru", "jp", "fr"}) switchto(code);
    EXPECT_EQ(a->text(), "Met le port");
    EXPECT_EQ(b->text(), "Défini le port");
    // A label whose text the program replaced meanwhile matches by its text again.
    switchto("en");
    b->setText("Yes");
    switchto("fr");
    EXPECT_EQ(b->text(), "Oui");
}

TEST_F(Retranslate, UnknownCodeShowsEnglish) {
    auto* a = label<eng::ui::Text>("Oui");
    switchto("xx");
    EXPECT_EQ(a->text(), "Yes");
    switchto("fr");  // from an unknown code the labels read as English
    EXPECT_EQ(a->text(), "Oui");
}

}  // namespace
