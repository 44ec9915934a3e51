// Controls driven through eng::Input: setter rules, event traces, the drop-down list, text editing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/core/text.h"
#include "engine/ui/os.h"
#include "tests/ui/uitest.h"

using namespace eng;
using namespace eng::ui;

TEST(Setters, ClampRefuseNanNotifyOnlyOnChangeEvenWhenNotInteractable) {
    UiWorld u;
    auto* s = makeSlider(&u.root(), "Slider", {200, 20});
    int changes = 0;
    s->onValueChanged.addListener([&](float) { ++changes; });
    s->setInteractable(false);
    s->setValue(0.5f);
    EXPECT_EQ(changes, 1);
    s->setValue(0.5f);
    s->setValue(std::nanf(""));
    EXPECT_EQ(changes, 1);
    EXPECT_FLOAT_EQ(s->value(), 0.5f);
    s->setValue(7);
    EXPECT_FLOAT_EQ(s->value(), 1);
    s->setValueWithoutNotify(0.25f);
    // The second change is the clamp of 7 to the upper limit 1; setValueWithoutNotify() adds none.
    EXPECT_EQ(changes, 2);
    EXPECT_FLOAT_EQ(s->value(), 0.25f);
    s->setMaxValue(10);
    s->setWholeNumbers(true);
    // The raised limit lets 3.6 through, and whole numbers round it to 4 rather than cut it to 3.
    s->setValue(3.6f);
    EXPECT_FLOAT_EQ(s->value(), 4);

    auto* t = makeToggle(&u.root(), "Toggle", "T", {100, 20});
    int tc = 0;
    t->onValueChanged.addListener([&](bool) { ++tc; });
    t->setIsOn(true);
    t->setIsOn(true);
    EXPECT_EQ(tc, 1);
    t->setIsOnWithoutNotify(false);
    EXPECT_EQ(tc, 1);

    auto* sb = makeScrollbar(&u.root(), "Scrollbar", {20, 200});
    sb->setValue(-1);
    EXPECT_FLOAT_EQ(sb->value(), 0);
    // Five steps leave the stops 0, 0.25, 0.5, 0.75 and 1, so 0.3 goes to the nearest, 0.25.
    sb->setNumberOfSteps(5);
    sb->setValue(0.3f);
    EXPECT_FLOAT_EQ(sb->value(), 0.25f);

    auto* d = makeDropdown(&u.root(), "Dropdown", {160, 24}, {});
    d->setValue(3);
    EXPECT_EQ(d->value(), 0);  // no options
    d->addOptions({"a", "b", "c"});
    d->setValue(9);
    EXPECT_EQ(d->value(), 2);
    EXPECT_EQ(d->captionText->text(), "c");

    // Toggle groups keep one on.
    auto* g = u.root().add<ToggleGroup>();
    auto* t1 = makeToggle(&u.root(), "A", "A", {50, 20});
    auto* t2 = makeToggle(&u.root(), "B", "B", {50, 20});
    t1->setGroup(g);
    t2->setGroup(g);
    t1->setIsOn(true);
    t2->setIsOn(true);
    EXPECT_FALSE(t1->isOn());
    // Switching on t2 has already switched off t1. Switching off the one toggle still on is
    // refused, so the group is not left empty.
    t2->setIsOn(false);
    EXPECT_TRUE(t2->isOn());
}

