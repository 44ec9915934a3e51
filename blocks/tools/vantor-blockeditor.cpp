// vantor-blockeditor: one device and the real block editor, driven only by input injection and the UI's
// own events. --help prints the whole script language.
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "blocks/blockcatalogue.h"
#include "blocks/blockdevice.h"
#include "blocks/blocklang.h"
#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravuratext.h"
#include "core/vantormain.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/draw2d/paintsurface.h"
#include "engine/input/input.h"
#include "engine/io/files.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/events.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/codeeditor.h"

namespace {

// Goes to stderr after a bad command line and to stdout for --help, where kScript follows it.
const char* kUsage =
    "usage: vantor-blockeditor [--size WxH] [--program FILE.ics] [--lang CODE] [--touch] [--window] [--no-render]\n"
    "                          --script FILE\n";

// Printed by --help alone. Nothing ties this text to the chain of command tests in main, so a
// command added or changed there has to be changed here by hand.
const char* kScript =
    "--no-render: no renderer (the view still paints its surface; shot works, screenshot does not).\n"
    "Script lines, one command each; \"#\" starts a comment; X Y are pixels from the window's top left.\n"
    "Input (each followed by frames):\n"
    "  move X Y                      the pointer\n"
    "  press | release               the primary button (also down | up)\n"
    "  drag X1 Y1 X2 Y2 [N]          move, press, N moves (10), a still frame, release\n"
    "  wheel N                       the scroll wheel\n"
    "  touch ID began|moved|ended X Y   a finger (finger 0 moves the pointer as a touch screen does)\n"
    "  type TEXT | key DESC          typed text, a key description (\"ctrl+a\", \"Return\")\n"
    "  tap KEY                       a keypad key (0-9 . - Backspace Enter), clicked where it is shown\n"
    "  button NAME                   an editor or dialog button by object name or path (run, stop,\n"
    "                                addavariable/ok) or by its handler (run, stop, onblock, onscript,\n"
    "                                onblockandscript, addaviableok, addaviablecancel, editaviableok,\n"
    "                                editaviabledelete, editaviablecancel, onok, oncancel)\n"
    "  click NAME                    the same by object name or path only\n"
    "  dragpalette CAT ID X Y        the palette block with that hexadecimal id (category CAT) to X Y\n"
    "  dragblock N DX DY             program block N by DX DY\n"
    "  clickliteral N K | clickzone ID | clickcategory N   a literal slot, a palette button, a category\n"
    "Time and state:\n"
    "  frames N | seconds S          N frames, S seconds of frames (1/60 s each)\n"
    "  live SECONDS                  frames in real time (a window takes outside input meanwhile)\n"
    "  waitfile PATH SECONDS         the same until PATH exists, failing after SECONDS\n"
    "  simulation on|off             the simulation runs (the device's program runs) or stops\n"
    "  open | close                  the editor opens on the device or closes\n"
    "  watch on|off                  after every frame: watch FRAME PHYSICSSTEPS SHOWN TEXT (the inline field);\n"
    "                                keypad taps always print tapped KEY PHYSICSSTEPS\n"
    "Output:\n"
    "  dump                          program N blocks, M variables; block I id ID \"NAME\" before/after links\n"
    "  dump program                  program HEX (the stored text)\n"
    "  dump layout                   model units as the lists hold them, ids as 0x...:\n"
    "                                palette INDEX ID X Y CX CY; block INDEX ID X Y CX CY AREA2Y AREA3Y;\n"
    "                                slot BLOCK PART KIND EDITX EDITY EDITCX EDITCY; category K X Y CX CY;\n"
    "                                button ID X Y CX CY; target duplicate|delete X Y SIZE\n"
    "  layout                        the same boxes in window pixels: palette, program, areas, slot, button,\n"
    "                                category lines\n"
    "  dump text | dump console      the text view, the console (line feeds as \\n; miniconsole LINE each)\n"
    "  dump state                    state NAME VALUE lines\n"
    "  dump field | dump dropdown    the inline field's box; the open option list's rows and scroll bar\n"
    "  shot FILE                     the view's surface as PNG\n"
    "  screenshot FILE               the window's pixels as PNG\n"
    "Checks (exit 1 when one fails):\n"
    "  expect LINE                   a line the last dump printed equals LINE\n"
    "  expect count N | after A B | inner A B | plugged A K B | value B K TEXT | variables N | running 0|1\n"
    "  expect console TEXT | expect text TEXT   the console or the text view holds TEXT\n"
    "Exit 0; 1 on a failed expect; 2 on a bad command line or script.\n";

// Leaves out untouched when the read fails. The caller words the error and picks the exit code.
bool readfile(const std::string& path, std::string& out) {
    auto t = eng::files::readText(path);
    if (t) out = *t;
    return bool(t);
}

// The lines of the last dump, for expect LINE.
std::vector<std::string> dumped;
// Set anew by main for each script command, and true only for dump and layout. The dump that a
// failed expect prints therefore goes to stdout without entering dumped, and later expect lines
// still compare with the dump the script asked for.
bool recording = false;

// Prints a line (or lines) of output; during a dump they are kept for expect LINE.
[[gnu::format(printf, 1, 2)]] void out(const char* fmt, ...) {
    // Formatting takes two passes, one to measure and one to write. The first vsnprintf uses up
    // its argument list, so the second needs the copy made before it.
    va_list a, b;
    va_start(a, fmt);
    va_copy(b, a);
    const int n = std::vsnprintf(nullptr, 0, fmt, a);
    va_end(a);
    // One byte more than the measured length, because vsnprintf also writes a terminating zero;
    // the resize below cuts it off again. A negative n, which reports a formatting error, counts
    // as 0 and gives an empty string.
    std::string t(std::size_t(std::max(n, 0)) + 1, '\0');
    std::vsnprintf(t.data(), t.size(), fmt, b);
    va_end(b);
    t.resize(std::size_t(std::max(n, 0)));
    std::fputs(t.c_str(), stdout);
    if (recording)
        for (const std::string& l : eng::text::split(t, '\n'))
            if (!l.empty()) dumped.push_back(l);
}

// Holds the world and everything the script commands act on. Positions are kept in script pixels,
// with y counted down from the top, while the engine's input and rectangles count y up from the
// bottom; px and box convert between the two. Methods that inject input do nothing visible until
// frame runs, so each injection has to be followed by frames.
struct harness {
    eng::World world;
    // The window size in pixels. H is also the basis of every y flip, so both have to be final
    // before the renderer and the editor panel are built from them.
    int W = 1024, H = 768;
    bool touch = false, window = false;
    // These three stay null until main has built the device and the editor. Methods such as s and
    // watchline use them without a check, so they may run only after that. They point to
    // components created in world, and the harness never deletes them.
    interpretor* vm = nullptr;
    blockhost* host = nullptr;
    iseditor* ed = nullptr;
    // The last pointer position in script pixels. A press or release carries no position of its
    // own, so button takes the finger's place from here.
    glm::vec2 at{0, 0};
    // Whether the button or finger is down. moveto reads it, because a finger that does not touch
    // the screen has no moves to report.
    bool held = false;

