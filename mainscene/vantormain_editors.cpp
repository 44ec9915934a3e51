// vantormain: opening and closing the block editor and the Python editor (over the screen in edit mode,
// in the program side of the split screen in player mode), the extras shown while the scene runs, and
// the preview image of the pupil's work.
#include <algorithm>
#include <cmath>

#include "blocks/blockcatalogue.h"
#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravura.h"
#include "core/msystem.h"
#include "core/onscreenkeyboard.h"
#include "core/vantormain.h"
#include "mainscene/vantormainmenu.h"
#include "engine/core/world.h"
#include "engine/draw2d/paintsurface.h"
#include "engine/io/image.h"
#include "engine/kit/editkit.h"
#include "engine/kit/focuscamera.h"
#include "engine/render/camera.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/widgets/codeeditor.h"
#include "localisation/language.h"
#include "python/completion.h"
#include "python/ipython.h"
#include "sensors/scenesensors.h"

namespace {

// A reference with no object behind it is skipped, so callers can pass scene slots that may be
// empty without testing them first.
void show(const eng::Ref<eng::Object>& o, bool on) {
    if (auto* p = o.get()) p->setActive(on);
}

// Gives null both for an empty reference and for a component that is not a block or Python editor
// of this type, so one null test at the call covers both cases.
iseditor* editorof(const eng::Ref<eng::Component>& c) { return dynamic_cast<iseditor*>(c.get()); }

eng::widgets::CodeEditor* codeof(const eng::Ref<eng::Object>& o) {
    return o.get() ? o.get()->get<eng::widgets::CodeEditor>() : nullptr;
}

// The block editor's panel, built once over the scene's editor frame, its file and send buttons bound to
// the scene's handlers.
iseditor* buildblockeditor(vantormain& vm, eng::Object& frame) {
    const glm::vec4 r = eng::ui::rectOf(frame).screenRect();
    // A frame whose screen rectangle is under one pixel either way gives no usable size, so 1024
    // by 600 stands in for it. Otherwise each side is rounded to the nearest pixel: 799.6 becomes
    // 800.
    const glm::ivec2 size = r.z >= 1 && r.w >= 1 ? glm::ivec2(int(r.z + 0.5f), int(r.w + 0.5f)) : glm::ivec2(1024, 600);
    iseditor* ed = iseditor::buildpanel(frame, size, iseditor::toolbarband);
    // The click listeners are kept by the buttons after this function returns, so they capture
    // this pointer by value; the vantormain object has to live as long as they can fire.
    vantormain* v = &vm;
    struct io {
        eng::Ref<eng::Object>* slot;
        const char* label;
        float x;
        void (vantormain::*action)();
    };
    // Under the mode buttons, left of the run indicators, clear of the palette at every zoom step.
    const io ios[] = {{&ed->exportbutton, "Exporter", -412, &vantormain::exportscratchprog},
                      {&ed->importbutton, "Importer", -324, &vantormain::importscratchprog},
                      {&ed->sendtorealbutton, "Envoyer vers le robot", -236, &vantormain::sendtoreal},
                      {&ed->sendtorealbuttonpython, "Envoyer vers le robot", -236, &vantormain::sendtorealpython}};
    for (const io& k : ios) {
        eng::Object* o = k.slot->get();
        if (!o) continue;
        auto& rt = eng::ui::rectOf(*o);
        // Anchor and pivot are both the top right corner, so x is where the button's right edge
        // lies from the frame's right edge. With a width of 84, the button at -412 covers -496 to
        // -412 and the next one -408 to -324, a gap of 4. The two send buttons share one place, so
        // they must not be visible together.
        rt.setAnchors({1, 1}, {1, 1});
        rt.setPivot({1, 1});
        rt.setSizeDelta({84, 26});
        rt.setAnchoredPosition({k.x, -43});
        auto* b = eng::ui::makeButton(o, "button", language::gettranslation(k.label), {84, 26});
        eng::ui::stretch(eng::ui::rectOf(b->object()));
        if (auto* t = b->object().findChild("Text"))
            if (auto* tx = t->get<eng::ui::Text>()) tx->setFontSize(11);
        // The action is copied into the lambda because the table it comes from is a local array,
        // gone once the panel is built.
        b->onClick.addListener([v, a = k.action] { (v->*a)(); });
    }
    // The editor hides its file and send buttons whenever it starts or opens; this scene gives them a use:
    // export and import for any device, send for one with a real robot. The Python road's send belongs to
    // the Python editor, which sends its own text.
    ed->afterinit = [](iseditor& e) {
        // Read on each call and not captured at build time, since the one panel serves whichever
        // device is opened next.
        interpretor* in = zeravura::INTER.get();
        show(e.exportbutton, in != nullptr);
        show(e.importbutton, in != nullptr);
        show(e.sendtorealbutton, in && vantormain::hasrealrobot(in->object()));
        show(e.sendtorealbuttonpython, false);
    };
    // The frame's own toolbar (close) stays over the editor.
    if (eng::Object* tb = vm.scratchtoolbox.get())
        if (tb->parent() == &frame) tb->setSiblingIndex(frame.childCount() - 1);
    // Keeping the reference is what makes openscratch reuse this panel instead of building
    // another.
    vm.zeravuraeditor = eng::Ref<eng::Component>(ed);
    return ed;
}

}  // namespace