TEST(EventTrace, EnterDownUpClickExitAndPressesThatEnd) {
    UiWorld u;
    auto* b = makeButton(&u.root(), "Button", "Press", {120, 40});
    rectOf(b->object()).setAnchoredPosition({0, 200});
    auto* trig = b->object().add<EventTrigger>();
    std::vector<std::string> trace;
    // n is captured by value, since the loop variable is gone when the events arrive; the trace is
    // shared by reference.
    for (auto [k, n] : {std::pair{EventKind::PointerEnter, "enter"}, {EventKind::PointerDown, "down"},
                        {EventKind::PointerUp, "up"}, {EventKind::PointerClick, "click"},
                        {EventKind::PointerExit, "exit"}})
        trig->add(k).addListener([&trace, n](PointerEventData& d) {
            // A plus marks events that find pointerPress set. The press is recorded only after the
            // down handlers have run, so down has none, while up and click still see it.
            trace.push_back(std::string(n) + (d.pointerPress ? "+" : ""));
        });
    glm::vec2 c = UiWorld::centre(b->object());
    u.move({5, 5});
    u.move(c);
    EXPECT_TRUE(u.es().pointerOverUi());
    u.click(c);
    u.move({5, 5});
    EXPECT_FALSE(u.es().pointerOverUi());
    EXPECT_EQ(trace, (std::vector<std::string>{"enter", "down", "up+", "click+", "exit"}));
    EXPECT_EQ(b->clicks, 1);

    // Released elsewhere: up reaches the pressed button, no click.
    trace.clear();
    u.press(c);
    u.release({5, 5});
    EXPECT_EQ(b->clicks, 1);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "up+"), trace.end());
    EXPECT_FALSE(b->isPressed());
    // Focus loss ends a press.
    u.press(c);
    EXPECT_TRUE(b->isPressed());
    u.in().releaseAll();
    u.frame();
    EXPECT_FALSE(b->isPressed());
    EXPECT_EQ(b->clicks, 1);
    // Double click counts.
    int count = 0;
    trig->add(EventKind::PointerClick).addListener([&](PointerEventData& d) { count = d.clickCount; });
    // Thirty frames put the earlier clicks out of reach, so the count starts again at 1 and the
    // two clicks below give 2.
    u.frame(30);
    u.click(c);
    u.click(c);
    EXPECT_EQ(count, 2);
    // Not interactable: no click, disabled tint; setters still work elsewhere.
    b->setInteractable(false);
    u.click(c);
    // Ten frames give the tint time to reach the disabled colour. clicks stays at 3: one from the
    // first trace and two from the double click.
    u.frame(10);
    EXPECT_EQ(b->clicks, 3);
    EXPECT_NEAR(b->targetGraphic->tint.a, b->colors().disabledColor.a, 1e-4f);
}

TEST(EventTrace, ATapIsOneClickThoughTheScreenReportsItAsTheMouseToo) {
    UiWorld u;
    auto* t = makeToggle(&u.root(), "Toggle", "T", {100, 40});
    rectOf(t->object()).setAnchoredPosition({0, 200});
    auto* b = makeButton(&u.root(), "Button", "B", {100, 40});
    rectOf(b->object()).setAnchoredPosition({0, -200});
    int changes = 0;
    t->onValueChanged.addListener([&](bool) { ++changes; });
    // A touch screen sends the finger and, with it, the mouse's left button.
    auto tap = [&](glm::vec2 c) {
        // Touch and mouse press arrive in the same frame, and so do their releases. If both
        // counted, the toggle would switch on and off again: two changes and isOn() false.
        u.in().injectTouch(0, eng::TouchPhase::Began, c);
        u.in().injectMouseMove(c);
        u.in().injectMouseButton(0, true);
        u.frame();
        u.in().injectTouch(0, eng::TouchPhase::Ended, c);
        u.in().injectMouseButton(0, false);
        u.frame();
    };
    tap(UiWorld::centre(t->object()));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(t->isOn());
    tap(UiWorld::centre(b->object()));
    EXPECT_EQ(b->clicks, 1);
    // The mouse alone still clicks.
    u.click(b->object());
    EXPECT_EQ(b->clicks, 2);
}

