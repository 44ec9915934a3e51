// Message boxes driven through eng::Input.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/widgets/messagebox.h"
#include "tests/ui/uitest.h"

using namespace eng;
using namespace eng::ui;
using namespace eng::widgets;

TEST(MessageBoxTest, TwoFieldsMaskedButtonsInOrderCloseThenCallback) {
    UiWorld u;
    std::vector<std::string> got;
    int openAtCallback = -1;
    auto& mb = MessageBox::show(u.w, "Connexion", "",
                                {{"OK",
                                  [&](const std::vector<std::string>& f) {
                                      got = f;
                                      openAtCallback = MessageBox::openCount(u.w);
                                  }},
                                 {"Annuler", nullptr}},
                                {{"Nom d'utilisateur", "", false}, {"Mot de passe", "", true}});
    u.frame();
    EXPECT_EQ(MessageBox::openCount(u.w), 1);
    ASSERT_EQ(mb.buttonObjects().size(), 2u);
    EXPECT_LT(rectOf(*mb.buttonObjects()[0]).screenRect().x, rectOf(*mb.buttonObjects()[1]).screenRect().x);
    u.click(*mb.fieldObjects()[0]);
    u.type("Zoé");
    u.key("Tab");  // the box moves focus to its next field
    EXPECT_TRUE(mb.fieldObjects()[1]->get<InputField>()->isFocused());
    u.type("s3cret");
    auto* pw = mb.fieldObjects()[1]->get<InputField>();
    EXPECT_EQ(pw->textComponent->text(), "••••••");
    u.click(*mb.buttonObjects()[0]);
    u.frame();
    EXPECT_EQ(got, (std::vector<std::string>{"Zoé", "s3cret"}));
    EXPECT_EQ(openAtCallback, 0);
    EXPECT_EQ(MessageBox::openCount(u.w), 0);
}

TEST(MessageBoxTest, ModalNewestOnTopEnterPressesFirstAndLongTextScrolls) {
    UiWorld u;
    auto* below = makeButton(&u.root(), "Below", "Below", {100, 30});
    std::vector<int> order;
    MessageBox::show(u.w, "A", "first", {{"Oui", [&](auto&) { order.push_back(1); }}, {"Non", nullptr}});
    // A 5 MB text: the box opens at once and its text scrolls.
    std::string big(5 * 1024 * 1024, 'x');
    for (std::size_t i = 80; i < big.size(); i += 81) big[i] = '\n';
    auto& b2 = MessageBox::show(u.w, "B", big, {{"OK", [&](auto&) { order.push_back(2); }}});
    u.frame();
    EXPECT_EQ(MessageBox::openCount(u.w), 2);
    // Modal: the button below takes nothing.
    u.click(*&below->object());
    EXPECT_EQ(below->clicks, 0);
    Object* msg = b2.object().findPath("Message");
    ASSERT_NE(msg, nullptr);
    EXPECT_TRUE(msg->findPath("Scrollbar Vertical")->activeSelf());
    // The whole scroll range is there at opening; the rest of the text is measured over the next frames,
    // and what comes into view first.
    EXPECT_TRUE(b2.measuring());
    Object* content = msg->findPath("Viewport/Content");
    ASSERT_NE(content, nullptr);
    auto* first = content->findChild("Text")->get<Text>();
    auto lines = [](const std::string& t) { return double(std::count(t.begin(), t.end(), '\n') + 1); };
    double perLine = double(rectOf(first->object()).size().y - 1) / lines(first->text());
    EXPECT_NEAR(rectOf(*content).size().y / perLine, lines(big), lines(big) * 0.01);
    msg->get<ScrollRect>()->setVerticalNormalizedPosition(0);
    u.frame();
    EXPECT_TRUE(b2.measuring());
    Object* last = nullptr;
    for (Object* c : content->children())
        if (c->name().rfind("Text ", 0) == 0 && (!last || std::stoi(c->name().substr(5)) > std::stoi(last->name().substr(5))))
            last = c;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->get<Text>()->text().back(), 'x');  // the end of the text, shown before the middle is measured
    // Its place: at the bottom of the content, which the view shows.
    auto& lr = rectOf(*last);
    EXPECT_NEAR(-lr.anchoredPosition().y + lr.size().y, rectOf(*content).size().y, 8.0);
    for (int i = 0; i < 5000 && b2.measuring(); ++i) u.frame();
    EXPECT_FALSE(b2.measuring());
    EXPECT_NEAR(rectOf(*content).size().y / perLine, lines(big), lines(big) * 0.01);
    EXPECT_NEAR(-lr.anchoredPosition().y + lr.size().y, rectOf(*content).size().y, 8.0);
    EXPECT_NEAR(msg->get<ScrollRect>()->verticalNormalizedPosition(), 0, 1e-3);  // still at the end
    u.key("Return");
    u.frame();
    EXPECT_EQ(order, (std::vector<int>{2}));
    u.key("Return");
    u.frame();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_EQ(MessageBox::openCount(u.w), 0);
    u.click(below->object());
    EXPECT_EQ(below->clicks, 1);
    // closeAll runs no callbacks.
    MessageBox::show(u.w, "C", "x", {{"OK", [&](auto&) { order.push_back(3); }}}, {}, true);
    MessageBox::closeAll(u.w);
    u.frame();
    EXPECT_EQ(order.size(), 2u);
    EXPECT_EQ(MessageBox::openCount(u.w), 0);
}
