/*
 * Lays out one screen of controls in three columns, prints a line for each event they raise, and
 * reads the screen back as text. The constructor builds the objects, hooks each listener to a
 * shared emit helper and then records the names of the canvas's children. dump() and layout() both
 * reach objects through find(), so an object that has gone yields no lines. dialogLayout() walks
 * the world's roots instead, because dialogs live outside the gallery's canvas. Free text goes
 * through escapeDump(), which keeps a value with line feeds on a single line.
 */
#include "engine/widgets/gallery.h"

#include <algorithm>

#include <cmath>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/builders.h"
#include "engine/ui/os.h"
#include "engine/widgets/carousel.h"
#include "engine/widgets/codeeditor.h"
#include "engine/widgets/colorpicker.h"
#include "engine/widgets/filedialog.h"
#include "engine/widgets/joystick.h"
#include "engine/widgets/logpanel.h"
#include "engine/widgets/messagebox.h"
#include "engine/widgets/radialslider.h"
#include "engine/widgets/treeview.h"

namespace eng::widgets {

using namespace eng::ui;

// The backslash is doubled so that the result can be turned back without doubt: a line feed
// becomes a backslash and n, while a typed backslash followed by n becomes two backslashes and n.
// Other control characters, such as a tab, pass through as they are.
std::string escapeDump(const std::string& v) {
    std::string o;
    for (char c : v) {
        if (c == '\\')
            o += "\\\\";
        else if (c == '\n')
            o += "\\n";
        else
            o += c;
    }
    return o;
}

namespace {
// %g keeps six significant digits and drops trailing zeros: 0.50 prints as 0.5, 1.0 as 1 and
// 1234567 as 1.23457e+06.
std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}
// Anchors and pivot both sit at the top centre, so x is the distance between the object's middle
// and the parent's middle, and y is its top edge, negative going down.
void placeAt(Object& o, float x, float y) {
    auto& r = rectOf(o);
    r.setAnchors({0.5f, 1}, {0.5f, 1});
    r.setPivot({0.5f, 1});
    r.setAnchoredPosition({x, y});
}
// Shared by the plain input field and the code editor's inner field. The caller passes the path to
// print, so an editor's lines carry the editor's own path.
std::vector<std::string> fieldLines(const std::string& p, InputField& f) {
    return {p + " text=" + escapeDump(f.text()), p + " caret=" + std::to_string(f.caretPosition()),
            p + " anchor=" + std::to_string(f.selectionAnchorPosition()),
            p + " focus=" + std::to_string(f.selectionFocusPosition()), p + " shown=" + escapeDump(f.shownText())};
}
}  // namespace