TEST(EventTrace, DragOnARowOfAScrollViewCancelsItsClick) {
    UiWorld u;
    auto* sv = makeScrollView(&u.root(), "ScrollView", {300, 200});
    auto& content = *sv->content;
    content.setSizeDelta({0, 50 * 30});
    std::vector<Button*> rows;
    for (int i = 0; i < 50; ++i) {
        auto* b = makeButton(&content.object(), "Row " + std::to_string(i), "Row " + std::to_string(i), {280, 28});
        auto& r = rectOf(b->object());
        // Anchor and pivot at the top left corner make a row's offset its distance below the
        // content's top: row 5 is at -150.
        r.setAnchors({0, 1}, {0, 1});
        r.setPivot({0, 1});
        r.setAnchoredPosition({0, -30.0f * float(i)});
        rows.push_back(b);
    }
    u.frame();
    glm::vec2 c = UiWorld::centre(rows[1]->object());
    u.press(c);
    // Steps of 6 px pass the 10 px drag threshold at the second move, 12 px in, which leaves 48 px
    // for the content to follow; hence the bound of 47.
    for (int i = 1; i <= 10; ++i) u.move(c + glm::vec2(0, 6.0f * float(i)));
    u.release(c + glm::vec2(0, 60));
    EXPECT_EQ(rows[1]->clicks, 0);
    // The content follows from where the drag began (past the threshold), then glides.
    EXPECT_GT(content.anchoredPosition().y, 47.0f);
    EXPECT_LT(sv->normalizedPosition().y, 1.0f);
    // The wheel scrolls 30 px per notch; the mask keeps rows outside from taking presses.
    sv->stopMovement();
    // Read after stopMovement(), or the glide left from the drag would be added to the 30 px of
    // the notch.
    float y = content.anchoredPosition().y;
    u.in().injectMouseMove(UiWorld::centre(sv->object()));
    u.in().injectScroll(-1);
    u.frame();
    EXPECT_NEAR(content.anchoredPosition().y, y + 30, 1e-3f);
    glm::vec4 view = rectOf(sv->object()).screenRect();
    // The point is 5 px beyond the view's edge, where rows still lie but the mask cuts them off.
    Graphic* under = u.w.service<UiSystem>().raycast({view.x + 50, view.y - 5});
    EXPECT_EQ(under, nullptr);
    // A plain click on a row still clicks.
    c = UiWorld::centre(rows[5]->object());
    u.click(c);
    EXPECT_EQ(rows[5]->clicks, 1);
}

TEST(DropdownList, StructureChoosingAndOutsidePresses) {
    UiWorld u;
    std::vector<std::string> opts;
    for (int i = 0; i < 10; ++i) opts.push_back("Option " + std::to_string(i));
    auto* d = makeDropdown(&u.root(), "Dropdown", {200, 24}, opts);
    rectOf(d->object()).setAnchoredPosition({0, 300});
    auto* other = makeButton(&u.root(), "Other", "Other", {100, 30});
    rectOf(other->object()).setAnchoredPosition({300, -300});
    d->show();
    ASSERT_TRUE(d->isExpanded());
    Object* content = d->object().findPath("Dropdown List/Viewport/Content");
    ASSERT_NE(content, nullptr);
    // A hidden template comes first, then the ten rows, so option i is child i + 1 and option 3 is
    // child 4.
    ASSERT_EQ(content->childCount(), 11);
    EXPECT_FALSE(content->child(0)->activeSelf());
    Object* row3 = content->child(4);
    EXPECT_EQ(row3->ancestor(4), &d->object());
    EXPECT_NE(row3->findPath("Item Label"), nullptr);
    Object* selectedAtChange = nullptr;
    int chosen = -1;
    d->onValueChanged.addListener([&](int v) {
        chosen = v;
        // Records the selection at the moment of the event, which shows that the chosen row is
        // selected before listeners are called.
        selectedAtChange = u.es().selected();
    });
    u.frame();
    u.click(*row3);
    EXPECT_EQ(chosen, 3);
    EXPECT_EQ(selectedAtChange, row3);
    u.frame();
    EXPECT_FALSE(d->isExpanded());
    EXPECT_EQ(d->captionText->text(), "Option 3");
    // Open by a click; a press outside closes the list and still reaches its target.
    u.click(d->object());
    EXPECT_TRUE(d->isExpanded());
    u.click(other->object());
    u.frame();
    EXPECT_FALSE(d->isExpanded());
    EXPECT_EQ(other->clicks, 1);
    // The caption toggles it.
    u.click(d->object());
    // This click finds the list open and must only close it; a press that closed the list and then
    // clicked the caption as well would open it again.
    u.click(d->object());
    u.frame();
    EXPECT_FALSE(d->isExpanded());
}

