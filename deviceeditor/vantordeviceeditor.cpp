// The device editor's start and per-frame pass: countdowns of the tree and the device list, the placement
// check of a part just dropped, interaction requests from the parts, and the way back to the start menu.
#include "core/vantordeviceeditor.h"

#include "blocks/iseditor.h"
#include "core/msubsystem.h"
#include "core/props.h"
#include "core/uiprop.h"
#include "core/vantormain.h"
#include "deviceeditor/dragui.h"
#include "engine/core/reflect.h"
#include "python/ipython.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/kit/focuscamera.h"
#include "engine/kit/library.h"
#include "engine/kit/libraryview.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/treeview.h"
#include "engine/widgets/messagebox.h"
#include "engine/widgets/filedialog.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "core/vantormainmenustate.h"
#include "engine/widgets/codeeditor.h"
#include "engine/widgets/colorpicker.h"
#include "localisation/language.h"
#include "storage/misystems.h"
#include "storage/xyz.h"

namespace {

// The main scene's device library, set aside while the editor runs and given back when it is left.
struct setaside {
    // Filled in awake() by moving the misystems lists of the same names and moved back in leave(),
    // so the main scene's entries are not copied on either way.
    std::vector<eng::Ref<eng::Object>> templates;
    std::vector<std::int32_t> ids;
    std::vector<std::string> userids, catnames;
    std::vector<std::shared_ptr<eng::Texture2D>> icons;
    // True from the first awake() until leave() has given the lists back. It tells whether the
    // vectors above hold the main scene's library or nothing of use.
    bool held = false;
} aside;

}  // namespace

// Much of the editor's state is static and outlives a scene, so a new editor scene has to clear
// what an earlier one left in the lists, countdowns and flags before the first update() reads
// them.
void vantordeviceeditor::awake() {
    reflectType();  // the registry knows the controller by name from its first frame
    // If the lists are already aside, misystems holds the editor's own entries. Moving them again
    // would overwrite the main scene's library with those and leave() would give back the wrong
    // one.
    if (!aside.held) {
        aside.templates = std::move(misystems::templates);
        aside.ids = std::move(misystems::ids);
        aside.userids = std::move(misystems::userids);
        aside.catnames = std::move(misystems::catnames);
        aside.icons = std::move(misystems::icons);
        aside.held = true;
    }
    // Clearing is needed even after the moves: a moved-from vector is valid but its content is not
    // specified, and when the branch above was skipped the lists still hold the earlier entries.
    misystems::templates.clear();
    misystems::ids.clear();
    misystems::userids.clear();
    misystems::catnames.clear();
    misystems::icons.clear();
    maxheap = 0;
    // These are plain pointers, so entries kept from a scene that is gone would point at destroyed
    // objects.
    selectedObjects.clear();
    mdevices.clear();
    // Zero means idle for both countdowns. update() acts on the step from 1 to 0, so a value left
    // over from an earlier scene would start a rebuild here.
    pleasecreatedevicelist = pleaserefreshtree = 0;
    pleasesectthis = nullptr;
    pleasesetchange = false;
    interactdisabled = false;
    if (kit) kit->multiSelection = false;
    world().setAutoSimulation(false);
    vantormainmenustate::mode = 2;
    // Leaves the gizmo handlers and the first tree refresh to step 11 of the first update().
    pleaseinitapp = true;
}

// What needs the scene's authored objects, made after the controller.
void vantordeviceeditor::start() {
    if (languageselection) {
        // The order must match the options of the drop-down and langcodes in the interface editor,
        // which turns the chosen option back into a code by position: "en" selects option 1, and
        // option 1 gives "en" again. A language that is not in the table leaves the drop-down as
        // it was.
        static const char* codes[] = {"fr", "en", "cn", "sp", "cl", "cr", "pt"};
        for (int i = 0; i < 7; ++i)
            if (language::newlang == codes[i]) languageselection->setValueWithoutNotify(i);
    }
    if (shifttodrag) shifttodrag->setActive(false);
    if (colorpicker) colorpicker->setActive(true);
    // A reference already set is kept; otherwise the first one found in the scene is taken. The
    // leading :: names the type, which the member of the same name hides inside the class.
    if (!xyz) {
        auto all = world().allOfType<::xyz>();
        if (!all.empty()) xyz = all.front();
    }
}