// The listeners hold this Gallery through emit, so it must stay at the same address and outlive
// the last event of its controls.
Gallery::Gallery(World& w, std::function<void(const std::string&)> print) : world_(w), print_(std::move(print)) {
    Canvas& c = makeScreenCanvas(w, "Canvas");
    canvas_ = &c.object();
    Object* root = canvas_;
    auto* bg = makePanel(root, "Background", {0, 0}, skin::panel);
    stretch(bg->rectTransform());
    // The backdrop covers the whole canvas; it takes no pointer hits, so it cannot catch those
    // meant for other objects.
    bg->raycastTarget = false;
    auto emit = [this](const std::string& line) {
        if (print_) print_("event " + line);
    };
    // Column centres are 345 apart and columns 320 wide, which leaves 25 between them; the outer
    // edges lie 345 + 160 = 505 from the middle.
    const float c1 = -345, c2 = 0, c3 = 345, W = 320;
    // The top edge of the next control. After each one it goes down by that control's height plus
    // a gap (34 + 10 = 44 for the button), so a changed height needs its step changed too.
    float y = -10;
    auto* button = makeButton(root, "Button", "Button", {W, 34});
    placeAt(button->object(), c1, y);
    button->onClick.addListener([button, emit] { emit("Button clicks=" + std::to_string(button->clicks)); });
    y -= 44;
    auto* toggle = makeToggle(root, "Toggle", "Toggle", {W, 26});
    placeAt(toggle->object(), c1, y);
    toggle->onValueChanged.addListener([emit](bool on) { emit(std::string("Toggle isOn=") + (on ? "1" : "0")); });
    y -= 36;
    auto* slider = makeSlider(root, "Slider", {W, 24});
    placeAt(slider->object(), c1, y);
    slider->onValueChanged.addListener([emit](float v) { emit("Slider value=" + num(v)); });
    y -= 34;
    auto* sb = makeScrollbar(root, "Scrollbar", {W, 20}, Direction::LeftToRight);
    placeAt(sb->object(), c1, y);
    sb->onValueChanged.addListener([emit](float v) { emit("Scrollbar value=" + num(v)); });
    y -= 30;
    // The name is captured by value because the listener outlives this call. The password field
    // does not use this helper, since it would print the text itself.
    auto fieldEvents = [emit](InputField* f, const std::string& name) {
        f->onValueChanged.addListener([emit, name](const std::string& t) { emit(name + " text=" + escapeDump(t)); });
    };
    auto* field = makeInputField(root, "InputField", {W, 30}, "InputField");
    placeAt(field->object(), c1, y);
    fieldEvents(field, "InputField");
    y -= 40;
    auto* pw = makeInputField(root, "PasswordField", {W, 30}, "PasswordField");
    pw->contentType = InputField::ContentType::Password;
    placeAt(pw->object(), c1, y);
    // The secret itself is never printed.
    pw->onValueChanged.addListener([emit, pw](const std::string&) { emit("PasswordField shown=" + pw->shownText()); });
    y -= 40;
    auto* ml = makeInputField(root, "MultiLine", {W, 70}, "MultiLine", true);
    placeAt(ml->object(), c1, y);
    fieldEvents(ml, "MultiLine");
    y -= 80;
    std::vector<std::string> opts;
    for (int i = 0; i < 10; ++i) opts.push_back("Option " + std::to_string(i));
    auto* dd = makeDropdown(root, "Dropdown", {W, 28}, opts);
    placeAt(dd->object(), c1, y);
    dd->onValueChanged.addListener([emit](int v) { emit("Dropdown value=" + std::to_string(v)); });
    y -= 38;
    auto* rich = makeText(root, "RichText",
                          "<color=#006000ff>def</color> <color=#8000ffff>f</color>(<color=#c06000ff>1</color>) "
                          "<b>bold</b> <i>italic</i> <size=20>big</size>",
                          {W, 28});
    rich->setRichText(true);
    placeAt(rich->object(), c1, y);
    y -= 34;
    // Latin, Cyrillic, kana and Han characters stand in one text, so a font without some of them
    // shows it here.
    auto* glyphs = makeText(root, "Glyphs", "Annuler Cancel Отменить キャンセル 取消 č ć đ š ž l·l ° §", {W, 48});
    placeAt(glyphs->object(), c1, y);
    y -= 56;
    auto* mbb = makeButton(root, "MessageBoxButton", "Message box", {W, 30});
    placeAt(mbb->object(), c1, y);
    // The listeners run long after the constructor has returned, so they copy a pointer to the
    // world.
    World* wp = &w;
    mbb->onClick.addListener([wp, emit] {
        MessageBox::show(*wp, "Connexion", "Two fields, the second masked.",
                         {{"OK", [emit](const std::vector<std::string>& f) {
                               // Only the number of fields is printed, not what was typed into
                               // them.
                               emit("MessageBox closed=OK fields=" + std::to_string(f.size()));
                           }},
                          {"Annuler", [emit](const std::vector<std::string>&) { emit("MessageBox closed=Annuler"); }}},
                         {{"Nom d'utilisateur", "", false}, {"Mot de passe", "", true}}, true);
    });
    y -= 38;
    auto* fdb = makeButton(root, "FileDialogButton", "File dialog", {W, 30});
    placeAt(fdb->object(), c1, y);
    fdb->onClick.addListener([wp, emit] {
        auto& fd = FileDialog::get(*wp);
        // The world has a single file dialog, so settings from an earlier use would remain without
        // the reset. The settings are filled in before open().
        fd.reset();
        fd.serverList = true;
        fd.filters = {"."};
        fd.title = "Chargement de la scène";
        fd.deleteLabel = "Supprimer";
        fd.userId = "1";
        // With user id 1 the first entry is the user's own and the second, owned by 2, is
        // read-only. The tab in the second name makes the name field show "Robot" while the result
        // carries the whole name.
        fd.entries = {{"Scène 1", "2026-12-01", "11", "1", ""}, {"Robot\tgroupe", "2026-12-02", "12", "2", ""}};
        fd.onSuccess = [emit](const FileDialog::Result& r) { emit("FileDialog path=" + escapeDump(r.path)); };
        fd.onCancel = [emit] { emit("FileDialog cancelled=1"); };
        fd.open();
    });
    y -= 38;
    auto* cpb = makeButton(root, "ColorPickerButton", "Colour picker", {W, 30});
    placeAt(cpb->object(), c1, y);
    cpb->onClick.addListener([wp, emit] {
        ColorPicker::open(
            *wp, Color32{0, 128, 255, 255}, true, false, nullptr,
            [emit](Color32 c) {
                char b[16];
                // Two hex digits per channel, alpha last: the starting colour 0, 128, 255, 255
                // prints as 0080FFFF. Eight digits and the terminator fit the buffer.
                std::snprintf(b, sizeof b, "%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
                emit(std::string("ColorPicker color=") + b);
            },
            [emit] { emit("ColorPicker cancelled=1"); });
    });

    // Second column.
    y = -10;
    auto* sv = makeScrollView(root, "ScrollView", {W, 200});
    placeAt(sv->object(), c2, y);
    // Must match the rows below: 50 slots of 30 each.
    sv->content->setSizeDelta({0, 50 * 30});
    for (int i = 0; i < 50; ++i) {
        std::string n = "Row " + std::to_string(i);
        auto* b = makeButton(&sv->content->object(), n, n, {W - 24, 28});
        auto& r = *b->object().get<RectTransform>();
        r.setAnchors({0, 1}, {0, 1});
        r.setPivot({0, 1});
        // Each row is 28 high in a slot of 30 and starts 1 below the slot's top, so Row 2 covers
        // 61 to 89 below the content's top.
        r.setAnchoredPosition({2, -30.0f * float(i) - 1});
        // The path is complete from the canvas, so it can be handed to find(). The count is a
        // fixed 1, unlike the first button's, which comes from the control.
        b->onClick.addListener([emit, n] { emit("ScrollView/Viewport/Content/" + n + " clicks=1"); });
    }
    y -= 210;
    auto& ce = CodeEditor::make(root, "CodeEditor", {W, 180});
    placeAt(ce.object(), c2, y);
    ce.setText("def f(x):\n    return x * 2\n\nprint(f(21))");
    ce.requestHighlight(1);
    ce.onChanged.addListener([emit](const std::string& t) { emit("CodeEditor text=" + escapeDump(t)); });
    y -= 190;
    auto& rs = RadialSlider::make(root, "RadialSlider", 110);
    // The slider and the joystick share one row: with a diameter of 110 and centres 100 either
    // side of the column's middle, they reach 155 out, inside the column's 160. One step of y
    // serves both.
    placeAt(rs.object(), c2 - 100, y);
    rs.setRange(0, 100);
    rs.onValueChanged.addListener([emit](float v) { emit("RadialSlider value=" + num(v)); });
    auto& js = Joystick::make(root, "Joystick", 110);
    placeAt(js.object(), c2 + 100, y);
    js.onMoved.addListener([emit](float h, float v) { emit("Joystick horizontal=" + num(h) + " vertical=" + num(v)); });
    y -= 120;
    auto& car = Carousel::make(root, "Carousel", {W, 90});
    placeAt(car.object(), c2, y);
    for (int i = 0; i < 6; ++i) car.addCell(i, "Cell " + std::to_string(i), nullptr, i, 0);
    car.onCellPressed.addListener([emit](int p) { emit("Carousel selected=" + std::to_string(p)); });

    // Third column.
    y = -10;
    auto& tv = TreeView::make(root, "TreeView", {W, 160});
    placeAt(tv.object(), c3, y);
    tv.series = {{"Main", {{"A", "1 Robot", "", 0, false, true}}},
                 {"0", {{"B", "2 Bras", "", 0, false, true}}},
                 {"1", {{"C", "3 Pince", "", 0, false, true}}}};
    tv.refresh();
    tv.onItemSelected.addListener([emit](const std::string& id) { emit("TreeView selected=" + id); });
    y -= 170;
    auto& lp = LogPanel::make(root, "LogPanel", {W, 200});
    placeAt(lp.object(), c3, y);
    Log::info("gallery: ready");

    // Taken once, after all is built: an object added to the canvas later does not appear in
    // layout().
    for (Object* o : canvas_->children())
        if (o->name() != "Background") names_.push_back(o->name());
    w.service<UiSystem>().prepare();
}

// Walks down one path part at a time. A part starting with # picks a child by its index, so
// "ScrollView/Viewport/Content/#4" is Row 4; any other part is looked up by name. An index that
// does not parse gives nullptr.
Object* Gallery::find(const std::string& path) const {
    if (path == "Canvas") return canvas_;
    Object* o = canvas_;
    for (auto& part : eng::text::split(path, '/')) {
        // Catches a miss in the part before; a miss in the last part is caught by the return.
        if (!o) return nullptr;
        if (!part.empty() && part[0] == '#') {
            auto k = eng::text::parseInt32(part.substr(1));
            o = k ? o->child(*k) : nullptr;
        } else {
            o = o->findChild(part);
        }
    }
    // An object already being destroyed counts as gone.
    return o && !o->destroying() ? o : nullptr;
}

// Every matching component adds its own lines, so an object with several of them gives several
// groups. "clipboard" is tested before the path, so a canvas child of that name could not be
// dumped.
std::vector<std::string> Gallery::dump(const std::string& p) const {
    if (p == "clipboard") return {"clipboard text=" + escapeDump(Clipboard::text())};
    Object* o = find(p);
    if (!o) return {};
    std::vector<std::string> out;
    if (auto* c = o->get<Canvas>()) out.push_back(p + " scale=" + num(c->scaleFactor));
    if (auto* b = o->get<Button>()) out.push_back(p + " clicks=" + std::to_string(b->clicks));
    if (auto* t = o->get<Toggle>()) out.push_back(p + " isOn=" + (t->isOn() ? "1" : "0"));
    if (auto* s = o->get<Slider>()) out.push_back(p + " value=" + num(s->value()));
    if (auto* s = o->get<Scrollbar>()) out.push_back(p + " value=" + num(s->value()));
    if (auto* r = o->get<RadialSlider>()) out.push_back(p + " value=" + num(r->value()));
    if (auto* f = o->get<InputField>())
        for (auto& l : fieldLines(p, *f)) out.push_back(l);
    if (auto* ce = o->get<CodeEditor>())
        for (auto& l : fieldLines(p, ce->field())) out.push_back(l);
    if (auto* d = o->get<Dropdown>()) {
        out.push_back(p + " value=" + std::to_string(d->value()));
        out.push_back(p + " caption=" + escapeDump(d->captionText ? d->captionText->text() : ""));
        out.push_back(p + " expanded=" + (d->isExpanded() ? "1" : "0"));
    }
    if (auto* j = o->get<Joystick>()) {
        out.push_back(p + " horizontal=" + num(j->horizontal()));
        out.push_back(p + " vertical=" + num(j->vertical()));
    }
    if (auto* t = o->get<Text>()) out.push_back(p + " text=" + escapeDump(t->text()));
    // An object with none of the components above still gives one line, so an empty result means
    // that the path names nothing.
    if (out.empty()) out.push_back(p + " active=" + (o->activeInHierarchy() ? "1" : "0"));
    return out;
}

std::vector<std::string> Gallery::layout() const {
    std::vector<std::string> out;
    // Screen rectangles are measured from the bottom, the printed ones from the top, hence H - y -
    // h: on a screen 720 high, a rectangle at y 600 with height 34 prints 86.
    float H = float(world_.service<RenderSystem>().screenHeight());
    for (auto& n : names_) {
        Object* o = find(n);
        if (!o) continue;
        glm::vec4 r = rectOf(*o).screenRect();
        char b[128];
        std::snprintf(b, sizeof b, " %d %d %d %d", int(std::lround(r.x)), int(std::lround(H - r.y - r.w)),
                      int(std::lround(r.z)), int(std::lround(r.w)));
        out.push_back("layout " + n + b);
    }
    return out;
}

std::vector<std::string> Gallery::dialogLayout() const {
    std::vector<std::string> out;
    Object* layer = nullptr;
    // The last live root of this name is the one used; one being destroyed is passed over.
    for (Object* r : world_.roots())
        if (r->name() == "Dialog Layer" && !r->destroying()) layer = r;
    if (!layer) return out;
    float H = float(world_.service<RenderSystem>().screenHeight());
    // Blanks separate the fields of a layout line, so a name must not contain any. The argument is
    // a copy, so the object keeps its name.
    auto name = [](std::string n) {
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    };
    // Prints nothing for an object without a rectangle or hidden by itself or a parent.
    auto line = [&](const std::string& path, Object& o) {
        auto* r = o.get<RectTransform>();
        if (!r || !o.activeInHierarchy()) return;
        glm::vec4 s = r->screenRect();
        char b[128];
        std::snprintf(b, sizeof b, " %d %d %d %d", int(std::lround(s.x)), int(std::lround(H - s.y - s.w)),
                      int(std::lround(s.z)), int(std::lround(s.w)));
        out.push_back("layout Dialog/" + path + b);
    };
    for (Object* cover : layer->children()) {
        // A dialog that has just closed may still hang under the layer while it is being
        // destroyed, so it is skipped.
        Object* box = cover->destroying() ? nullptr : cover->findChild("Box");
        if (!box) continue;
        line(name(cover->name()) + "/Box", *box);
        for (Object* part : box->children()) {
            std::string p = name(cover->name()) + "/" + name(part->name());
            line(p, *part);
            // A part built like a scroll view also lists its rows, including those scrolled out of
            // sight. In a message box, the text block "Text 1" ends as "Message/Text_1".
            if (Object* content = part->findChild("Viewport") ? part->findChild("Viewport")->findChild("Content") : nullptr)
                for (Object* row : content->children()) line(p + "/" + name(row->name()), *row);
        }
    }
    return out;
}

}  // namespace eng::widgets
