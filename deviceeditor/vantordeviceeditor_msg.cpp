// The device editor's message panels (one rises, stays, falls; one more may wait behind it), scene
// interaction around them and the dialogs, trying the device under physics, the gizmo choice and the
// overlay's frame-time label.
#include <malloc.h>

#include <cmath>
#include <cstdio>

#include "core/msubsystem.h"
#include "core/vantordeviceeditor.h"
#include "core/vantormain.h"
#include "deviceeditor/deviceeditoroverlay.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/kit/focuscamera.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"
#include "engine/widgets/messagebox.h"
#include "localisation/language.h"

namespace {
// Used as the height to climb when the panel or its rect transform is missing; the phases and
// timing then run as usual with nothing to move.
constexpr float defaultheight = 35;  // a panel without a rect transform

// The panel's "caption", when it has one, shows exactly while its first text element is empty.
void showcaption(eng::Object* panel) {
    if (!panel) return;
    auto* t = panel->getInChildren<eng::ui::Text>(true);
    if (eng::Object* c = panel->findChild("caption")) c->setActive(!t || t->text().empty());
}

// Setting an empty text is how a caller brings the caption back, since showcaption runs after the
// change and looks at the new text.
void settext(eng::Object* panel, const std::string& text) {
    if (!panel) return;
    if (auto* t = panel->getInChildren<eng::ui::Text>(true)) t->setText(text);
    showcaption(panel);
}
}  // namespace

// Milliseconds in a signed 32-bit value that can wrap, so times are added as unsigned and compared
// through eng::Clock, not with plain less-than.
std::int32_t vantordeviceeditor::tick() const { return object().world().clock().tickMs(); }

// Shows a dialog with one button per pair. A null action is allowed: its button then runs nothing.
// The labels are also joined with commas for the trace, as in "Oui,Non".
void vantordeviceeditor::box(const std::string& text,
                             std::vector<std::pair<std::string, std::function<void()>>> buttons) {
    std::vector<eng::widgets::MessageButton> b;
    std::string list;
    for (auto& [label, action] : buttons) {
        list += (list.empty() ? "" : ",") + label;
        // The callback holds its own copy of the action, because the button list is gone by the
        // time somebody presses.
        auto f = std::move(action);
        b.push_back({label, [f](const auto&) {
                         if (f) f();
                     }});
    }
    eng::widgets::MessageBox::show(world(), "", text, std::move(b));
    if (trace) trace("messagebox  | " + text + " | " + list);
}

// Starts a panel at once when none is up, otherwise leaves it waiting for processmsgdisplay.
// Callers use a long stay such as 120 s for work in progress; the message with the result then
// waits and cuts that stay short.
void vantordeviceeditor::showmsg(std::int32_t panel, float seconds, const std::string& infos) {
    const std::string text = vantormain::tolanguagespecific2(infos);
    if (msg >= 0) {
        // One waiting panel; a newer request replaces it and its text is left as it is.
        pleaseshowmsg = panel;
        pleaseshowmsgduration = seconds;
        return;
    }
    msg = panel;
    if (panel >= 0 && panel < std::int32_t(msgs.size())) settext(msgs[std::size_t(panel)].get(), text);
    // The stay is counted from the request, so the rise is part of it: 2 seconds gives tick +
    // 2000. The unsigned sum lets the tick wrap without signed overflow.
    msgtime = std::int32_t(std::uint32_t(tick()) + std::uint32_t(std::int64_t(std::trunc(seconds * 1000))));
    if (trace) trace("banner " + std::to_string(panel) + (text.empty() ? "" : " " + text));
}

// Moves the current panel one step per call: phase 0 rises, phase 1 stays, phase 2 falls. A phase
// that ends runs on into the next within the same call.
void vantordeviceeditor::processmsgdisplay() {
    if (msg < 0) return;
    eng::Object* panel = msg < std::int32_t(msgs.size()) ? msgs[std::size_t(msg)].get() : nullptr;
    auto* rt = panel ? panel->get<eng::ui::RectTransform>() : nullptr;
    auto move = [&](float dy) {
        if (rt) rt->setAnchoredPosition(rt->anchoredPosition() + glm::vec2(0, dy));
    };
    if (msgphase == 0) {
        // Repeated on each rising step, so a caller that enabled interaction right after showmsg
        // does not leave the scene open under the panel.
        disablesceneinteract();
        if (posmsg == 0 && panel) panel->setActive(true);
        const float h = rt ? rt->size().y : defaultheight;
        // Steps of 10 until the height is reached: with 35, posmsg goes 10, 20, 30, 40 and the
        // fifth call moves on to the stay. The fall takes the same steps back, so the panel ends
        // where it began.
        if (h > float(posmsg)) {
            posmsg += 10;
            move(10);
            return;
        }
        msgphase = 1;
    }
    if (msgphase == 1) {
        // A waiting panel ends the stay early, whatever time is left.
        if (eng::Clock::tickBefore(tick(), msgtime) && pleaseshowmsg < 0) return;
        msgphase = 2;
    }
    if (posmsg >= 1) {
        posmsg -= 10;
        move(-10);
    }
    if (posmsg > 0) return;
    // With a file dialog still open the scene stays blocked; the dialog's own handlers release it.
    if (!insavedlg && !inloaddlg) enablesceneinteract();
    posmsg = 0;
    if (panel) panel->setActive(false);
    msg = -1;
    msgphase = 0;
    // The waiting panel starts from phase 0 on the next call, and its stay is counted from now
    // rather than from when it was asked for.
    if (pleaseshowmsg >= 0) {
        msg = pleaseshowmsg;
        msgtime = std::int32_t(std::uint32_t(tick()) +
                               std::uint32_t(std::int64_t(std::trunc(pleaseshowmsgduration * 1000))));
        pleaseshowmsg = -1;
        pleaseshowmsgduration = 0;
        // A waiting panel keeps the text it had; without one its caption speaks.
        if (msg < std::int32_t(msgs.size())) showcaption(msgs[std::size_t(msg)].get());
        if (trace) trace("banner " + std::to_string(msg));
    }
}