    eng::Input& in() { return world.service<eng::Input>(); }
    bool watching = false;
    // Advances the world by n steps of 1/60 s, whatever time really passes, so a script gives the
    // same step sizes on a slow machine. With a window each step also waits 16 ms to run at about
    // natural speed. With n at 0 nothing happens.
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            world.frame(1.0 / 60);
            if (window) std::this_thread::sleep_for(std::chrono::milliseconds(16));
            if (watching) watchline();
        }
    }
    // After each frame while watching: the frame, the physics steps so far, whether the inline field is shown
    // and its text.
    void watchline() {
        // Both references may be empty: a missing field object prints as not shown, and a missing
        // input field prints an empty text.
        eng::Object* f = ed->uservalinput.get();
        eng::ui::InputField* vf = ed->valuefield.get();
        out("watch %lld %lld %d %s\n", static_cast<long long>(world.clock().frameCount()),
                    static_cast<long long>(world.clock().fixedStepCount()), f && f->activeInHierarchy() ? 1 : 0,
                    vf ? vf->text().c_str() : "");
        // Stdout is usually block buffered when it goes to a pipe or file. Flushing lets a program
        // that reads along see the line at once, and the dumps flush for the same reason.
        std::fflush(stdout);
    }
    // Flips y from the script's top-left origin to the input's bottom-left one. With H at 768, the
    // point 100, 200 becomes 100, 568.
    glm::vec2 px(float x, float y) const { return {x, float(H) - y}; }
    // Only records and injects the position; the caller runs the frames. The mouse move is sent in
    // touch mode too, after the finger's own move.
    void moveto(float x, float y) {
        at = {x, y};
        // A touch screen moves the primary pointer with the finger as well.
        if (touch && held) in().injectTouch(0, eng::TouchPhase::Moved, px(x, y));
        in().injectMouseMove(px(x, y));
    }
    // Presses or releases at the position last given to moveto, so that call has to come first. In
    // touch mode the finger begins or ends there as well, and held is updated for the moves that
    // follow.
    void button(bool down) {
        held = down;
        if (touch) in().injectTouch(0, down ? eng::TouchPhase::Began : eng::TouchPhase::Ended, px(at.x, at.y));
        in().injectMouseButton(0, down);
    }
    // Hover, press, travel and release each get frames of their own, so the editor meets them one
    // after another and not as a single jump. n has to be at least 1, since with 0 the pointer
    // would never leave a; the drag command checks this.
    void drag(glm::vec2 a, glm::vec2 b, int n = 10) {
        moveto(a.x, a.y);
        frame(2);
        button(true);
        frame(2);
        // Spreads the way evenly over n frames. From 0, 0 to 100, 50 with n at 10, step 3 puts the
        // pointer at 30, 15, and step 10 puts it on b.
        for (int s = 1; s <= n; ++s) {
            moveto(a.x + (b.x - a.x) * float(s) / float(n), a.y + (b.y - a.y) * float(s) / float(n));
            frame();
        }
        // The pointer rests on the target before the release, so the last move has been handled by
        // the time the button goes up.
        frame(2);
        button(false);
        frame(3);
    }
    // A reference into the interpreter, not a copy, so dumps and expect checks see the program as
    // it is at that moment. References to its blocks should not be kept across frames, because an
    // edit can change the list.
    _iS& s() { return vm->myiS; }
    void dump() {
        out("program %zu blocks, %zu variables\n", s()._iSis.size(), s()._iVis.size());
        for (std::size_t i = 0; i < s()._iSis.size(); ++i) {
            const _iSi& b = s()._iSis[i];
            std::string vals;
            for (std::size_t k = 0; k < b.values.size(); ++k) {
                if (k > 0) vals += "|";
                // A slot that holds a block prints as # and that block's index, any other slot as
                // its literal. With values 5 and 7 and valuesblock -1 and 3, the result is 5|#3.
                // The size test comes first because valuesblock may be shorter than values.
                vals += b.valuesblock.size() > k && b.valuesblock[k] != -1 ? "#" + std::to_string(b.valuesblock[k])
                                                                            : b.values[k];
            }
            // The links are printed as the raw numbers the program stores. What stands here after
            // "after" or "inner" is exactly what expect after and expect inner compare with.
            out("block %zu id %x \"%s\" before %d/%d after %d inner %d else %d in %d at %d,%d values [%s]\n", i,
                        b.id, b.name.c_str(), b.before, b.beforearea, b.after, b.after2, b.after3, b.valueof, b.x, b.y,
                        vals.c_str());
        }
        for (const _iVi& v : s()._iVis) out("variable %s\n", v.name.c_str());
        std::fflush(stdout);
    }
    // An object's box in pixels from the window's top left.
    glm::vec4 box(eng::Object& o) const {
        // The rectangle holds left, bottom, width and height, with y counted upwards. The top edge
        // is thus r.y + r.w, and H minus that is its distance from the window's top: with H at
        // 768, bottom 100 and height 50 it gives 618.
        const glm::vec4 r = eng::ui::rectOf(o).screenRect();
        return {r.x, float(H) - (r.y + r.w), r.z, r.w};
    }
    // Writes each line feed as a backslash and an n, so a text of several lines stays one output
    // line that a single expect can match.
    static std::string escaped(const std::string& t) { return eng::text::replaceAll(t, "\n", "\\n"); }
    // Prints nothing at all when there is no field object. A hidden field still prints its box,
    // with 0 as the last number.
    void dumpfield() {
        eng::Object* f = ed->uservalinput.get();
        if (!f) return;
        const glm::vec4 b = box(*f);
        out("field %lld %d %d %d %d %d\n", static_cast<long long>(world.clock().frameCount()), int(b.x), int(b.y),
                    int(b.z), int(b.w), f->activeInHierarchy() ? 1 : 0);
        std::fflush(stdout);
    }
    void dumpdropdown() {
        eng::ui::Dropdown* d = ed->userdropdown.get();
        // The list counts only while the dropdown itself is shown. With list null, each lookup
        // below yields null in turn, so only the first line is printed and the rows and scroll bar
        // are skipped.
        eng::Object* list = d && d->object().activeInHierarchy() ? d->list() : nullptr;
        out("dropdown %d %d\n", d ? d->value() : -1, list ? 1 : 0);
        eng::Object* vp = list ? list->findChild("Viewport") : nullptr;
        eng::Object* content = vp ? vp->findChild("Content") : nullptr;
        if (content) {
            const glm::vec4 v = box(*vp);
            int k = 0;
            for (eng::Object* row : content->children()) {
                if (!row->activeSelf()) continue;  // the row template
                const glm::vec4 b = box(*row);
                // A row is printed when its middle lies inside the viewport. With a viewport from
                // 100 to 160, a row at 145 of height 20 has its middle at 155 and is printed; one
                // at 165 has it at 175 and is left out.
                const float mid = b.y + b.w / 2;
                if (mid >= v.y && mid <= v.y + v.w)
                    out("row %d %d %d %d %d %s\n", k, int(b.x), int(b.y), int(b.z), int(b.w),
                                k < int(d->options.size()) ? d->options[std::size_t(k)].text.c_str() : "");
                // Rows scrolled out of sight are counted too, which keeps k equal to the index in
                // options. Only the inactive template is passed over without counting.
                ++k;
            }
        }
        if (eng::Object* bar = list ? list->findChild("Scrollbar") : nullptr) {
            const glm::vec4 b = box(*bar);
            out("scrollbar %d %d %d %d\n", int(b.x), int(b.y), int(b.z), int(b.w));
        }
        std::fflush(stdout);
    }
    // Mixes the editor's static layout state with fields of this editor instance and of the
    // program. Everything is widened to double so that one table and one format serve flags,
    // indices and scales alike.
    void dumpstate() {
        const std::pair<const char*, double> v[] = {
            {"palettescale", iseditor::palettescale}, {"progscale", iseditor::progscale},
            {"curcat", iseditor::curcat}, {"editing", ed->editing}, {"editable", iseditor::editable},
            {"dragingitem", iseditor::dragingitem}, {"movingitem", iseditor::movingitem},
            {"offsetscrollprogx", iseditor::offsetscrollprogx}, {"offsetscrollprogy", iseditor::offsetscrollprogy},
            {"offsetscrollpalettey", iseditor::offsetscrollpalettey}, {"canscrollprogx", iseditor::canscrollprogx},
            {"canscrollprogy", iseditor::canscrollprogy}, {"canscrollpalettey", iseditor::canscrollpalettey},
            {"progmode", iseditor::progmode},
            {"curselectedprogitem", iseditor::curselectedprogitem},
            {"curselectedpaletteitem", iseditor::curselectedpaletteitem}, {"overpalette", iseditor::overpalette},
            {"lbuttondown", ed->lbuttondown}, {"purescript", iseditor::purescript ? 1 : 0},
            {"scriptwarning", ed->scriptwarning && ed->scriptwarning->activeInHierarchy() ? 1 : 0},
            {"pleaseinvalidate", display::pleaseinvalidate}, {"running", s().runing}};
        // The %g format prints whole values without a decimal point, so a flag reads as 1 and can
        // be matched by a line such as expect state running 1. Other values are rounded to six
        // significant digits.
        for (const auto& [name, value] : v) out("state %s %g\n", name, value);
        std::fflush(stdout);
    }
    // Turns the layout lists from model units into window pixels by multiplying with palettescale;
    // the cast cuts off the fraction. At a scale of 1.5, a position of 7 gives 10.5 and prints as
    // 10. The slot lines number all parts of a block but print only value parts, so their numbers
    // can have gaps; clickliteral takes the same numbers.
    void layout() {
        const float sp = iseditor::palettescale;
        for (const _iPi& b : iseditor::piPis)
            out("palette %u id %x at %d %d %d %d\n", b.index,
                        b.index < zeravura::iSis.size() ? zeravura::iSis[b.index].id : 0u, int(b.x * sp),
                        int(b.y * sp), int(b.cx * sp), int(b.cy * sp));
        // Program boxes are stored relative to the program area, so the palette's width is added
        // to x before scaling. The y needs no such shift.
        for (const _iPi& b : iseditor::iPisP)
            out("program %u at %d %d %d %d\n", b.index, int((b.x + display::palw(W)) * sp), int(b.y * sp),
                        int(b.cx * sp), int(b.cy * sp));
        // The inner and else areas' landing lines of each program block, on lines of their own.
        for (const _iPi& b : iseditor::iPisP)
            out("areas %u %d %d\n", b.index, int(b.area2y * sp), int(b.area3y * sp));
        // The value slots of each program block: part K's box corner.
        for (const _iPi& b : iseditor::iPisP)
            for (std::size_t k = 0; k < b.iSus.size(); ++k)
                if (b.iSus[k].type == zeravura::su::Value)
                    out("slot %u %zu %d %d %d %d %d %d\n", b.index, k, int(b.iSus[k].x * sp),
                                int(b.iSus[k].y * sp), int(b.iSus[k].editx * sp), int(b.iSus[k].edity * sp),
                                int(b.iSus[k].editcx * sp), int(b.iSus[k].editcy * sp));
        for (const _iUi& u : iseditor::iUis)
            out("button %d at %d %d %d %d\n", u.id, int(u.x * sp), int(u.y * sp), int(u.cx * sp), int(u.cy * sp));
        // Categories are numbered from 1 here, as clickcategory and dragpalette expect them, while
        // the list itself starts at 0.
        for (std::size_t k = 0; k < zeravura::_iScs.size(); ++k) {
            const _iSc& c = zeravura::_iScs[k];
            out("category %zu \"%s\" at %d %d\n", k + 1, c.name.c_str(), int(c.x * sp), int(c.y * sp));
        }
        std::fflush(stdout);
    }
    // The layout lists as they hold them (model units), ids in hex.
    void dumplayout() {
        // Palette entries hold an index into the block catalogue. An index beyond its end prints
        // as id 0 and is never used to read.
        auto id = [](std::uint32_t index) { return index < zeravura::iSis.size() ? zeravura::iSis[index].id : 0u; };
        for (const _iPi& b : iseditor::piPis)
            out("palette %u 0x%x %d %d %d %d\n", b.index, id(b.index), b.x, b.y, b.cx, b.cy);
        for (const _iPi& b : iseditor::iPisP) {
            // Here the index counts blocks of the program and not entries of the catalogue, so the
            // id comes from the program's own list. The bounds check covers a layout list that
            // still names a block the program no longer has.
            const std::uint32_t bid = b.index < s()._iSis.size() ? s()._iSis[b.index].id : 0u;
            out("block %u 0x%x %d %d %d %d %d %d\n", b.index, bid, b.x, b.y, b.cx, b.cy, b.area2y, b.area3y);
        }
        // Unlike layout, this prints parts of every kind, with the kind as a number, and leaves
        // the edit boxes unscaled.
        for (const _iPi& b : iseditor::iPisP)
            for (std::size_t k = 0; k < b.iSus.size(); ++k)
                out("slot %u %zu %d %d %d %u %u\n", b.index, k, int(b.iSus[k].type), b.iSus[k].editx, b.iSus[k].edity,
                    b.iSus[k].editcx, b.iSus[k].editcy);
        for (std::size_t k = 0; k < zeravura::_iScs.size(); ++k) {
            const _iSc& c = zeravura::_iScs[k];
            out("category %zu %d %d %u %u\n", k + 1, c.x, c.y, c.cx, c.cy);
        }
        for (const _iUi& u : iseditor::iUis) out("button %d %d %d %u %u\n", u.id, u.x, u.y, u.cx, u.cy);
        // The drop targets while a program block is moved (where the view placed them, surface pixels).
        for (auto [name, t] : {std::pair{"duplicate", ed->duplicatescratchblock.get()},
                               std::pair{"delete", ed->deletescratchblock.get()}})
            if (t && t->activeInHierarchy() && iseditor::movingitem != -1) {
                // This box is already in window pixels, unlike the model units of the other lines,
                // and only its width is printed as the size.
                const glm::vec4 b = box(*t);
                out("target %s %d %d %d\n", name, int(b.x), int(b.y), int(b.z));
            }
        std::fflush(stdout);
    }
    // The view's surface as PNG.
    bool shot(const std::string& path) {
        // Reads the bitmap the view painted, so it needs no renderer. The result is false when
        // there is no surface or the file cannot be written.
        eng::draw2d::PaintSurface* sf = ed->surface.get();
        return sf && eng::files::writeBytes(path, sf->bitmap().encodePng());
    }
    // Clicks an object where it is shown, as a user would (a finger on a touch screen).
    void clickat(eng::Object& o) {
        // Aims at the centre of the object. With H at 768 and a rectangle at 100, 50 that is 40
        // wide and 20 high, the click goes to 120, 708 in script pixels; moveto flips the y back
        // to 60 for the input.
        const glm::vec4 r = eng::ui::rectOf(o).screenRect();
        moveto(r.x + r.z / 2, float(H) - (r.y + r.w / 2));
        // The pointer is over the object for two frames before the press, and the press lasts two
        // more. The three frames after the release let the effects of the click run before the
        // next command looks at them.
        frame(2);
        button(true);
        frame(2);
        button(false);
        frame(3);
    }
};