// Finds the object to lay out inside an editor canvas: the first child when the object is a canvas
// with children, else the object itself, or null for an empty reference. Callers compare the
// result with the canvas to learn whether there is a separate frame.
eng::Object* vantormain::editorframe(const eng::Ref<eng::Object>& canvas) {
    eng::Object* o = canvas.get();
    if (o && o->get<eng::ui::Canvas>() && o->childCount() > 0) return o->child(0);
    return o;
}

// Through the program camera the panel fills its canvas. Over the screen, the Python panel keeps a
// fixed size against the right edge and other panels stretch with a margin of 44 on one side.
void vantormain::editorpanellayout(eng::Object& panel, bool throughcamera) {
    auto& r = eng::ui::rectOf(panel);
    if (throughcamera) {
        eng::ui::stretch(r);
    } else if (panel.name() == "pythonpanel") {
        // The Python editor beside the scene, under the toolbar.
        r.setAnchors({1, 0.5f}, {1, 0.5f});
        r.setPivot({1, 0.5f});
        r.setSizeDelta({640, 520});
        r.setAnchoredPosition({-8, -10});
    } else {
        eng::ui::stretch(r, {0, 0, 0, 44});
    }
}

// Acts only when the block canvas is drawn through the program camera and has a frame of its own;
// otherwise the layout is left alone. Each value is compared before it is written, so calling this
// again on a settled layout changes nothing.
void vantormain::fitprogramarea() {
    eng::Object* canvas = scratchcanvas.get();
    auto* c = canvas ? canvas->get<eng::ui::Canvas>() : nullptr;
    eng::Camera* pc = progcamera.get() ? progcamera.get()->get<eng::Camera>() : nullptr;
    eng::Object* frame = editorframe(scratchcanvas);
    if (!c || !pc || c->renderMode != eng::ui::Canvas::RenderMode::Camera || !frame || frame == canvas) return;
    // The program area is 660 units wide, as the Python editor's: the editor's rows fit in it and its text
    // reads as large as over the screen when the split is near the middle.
    auto* sc = canvas->get<eng::ui::CanvasScaler>();
    if (sc && sc->referenceResolution != glm::vec2(660, 660)) sc->referenceResolution = {660, 660};
    const glm::ivec4 area = pc->pixelRect();
    const float s = sc ? sc->scaleFor(glm::vec2(area.z, area.w)) : c->scaleFactor;
    // The overlay draws the player's toolbar and the split slider over the top of the program area.
    const float screenh = object().world().service<eng::ui::UiSystem>().screenSize().y;
    float covered = 0;
    // The visible bar reaching furthest down decides. Screen y grows upwards, so the distance from
    // the top is the screen height minus the bar's lower edge: a bar ending at 744 on a screen 800
    // high covers 56 pixels.
    for (const auto* bar : {&playtoolbox, &onlyplaytoolbox, &splitslider})
        if (eng::Object* o = bar->get(); o && o->activeInHierarchy())
            covered = std::max(covered, screenh - eng::ui::rectOf(*o).screenRect().y);
    // Pixels are turned into canvas units, rounded up, with 2 units of clearance: 56 pixels at
    // scale 0.8 give 70, so the inset is 72. A zero scale gives no inset instead of a division by
    // zero.
    const float inset = s > 0 ? std::ceil(covered / s) + 2 : 0;
    auto& r = eng::ui::rectOf(*frame);
    if (r.anchorMin() != glm::vec2(0) || r.anchorMax() != glm::vec2(1)) r.setAnchors({0, 0}, {1, 1});
    if (r.offsetMin() != glm::vec2(0)) r.setOffsetMin({0, 0});
    // The top offset is the negative of the inset, so their sum is near zero when the frame is
    // already in place. Differences up to half a unit are ignored to avoid needless relayout.
    if (std::abs(r.offsetMax().y + inset) > 0.5f || r.offsetMax().x != 0) r.setOffsetMax({0, -inset});
}