TEST(InputFieldEditing, GraphemesSelectionKeysLimitAndMask) {
    UiWorld u;
    auto* f = makeInputField(&u.root(), "InputField", {300, 30}, "Name");
    u.click(f->object());
    EXPECT_TRUE(f->isFocused());
    EXPECT_TRUE(u.es().textFieldFocused());
    u.type("aé中😀");
    EXPECT_EQ(f->text(), "aé中😀");
    // a, é and 中 take one unit each and the emoji two, so the caret ends at 5 and one Left takes
    // it to 3.
    EXPECT_EQ(f->caretPosition(), 5);
    u.key("Left");
    EXPECT_EQ(f->caretPosition(), 3);
    // Shift keeps the anchor at 3 and moves the focus to 2, so Backspace removes just the selected
    // 中.
    u.key("shift+Left");
    EXPECT_EQ(f->selectionAnchorPosition(), 3);
    EXPECT_EQ(f->selectionFocusPosition(), 2);
    u.key("Backspace");
    EXPECT_EQ(f->text(), "aé😀");
    // Nothing is selected now: Backspace takes the whole emoji, both of its units, and one undo
    // brings both back.
    u.key("End");
    u.key("Backspace");
    EXPECT_EQ(f->text(), "aé");
    u.key("ctrl+z");
    EXPECT_EQ(f->text(), "aé😀");
    u.key("ctrl+shift+z");
    EXPECT_EQ(f->text(), "aé");
    u.key("Home");
    u.key("Delete");
    EXPECT_EQ(f->text(), "é");
    u.key("ctrl+a");
    u.key("ctrl+c");
    EXPECT_EQ(Clipboard::text(), "é");
    u.key("ctrl+x");
    EXPECT_EQ(f->text(), "");
    u.key("ctrl+v");
    u.key("ctrl+v");
    EXPECT_EQ(f->text(), "éé");
    EXPECT_FALSE(f->processKeyEvent("NoSuchKey"));
    // CR LF is one step.
    f->setText("a\r\nb");
    EXPECT_EQ(f->text(), "ab");  // a single-line field takes no line breaks
    // Character limit holds on typing and paste, never splitting a surrogate pair.
    f->characterLimit = 3;
    f->setText("");
    // The limit counts UTF-16 units: ab takes two and the emoji needs two more, one over the limit
    // of 3. The text is cut there, so the c is dropped too, although it alone would fit.
    u.type("ab😀c");
    EXPECT_EQ(f->text(), "ab");
    // Return submits and ends editing.
    std::string submitted;
    f->onSubmit.addListener([&](const std::string& s) { submitted = s; });
    u.key("Return");
    EXPECT_EQ(submitted, "ab");
    EXPECT_FALSE(f->isFocused());
    // activate() selects a single-line field's text.
    f->activate();
    EXPECT_EQ(f->selectionAnchorPosition(), 0);
    EXPECT_EQ(f->selectionFocusPosition(), 2);
    EXPECT_TRUE(f->textComponent->showsUserInput());

    // Password: one bullet per grapheme in the label; copy and cut leave the clipboard alone.
    auto* p = makeInputField(&u.root(), "PasswordField", {300, 30});
    rectOf(p->object()).setAnchoredPosition({0, -100});
    p->contentType = InputField::ContentType::Password;
    u.click(p->object());
    // Five units but three graphemes: e with its combining accent, x and the emoji. That makes
    // three bullets.
    u.type("e\xCC\x81" "x😀");
    EXPECT_EQ(p->textComponent->text(), "•••");
    EXPECT_EQ(p->shownText(), "•••");
    // A known clipboard text shows that neither copy nor cut wrote to it; the cut also leaves the
    // field's own text whole.
    Clipboard::setText("kept");
    u.key("ctrl+a");
    u.key("ctrl+c");
    u.key("ctrl+x");
    EXPECT_EQ(Clipboard::text(), "kept");
    EXPECT_EQ(p->text(), "e\xCC\x81" "x😀");

    // Multi-line: Return is a line break, Up and Down move by line.
    auto* m = makeInputField(&u.root(), "MultiLine", {300, 120}, "", true);
    rectOf(m->object()).setAnchoredPosition({0, 200});
    u.click(m->object());
    u.type("one");
    u.key("Return");
    u.type("two");
    EXPECT_EQ(m->text(), "one\ntwo");
    // The caret stands at 7, column 3 of the second line. Up goes to column 3 of the first, index
    // 3 just before the break, and Down returns to 7.
    u.key("Up");
    EXPECT_EQ(m->caretPosition(), 3);
    u.key("Down");
    EXPECT_EQ(m->caretPosition(), 7);
}

TEST(Navigation, SelectOnMovesToTheNeighbourAndActivatesAField) {
    UiWorld u;
    auto* a = makeInputField(&u.root(), "A", {200, 30});
    auto* b = makeInputField(&u.root(), "B", {200, 30});
    rectOf(a->object()).setAnchoredPosition({0, 50});
    rectOf(b->object()).setAnchoredPosition({0, 0});
    u.frame();
    u.es().setSelected(&a->object());
    EXPECT_TRUE(u.es().selectOn(MoveDirection::Down));
    EXPECT_EQ(u.es().selected(), &b->object());
    EXPECT_TRUE(b->isFocused());
    EXPECT_FALSE(u.es().selectOn(MoveDirection::Down));
}