// The flag makes repeated calls harmless, but it is not a counter: a single enablesceneinteract
// undoes any number of these.
void vantordeviceeditor::disablesceneinteract() {
    if (interactdisabled) return;
    interactdisabled = true;
    if (kit) {
        if (auto* cam = kit->focusCamera()) cam->inputEnabled = false;
        kit->clickSelection = false;
    }
    for (eng::Object* o : {inspect, toolbox, toolbox2, library})
        if (o) o->setActive(false);
}

void vantordeviceeditor::enablesceneinteract() {
    if (!interactdisabled) return;
    interactdisabled = false;
    if (kit) {
        if (auto* cam = kit->focusCamera()) cam->inputEnabled = true;
        kit->clickSelection = true;
    }
    if (inspect) inspect->setActive(true);
    if (toolbox) toolbox->setActive(true);
    // This one depends on the selection, so it returns only when exactly one object is selected.
    if (toolbox2) toolbox2->setActive(kit && kit->selection().size() == 1);
    if (library) library->setActive(true);
}

// Each subsystem saves its initial state before it starts and before the world simulates, so that
// stop has an unmoved state to restore.
void vantordeviceeditor::play() {
    if (world().autoSimulation()) return;
    // A rebuild still pending after a deletion would leave nothing to try.
    if (pleasecreatedevicelist > 0) createdeviceslist();
    for (auto& d : mdevices)
        if (auto* ms = d.o ? d.o->get<msubsystem>() : nullptr) {
            ms->saveinitial();
            ms->play();
        }
    world().setAutoSimulation(true);
    if (playing) playing->setActive(true);
    if (stopped) stopped->setActive(false);
    if (trace) trace("physics on");
}

void vantordeviceeditor::stop() {
    if (!world().autoSimulation()) return;
    // Simulation goes off first, so physics cannot move the parts again while they are being
    // restored.
    world().setAutoSimulation(false);
    // After a deletion the list is empty until it is rebuilt, and the loop below would restore
    // nothing.
    if (pleasecreatedevicelist > 0) createdeviceslist();
    for (auto& d : mdevices)
        if (auto* ms = d.o ? d.o->get<msubsystem>() : nullptr) {
            ms->restore();
            ms->stop();
        }
    if (playing) playing->setActive(false);
    if (stopped) stopped->setActive(true);
    if (trace) trace("physics off");
}

namespace {
// Enables the gizmo whose name equals id and disables the other three; an empty id matches none
// and so hides them all.
void enableonly(eng::kit::EditKit* kit, const std::string& id) {
    if (!kit) return;
    for (const char* g : {"move", "rotate", "scale", "universal"})
        if (auto* z = kit->gizmo(g)) z->enabled = (g == id);
}
}  // namespace

void vantordeviceeditor::universal() {
    activeGizmo = "move";
    enableonly(kit, activeGizmo);
}

void vantordeviceeditor::hidegizmos() {
    activeGizmo.clear();
    enableonly(kit, "");
}

// Movement while physics runs is not an edit, so it does not mark the device as changed.
void vantordeviceeditor::endchange() {
    if (!world().autoSimulation()) setchanged();
}

void vantordeviceeditor::change() {
    if (kit && kit->selection().size() == 1 && inspectobject) inspectobject(kit->selection()[0]);
}

// Memory in use by the allocator, in bytes.
static std::size_t memoryinuse() {
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// Trims the heap for 20 calls once use grows by more than 2 MB over the last reading: from 100, a
// reading of 103 starts it, while 102 just becomes the new baseline. Growth during the run sets
// the count back to 20.
void vantordeviceeditor::readmemory() {
    const auto m = std::int32_t(memoryinuse() / 1000000);
    if (m > maxheap + 2) collectcount = 20;
    if (collectcount >= 1) {
        --collectcount;
        ++ncollect;
        malloc_trim(0);
        maxheap = std::int32_t(memoryinuse() / 1000000);
    } else {
        maxheap = m;
    }
}

// A frame of 0.02 s gives "20.0 ms (50 fps)"; a zero or negative time prints zeros instead of
// dividing by it.
std::string vantordeviceeditor::overlaytext() {
    char b[64];
    const double dt = deltaTime > 0 ? deltaTime : 0;
    std::snprintf(b, sizeof b, "%.1f ms (%.0f fps)", dt * 1000, dt > 0 ? 1 / dt : 0.0);
    return b;
}

void deviceeditoroverlay::onGui(eng::ui::Gui& gui) {
    auto* ed = editor.get();
    if (!ed) return;
    ed->readmemory();
    const auto s = gui.screenSize();
    eng::ui::GuiStyle st = eng::ui::Gui::defaultLabel();
    // Integer arithmetic: a height of 1080 gives size 10 in a label 21 high. The lower bound
    // matters below a height of 100, where the division gives 0.
    st.fontSize = std::max(1, s.y * 2 / 200);
    st.textColor = {0, 0, 0, 1};
    st.alignment = eng::text::Align::UpperLeft;
    gui.label({0, 0, float(s.x), float(s.y * 2 / 100)}, ed->overlaytext(), st);
}