// Decides whether an editor is drawn over the screen or through the program camera, and sets
// layout, scale and toolbar to match. It does not open the editor; scratch and python call it
// first, then set their opening counters.
void vantormain::editorcanvas(const eng::Ref<eng::Object>& canvas, const eng::Ref<eng::Object>& toolbar) {
    auto* c = canvas.get() ? canvas.get()->get<eng::ui::Canvas>() : nullptr;
    eng::Camera* pc = progcamera.get() ? progcamera.get()->get<eng::Camera>() : nullptr;
    // A non-null frame also proves that the canvas reference is filled, which the scaler lookup
    // further down relies on.
    eng::Object* frame = editorframe(canvas);
    const bool throughcamera = playermode && c && pc;
    if (frame && frame != canvas.get()) editorpanellayout(*frame, throughcamera);
    // The Python editor is a fixed 640-wide panel: through the program camera it is scaled to the program
    // area's width rather than by the whole screen's (half the screen drew its text at half size).
    if (frame && frame->name() == "pythonpanel")
        if (auto* sc = canvas.get()->get<eng::ui::CanvasScaler>())
            sc->referenceResolution = throughcamera ? glm::vec2(660, 660) : glm::vec2(1024, 1024);
    if (playermode) {
        show(toolbar, false);
        if (c && pc) {
            c->renderMode = eng::ui::Canvas::RenderMode::Camera;
            c->camera = pc;
        }
    } else {
        show(toolbar, true);
        if (c) {
            c->renderMode = eng::ui::Canvas::RenderMode::ScreenOverlay;
            c->camera = nullptr;
        }
    }
    if (canvas.get() == scratchcanvas.get())
        if (auto* sc = canvas.get() ? canvas.get()->get<eng::ui::CanvasScaler>() : nullptr; sc && !throughcamera)
            sc->referenceResolution = {1024, 1024};
    // Must come last: it tests the render mode set above and replaces the plain stretch given to
    // the frame.
    fitprogramarea();
}

void vantormain::scratch() {
    editorcanvas(scratchcanvas, scratchtoolbox);
    pleaseopenscratch = 10;
}

void vantormain::python() {
    editorcanvas(pythoncanvas, pythontoolbox);
    pleaseopenpython = 10;
}

void vantormain::virtualkeyboard() {
    if (auto* o = OSK.get())
        if (auto* k = o->get<OnScreenKeyboard>()) k->SetActive(true);
}

void vantormain::openscratch() {
    if (!playermode) hideextra();
    if (selectedObjects.size() == 1 && selectedObjects.front().get()) {
        const std::int32_t r = hasruningprogram(*selectedObjects.front().get());
        const bool onlyplay = vantormainmenu::mode == 1;
        // Exactly one button of the pair ends up visible: the first for a non-zero result, the
        // second for zero. Mode 1 has its own pair.
        show(onlyplay ? playplayonlymode : playplaymode, r != 0);
        show(onlyplay ? stopplayonlymode : stopplaymode, r == 0);
    }
    openscratchtime = tick();
    show(scratchwait, true);
    if (selectedObjects.empty() || !selectedObjects.front().get()) return;
    zeravura::drawruncount = 0;
    if (!playermode) {
        setchanged();
        disablesceneinteract();
    }
    eng::Object* first = selectedObjects.front().get();
    blockcatalogue::initblockandcats(first);
    auto* vmc = first->get<interpretor>();
    if (!first->get<msystem>() || !vmc) return;
    blockcatalogue::iS_fixoptions(vmc->myiS, first);
    hidegizmos();
    // Set before the panel is built and opened, because the afterinit hook reads it to choose
    // which file and send buttons to show.
    zeravura::INTER = vmc;
    std::int32_t blocks = 1;
    if (!editorof(zeravuraeditor))
        if (eng::Object* frame = editorframe(scratchcanvas)) buildblockeditor(*this, *frame);
    if (auto* ed = editorof(zeravuraeditor)) {
        if (ed->view.get()) ed->view.get()->INTER = eng::Ref<interpretor>(vmc);
        ed->open(vmc);
        ed->object().setActive(true);
    }
    show(scratchcanvas, true);
    show(library, false);
    show(newlibrarybutton, false);
    saveselectedObjects = selectedObjects;
    // One request per entry of the program plus one: 12 entries add 13. The count is added to the
    // display's counter, so requests already pending are kept.
    blocks = std::int32_t(vmc->myiS._iSis.size()) + 1;
    display::pleaseinvalidate += blocks;
    inscratchedit = true;
}