TEST(OpenUrl, EncodesAndRunsTheOpenerWithOneArgument) {
    std::string dir = ::testing::TempDir();
    std::string out = dir + "/vantor-url.txt", script = dir + "/vantor-opener.sh";
    {
        FILE* f = std::fopen(script.c_str(), "w");
        // The script writes its argument count and its first argument to the file. The doubled
        // percent signs are for fprintf() and reach the script as single ones.
        std::fprintf(f, "#!/bin/sh\nprintf '%%s|%%s' \"$#\" \"$1\" > '%s'\n", out.c_str());
        std::fclose(f);
    }
    std::string chmod = "chmod +x '" + script + "'";
    ASSERT_EQ(std::system(chmod.c_str()), 0);
    setenv("VANTOR_URL_OPENER", script.c_str(), 1);
    std::remove(out.c_str());
    EXPECT_TRUE(openUrl("mailto:?subject=vantor sharing code (Scène 1)&body=0A1B"));
    char buf[512] = {};
    // The file is opened as soon as openUrl() returns, so the opener must have written it by then.
    FILE* f = std::fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // One argument arrives in spite of the spaces. Each space becomes %20 and è its two UTF-8
    // bytes %C3%A8, while the colon, question mark, equals signs, ampersand and round brackets
    // stay.
    EXPECT_STREQ(buf, "1|mailto:?subject=vantor%20sharing%20code%20(Sc%C3%A8ne%201)&body=0A1B");
    std::remove(out.c_str());
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "; rm -rf /", "ftp://x"})
        EXPECT_FALSE(openUrl(bad)) << bad;
    // The file was removed before the loop, so its absence shows that no refused address started
    // the opener.
    EXPECT_EQ(std::fopen(out.c_str(), "r"), nullptr);
    // %41 is already a valid escape and is kept; %zz is not one, so its percent sign is encoded as
    // %25.
    EXPECT_EQ(encodeUrl("https://x/a b\"<>\\^`{|}%zz%41"), "https://x/a%20b%22%3C%3E%5C%5E%60%7B%7C%7D%25zz%41");
    // The variable belongs to the whole process and would otherwise reach later tests.
    unsetenv("VANTOR_URL_OPENER");
}

TEST(ScrollRect, ElasticContentFollowsPastItsBoundsAgainstResistanceAndSpringsBack) {
    UiWorld u;
    auto* sv = makeScrollView(&u.root(), "ScrollView", {300, 200});
    sv->movementType = ScrollRect::MovementType::Elastic;
    sv->inertia = false;
    auto& content = *sv->content;
    content.setSizeDelta({0, 600});
    u.frame();
    float top = content.anchoredPosition().y;
    glm::vec2 c = UiWorld::centre(sv->object());
    // Pulled down past the top by 100 px of pointer travel.
    u.press(c);
    for (int i = 1; i <= 10; ++i) u.move(c - glm::vec2(0, 10.0f * float(i)));
    // Resistance shows in the ratio: 100 px of pointer travel must give between 20 and 80 px of
    // movement.
    float pulled = top - content.anchoredPosition().y;
    EXPECT_GT(pulled, 20);
    EXPECT_LT(pulled, 80);  // less than the pointer went
    u.release(c - glm::vec2(0, 100));
    // Three frames are too few and thirty more are enough: the way back is spread over frames and
    // ends within 0.001 of the top.
    u.frame(3);
    EXPECT_GT(top - content.anchoredPosition().y, 0.5f);  // still coming back
    u.frame(30);
    EXPECT_NEAR(content.anchoredPosition().y, top, 1e-3f);
    // Inside its bounds a drag moves the content one to one.
    u.press(c);
    for (int i = 1; i <= 10; ++i) u.move(c + glm::vec2(0, 10.0f * float(i)));
    u.release(c + glm::vec2(0, 100));
    EXPECT_NEAR(content.anchoredPosition().y - top, 90, 1.0f);  // the first 10 px reach the drag threshold
}