// Tidies the statics when the controller goes, whether or not leave() ran before. The library set
// aside is given back in leave(), not here.
void vantordeviceeditor::onDestroy() {
    mdevices.clear();
    selectedObjects.clear();
    // The interface language and the block editor's statics as the rest of the application expects them.
    restorelang();
    // interfaceblockdefchange() sets these three flags for a script run, and being static they
    // would stay set after the scene is gone.
    vantormain::inpythonedit = false;
    iseditor::drawonlypalette = false;
    iseditor::disable = false;
}

// One pass per frame in a fixed order. Requests arrive as flags or as countdowns in frames; a
// countdown set to 3 acts in the third pass that sees it, and 0 means nothing is due. The numbered
// steps are also the places where other code hooks in through framesteps.
void vantordeviceeditor::update() {
    // Runs the functions registered under a step number, in the order they were added; the
    // interface editor puts its pass under 5. Looking up with find() keeps a step without
    // functions from adding an empty entry to the map.
    auto steps = [this](int n) {
        auto it = framesteps.find(n);
        if (it != framesteps.end())
            for (auto& f : it->second) f();
    };
    // 1. The colour picker in front: no gizmo over it.
    if (eng::widgets::ColorPicker::isShown(world())) hidegizmos();
    // 2. An inspector edit is recorded once it is written.
    if (pleasesetchange) {
        // Cleared before the call, so a request raised while the undo state is taken is still
        // there for the next frame.
        pleasesetchange = false;
        pushundo();
    }
    // 3. Tree colours.
    steps(3);
    // 4.
    if (pleaserefreshtree > 0) {
        // The rebuild happens when the count reaches 5 and the selection when it reaches 0, five
        // frames later. Set to 6, the tree is refreshed in this very pass; set to 5 or less, the
        // refresh is skipped and just the pending selection is made.
        --pleaserefreshtree;
        if (pleaserefreshtree == 5) refreshtree();
        if (pleaserefreshtree == 0 && pleasesectthis) {
            if (kit) kit->setSelection({pleasesectthis.get()});
            SelectInTree(pleasesectthis.get());
            pleasesectthis = nullptr;
        }
    }
    // 5. Interface blocks; 6. a tree drag.
    steps(5);
    steps(6);
    // 7.
    if (pleasedisableinteract) {
        pleasedisableinteract = false;
        disablesceneinteract();
    }
    // Tested after the disable request, so if both were raised in the same frame the parts end up
    // enabled.
    if (pleaseenableinteract) {
        pleaseenableinteract = false;
        enablesceneinteract();
    }
    // 8.
    if (pleasecreatedevicelist > 0) {
        // When the count runs out, the device list is made first and the tree refreshed after it
        // in the same frame, without going through the pleaserefreshtree countdown.
        --pleasecreatedevicelist;
        if (pleasecreatedevicelist == 0) {
            createdeviceslist();
            refreshtree();
        }
    }
    // 9.
    deleteanswer();
    // 10.
    if (toolbox2) toolbox2->setActive(kit && kit->selection().size() == 1);
    // 11. First pass: the handlers.
    if (pleaseinitapp) {
        // Cleared at once because the handlers below are added, not replaced: a second run would
        // make each drag call change() and endchange() twice.
        pleaseinitapp = false;
        if (kit) {
            kit->preDragUpdate.add([this](eng::kit::Gizmo&, int) { endchange(); });
            kit->dragUpdate.add([this](eng::kit::Gizmo&, int) { change(); });
        }
        refreshtree();
    }
    // 12.
    if (pleasedosave && (msgphase == 1 || msgphase == 2)) {
        // In other message phases the request simply stays set, so the save starts in a later
        // frame, when msgphase has become 1 or 2.
        pleasedosave = false;
        dosave();
    }
    keepddopen();
    listanswer();
    // 13.
    if (pleaseinspectoneobject) {
        // The count is lowered before the test, so 1, 0 or a negative value inspects in this pass
        // and 3 waits for the third.
        if (--pleaseinspectoneobjectcount <= 0) {
            eng::Object* o = pleaseinspectoneobject.get();
            // The request is dropped before the hook runs; were it dropped afterwards, a new
            // request made by the hook would be lost.
            pleaseinspectoneobject = nullptr;
            if (inspectobject) inspectobject(o);
        }
    }
    // 14.
    if (pleasecoldstart > 0 && --pleasecoldstart == 0)
        for (auto& d : mdevices)
            if (auto* ms = d.o ? d.o->get<msubsystem>() : nullptr) {
                // The order matters: saveinitial() comes after coldstart(), so what it records is
                // the part as the cold start left it.
                ms->coldstart();
                ms->saveinitial();
            }
    // Testing for > 0 first keeps an idle counter at 0 instead of letting it run negative. When
    // both counters end in the same frame, the parts have been cold started before they are
    // initialized.
    if (pleaseinitialize > 0 && --pleaseinitialize == 0)
        for (auto& d : mdevices)
            if (auto* ms = d.o ? d.o->get<msubsystem>() : nullptr) ms->initialize();
    // 15.
    if (initspawnedcount > 0) {
        // initspawned keeps the dropped part during the countdown; placementcheck() takes it and
        // clears it.
        --initspawnedcount;
        if (initspawnedcount == 0) placementcheck();
    }
    // 16.
    saveanswer();
    downloadanswer();
    // 17.
    deltaTime += (float(world().clock().unscaledDeltaTime()) - deltaTime) * 0.1f;
    // Last in the pass, so the printed rectangles already include what the steps above showed, hid
    // or moved.
    printcontrols();
}