void vantormain::exitscratch() {
    // Runs before the library button is handled below, because it may set
    // pleasereactiveaddlibrarybutton, which keeps that button hidden.
    showextra();
    if (auto* k = editkit())
        if (auto* fc = k->focusCamera()) fc->inputEnabled = true;
    if (auto* ed = editorof(zeravuraeditor)) {
        if (ed->view.get()) ed->view.get()->INTER = {};
        ed->close();
    }
    show(scratchcanvas, false);
    if (!playermode) {
        show(library, true);
        if (!pleasereactiveaddlibrarybutton) show(newlibrarybutton, true);
    }
    restoreseltime = tick() + 200;
    inscratchedit = false;
    zeravura::INTER = nullptr;
    enablesceneinteract();
    refreshpanelobject(selectedObjects);
}

void vantormain::openpython() {
    if (!playermode) hideextra();
    auto* code = codeof(pythoncodeeditor);
    if (code) code->requestRefresh();
    // The block editor is closed before the Python one is set up, since exitscratch shows the
    // library again and re-enables scene interaction, both of which are undone further down.
    if (inscratchedit) exitscratch();
    if (selectedObjects.size() != 1 || !selectedObjects.front().get()) return;
    completion::pleaseinit = true;
    if (!playermode) setchanged();
    eng::Object* o = selectedObjects.front().get();
    if (!o->get<msystem>()) return;
    // Restarting from the base words keeps those of the previously opened device from piling up.
    completion::words = completion::basewords();
    auto* py = o->get<ipython>();
    if (!py) return;
    if (code) py->pythonprog = eng::Ref<eng::widgets::CodeEditor>(code);
    std::vector<std::string> extra;
    py->getpwords(extra);
    // The list is flat, two strings to a word. The bound drops an unpaired last string: 5 strings
    // give 2 words.
    for (std::size_t i = 0; i + 1 < extra.size(); i += 2) completion::words.push_back({extra[i], extra[i + 1]});
    disablesceneinteract();
    if (playermode) show(edittoolbox, false), show(playtoolbox, vantormainmenu::mode != 1);
    hidegizmos();
    show(pythoncanvas, true);
    show(pythonsendbutton, hasrealrobot(*o));
    if (auto* ed = editorof(pythoneditor)) ed->object().setActive(true);
    if (py->prog.empty()) py->getstartprog(py->prog);
    pconsole.clear();
    // The device holds a raw pointer to this object's console, so exitpython has to clear it.
    py->sconsole = &pconsole;
    // What the runner reports while the editor is open lands in this console too.
    iseditor::sconsole = &pconsole;
    if (code) code->setText(py->prog);
    show(library, false);
    show(newlibrarybutton, false);
    // exitpython and takeeditortext write the text back through this copy, so it reaches the
    // device that was opened even if the selection has changed meanwhile.
    saveselectedObjects = selectedObjects;
    inpythonedit = true;
    // Typing in the editor must not trigger the scene's hotkeys; exitpython turns them on again.
    if (auto* k = editkit()) k->hotkeysEnabled = false;
}

