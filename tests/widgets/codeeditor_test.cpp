// The code editor's requests, keys and geometry.
#include <gtest/gtest.h>

#include "engine/widgets/codeeditor.h"
#include "tests/ui/uitest.h"

using namespace eng;
using namespace eng::ui;
using namespace eng::widgets;

TEST(CodeEditorTest, TypesOneCodePointPerFrameTabsHighlightAndKeepsCrLf) {
    UiWorld u;
    auto& ce = CodeEditor::make(&u.root(), "CodeEditor", {400, 300});
    int changes = 0;
    ce.onChanged.addListener([&](const std::string&) { ++changes; });
    ce.setText("a = 1\r\nb = 2");
    EXPECT_EQ(ce.text(), "a = 1\r\nb = 2");
    EXPECT_EQ(changes, 1);
    ce.setCaretPosition(5);
    ce.requestType("é中");
    u.frame();
    EXPECT_EQ(ce.text(), "a = 1é\r\nb = 2");
    u.frame();
    EXPECT_EQ(ce.text(), "a = 1é中\r\nb = 2");
    EXPECT_EQ(ce.caretPosition(), 7);
    EXPECT_FALSE(ce.typing());
    u.key("Tab");
    EXPECT_EQ(ce.text(), "a = 1é中    \r\nb = 2");
    // The second line's first character sits below the first line's.
    glm::vec2 p0 = ce.charBottomLeft(0), p1 = ce.charBottomLeft(13);
    EXPECT_NEAR(p0.x, p1.x, 0.5f);
    EXPECT_LT(p1.y, p0.y);
    ce.requestHighlight(1);
    u.frame();
    EXPECT_EQ(ce.highlightedLine(), 1);
    EXPECT_TRUE(ce.object().findPath("Viewport/Content/Highlight")->get<Image>()->enabled());
    ce.setReadOnly(true);
    u.type("x");
    EXPECT_EQ(ce.text().find('x'), std::string::npos);
    // A request still types into a read-only editor (the program's own text).
    ce.requestType("z");
    u.frame();
    EXPECT_NE(ce.text().find('z'), std::string::npos);
}

TEST(CodeEditorTest, ALineLongerThanTheViewIsReachedThroughTheBottomBar) {
    UiWorld u;
    auto& ce = CodeEditor::make(&u.root(), "CodeEditor", {220, 160});
    u.frame(2);  // shown empty first, as the block editor's text view is before its program comes
    const std::string line = "Definir couleur led GAUCHE a VERT puis Activer moteur A a la vitesse 500";
    ce.setText("Repeter 4 fois\n" + line);
    u.frame(2);
    const glm::vec4 view = rectOf(*ce.object().findChild("Viewport")).screenRect();
    // Screen x of the end of the long line.
    auto end = [&] {
        glm::vec4 tr = ce.textRect().screenRect(), local = ce.textRect().rect();
        return tr.x + ce.charBottomLeft(int(15 + line.size())).x - local.x;
    };
    ASSERT_GT(end(), view.x + view.z);  // cut at the right edge at first
    Object* bar = ce.object().findChild("Scrollbar Horizontal");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->activeInHierarchy());
    const glm::vec4 b = rectOf(*bar).screenRect();
    EXPECT_LT(b.y + b.w, view.y + 1);  // under the lines, not over them
    // Dragged from its left end to its right end, as a user drags the handle.
    u.press({b.x + 4, b.y + b.w / 2});
    for (int k = 1; k <= 8; ++k) u.move({b.x + 4 + (b.z - 4) * float(k) / 8, b.y + b.w / 2});
    u.release({b.x + b.z, b.y + b.w / 2});
    u.frame();
    EXPECT_LE(end(), view.x + view.z + 1);
    EXPECT_GT(end(), view.x);
}