// "control NAME X Y W H" (window pixels, y from the top) of the tool bar buttons, the shown preview
// buttons and the tree items, printed again whenever one of them moves, comes or goes: window checks click
// by name.
void vantordeviceeditor::printcontrols() {
    // Without a trace receiver the whole collection below is skipped, so a normal session does not
    // pay for it each frame.
    if (!trace) return;
    const float h = float(world().service<eng::RenderSystem>().screenHeight());
    std::vector<std::string> lines;
    // Null and hidden objects are dropped here, which lets the callers below pass the result of a
    // lookup or a closed panel without testing it.
    auto add = [&](const std::string& name, eng::Object* o) {
        if (!o || !o->activeInHierarchy()) return;
        glm::vec4 r = eng::ui::rectOf(*o).screenRect();
        char b[160];
        // screenRect() counts y from the bottom, with r.z the width and r.w the height, so the top
        // edge is h - y - height. In a window 1080 high, a button at y 1000 and 30 high is printed
        // with y 50.
        std::snprintf(b, sizeof b, " %d %d %d %d", int(r.x), int(h - r.y - r.w), int(r.z), int(r.w));
        lines.push_back("control " + name + b);
    };
    for (eng::Object* bar : {toolbox, toolbox2})
        if (bar)
            for (eng::Object* c : bar->children()) add(c->name(), c);
    if (libraryview) {
        if (auto* dd = libraryview->dropdown()) {
            add("libraries", &dd->object());
            // The open list's rows, by option position.
            eng::Object* list = dd->object().findChild("Dropdown List");
            eng::Object* vp = list ? list->findChild("Viewport") : nullptr;
            eng::Object* content = vp ? vp->findChild("Content") : nullptr;
            // Child 0 of Content is passed over, so child 1 is printed as "library:0", the first
            // option. A closed list gives a null content and the loop ends at once.
            for (int k = 1; content && k < content->childCount(); ++k)
                add("library:" + std::to_string(k - 1), content->child(k));
        }
        if (eng::Object* bp = libraryview->buttonParent()) {
            auto& libs = kit->libraries();
            auto* lib = libs.at(libs.active());
            // The plain list of item indices, 0 to n-1, is the fallback passed to itemsOf, which
            // may name a selection or another order instead.
            std::vector<int> all;
            for (int i = 0; lib && i < int(lib->items.size()); ++i) all.push_back(i);
            auto shown = libs.itemsOf.invokeOr(all, libs.active());
            // Buttons and items are matched by position, up to the shorter of the two. If the
            // shown items are 4 and 7, button 0 gets the name of item 4 and button 1 that of item
            // 7.
            for (std::size_t k = 0; k < shown.size() && int(k) < bp->childCount(); ++k) {
                eng::Object* t = lib->items[std::size_t(shown[k])].templ.get();
                auto* ms = t ? t->get<msubsystem>() : nullptr;
                if (ms) add("preview:" + ms->internalname, bp->child(int(k)));
            }
        }
    }
    if (DeviceTree)
        for (auto& it : DeviceTree->items()) add("tree:" + it.id, it.object);
    // The open file dialog's name field, rows and buttons, and the buttons of the message box on top.
    if (auto* nf = eng::widgets::FileDialog::isOpen(world()) ? eng::widgets::FileDialog::get(world()).nameField() : nullptr) {
        // Starts at the parent of the name field and visits all objects below it with an explicit
        // stack. A matching object is still descended into, so buttons inside a row are found too.
        std::vector<eng::Object*> todo{nf->object().parent()};
        while (!todo.empty()) {
            eng::Object* o = todo.back();
            todo.pop_back();
            const std::string& n = o->name();
            if (n == "Name" || n == "Select" || n == "Cancel" || n == "Delete" || n.rfind("Row ", 0) == 0)
                add("dialog:" + n, o);
            for (eng::Object* c : o->children()) todo.push_back(c);
        }
    }
    // Several boxes can be open together. The last active one in the order of allOfType() is taken
    // as the one on top.
    eng::widgets::MessageBox* top = nullptr;
    for (auto* b : world().allOfType<eng::widgets::MessageBox>())
        if (b->object().activeInHierarchy()) top = b;
    // The name comes from the text on the button, so for translated buttons it follows the
    // interface language: the boxes of quit() do not always give "box:Oui".
    if (top)
        for (eng::Object* b : top->buttonObjects())
            if (auto* t = b->getInChildren<eng::ui::Text>(true)) add("box:" + t->text(), b);
    // The inspector's controls by row label (blanks as "_"), and the colour picker's while it is open.
    if (auto* p = inspect ? inspect->get<props>() : nullptr) {
        // Blanks separate the fields of a control line, so a label such as "Max speed" is written
        // "Max_speed" to stay a single field.
        auto word = [](std::string s) {
            for (char& c : s)
                if (c == ' ') c = '_';
            return s;
        };
        for (auto& g : p->groups)
            if (auto* ig = g ? g->get<inspectorgroup>() : nullptr; ig && ig->openclose && ig->title)
                add("group:" + word(ig->title->text()), &ig->openclose->object());
        for (auto& r : p->currentUIs) {
            auto* u = r ? r->get<uiprop>() : nullptr;
            if (!u || !u->title) continue;
            const std::string l = word(u->title->text());
            // A row can have several input fields, so their position is added: the third field of
            // "Position" is "input:Position:2". Toggles, colours and options carry the label
            // alone.
            for (std::size_t k = 0; k < u->IFs.size(); ++k) add("input:" + l + ":" + std::to_string(k), &u->IFs[k]->object());
            for (auto* t : u->TGs) add("toggle:" + l, &t->object());
            for (auto* im : u->IMs) add("colour:" + l, &im->object());
            for (auto* d : u->DDs) add("option:" + l, &d->object());
            for (eng::Object* c : r->children())
                if (c->get<eng::ui::Button>() && c->name().rfind("load", 0) == 0) add("button:" + l + ":" + c->name(), c);
                else if (c->get<eng::ui::Button>() && c->name() == "interface") add("button:interface", c);
        }
    }
    // The interface editor's code, close button and palette.
    if (ieditor && codeeditor) {
        // These objects exist from the building of the scene on, shown or not. add() leaves them
        // out while they are hidden, so the palette's line appears once collected blocks have made
        // it active.
        add("ieditor:code", &codeeditor->object());
        add("ieditor:close", ieditor->findChild("closeieditor"));
        add("iescratchrender", iescratchrender);
    }
    for (auto* cp : world().allOfType<eng::widgets::ColorPicker>())
        for (const char* n : {"Hex", "OK", "Cancel"})
            cp->object().walk([&](eng::Object& c) {
                if (c.name() != n) return true;
                add(std::string("picker:") + n, &c);
                return false;
            });
    // The whole list is compared with the last one printed. One changed line prints all of them
    // again, so the latest block of output is complete by itself.
    if (lines == printedcontrols) return;
    printedcontrols = lines;
    for (auto& l : lines) trace(l);
}