// Stores the editor's text in the first saved object that has an ipython, detaches that device
// from the console and editor, then restores the scene's controls.
void vantormain::exitpython() {
    showextra();
    auto* code = codeof(pythoncodeeditor);
    if (saveselectedObjects)
        for (auto& r : *saveselectedObjects)
            if (eng::Object* o = r.get())
                if (auto* py = o->get<ipython>()) {
                    py->sconsole = nullptr;
                    py->pythonprog = {};
                    if (code) py->prog = code->text();
                    break;
                }
    // Released only if it is still ours; a console installed by other code since then stays.
    if (iseditor::sconsole == &pconsole) iseditor::sconsole = nullptr;
    show(pythoncanvas, false);
    if (!playermode) {
        show(library, true);
        if (!pleasereactiveaddlibrarybutton) show(newlibrarybutton, true);
    }
    restoreseltime = tick() + 200;
    inpythonedit = false;
    if (auto* k = editkit()) k->hotkeysEnabled = true;
    enablesceneinteract();
    refreshpanelobject(selectedObjects);
}

// Copies the text to the device without closing the editor. Only the first object still alive is
// considered, even when it has no ipython, whereas exitpython goes on to the next.
void vantormain::takeeditortext() {
    auto* code = codeof(pythoncodeeditor);
    if (!code || !saveselectedObjects) return;
    for (auto& r : *saveselectedObjects)
        if (eng::Object* o = r.get()) {
            if (auto* py = o->get<ipython>()) {
                py->prog = code->text();
                py->pythonprog = eng::Ref<eng::widgets::CodeEditor>(code);
            }
            return;
        }
}

// Does nothing unless the world is simulating. Each knob appears only when the scene holds at
// least one sensor of its kind.
void vantormain::showextra() {
    eng::World& w = object().world();
    if (!w.autoSimulation()) return;
    show(temperatureknob, !w.allOfType<subsensortemperature>().empty());
    show(wetknob, !w.allOfType<subsensorwet>().empty());
    show(lightknob, !w.allOfType<subsensorlightintensity>().empty());
    bool diagram = false;
    for (eng::Object* root : w.roots())
        if (hascomponentnamed(*root, "diagram")) diagram = true;
    if (diagram) {
        // Remembers that the button was hidden because of a diagram, so that the exit functions
        // leave it hidden and hideextra brings it back.
        pleasereactiveaddlibrarybutton = true;
        show(newlibrarybutton, false);
    }
}

void vantormain::hideextra() {
    show(temperatureknob, false);
    show(wetknob, false);
    show(lightknob, false);
    // Without the flag the button was not hidden by showextra, so its state is left alone.
    if (pleasereactiveaddlibrarybutton) {
        show(newlibrarybutton, true);
        pleasereactiveaddlibrarybutton = false;
    }
    if (auto* o = render2ddiag.get())
        if (auto* img = o->get<eng::ui::RawImage>()) img->setEnabled(false);
    unhighlight();
}

// Returns two kinds of data under one type: UTF-8 text while the Python editor is open, else a PNG
// of the first usable block display. The result is empty when neither exists.
std::optional<eng::Bytes> vantormain::getpreview() {
    if (inpythonedit)
        if (auto* code = codeof(pythoncodeeditor)) {
            // The text as it stands, in UTF-8 (accents kept).
            const std::string t = code->text();
            return eng::Bytes(t.begin(), t.end());
        }
    for (eng::Object* o : object().world().findAllWithTag("scratchdisplay"))
        if (auto* s = o->get<eng::draw2d::PaintSurface>())
            if (const auto& tex = s->texture()) {
                eng::image::Image img;
                img.width = tex->width();
                img.height = tex->height();
                const auto& px = tex->getPixels32();
                // A texture with no size or too few pixels would make the copy read out of bounds,
                // so the next tagged object is tried. The product is computed as size_t, which
                // avoids int overflow.
                if (img.width <= 0 || img.height <= 0 || px.size() < std::size_t(img.width) * img.height) continue;
                img.rgba.reserve(px.size() * 4);
                // Texture rows run from the bottom; the picture's from the top.
                for (int y = img.height - 1; y >= 0; --y)
                    for (int x = 0; x < img.width; ++x) {
                        // Pixels are stored row by row, so a texture 2 wide and 2 high is read in
                        // the order 2, 3, 0, 1.
                        const auto& c = px[std::size_t(y) * img.width + x];
                        img.rgba.insert(img.rgba.end(), {c.r, c.g, c.b, c.a});
                    }
                return eng::image::encodePng(img);
            }
    return std::nullopt;
}
