/*
 * Carries out the text commands that drive the block editor: open it on a device, print its
 * program and on-screen boxes, press its file buttons and inject mouse input. command picks the
 * action from the second word, and the actions that need an open editor go through openeditor
 * first. Printed boxes and the points taken by drag and click are both window pixels with y down,
 * so printed positions can be fed back in. Injected input and editor changes are given frames to
 * take effect, which is why h.frame() stands between steps. Palette, program and button boxes are
 * read from the editor's static lists.
 */
#include "app/scriptblocks.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/mainscene.h"
#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravura.h"
#include "blocks/zeravuratext.h"
#include "core/vantormain.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/draw2d/paintsurface.h"
#include "engine/input/input.h"
#include "engine/kit/editkit.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/builders.h"
#include "engine/ui/selectable.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/widgets/filedialog.h"

namespace scriptblocks {
namespace {

// Callers get a reference and don't test it, so this relies on h.bad not returning when the scene
// is closed.
vantormain& scene(hooks& h) {
    vantormain* v = mainSceneController(h.world);
    if (!v) h.bad("blocks needs the main scene");
    return *v;
}

iseditor* editor(hooks& h) { return dynamic_cast<iseditor*>(scene(h).zeravuraeditor.get()); }

// Open means three things at once: the editor component exists, the static editing flag is set and
// a program is attached. Callers use the result unchecked, so h.fail must not return.
iseditor& openeditor(hooks& h) {
    iseditor* ed = editor(h);
    if (!ed || !vantormain::inscratchedit || !ed->inter()) h.fail("the block editor is not open");
    return *ed;
}

float screenheight(hooks& h) { return float(h.world.service<eng::RenderSystem>().screenHeight()); }

// Surface pixels (y down) to window pixels through the image that shows the surface.
struct mapping {
    // x0, y0 is the image's top-left corner in window pixels and sx, sy are window pixels per
    // surface pixel. With x0 = 100 and sx = 0.5, surface x 40 lands on 120. Fractions are cut off
    // by the int casts.
    float x0 = 0, y0 = 0, sx = 1, sy = 1;
    // Surface width in its own pixels, kept so callers can ask display::palw for the palette's
    // width.
    int surfw = 0;
    glm::ivec2 at(float x, float y) const { return {int(x0 + x * sx), int(y0 + y * sy)}; }
};

// Works from the image's current rectangle and the surface's current size, so a mapping is out of
// date once either changes. The size test also guards the two divisions below.
mapping surfacemap(hooks& h, iseditor& ed) {
    mapping m;
    auto* img = ed.surfaceimage.get();
    auto* sf = ed.surface.get();
    if (!img || !sf || sf->width() < 1 || sf->height() < 1) h.fail("the block editor shows no surface");
    const glm::vec4 r = eng::ui::rectOf(img->object()).screenRect();
    m.x0 = r.x;
    // The rectangle's y is its bottom edge measured upwards, so its top is r.y + r.w. In a window
    // 800 high, y 100 and height 600 give a top edge at 800 - 700 = 100.
    m.y0 = screenheight(h) - (r.y + r.w);
    m.sx = r.z / float(sf->width());
    m.sy = r.w / float(sf->height());
    m.surfw = sf->width();
    return m;
}

// Window pixels (y down) to the engine's pointer pixels (y up).
glm::vec2 enginepixel(hooks& h, float x, float y) { return {x, screenheight(h) - y}; }

// Selects the device, asks the scene for the editor and runs frames until it shows that device's
// program. Each wait has a frame limit, so a stuck editor can't hang the command.
void open(hooks& h, const std::string& name) {
    vantormain& v = scene(h);
    eng::Object* dev = h.device(name);
    if (!dev->get<interpretor>()) h.fail(name + " has no block program");
    // An editor that is already open is asked to leave first, with up to 30 frames to do so,
    // before the selection changes.
    if (vantormain::inscratchedit) {
        vantormain::pleaseexitscratch = true;
        for (int i = 0; i < 30 && vantormain::inscratchedit; ++i) h.frame();
    }
    // The selection is written to both the scene's static list and the editing kit, so the two
    // agree before OnSelectionChanged and scratch run.
    vantormain::selectedObjects = {dev->ref()};
    auto kits = h.world.allOfType<eng::kit::EditKit>();
    if (!kits.empty()) kits.front()->setSelection({dev});
    v.OnSelectionChanged();
    v.scratch();
    for (int i = 0; i < 60 && !(vantormain::inscratchedit && editor(h) && editor(h)->inter()); ++i) h.frame();
    iseditor* ed = editor(h);
    // Comparing the attached program with this device's own also catches an editor that is still
    // open on another device.
    if (!ed || !vantormain::inscratchedit || ed->inter() != dev->get<interpretor>())
        h.fail("the block editor did not open on " + name);
    // A few frames: the surface takes the image's size and the view paints palette and program.
    for (int i = 0; i < 120 && iseditor::piPis.empty(); ++i) h.frame();
    h.frame();
    h.out("blocks open " + name + " " + std::to_string(ed->inter()->myiS._iSis.size()) + " blocks");
}

// Prints the stored program, not the drawn one, so the editor needn't be open.
void dump(hooks& h, const std::string& name) {
    auto* vm = h.device(name)->get<interpretor>();
    if (!vm) h.fail(name + " has no block program");
    const _iS& s = vm->myiS;
    char buf[512];
    std::snprintf(buf, sizeof buf, "blocks program %zu blocks, %zu variables", s._iSis.size(), s._iVis.size());
    h.out(buf);
    for (std::size_t i = 0; i < s._iSis.size(); ++i) {
        const _iSi& b = s._iSis[i];
        std::string vals;
        for (std::size_t k = 0; k < b.values.size(); ++k) {
            if (k > 0) vals += "|";
            // A slot holding a block prints as # and that block's number; -1, or no entry at all,
            // means the literal text. Values "10" and "x" with valuesblock -1 and 3 print as
            // 10|#3.
            vals += b.valuesblock.size() > k && b.valuesblock[k] != -1 ? "#" + std::to_string(b.valuesblock[k])
                                                                        : b.values[k];
        }
        // Only numbers go through the fixed buffer. The values and the name are joined on as
        // strings, so their length can't cut the line short.
        std::snprintf(buf, sizeof buf, "block %zu id %x before %d/%d after %d inner %d else %d in %d at %d,%d values [",
                      i, b.id, b.before, b.beforearea, b.after, b.after2, b.after3, b.valueof, b.x, b.y);
        h.out(buf + vals + "] \"" + b.name + "\"");
    }
    for (const _iVi& var : s._iVis) h.out("variable " + var.name);
    std::string text;
    zeravuratext::iS_save(s, text);
    h.out("zeravura " + text);
}

// The program blocks and their literal slots (whose boxes already carry the palette's width).
void programboxes(hooks& h, const mapping& m) {
    const float sp = iseditor::palettescale;
    char buf[160];
    auto box = [&](const std::string& what, float x, float y, float cx, float cy) {
        // Both corners are mapped and then subtracted, so boxes that touch on the surface still
        // touch after rounding. At scale 0.5 from 0, x 3 and width 3 map to 1 and 3, giving width
        // 2.
        const glm::ivec2 a = m.at(x, y), b = m.at(x + cx, y + cy);
        std::snprintf(buf, sizeof buf, "%s at %d %d %d %d", what.c_str(), a.x, a.y, b.x - a.x, b.y - a.y);
        h.out(buf);
    };
    // Program boxes are stored without the palette's width, so it is added before scaling: x 20
    // with a palette of 200 and a scale of 2 gives surface x 440.
    const float pw = float(display::palw(m.surfw));
    for (const _iPi& b : iseditor::iPisP)
        box("program " + std::to_string(b.index), (float(b.x) + pw) * sp, float(b.y) * sp, float(b.cx) * sp,
            float(b.cy) * sp);
    for (const _iPi& b : iseditor::iPisP)
        for (std::size_t k = 0; k < b.iSus.size(); ++k)
            if (const _iSu& u = b.iSus[k]; u.type == zeravura::su::Value)
                box("slot " + std::to_string(b.index) + " " + std::to_string(k), float(u.editx) * sp,
                    float(u.edity) * sp, float(u.editcx) * sp, float(u.editcy) * sp);
}

void layout(hooks& h) {
    iseditor& ed = openeditor(h);
    const mapping m = surfacemap(h, ed);
    const float sp = iseditor::palettescale;
    char buf[200];
    auto box = [&](const char* what, const std::string& key, float x, float y, float cx, float cy) {
        const glm::ivec2 a = m.at(x, y), b = m.at(x + cx, y + cy);
        std::snprintf(buf, sizeof buf, "%s %s at %d %d %d %d", what, key.c_str(), a.x, a.y, b.x - a.x, b.y - a.y);
        h.out(buf);
    };
    for (const _iPi& b : iseditor::piPis) {
        char id[32];
        // An index beyond the block table prints id 0 instead of reading past its end.
        std::snprintf(id, sizeof id, "%u id %x", b.index, b.index < zeravura::iSis.size() ? zeravura::iSis[b.index].id : 0u);
        box("palette", id, float(b.x) * sp, float(b.y) * sp, float(b.cx) * sp, float(b.cy) * sp);
    }
    programboxes(h, m);
    for (const _iUi& u : iseditor::iUis)
        box("button", std::to_string(u.id), float(u.x) * sp, float(u.y) * sp, float(u.cx) * sp, float(u.cy) * sp);
    for (std::size_t k = 0; k < zeravura::_iScs.size(); ++k) {
        const _iSc& c = zeravura::_iScs[k];
        const glm::ivec2 a = m.at(float(c.x) * sp, float(c.y) * sp);
        // Numbered from 1, as dragpalette expects its category.
        std::snprintf(buf, sizeof buf, "category %zu \"%s\" at %d %d", k + 1, c.name.c_str(), a.x, a.y);
        h.out(buf);
    }
}

// Ties a command word to the editor member holding that button, so buttons and press work from one
// table.
struct filebutton {
    const char* name;
    eng::Ref<eng::Object> iseditor::*slot;
};
constexpr filebutton filebuttons[] = {{"export", &iseditor::exportbutton},
                                      {"import", &iseditor::importbutton},
                                      {"send", &iseditor::sendtorealbutton},
                                      {"sendpython", &iseditor::sendtorealbuttonpython}};

void buttons(hooks& h) {
    iseditor& ed = openeditor(h);
    for (const filebutton& f : filebuttons) {
        eng::Object* o = (ed.*f.slot).get();
        if (!o || !o->activeInHierarchy()) {
            // Tells three cases apart: no object at all, an object switched on under a parent that
            // is off, and an object that is itself off, which gets no suffix.
            const std::string why = !o ? " (none)" : o->activeSelf() ? " (parent)" : "";
            h.out(std::string("blocks button ") + f.name + " hidden" + why);
            continue;
        }
        const glm::vec4 r = eng::ui::rectOf(*o).screenRect();
        char buf[160];
        std::snprintf(buf, sizeof buf, "blocks button %s shown at %d %d %d %d", f.name, int(r.x),
                      int(screenheight(h) - (r.y + r.w)), int(r.z), int(r.w));
        h.out(buf);
    }
}

// The button pressed; with a path, the dialog it opened answered with that file (and a send's countdown
// waited for), else left open for the user.
void press(hooks& h, const std::string& which, const std::string& path) {
    iseditor& ed = openeditor(h);
    for (const filebutton& f : filebuttons) {
        if (which != f.name) continue;
        eng::Object* o = (ed.*f.slot).get();
        if (!o || !o->activeInHierarchy()) h.fail("the " + which + " button is hidden");
        auto* b = o->getInChildren<eng::ui::Button>(true);
        if (!b) h.fail("the " + which + " slot holds no button");
        // The click handler is called directly, so neither the pointer nor the button's place on
        // screen matters.
        b->onClick.invoke();
        h.frame();
        if (!eng::widgets::FileDialog::isOpen(h.world)) h.fail("the " + which + " button opened no dialog");
        if (path.empty()) {
            h.out("blocks " + which + " dialog open");
            return;
        }
        auto& d = eng::widgets::FileDialog::get(h.world);
        // Made absolute so that a bare file name still has a folder to give the dialog. From
        // /work, out/a.txt becomes folder /work/out and name a.txt.
        const std::filesystem::path p = std::filesystem::absolute(path);
        d.setFolder(p.parent_path().string());
        if (auto* field = d.nameField()) field->setText(p.filename().string());
        d.select();
        // A dialog still open after select counts as a refusal.
        if (d.opened()) h.fail("the dialog refused " + path);
        vantormain& v = scene(h);
        // Waits while either send countdown is above zero, for 600 frames at most; running out of
        // frames is not reported as an error.
        for (int i = 0; i < 600 && (v._pleasedosendreal > 0 || v._pleasedosendrealpython > 0); ++i) h.frame();
        h.frame();
        return;
    }
    // Reached only when no table name matched.
    h.bad("blocks press export|import|send|sendpython [PATH]");
}

// i counts from 0 but the message counts from 1, so a missing a[2] is reported as word 3.
float number(hooks& h, const std::vector<std::string>& a, std::size_t i) {
    auto v = i < a.size() ? eng::text::parseDouble(a[i]) : std::nullopt;
    if (!v) h.bad("blocks: a number is missing at word " + std::to_string(i + 1));
    return float(*v);
}

// The pointer rests on the start for two frames before the button goes down, then moves in ten
// equal steps with a frame each, so the editor sees a movement and not a jump. From x 100 to 200
// the steps are 110, 120 and so on to 200.
void drag(hooks& h, float x1, float y1, float x2, float y2) {
    auto& in = h.world.service<eng::Input>();
    in.injectMouseMove(enginepixel(h, x1, y1));
    h.frame();
    h.frame();
    in.injectMouseButton(0, true);
    h.frame();
    h.frame();
    for (int s = 1; s <= 10; ++s) {
        in.injectMouseMove(enginepixel(h, x1 + (x2 - x1) * float(s) / 10, y1 + (y2 - y1) * float(s) / 10));
        h.frame();
    }
    // One more frame at the end point before the button is released there.
    h.frame();
    in.injectMouseButton(0, false);
    for (int i = 0; i < 3; ++i) h.frame();
}

void click(hooks& h, float x, float y) {
    auto& in = h.world.service<eng::Input>();
    in.injectMouseMove(enginepixel(h, x, y));
    h.frame();
    h.frame();
    in.injectMouseButton(0, true);
    h.frame();
    in.injectMouseButton(0, false);
    for (int i = 0; i < 3; ++i) h.frame();
}

// The category clicked, then the palette block with that id dragged to a window pixel.
void dragpalette(hooks& h, int cat, const std::string& hexid, float x, float y) {
    iseditor& ed = openeditor(h);
    if (cat < 1 || std::size_t(cat) > zeravura::_iScs.size()) h.fail("no category " + std::to_string(cat));
    const mapping m = surfacemap(h, ed);
    const float sp = iseditor::palettescale;
    const _iSc& c = zeravura::_iScs[std::size_t(cat - 1)];
    const glm::ivec2 cp = m.at(float(c.x) * sp, float(c.y) * sp);
    // The category is clicked before the palette is searched, so the search sees the boxes as they
    // stand after the click's frames.
    click(h, float(cp.x), float(cp.y));
    const std::uint32_t id = std::uint32_t(std::strtoul(hexid.c_str(), nullptr, 16));
    const _iPi* box = nullptr;
    // There is no break, so if an id appears twice the last box wins.
    for (const _iPi& b : iseditor::piPis)
        if (b.index < zeravura::iSis.size() && zeravura::iSis[b.index].id == id) box = &b;
    if (!box) h.fail("no palette block " + hexid + " in category " + std::to_string(cat));
    // Grabs 8 units inside the box's corner, before scaling, so the press lands on the block and
    // not on its edge.
    const glm::ivec2 from = m.at(float(box->x + 8) * sp, float(box->y + 8) * sp);
    drag(h, float(from.x), float(from.y), x, y);
}

// Program block n grabbed near its top-left corner and dropped with that corner at the bottom-left corner of
// block under, where it hooks on.
void dragunder(hooks& h, int n, int under) {
    iseditor& ed = openeditor(h);
    const mapping m = surfacemap(h, ed);
    const float sp = iseditor::palettescale, pw = float(display::palw(m.surfw));
    // Finds a drawn program block by number and gives its left corner in window pixels, top or
    // bottom. The height is added before mapping, so both corners go through the same scaling.
    auto corner = [&](int i, bool bottom) {
        for (const _iPi& b : iseditor::iPisP)
            if (std::int32_t(b.index) == i) return m.at((float(b.x) + pw) * sp, float(b.y + (bottom ? b.cy : 0)) * sp);
        h.fail("no program block " + std::to_string(i) + " is drawn");
        return glm::ivec2{};
    };
    const glm::ivec2 from = corner(n, false), to = corner(under, true);
    // The same 8 pixels are added at both ends, so the block's corner travels exactly from one
    // corner to the other. From 300,100 to 300,260 the pointer goes from 308,108 to 308,268.
    drag(h, float(from.x + 8), float(from.y + 8), float(to.x + 8), float(to.y + 8));
    char buf[120];
    std::snprintf(buf, sizeof buf, "blocks dragged %d from %d %d to %d %d", n, from.x + 8, from.y + 8, to.x + 8, to.y + 8);
    h.out(buf);
}

}  // namespace

// Prints the program boxes when there are some to show and otherwise returns quietly. It tests
// beforehand what openeditor and surfacemap would fail on, so it can be called at any time.
void shown(hooks& h) {
    vantormain* v = mainSceneController(h.world);
    iseditor* ed = v ? dynamic_cast<iseditor*>(v->zeravuraeditor.get()) : nullptr;
    auto* sf = ed ? ed->surface.get() : nullptr;
    if (!ed || !vantormain::inscratchedit || !ed->inter() || !ed->surfaceimage.get() || !sf || sf->width() < 1 ||
        sf->height() < 1)
        return;
    programboxes(h, surfacemap(h, *ed));
}

// The word count is part of each condition, so a known command with too few words ends at the
// usage text, and a[2] and later words are read only when present.
void command(hooks& h, const std::vector<std::string>& a) {
    const std::string sub = a.size() >= 2 ? a[1] : "";
    if (sub == "open" && a.size() >= 3) {
        open(h, a[2]);
    } else if (sub == "dump" && a.size() >= 3) {
        dump(h, a[2]);
    } else if (sub == "layout") {
        layout(h);
    } else if (sub == "buttons") {
        buttons(h);
    } else if (sub == "press" && a.size() >= 3) {
        press(h, a[2], a.size() >= 4 ? a[3] : "");
    } else if (sub == "drag" && a.size() >= 6) {
        // Called only for its check; the result isn't needed.
        openeditor(h);
        drag(h, number(h, a, 2), number(h, a, 3), number(h, a, 4), number(h, a, 5));
    } else if (sub == "click" && a.size() >= 4) {
        openeditor(h);
        click(h, number(h, a, 2), number(h, a, 3));
    } else if (sub == "waitfile" && a.size() >= 3) {
        // Frames until another process (a test driving the window) writes FILE, at most SECONDS (60).
        const double secs = a.size() >= 4 ? number(h, a, 3) : 60;
        const double until = h.world.clock().unscaledTime() + secs;
        while (!std::filesystem::exists(a[2]) && h.world.clock().unscaledTime() < until) h.frame();
        // The loop also ends when time runs out, so the file is tested again to tell the two
        // apart.
        if (!std::filesystem::exists(a[2])) h.fail("no file " + a[2]);
    } else if (sub == "dragunder" && a.size() >= 4) {
        dragunder(h, int(number(h, a, 2)), int(number(h, a, 3)));
    } else if (sub == "dragpalette" && a.size() >= 6) {
        dragpalette(h, int(number(h, a, 2)), a[3], number(h, a, 4), number(h, a, 5));
    } else {
        h.bad("blocks open NAME | dump NAME | layout | buttons | press WHAT [PATH] | drag X1 Y1 X2 Y2 | click X Y | "
              "dragpalette CAT ID X Y | dragunder N M | waitfile FILE [SECONDS]");
    }
}

}  // namespace scriptblocks