// Asks a newly dropped part whether it may stay where it is. The part decides in spawned(): a
// negative result refuses the place and the reason is returned in text. A refused part is deleted
// after the user has been told.
void vantordeviceeditor::placementcheck() {
    eng::Object* o = initspawned.get();
    // Cleared before the early returns, so one drop is checked once whatever the outcome.
    initspawned = nullptr;
    // The part may have been deleted during the frames of the countdown.
    if (!o || o->destroying()) return;
    auto* ms = o->get<msubsystem>();
    if (!ms) return;
    std::string text;
    if (ms->spawned(text) >= 0) return;
    std::fprintf(stderr, "%s\n", text.c_str());
    // The log and the trace get the reason untranslated, so it reads the same in all languages;
    // the message box translates it. The name has to be read here, before the part is deleted.
    if (trace) trace("refused " + ms->internalname + ": " + text);
    eng::widgets::MessageBox::show(world(), "", language::gettranslation(text),
                                   {{"OK", nullptr}});
    deletethisobject(o);
    // The gizmo and the inspector may still be on the part just removed, so both are cleared with
    // it.
    hidegizmos();
    if (clearinspector) clearinspector();
}

void vantordeviceeditor::quit() {
    // A script being typed counts as an edit of the device.
    storeinterface();
    // Read after storeinterface(), which reports a changed script through setchanged(). Tested
    // earlier, a script typed last could be dropped without the question below.
    if (!changed) {
        leave();
        return;
    }
    eng::widgets::MessageBox::show(world(), "", language::gettranslation("Abandonner le système en cours d'édition ?"),
                                   {{language::gettranslation("Oui"), [this](const auto&) { leave(); }},
                                    {language::gettranslation("Non"), nullptr}});
}