// Hands code back so that main can print the message and leave in a single return. The line is the
// script's, counted from 1.
int fail(int line, const std::string& what, int code) {
    std::fprintf(stderr, "vantor-blockeditor: line %d: %s\n", line, what.c_str());
    return code;
}

}  // namespace

// Works in a fixed order: options, script text, renderer, device and program, palette, editor,
// then the script line by line. A command that cannot be carried out ends the run at once through
// fail, while a failed expect only sets the final exit code. The world lives inside h and is
// destroyed when main returns.
int main(int argc, char** argv) {
    harness h;
    std::string script, program, lang = "fr";
    bool norender = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Returns the argument after the option and moves i onto it, so the loop does not read it
        // again as an option. At the end of the command line it prints the usage and exits with 2,
        // so callers always get a value.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vantor-blockeditor: %s needs a value\n%s", a.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--size") {
            std::string v = value();
            // Splits at the first x: 1024x768 gives 1024 and 768. Without an x both numbers stay
            // empty and are refused by the same test as a bad number.
            auto x = v.find('x');
            auto w = x == std::string::npos ? std::nullopt : eng::text::parseInt32(v.substr(0, x));
            auto hh = x == std::string::npos ? std::nullopt : eng::text::parseInt32(v.substr(x + 1));
            // The empty checks stand before the range checks because reading an empty optional is
            // undefined behaviour.
            if (!w || !hh || *w < 320 || *hh < 240 || *w > 4096 || *hh > 4096) {
                std::fputs("vantor-blockeditor: --size needs WIDTHxHEIGHT, 320x240 to 4096x4096\n", stderr);
                return 2;
            }
            h.W = *w;
            h.H = *hh;
        } else if (a == "--program") {
            program = value();
        } else if (a == "--lang") {
            lang = value();
        } else if (a == "--touch") {
            h.touch = true;
        } else if (a == "--window") {
            h.window = true;
        } else if (a == "--no-render") {
            norender = true;
        } else if (a == "--script") {
            script = value();
        } else if (a == "--help" || a == "-h") {
            // Answers at once, in the middle of the options, so help needs no --script.
            std::fputs(kUsage, stdout);
            std::fputs(kScript, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "vantor-blockeditor: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (norender && h.window) {
        std::fprintf(stderr, "vantor-blockeditor: --window needs the renderer (no --no-render)\n%s", kUsage);
        return 2;
    }
    if (script.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The script is read before the renderer starts, so a wrong path ends the run without opening
    // a window.
    std::string text;
    if (!readfile(script, text)) {
        std::fprintf(stderr, "vantor-blockeditor: cannot read %s\n", script.c_str());
        return 2;
    }
    // The dummy driver lets SDL run on machines without a sound device. A driver already named in
    // the environment is kept. This has to happen before anything starts SDL's audio, which reads
    // the variable then.
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    eng::Log::setPrintLevel(eng::LogLevel::Warning);
    h.world.makeCurrent();
    // Writes through the reference that newlang returns. It comes before the palette and the
    // editor are built, so both are built with the chosen language already set.
    blocklang::newlang() = lang;
    h.in();
    auto& rs = h.world.service<eng::RenderSystem>();
    std::string why;
    // Without a renderer the world still needs a screen size for its layout, so it is set by hand.
    // A renderer that fails to start ends up in the same state after a notice, and the script runs
    // on; only commands that need window pixels are affected.
    if (norender) {
        rs.setScreenSize(h.W, h.H);
    } else if (!rs.start(h.window ? eng::RenderBackendKind::Window : eng::RenderBackendKind::Headless, h.W, h.H, "Vantor",
                  &why)) {
        std::fprintf(stderr, "vantor-blockeditor: no %s (%s); running without pixels\n",
                     h.window ? "window" : "off-screen rendering", why.c_str());
        rs.setScreenSize(h.W, h.H);
    }

    // The device: a block VM and its host, its palette built, its program read.
    eng::Object* dev = h.world.create("robot");
    auto* host = dev->add<blockhost>();
    host->name = "robot";
    h.host = host;
    h.vm = dev->add<interpretor>();
    if (!program.empty()) {
        std::string body;
        if (!readfile(program, body)) {
            std::fprintf(stderr, "vantor-blockeditor: cannot read %s\n", program.c_str());
            return 2;
        }
        // The text is trimmed first because a file often ends in a line feed that is not part of
        // the program. A text that does not load ends the run with 1, whereas a file that cannot
        // be read ends it with 2.
        std::int32_t r = zeravuratext::iS_load(dev, h.vm->myiS, std::string(eng::text::trim(body)), 0);
        if (r != 0) {
            std::fprintf(stderr, "vantor-blockeditor: %s is no readable block program (error %d)\n", program.c_str(), r);
            return 1;
        }
    }
    blockcatalogue::initblockandcats(dev);

    // The editor on a pixel-unit canvas over the whole window.
    h.world.service<eng::ui::EventSystem>();
    eng::Object* co = h.world.create("canvas");
    co->add<eng::ui::Canvas>();
    co->add<eng::ui::CanvasScaler>();
    eng::ui::rectOf(*co);
    h.world.service<eng::ui::UiSystem>().prepare();
    // Built with the same size as the screen, so script pixels, the panel and the painted surface
    // agree.
    h.ed = iseditor::buildpanel(*co, {h.W, h.H});
    // Each keypad tap as it reaches the editor, with the physics steps run so far.
    if (eng::Object* keys = h.ed->keys.get())
        for (eng::Object* k : keys->children())
            if (auto* b = k->get<eng::ui::Button>()) {
                // The name and the world pointer are captured by value, because the listener runs
                // long after this loop and its variables are gone. The world outlives the button,
                // which belongs to it.
                const std::string name = k->name();
                eng::World* w = &h.world;
                b->onClick.addListener([name, w] {
                    out("tapped %s %lld\n", name.c_str(), static_cast<long long>(w->clock().fixedStepCount()));
                    std::fflush(stdout);
                });
            }
    // Gives the freshly built panel two frames before it is opened.
    h.frame(2);
    // Starts the interval scratchhidepanel measures, so it is set before the editor opens. That
    // component keeps its panel hidden while the difference is at most 1000 ms and shows it from
    // 1001 on.
    vantormain::openscratchtime = h.world.clock().tickMs();
    h.ed->open(h.vm);
    // Kept in step with the editor by hand; the open and close commands below set it the same way.
    vantormain::inscratchedit = true;
    h.frame(3);

    std::vector<std::string> lines;
    {
        // Keeps empty lines in the list, because an error message derives its line number from the
        // index.
        std::istringstream ls(text);
        for (std::string l; std::getline(ls, l);) {
            // A script with Windows line endings leaves a carriage return on each line. Without
            // this, simulation on would compare "on" plus that character with "on" and be refused.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
    }
    // Turns to 1 at the first failed expect and stays there. The remaining lines still run, so one
    // run can report several failures.
    int result = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const int ln = int(n) + 1;
        const std::string& l = lines[n];
        // A # marks a comment only in the first column. Elsewhere it is part of the command's
        // text, so it can be typed or expected.
        if (l.empty() || l[0] == '#') continue;
        auto spc = l.find(' ');
        // Splits at the first space only, so rest keeps the inner spaces: type a b gives the
        // command type and the text "a b". A line without a space is all command, with rest empty.
        const std::string cmd = l.substr(0, spc), rest = spc == std::string::npos ? "" : l.substr(spc + 1);
        // The stored lines are cleared only when a new dump begins, so any number of expect lines
        // can check the same one, even with other commands in between.
        recording = cmd == "dump" || cmd == "layout";
        if (recording) dumped.clear();
        const auto w = eng::text::split(rest, ' ');
        // Gives an empty result both for a missing word and for one that is no number, so a
        // command needs a single test for either. Index 0 is the first word after the command;
        // inum does the same for whole numbers.
        auto num = [&](std::size_t k) -> std::optional<float> {
            return k < w.size() ? eng::text::parseFloat(w[k]) : std::nullopt;
        };
        auto inum = [&](std::size_t k) -> std::optional<std::int32_t> {
            return k < w.size() ? eng::text::parseInt32(w[k]) : std::nullopt;
        };
        if (cmd == "frames") {
            auto k = inum(0);
            if (!k || *k < 0 || *k > 100000) return fail(ln, "frames needs a count", 2);
            h.frame(*k);
        } else if (cmd == "move") {
            auto x = num(0), y = num(1);
            if (!x || !y) return fail(ln, "move needs X Y", 2);
            h.moveto(*x, *y);
            h.frame();
        } else if (cmd == "down" || cmd == "up" || cmd == "press" || cmd == "release") {
            h.button(cmd == "down" || cmd == "press");
            h.frame();
        } else if (cmd == "drag") {
            auto a = num(0), b = num(1), c = num(2), d = num(3);
            // The default of 10 applies only when the fifth word is absent. A fifth word that is
            // no number leaves steps empty and is refused instead of being replaced by 10.
            auto steps = w.size() > 4 ? inum(4) : std::optional<std::int32_t>(10);
            if (!a || !b || !c || !d || !steps || *steps < 1 || *steps > 1000)
                return fail(ln, "drag needs X1 Y1 X2 Y2 [N]", 2);
            h.drag({*a, *b}, {*c, *d}, *steps);
        } else if (cmd == "seconds") {
            auto k = num(0);
            if (!k || *k < 0 || *k > 1000) return fail(ln, "seconds needs a duration", 2);
            // Rounds to the nearest whole frame: 0.5 gives 30 frames, and 0.01 gives 0.6 and so 1
            // frame.
            h.frame(int(std::lround(*k * 60)));
        } else if (cmd == "simulation") {
            if (rest != "on" && rest != "off") return fail(ln, "simulation needs on or off", 2);
            // The flag is set before run or stop is called, so whatever these start already finds
            // the new state.
            vantormain::globalrun = rest == "on";
            if (vantormain::globalrun) h.vm->run();
            else h.vm->stop();
            h.frame();
        } else if (cmd == "open" || cmd == "close") {
            if (cmd == "open") {
                // Restarts the waiting time of scratchhidepanel just as the first opening does.
                // Closing leaves the time alone.
                vantormain::openscratchtime = h.world.clock().tickMs();
                h.ed->open(h.vm);
            } else {
                h.ed->close();
            }
            vantormain::inscratchedit = cmd == "open";
            h.frame(3);
        } else if (cmd == "tap") {
            eng::Object* keys = h.ed->keys.get();
            // Keypad objects are named key plus the label, so tap 5 looks for key5. An unknown key
            // is a mistake in the script and gives 2; a key that exists but is hidden is a state
            // of the editor and gives 1.
            eng::Object* k = keys ? keys->findChild("key" + rest) : nullptr;
            if (!k) return fail(ln, "no keypad key " + rest, 2);
            if (!k->activeInHierarchy()) return fail(ln, "the keypad is not shown for " + rest, 1);
            h.clickat(*k);
        } else if (cmd == "button") {
            // By object name or path, else by the handler the button is bound to.
            static const std::pair<const char*, const char*> handlers[] = {
                {"onblockandscript", "blockandscript"}, {"onblock", "blocks"},
                {"onscript", "script"},                 {"addaviableok", "addavariable/ok"},
                {"addaviablecancel", "addavariable/cancel"}, {"editaviableok", "editavariable/ok"},
                {"editaviabledelete", "editavariable/delete"}, {"editaviablecancel", "editavariable/cancel"},
                {"onok", "scriptwarning/ok"},           {"oncancel", "scriptwarning/cancel"}};
            // A handler name from the table is replaced by the path of its button, so onok becomes
            // scriptwarning/ok. Anything else is used as a path unchanged.
            std::string path = rest;
            for (auto [handler, at] : handlers)
                if (rest == handler) path = at;
            // The editor's own objects are searched first, so a name that also exists elsewhere in
            // the world means the editor's one.
            eng::Object* o = h.ed->object().findPath(path);
            if (!o) o = h.world.find(path);
            if (!o || !o->get<eng::ui::Button>()) return fail(ln, "no button " + rest, 2);
            if (!o->activeInHierarchy()) return fail(ln, "button " + rest + " is not shown", 1);
            h.clickat(*o);
        } else if (cmd == "watch") {
            if (rest != "on" && rest != "off") return fail(ln, "watch needs on or off", 2);
            h.watching = rest == "on";
        } else if (cmd == "touch") {
            auto id = inum(0);
            auto x = num(2), y = num(3);
            const std::string ph = w.size() > 1 ? w[1] : "";
            if (!id || *id < 0 || *id > 9 || !x || !y || (ph != "began" && ph != "moved" && ph != "ended"))
                return fail(ln, "touch needs ID began|moved|ended X Y", 2);
            const eng::TouchPhase phase = ph == "began" ? eng::TouchPhase::Began
                                          : ph == "moved" ? eng::TouchPhase::Moved
                                                          : eng::TouchPhase::Ended;
            // Fingers 1 to 9 send only this touch event. Finger 0 also drives the pointer below,
            // whether or not --touch was given.
            h.in().injectTouch(*id, phase, h.px(*x, *y));
            // The first finger is the pointer, as on a touch screen.
            if (*id == 0) {
                h.at = {*x, *y};
                h.in().injectMouseMove(h.px(*x, *y));
                // The mouse button changes only when the finger lands or lifts; a move must not
                // press it again.
                if (phase != eng::TouchPhase::Moved) h.in().injectMouseButton(0, phase == eng::TouchPhase::Began);
                // Keeps the state shared with moveto and button right, so a move command after
                // touch 0 began carries on with the finger down in touch mode.
                h.held = phase != eng::TouchPhase::Ended;
            }
            h.frame();
        } else if (cmd == "wheel") {
            auto k = num(0);
            if (!k) return fail(ln, "wheel needs a number", 2);
            h.in().injectScroll(*k);
            h.frame(2);
        } else if (cmd == "type") {
            // Takes rest and not the split words, so spaces inside the text are typed as well.
            h.in().injectText(rest);
            h.frame(2);
        } else if (cmd == "key") {
            if (!h.in().injectKeyDescription(rest)) return fail(ln, "unknown key " + rest, 2);
            h.frame(2);
        } else if (cmd == "click") {
            // Works for any object, with or without a Button component, and knows no handler
            // names. An object that is missing and one that is hidden both give exit code 1.
            eng::Object* o = h.ed->object().findPath(rest);
            if (!o) o = h.world.find(rest);
            if (!o || !o->activeInHierarchy()) return fail(ln, "nothing shown at " + rest, 1);
            h.clickat(*o);
        } else if (cmd == "dragpalette") {
            auto cat = inum(0);
            if (!cat || w.size() < 4) return fail(ln, "dragpalette needs CAT ID X Y", 2);
            // Reads base 16 with or without a leading 0x, so ids can be copied from either layout
            // dump: 1f and 0x1f both give 31.
            const std::uint32_t id = std::uint32_t(std::strtoul(w[1].c_str(), nullptr, 16));
            auto x = num(2), y = num(3);
            if (!x || !y) return fail(ln, "dragpalette needs X Y", 2);
            // Script categories start at 1, so category 1 is entry 0. The test for at least 1
            // comes before the conversion to an unsigned size, which would turn a negative number
            // into a huge one.
            const _iSc* c = *cat >= 1 && std::size_t(*cat) <= zeravura::_iScs.size()
                                ? &zeravura::_iScs[std::size_t(*cat - 1)]
                                : nullptr;
            if (!c) return fail(ln, "no category " + w[0], 1);
            const float sp = iseditor::palettescale;
            // The category first, then the block from the palette's column.
            h.moveto(float(c->x) * sp, float(c->y) * sp);
            h.frame(2);
            h.button(true);
            h.frame(1);
            h.button(false);
            h.frame(3);
            // The block is looked up only after the category click has had its frames, because the
            // palette list then belongs to the chosen category. Searching earlier would look
            // through the previous one.
            const _iPi* box = nullptr;
            for (const _iPi& b : iseditor::piPis)
                if (b.index < zeravura::iSis.size() && zeravura::iSis[b.index].id == id) box = &b;
            if (!box) return fail(ln, "no palette block " + w[1], 1);
            // Grabs the block 8 units inside its corner, so the press falls on the block and not
            // on its edge. A box at 10, 20 with a scale of 1.5 is pressed at 27, 42. The point is
            // computed before drag runs any frame, so box is not needed once the palette list may
            // have changed.
            h.drag({float(box->x + 8) * sp, float(box->y + 8) * sp}, {*x, *y});
        } else if (cmd == "dragblock") {
            auto b = inum(0);
            auto dx = num(1), dy = num(2);
            if (!b || !dx || !dy) return fail(ln, "dragblock needs N DX DY", 2);
            if (*b < 0 || std::size_t(*b) >= h.s()._iSis.size()) return fail(ln, "no block " + w[0], 1);
            // The block's screenpos is used as pixels without palettescale, unlike the layout
            // boxes. Its start point is copied into from before the drag, since dropping the block
            // can alter the program list that blk refers to.
            const _iSi& blk = h.s()._iSis[std::size_t(*b)];
            const glm::vec2 from{blk.screenpos[0] + 8, blk.screenpos[1] + 8};
            h.drag(from, from + glm::vec2(*dx, *dy));
        } else if (cmd == "clickliteral" || cmd == "clickzone" || cmd == "clickcategory") {
            // A literal slot K of program block N, a palette button by id, a category by number.
            const float sp = iseditor::palettescale;
            // A negative x means nothing was found. The three branches below only fill in p, so a
            // missing slot, button or category ends in the one error message after them.
            glm::vec2 p{-1, -1};
            if (cmd == "clickliteral") {
                auto b = inum(0), k = inum(1);
                if (!b || !k) return fail(ln, "clickliteral needs N K", 2);
                // Matches the index stored in the box, not its position in the layout list,
                // because the two orders need not agree.
                for (const _iPi& box : iseditor::iPisP)
                    if (std::int32_t(box.index) == *b && *k >= 0 && std::size_t(*k) < box.iSus.size()) {
                        const _iSu& u = box.iSus[std::size_t(*k)];
                        // The middle of the slot's edit box, in pixels. With editx 40, editcx 20
                        // and a scale of 1.5, x is 50 times 1.5, which is 75.
                        p = {(float(u.editx) + float(u.editcx) / 2) * sp, (float(u.edity) + float(u.editcy) / 2) * sp};
                    }
            } else if (cmd == "clickzone") {
                auto id = inum(0);
                if (!id) return fail(ln, "clickzone needs an id", 2);
                for (const _iUi& u : iseditor::iUis)
                    if (u.id == *id) p = {(float(u.x) + float(u.cx) / 2) * sp, (float(u.y) + float(u.cy) / 2) * sp};
            } else {
                auto c = inum(0);
                // Clicks the category's stored point itself, with no half size added, the same
                // point dragpalette uses.
                if (c && *c >= 1 && std::size_t(*c) <= zeravura::_iScs.size())
                    p = {float(zeravura::_iScs[std::size_t(*c - 1)].x) * sp,
                         float(zeravura::_iScs[std::size_t(*c - 1)].y) * sp};
            }
            if (p.x < 0) return fail(ln, "nothing to click for " + l, 1);
            h.moveto(p.x, p.y);
            h.frame(2);
            h.button(true);
            h.frame(1);
            h.button(false);
            h.frame(3);
        } else if (cmd == "live") {
            auto k = num(0);
            if (!k || *k < 0 || *k > 600) return fail(ln, "live needs seconds", 2);
            // The steady clock is not moved by changes of the system time. Each pass advances the
            // world by 1/60 s and sleeps at least 16 ms, so 2 seconds give at most about 125
            // frames. A quit request ends the wait early.
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(*k);
            while (std::chrono::steady_clock::now() < end) {
                h.world.frame(1.0 / 60);
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
                if (h.world.quitRequested()) break;
            }
        } else if (cmd == "waitfile") {
            // Real-time frames until a window check says it is done (the file exists), at most SECONDS.
            auto k = num(1);
            if (w.empty() || !k || *k < 0 || *k > 600) return fail(ln, "waitfile needs PATH SECONDS", 2);
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(*k);
            // The file is looked for before the first frame, so one that already exists costs no
            // time, and a limit of 0 checks exactly once.
            while (!eng::files::exists(w[0])) {
                if (std::chrono::steady_clock::now() >= end) return fail(ln, "no " + w[0] + " in time", 1);
                h.world.frame(1.0 / 60);
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
                if (h.world.quitRequested()) break;
            }
        } else if (cmd == "dump" && rest == "layout") {
            h.dumplayout();
        } else if (cmd == "dump" && rest == "program") {
            // The device's program as stored (ZERAVURA text), for readers outside this code.
            std::string hex;
            zeravuratext::iS_save(h.s(), hex);
            out("program %s\n", hex.c_str());
            std::fflush(stdout);
        } else if (cmd == "dump" && rest == "text") {
            auto* ce = h.ed->codeeditor.get();
            // Without a code editor the line is still printed, with an empty text.
            out("text %s\n", h.escaped(ce ? ce->text() : std::string()).c_str());
            std::fflush(stdout);
        } else if (cmd == "dump" && rest == "console") {
            // The editor's console is one string and becomes one escaped line. The device's own
            // console is a list and gives one line for each entry.
            out("console %s\n", h.escaped(h.ed->console).c_str());
            for (const std::string& c : h.host->consolelines) out("miniconsole %s\n", c.c_str());
            std::fflush(stdout);
        } else if (cmd == "dump" && rest == "state") {
            h.dumpstate();
        } else if (cmd == "dump" && rest == "field") {
            h.dumpfield();
        } else if (cmd == "dump" && rest == "dropdown") {
            h.dumpdropdown();
        } else if (cmd == "dump") {
            // The plain form has to stay behind the named ones, because it accepts whatever they
            // did not match.
            h.dump();
        } else if (cmd == "layout") {
            h.layout();
        } else if (cmd == "shot") {
            // One more frame lets the view paint the effect of the last input before its surface
            // is saved.
            h.frame();
            if (rest.empty() || !h.shot(rest)) return fail(ln, "cannot write the surface to " + rest, 2);
        } else if (cmd == "screenshot") {
            h.frame();
            // A failure here is only reported and does not change the exit code, since the run may
            // have gone on without a renderer. A failed shot ends the run, because the surface
            // does not depend on one.
            if (!rs.saveScreenshot(rest)) std::fprintf(stderr, "vantor-blockeditor: cannot write %s\n", rest.c_str());
        } else if (cmd == "expect") {
            const std::string what = w.empty() ? "" : w[0];
            bool ok = false;
            // Gives null for a word that is missing, no number, negative or past the last block.
            // Every check tests for null first, so a bad index makes the expectation fail and
            // never reads outside the list.
            auto blk = [&](std::size_t k) -> const _iSi* {
                auto v = inum(k);
                return v && *v >= 0 && std::size_t(*v) < h.s()._iSis.size() ? &h.s()._iSis[std::size_t(*v)] : nullptr;
            };
            if (what == "count") {
                ok = inum(1) && std::size_t(*inum(1)) == h.s()._iSis.size();
            } else if (what == "after" || what == "inner") {
                const _iSi* a = blk(1);
                // Compares the stored link itself, so the number to write is the one dump prints
                // for that block.
                ok = a && inum(2) && (what == "after" ? a->after : a->after2) == *inum(2);
            } else if (what == "plugged") {
                const _iSi* a = blk(1);
                auto k = inum(2), b = inum(3);
                // Slot numbers start at 0. Since -1 marks a slot without a block, expect plugged 2
                // 0 -1 checks that slot 0 of block 2 holds no block.
                ok = a && k && b && *k >= 0 && std::size_t(*k) < a->valuesblock.size() &&
                     a->valuesblock[std::size_t(*k)] == *b;
            } else if (what == "value") {
                const _iSi* a = blk(1);
                auto k = inum(2);
                const std::string want = w.size() > 3 ? rest.substr(rest.find(w[3], rest.find(w[2]) + w[2].size())) : "";
                ok = a && k && *k >= 0 && std::size_t(*k) < a->values.size() && a->values[std::size_t(*k)] == want;
            } else if (what == "variables") {
                ok = inum(1) && std::size_t(*inum(1)) == h.s()._iVis.size();
            } else if (what == "running") {
                ok = inum(1) && h.s().runing == *inum(1);
            } else if (what == "console") {
                // Position 8 is just past "console" and its space, so the wanted text keeps its
                // own spaces. The min keeps substr from throwing when rest is shorter than that.
                // The text only has to occur somewhere in the console.
                ok = h.ed->console.find(rest.substr(std::min(rest.size(), std::size_t(8)))) != std::string::npos;
            } else if (what == "text") {
                auto* ce = h.ed->codeeditor.get();
                // The same with 5 for "text" and its space. Without a code editor the check fails.
                ok = ce && ce->text().find(rest.substr(std::min(rest.size(), std::size_t(5)))) != std::string::npos;
            } else {
                // Any other line: one the last dump printed, exactly.
                ok = std::find(dumped.begin(), dumped.end(), rest) != dumped.end();
            }
            // Prints the program along with the failure, so the output shows the state that did
            // not match, and then goes on with the next line.
            if (!ok) {
                std::fprintf(stderr, "vantor-blockeditor: line %d: expect %s failed\n", ln, rest.c_str());
                h.dump();
                result = 1;
            }
        } else {
            return fail(ln, "unknown command " + cmd, 2);
        }
    }
    // Reached once the last line has run, while the device and the editor still exist.
    h.world.notifyQuit();
    return result;
}