TEST(Drives, LabelsRemovableFlagsFormatsAndTheBoardsDrive) {
    namespace fs = std::filesystem;
    fs::path root = fs::path(::testing::TempDir()) / ("vantor-drives-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "dev");
    fs::create_directories(root / "by-label");
    for (const char* d : {"sda2", "sdb1", "sdc1"}) std::ofstream(root / "dev" / d) << "";
    for (auto [disk, flag] : {std::pair{"sda", "0"}, {"sdb", "1"}, {"sdc", "1"}}) {
        // The removable flag is kept per disk, such as sdb, while mounts name partitions, such as
        // sdb1, so the lookup has to go from one to the other.
        fs::create_directories(root / "sys" / disk);
        std::ofstream(root / "sys" / disk / "removable") << flag << "\n";
    }
    // Each link is named after a label and points to its partition, so a drive's label comes from
    // the link that leads to its device.
    fs::create_symlink("../dev/sdb1", root / "by-label" / "MICROBIT");
    fs::create_symlink("../dev/sdc1", root / "by-label" / "USB\\x20STICK");
    fs::create_symlink("../dev/sda2", root / "by-label" / "bad\\xZZname");
    auto mounts = [&](const std::string& text) {
        // The temporary stream closes at the end of this statement, so the table is on disk before
        // mountedDrives() reads it.
        std::ofstream(root / "mounts") << text;
        DriveSources s;
        s.mounts = (root / "mounts").string();
        s.labels = (root / "by-label").string();
        s.devices = (root / "dev").string();
        s.sysBlock = (root / "sys").string();
        return mountedDrives(s);
    };
    auto drives = mounts(
        "/dev/sda2 / ext4 rw 0 0\nproc /proc proc rw 0 0\n/dev/loop0 /snap squashfs ro 0 0\n"
        "/dev/sdb1 /media/u/MICROBIT vfat rw 0 0\n/dev/sdc1 /media/u/USB\\040STICK msdos rw 0 0\n");
    // proc and the loop device are left out, and the rest keep the order of the table. \040 is the
    // table's octal form of a space, and vfat and msdos are both reported as FAT.
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].path, "/");
    EXPECT_FALSE(drives[0].removable);
    EXPECT_EQ(drives[0].fileSystem, "ext4");
    EXPECT_EQ(drives[0].label, "bad\\xZZname");  // an escape that does not decode stays as written
    EXPECT_EQ(drives[1].label, "MICROBIT");
    EXPECT_TRUE(drives[1].removable);
    EXPECT_EQ(drives[1].fileSystem, "FAT");
    EXPECT_EQ(drives[2].path, "/media/u/USB STICK");
    EXPECT_EQ(drives[2].label, "USB STICK");
    EXPECT_EQ(drives[2].fileSystem, "FAT");
    auto board = microbitDrives(drives);
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].path, "/media/u/MICROBIT");
    // With no such label, the first removable FAT drive.
    drives = mounts("/dev/sda2 / ext4 rw 0 0\n/dev/sdc1 /media/u/USB\\040STICK vfat rw 0 0\n");
    board = microbitDrives(drives);
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].label, "USB STICK");
    EXPECT_TRUE(microbitDrives(mounts("/dev/sda2 / ext4 rw 0 0\n")).empty());
    fs::remove_all(root);
}

TEST(InputFieldEditing, CompositionShowsAtTheCaretUntilItIsTyped) {
    UiWorld u;
    auto* f = makeInputField(&u.root(), "F", {200, 30});
    u.click(f->object());
    u.type("ab");
    u.key("Left");
    u.in().injectComposition("にほ");
    u.frame();
    EXPECT_EQ(f->textComponent->text(), "aにほb");
    EXPECT_EQ(f->text(), "ab");  // nothing is typed yet
    // Typed text replaces the composition: none of it stays in the label, and the caret moves two
    // units on, from 1 to 3.
    u.type("日本");
    EXPECT_EQ(f->text(), "a日本b");
    EXPECT_EQ(f->textComponent->text(), "a日本b");
    EXPECT_EQ(f->caretPosition(), 3);
    // A masked field never shows what is being composed.
    auto* p = makeInputField(&u.root(), "P", {200, 30});
    rectOf(p->object()).setAnchoredPosition({0, -100});
    p->contentType = InputField::ContentType::Password;
    u.click(p->object());
    u.in().injectComposition("secret");
    u.frame();
    EXPECT_EQ(p->textComponent->text().find("secret"), std::string::npos);
}