// Reached directly from quit() when nothing changed, or through the "Oui" button. The hooks run
// first, while the objects of the scene they work on still exist.
void vantordeviceeditor::leave() {
    for (auto& f : leavehooks) f();
    // Without this test a call with nothing aside would replace the misystems lists with empty
    // ones.
    if (aside.held) {
        misystems::templates = std::move(aside.templates);
        misystems::ids = std::move(aside.ids);
        misystems::userids = std::move(aside.userids);
        misystems::catnames = std::move(aside.catnames);
        misystems::icons = std::move(aside.icons);
        // Resets held as well, so the next awake() sets the library aside afresh.
        aside = setaside{};
    }
    mdevices.clear();
    world().loadScene(2);  // the start menu
}

// --- registration ---------------------------------------------------------------------------------------

namespace {
namespace r = eng::reflect;
using ed_t = vantordeviceeditor;

// A reference the scene holds as a pointer, read and written as an object or component reference.
template <class T>
auto objectref(T* ed_t::*p) {
    // The getter wraps the plain pointer in a reference and the setter stores what the reference
    // points to, which is null for an empty one. The field itself remains a pointer that does not
    // own its object.
    return std::pair{[p](const ed_t& e) { return eng::Ref<T>(e.*p); }, [p](ed_t& e, const eng::Ref<T>& v) { e.*p = v.get(); }};
}

// Registers a pointer member as a property through objectref(), so that outside readers handle
// references while the class keeps its plain pointers.
template <class T>
void pointerfield(r::TypeBuilder<ed_t>& b, const std::string& name, T* ed_t::*p) {
    auto [get, set] = objectref(p);
    b.property(name, get, set);
}

template <class M>
void constant(r::TypeBuilder<ed_t>& b, const std::string& name, M value) {
    b.readonly(name, [value](const ed_t&) { return value; });
    // readonly() has just appended the member, so the last entry is the constant. Adding anything
    // between the two lines would mark the wrong member as static.
    b.type().members.back().isStatic = true;
}
}  // namespace

