// The Python editor's completion list and colouring: candidate goldens, the text positions, one pass
// sequence on a real code editor (type "pri", Down, Return inserts the second candidate), and keys typed
// faster than frames.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keycodes.h"
#include "engine/ui/builders.h"
#include "engine/widgets/codeeditor.h"
#include "python/completion.h"

namespace {

std::vector<std::string> offered(const std::string& typed, bool& exact) {
    std::vector<std::string> out;
    for (auto i : completion::candidates(typed, exact)) out.push_back(completion::words[std::size_t(i)].first);
    return out;
}

TEST(Completion, Candidates) {
    completion::words = completion::basewords();
    ASSERT_EQ(completion::words.size(), 41u);
    struct Case {
        std::string typed;
        std::vector<std::string> want;
        bool exact;
    } cases[] = {
        {"pri", {"print()", "print(\"\")"}, false},
        {"t", {"time", "time.sleep()", "time.clock()", "True", "try"}, false},
        {"TR", {"True", "try"}, false},
        {"e", {"elif:", "else:", "except"}, false},
        {"time", {}, true},
        {"zz", {}, false},
    };
    for (const auto& c : cases) {
        bool exact = false;
        EXPECT_EQ(offered(c.typed, exact), c.want) << c.typed;
        EXPECT_EQ(exact, c.exact) << c.typed;
    }
    std::int32_t start = 0;
    EXPECT_EQ(completion::typedword("x = time_sl", 11, start), "sl");
    EXPECT_EQ(start, 9);
    EXPECT_EQ(completion::typedword("a.b1", 4, start), "a.b1");
}

TEST(Completion, Positions) {
    const std::string t = "ab\ncde\n\nf";
    EXPECT_EQ(completion::postocp(t, 1, 1), 4);
    EXPECT_EQ(completion::postocp(t, 3, 1), 6);
    EXPECT_EQ(completion::postocp(t, 4, 1), -1);
    EXPECT_EQ(completion::postocp(t, 0, 2), 7);
    EXPECT_EQ(completion::postocp(t, 0, 4), -1);
    EXPECT_EQ(completion::postocp(t, 0, -1), -1);
    EXPECT_EQ(completion::cptopos(t, 4), std::make_pair(1, 1));
    EXPECT_EQ(completion::cptopos(t, 8), std::make_pair(0, 3));
    EXPECT_EQ(completion::getcharat(t, 2, 1), 'e');
    EXPECT_EQ(completion::getcharat(t, 9, 9), '\0');
}

TEST(Completion, ColouringGoldens) {
    eng::World w;
    w.makeCurrent();
    completion::words = completion::basewords();
    auto* c = w.create("c")->add<completion>();
    const std::pair<std::string, std::string> goldens[] = {
        {"x=12 # a\"b",
         "<color=#8000ffff>x</color>=<color=#c06000ff>1</color><color=#c06000ff>2</color> <color=#404000ff>#</color>"
         "<color=#404000ff> </color><color=#404000ff>a</color><color=#404000ff>\"</color><color=#404000ff>b</color>"},
        {"format in list",
         "<color=#006000ff>for</color><color=#8000ffff>m</color><color=#8000ffff>a</color><color=#8000ffff>t</color> "
         "<color=#006000ff>in</color> <color=#8000ffff>l</color><color=#006000ff>is</color><color=#8000ffff>t</color>"},
        {"print(\"hi\")", "<color=#006000ff>print</color>(\"<color=#000000ff>h</color><color=#000000ff>i</color>\")"},
        // A string runs across lines; a comment ends at its line; other characters stay whole.
        {"\"a\nb\" # é\n1", "\"<color=#000000ff>a</color><color=#000000ff>\n</color><color=#000000ff>b</color>\" <color=#404000ff>#</color>"
                             "<color=#404000ff> </color><color=#404000ff>é</color>\n<color=#c06000ff>1</color>"},
        {"", ""},
    };
    for (const auto& [in, want] : goldens) EXPECT_EQ(c->tosyntaxrtf(in), want) << in;
}

TEST(Completion, TypingDownAndReturnInsertTheChosenWord) {
    eng::World w;
    w.makeCurrent();
    auto& canvas = eng::ui::makeScreenCanvas(w, "Canvas");
    auto& ed = eng::widgets::CodeEditor::make(&canvas.object(), "code", {400, 300});
    auto* c = w.create("c")->add<completion>();
    c->prog = ed.object().ref();
    c->completionwindow = w.create("popup", &canvas.object())->ref();
    completion::words = completion::basewords();
    w.frame(0.02);
    c->init();
    c->inittime = 0;
    ed.setText("pri");
    ed.setCaretPosition(3);
    completion::progchanged = 2;
    c->pass(ed, {});
    EXPECT_EQ(c->shownlist, (std::vector<std::string>{"print()", "print(\"\")"}));
    EXPECT_TRUE(completion::complistison);
    completion::keys down;
    down.down = true;
    c->pass(ed, down);
    c->pass(ed, down);  // the same hold moves once
    EXPECT_EQ(c->compos, 1);
    completion::keys enter;
    enter.enter = true;
    ed.setText("pri\n");  // what Return typed into the editor, the caret after it
    ed.setCaretPosition(4);
    c->pass(ed, enter);
    EXPECT_FALSE(completion::complistison);
    for (int i = 0; i < 20; ++i) w.frame(0.02);
    EXPECT_EQ(ed.text(), "print(\"\")");
    // Escape dismisses the list for that word.
    ed.setText("ti");
    ed.setCaretPosition(2);
    completion::progchanged = 2;
    c->pass(ed, {});
    EXPECT_FALSE(c->shownlist.empty());
    completion::keys esc;
    esc.escape = true;
    c->pass(ed, esc);
    completion::progchanged = 2;
    c->pass(ed, {});
    EXPECT_TRUE(c->shownlist.empty());
    EXPECT_EQ(c->dontshowforthispos, 0);
}

// Types into the Python editor as its panel builds it (the completion on the panel, added after the
// editor), one entry of frames per frame: text as typed, '\n' a Return, '\x01' Home. The editor starts with
// start, the caret at its end; the list offers the language's words and extra.
std::string typeinframes(const std::string& start, const std::vector<std::string>& frames,
                         const std::vector<completion::word>& extra = {}) {
    eng::World w;
    w.makeCurrent();
    auto& canvas = eng::ui::makeScreenCanvas(w, "Canvas");
    auto* panel = eng::ui::makeElement(&canvas.object(), "panel", {640, 480});
    auto& ed = eng::widgets::CodeEditor::make(panel, "code", {400, 300});
    auto* popup = eng::ui::makeElement(panel, "completionwindow", {220, 140});
    popup->setActive(false);
    auto* comp = panel->add<completion>();
    comp->prog = ed.object().ref();
    comp->completionwindow = popup->ref();
    // As the panel hooks it: an edit has the colouring and the list follow for two frames.
    ed.onChanged.addListener([](const std::string&) { completion::progchanged += 2; });
    completion::words = completion::basewords();
    completion::words.insert(completion::words.end(), extra.begin(), extra.end());
    completion::complistison = completion::shide = false;
    completion::progchanged = 0;
    w.frame(0.02);
    comp->init();
    comp->inittime = 0;
    ed.setText(start);
    ed.focus();
    ed.setCaretPosition(1 << 30);
    auto& in = w.service<eng::Input>();
    for (const std::string& f : frames) {
        std::string run;
        for (char ch : f) {
            if (ch != '\n' && ch != '\x01') {
                run += ch;
                continue;
            }
            if (!run.empty()) in.injectText(run);
            run.clear();
            in.injectKeyPress(ch == '\n' ? eng::key::Return : eng::key::Home);
        }
        if (!run.empty()) in.injectText(run);
        w.frame(0.02);
    }
    for (int i = 0; i < 10; ++i) w.frame(0.02);
    return ed.text();
}

// Keys typed faster than the frames: every key lands once, in order, and a Return typed with the last
// letter of a word on offer is a line break, not a second copy of the letter.
TEST(Completion, KeysTypedFasterThanFramesLandOnceInOrder) {
    const struct {
        std::vector<std::string> frames;  // what arrives before each frame ("\n": Return)
        std::string want;
    } cases[] = {
        {{"p", "a", "s", "s\n"}, "pass\n"},
        {{"p", "a", "s", "s", "\n"}, "pass\n"},
        {{"pa", "s\n"}, "pas\n"},
        {{"p", "a", "s\nx"}, "pas\nx"},
        {{"pri", "nt\n"}, "print\n"},
        {{"x = 1\n", "pas", "s\n", "y"}, "x = 1\npass\ny"},
        // Return alone takes the word on offer; what is typed next comes after the whole word.
        {{"pa", "\n", "x"}, "passx"},
        {{"pri", "\n", "\n"}, "print()\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(typeinframes("", c.frames), c.want);
}

// The word on offer is the one before the caret, also after letters written in several bytes (a French
// start program), and Return takes an entry only for the text and caret the list was made for: a word
// typed to its end is a line break, a word on offer gets only its missing letters, and a list left over
// from a word the caret moved away from gives way to the line break.
TEST(Completion, ReturnTakesAnEntryOnlyForTheWordAtTheCaret) {
    const std::vector<completion::word> mbot{{"mbot", "mBot library"}, {"mbot.mot(50,50)", ""}};
    const std::string fr = "#Script Python associé à mBot\n\n";
    const struct {
        std::string start;
        std::vector<std::string> frames;
        std::string want;
    } cases[] = {
        {fr, {"i", "m", "po", "r", "t ", "mb", "ot", "", "", "\n", "x"}, fr + "import mbot\nx"},
        {fr, {"mb", "", "\n", "x"}, fr + "mbotx"},
        {fr, {"mbot.m", "", "\n"}, fr + "mbot.mot(50,50)"},
        // Home once the list stopped following the edits: the caret left the word on offer.
        {"x\n", {"mbo", "", "", "", "", "", "\x01", "", "\n"}, "x\n\nmbo"},
        {"x\n", {"mbo", "", "", "", "", "", "\x01\n"}, "x\n\nmbo"},
    };
    for (const auto& c : cases) EXPECT_EQ(typeinframes(c.start, c.frames, mbot), c.want) << c.want;
}

}  // namespace