// The description is built on the first call, which awake() makes, and kept in a local static;
// later calls return the same pointer.
const r::Type* vantordeviceeditor::reflectType() const {
    static const r::Type* t = [] {
        r::define<mdevice>("vantordeviceeditor.mdevice", r::Kind::Struct)
            .field("parent", &mdevice::parent)
            .field("o", &mdevice::o);
        auto b = r::define<ed_t>("vantordeviceeditor", r::Kind::Component);
        b.base<eng::Component>().component();
        // The scene: statics, then the instance state, then the authored references.
        b.staticField("mdevices", &ed_t::mdevices)
            .property("selectedObjects",
                      [](const ed_t&) {
                          std::vector<eng::Ref<eng::Object>> l;
                          for (eng::Object* o : ed_t::selectedObjects) l.emplace_back(o);
                          return l;
                      },
                      [](ed_t&, const std::vector<eng::Ref<eng::Object>>& l) {
                          // Replaces the whole selection and skips empty references, so the list
                          // read back can be shorter than the one written.
                          ed_t::selectedObjects.clear();
                          for (auto& o : l)
                              if (o) ed_t::selectedObjects.push_back(o.get());
                      });
        // Marks selectedObjects, the member added last, as static; it must stay directly behind
        // that registration.
        b.type().members.back().isStatic = true;
        b.staticField("pleasesetchange", &ed_t::pleasesetchange)
            .staticField("pleasecreatedevicelist", &ed_t::pleasecreatedevicelist)
            .staticField("pleaserefreshtree", &ed_t::pleaserefreshtree)
            .staticField("pleasesectthis", &ed_t::pleasesectthis)
            .staticField("interactdisabled", &ed_t::interactdisabled)
            .staticField("pleasedisableinteract", &ed_t::pleasedisableinteract)
            .staticField("pleaseenableinteract", &ed_t::pleaseenableinteract)
            .staticField("maxheap", &ed_t::maxheap);
        for (auto [name, v] : std::vector<std::pair<const char*, std::int32_t>>{
                 {"MSG_LOADOK", MSG_LOADOK}, {"MSG_SAVEOK", MSG_SAVEOK}, {"MSG_LOADERR", MSG_LOADERR},
                 {"MSG_SAVEERR", MSG_SAVEERR}, {"MSG_LOADING", MSG_LOADING}, {"MSG_SAVING", MSG_SAVING},
                 {"MSG_CLONEOK", MSG_CLONEOK}, {"MSG_DELETING", MSG_DELETING}, {"MSG_DELETEOK", MSG_DELETEOK},
                 {"MSG_DELETEERR", MSG_DELETEERR}})
            constant(b, name, v);
        b.field("changed", &ed_t::changed)
            .field("initspawned", &ed_t::initspawned)
            .field("initspawnedcount", &ed_t::initspawnedcount)
            .field("pleaseinspectoneobject", &ed_t::pleaseinspectoneobject)
            .field("pleaseinspectoneobjectcount", &ed_t::pleaseinspectoneobjectcount)
            .field("pleasecoldstart", &ed_t::pleasecoldstart)
            .field("pleaseinitialize", &ed_t::pleaseinitialize)
            .field("pleaseinitapp", &ed_t::pleaseinitapp)
            .field("msg", &ed_t::msg)
            .field("msgtime", &ed_t::msgtime)
            .field("msgphase", &ed_t::msgphase)
            .field("posmsg", &ed_t::posmsg)
            .field("pleaseshowmsg", &ed_t::pleaseshowmsg)
            .field("pleaseshowmsgduration", &ed_t::pleaseshowmsgduration)
            .field("deltaTime", &ed_t::deltaTime)
            .field("collectcount", &ed_t::collectcount)
            .field("ncollect", &ed_t::ncollect)
            .field("activeGizmo", &ed_t::activeGizmo);  // the kit's id of the active gizmo, "" none
        pointerfield(b, "DeviceTree", &ed_t::DeviceTree);
        // Looked up through the inspect object at each read, so it is empty when there is no such
        // object or it carries no props.
        b.readonly("inspector", [](const ed_t& e) { return eng::Ref<props>(e.inspect ? e.inspect->get<props>() : nullptr); });
        for (auto [name, p] : std::vector<std::pair<const char*, eng::Object* ed_t::*>>{
                 {"inspect", &ed_t::inspect}, {"toolbox", &ed_t::toolbox}, {"toolbox2", &ed_t::toolbox2},
                 {"library", &ed_t::library}, {"playing", &ed_t::playing}, {"stopped", &ed_t::stopped},
                 {"undobutton", &ed_t::undobutton}, {"colorpicker", &ed_t::colorpicker},
                 {"shifttodrag", &ed_t::shifttodrag}})
            pointerfield(b, name, p);
        pointerfield(b, "languageselection", &ed_t::languageselection);
        pointerfield(b, "xyz", &ed_t::xyz);
        // Undo.
        b.field("undos", &ed_t::undos).field("maxundostacklen", &ed_t::maxundostacklen).field("lastundotime", &ed_t::lastundotime);
        // Storage on the service.
        b.field("savedlgmode", &ed_t::savedlgmode)
            .field("loaddlgmode", &ed_t::loaddlgmode)
            .field("saving", &ed_t::saving)
            .field("insavedlg", &ed_t::insavedlg)
            .field("inloaddlg", &ed_t::inloaddlg)
            .field("pleasedosave", &ed_t::pleasedosave)
            .field("lastsavedevicefilename", &ed_t::lastsavedevicefilename)
            .field("lastloadid", &ed_t::lastloadid)
            .field("startloadtime", &ed_t::startloadtime)
            .field("startloadlisttime", &ed_t::startloadlisttime);
        pointerfield(b, "pleaseopendd", &ed_t::pleaseopendd);
        b.field("icon", &ed_t::icon)
            .field("lddoptions", &ed_t::lddoptions)
            .field("lddoptions2", &ed_t::lddoptions2)
            .field("lddoptions3", &ed_t::lddoptions3)
            .field("lddoptions4", &ed_t::lddoptions4)
            .field("lddoptions5", &ed_t::lddoptions5)
            .field("lddoptions6", &ed_t::lddoptions6)
            .field("sddoptions", &ed_t::sddoptions)
            .field("sddoptions2", &ed_t::sddoptions2)
            .field("sddoptions3", &ed_t::sddoptions3);
        pointerfield(b, "filesavedlg", &ed_t::filesavedlg);
        pointerfield(b, "filename2", &ed_t::filename2);
        pointerfield(b, "filesaveok", &ed_t::filesaveok);
        pointerfield(b, "sdd", &ed_t::sdd);
        pointerfield(b, "fileloaddlg", &ed_t::fileloaddlg);
        pointerfield(b, "filename", &ed_t::filename);
        pointerfield(b, "fileloadok", &ed_t::fileloadok);
        pointerfield(b, "ldd", &ed_t::ldd);
        pointerfield(b, "deletebutton", &ed_t::deletebutton);
        // The device's own blocks, read in place in the built-ins' lists.
        b.staticField("catlist", &ed_t::catlist)
            .staticField("catcol", &ed_t::catcol)
            .staticField("blklist", &ed_t::blklist)
            .staticField("blktype", &ed_t::blktype)
            .staticField("blkbkcol", &ed_t::blkbkcol)
            .staticField("blktxcol", &ed_t::blktxcol)
            .staticField("itemlist", &ed_t::itemlist)
            .staticField("itemblk", &ed_t::itemblk);
        pointerfield(b, "codeeditor", &ed_t::codeeditor);
        pointerfield(b, "ieditor", &ed_t::ieditor);
        pointerfield(b, "iescratchrender", &ed_t::iescratchrender);
        pointerfield(b, "interfaceconsole", &ed_t::interfaceconsole);
        pointerfield(b, "IPYforscratckblockdef", &ed_t::IPYforscratckblockdef);
        b.field("pleaseinterfaceblockdefchange", &ed_t::pleaseinterfaceblockdefchange)
            .field("waitpythonend", &ed_t::waitpythonend)
            .field("waitpythoncount", &ed_t::waitpythoncount)
            .property("savelang", [](const ed_t& e) { return e.savelang.value_or(""); },
                      [](ed_t& e, const std::string& v) {
                          // An empty text stands for no saved language in both directions: reading
                          // an unset value gives one, and writing one resets the optional, after
                          // which restorelang() leaves the current language alone.
                          if (v.empty()) e.savelang.reset();
                          else e.savelang = v;
                      })
            .field("pleaseactivatescratchedit", &ed_t::pleaseactivatescratchedit);
        // The parts tree's pending move, held by the drag code.
        b.staticField("pleasedragsrc", &dragui::pleasedragsrc)
            .staticField("pleasedragtarget", &dragui::pleasedragtarget)
            .staticField("draged", &dragui::draged);
        return &b.type();
    }();
    return t;
}
