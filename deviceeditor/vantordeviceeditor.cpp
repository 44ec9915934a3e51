// The device editor's start and per-frame pass: countdowns of the tree and the device list, the placement
// check of a part just dropped, interaction requests from the parts, and the way back to the start menu.
#include "core/vantordeviceeditor.h"

#include "blocks/iseditor.h"
#include "core/msubsystem.h"
#include "core/props.h"
#include "core/uiprop.h"
#include "core/vantormain.h"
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
    std::vector<eng::Ref<eng::Object>> templates;
    std::vector<std::int32_t> ids;
    std::vector<std::string> userids, catnames;
    std::vector<std::shared_ptr<eng::Texture2D>> icons;
    bool held = false;
} aside;

}  // namespace

void vantordeviceeditor::awake() {
    if (!aside.held) {
        aside.templates = std::move(misystems::templates);
        aside.ids = std::move(misystems::ids);
        aside.userids = std::move(misystems::userids);
        aside.catnames = std::move(misystems::catnames);
        aside.icons = std::move(misystems::icons);
        aside.held = true;
    }
    misystems::templates.clear();
    misystems::ids.clear();
    misystems::userids.clear();
    misystems::catnames.clear();
    misystems::icons.clear();
    maxheap = 0;
    selectedObjects.clear();
    mdevices.clear();
    pleasecreatedevicelist = pleaserefreshtree = 0;
    pleasesectthis = nullptr;
    pleasesetchange = false;
    interactdisabled = false;
    if (kit) kit->multiSelection = false;
    world().setAutoSimulation(false);
    vantormainmenustate::mode = 2;
    pleaseinitapp = true;
}

// What needs the scene's authored objects, made after the controller.
void vantordeviceeditor::start() {
    if (languageselection) {
        static const char* codes[] = {"fr", "en", "cn", "sp", "cl", "cr", "pt"};
        for (int i = 0; i < 7; ++i)
            if (language::newlang == codes[i]) languageselection->setValueWithoutNotify(i);
    }
    if (shifttodrag) shifttodrag->setActive(false);
    if (colorpicker) colorpicker->setActive(true);
    if (!xyz) {
        auto all = world().allOfType<::xyz>();
        if (!all.empty()) xyz = all.front();
    }
}

void vantordeviceeditor::onDestroy() {
    mdevices.clear();
    selectedObjects.clear();
    // The interface language and the block editor's statics as the rest of the application expects them.
    restorelang();
    vantormain::inpythonedit = false;
    iseditor::drawonlypalette = false;
    iseditor::disable = false;
}

void vantordeviceeditor::update() {
    auto steps = [this](int n) {
        auto it = framesteps.find(n);
        if (it != framesteps.end())
            for (auto& f : it->second) f();
    };
    // 1. The colour picker in front: no gizmo over it.
    if (eng::widgets::ColorPicker::isShown(world())) hidegizmos();
    // 2. An inspector edit is recorded once it is written.
    if (pleasesetchange) {
        pleasesetchange = false;
        pushundo();
    }
    // 3. Tree colours.
    steps(3);
    // 4.
    if (pleaserefreshtree > 0) {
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
    if (pleaseenableinteract) {
        pleaseenableinteract = false;
        enablesceneinteract();
    }
    // 8.
    if (pleasecreatedevicelist > 0) {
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
        pleaseinitapp = false;
        if (kit) {
            kit->preDragUpdate.add([this](eng::kit::Gizmo&, int) { endchange(); });
            kit->dragUpdate.add([this](eng::kit::Gizmo&, int) { change(); });
        }
        refreshtree();
    }
    // 12.
    if (pleasedosave && (msgphase == 1 || msgphase == 2)) {
        pleasedosave = false;
        dosave();
    }
    keepddopen();
    listanswer();
    // 13.
    if (pleaseinspectoneobject) {
        if (--pleaseinspectoneobjectcount <= 0) {
            eng::Object* o = pleaseinspectoneobject.get();
            pleaseinspectoneobject = nullptr;
            if (inspectobject) inspectobject(o);
        }
    }
    // 14.
    if (pleasecoldstart > 0 && --pleasecoldstart == 0)
        for (auto& d : mdevices)
            if (auto* ms = d.o ? d.o->get<msubsystem>() : nullptr) {
                ms->coldstart();
                ms->saveinitial();
            }
    if (pleaseinitialize > 0 && --pleaseinitialize == 0)
        for (auto& d : mdevices)
            if (auto* ms = d.o ? d.o->get<msubsystem>() : nullptr) ms->initialize();
    // 15.
    if (initspawnedcount > 0) {
        --initspawnedcount;
        if (initspawnedcount == 0) placementcheck();
    }
    // 16.
    saveanswer();
    downloadanswer();
    // 17.
    deltaTime += (float(world().clock().unscaledDeltaTime()) - deltaTime) * 0.1f;
    printcontrols();
}

// "control NAME X Y W H" (window pixels, y from the top) of the tool bar buttons, the shown preview
// buttons and the tree items, printed again whenever one of them moves, comes or goes: window checks click
// by name.
void vantordeviceeditor::printcontrols() {
    if (!trace) return;
    const float h = float(world().service<eng::RenderSystem>().screenHeight());
    std::vector<std::string> lines;
    auto add = [&](const std::string& name, eng::Object* o) {
        if (!o || !o->activeInHierarchy()) return;
        glm::vec4 r = eng::ui::rectOf(*o).screenRect();
        char b[160];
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
            for (int k = 1; content && k < content->childCount(); ++k)
                add("library:" + std::to_string(k - 1), content->child(k));
        }
        if (eng::Object* bp = libraryview->buttonParent()) {
            auto& libs = kit->libraries();
            auto* lib = libs.at(libs.active());
            std::vector<int> all;
            for (int i = 0; lib && i < int(lib->items.size()); ++i) all.push_back(i);
            auto shown = libs.itemsOf.invokeOr(all, libs.active());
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
    eng::widgets::MessageBox* top = nullptr;
    for (auto* b : world().allOfType<eng::widgets::MessageBox>())
        if (b->object().activeInHierarchy()) top = b;
    if (top)
        for (eng::Object* b : top->buttonObjects())
            if (auto* t = b->getInChildren<eng::ui::Text>(true)) add("box:" + t->text(), b);
    // The inspector's controls by row label (blanks as "_"), and the colour picker's while it is open.
    if (auto* p = inspect ? inspect->get<props>() : nullptr) {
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
    if (lines == printedcontrols) return;
    printedcontrols = lines;
    for (auto& l : lines) trace(l);
}

void vantordeviceeditor::placementcheck() {
    eng::Object* o = initspawned.get();
    initspawned = nullptr;
    if (!o || o->destroying()) return;
    auto* ms = o->get<msubsystem>();
    if (!ms) return;
    std::string text;
    if (ms->spawned(text) >= 0) return;
    std::fprintf(stderr, "%s\n", text.c_str());
    if (trace) trace("refused " + ms->internalname + ": " + text);
    eng::widgets::MessageBox::show(world(), "", language::gettranslation(text),
                                   {{"OK", nullptr}});
    deletethisobject(o);
    hidegizmos();
    if (clearinspector) clearinspector();
}

void vantordeviceeditor::quit() {
    // A script being typed counts as an edit of the device.
    storeinterface();
    if (!changed) {
        leave();
        return;
    }
    eng::widgets::MessageBox::show(world(), "", language::gettranslation("Abandonner le système en cours d'édition ?"),
                                   {{language::gettranslation("Oui"), [this](const auto&) { leave(); }},
                                    {language::gettranslation("Non"), nullptr}});
}

void vantordeviceeditor::leave() {
    for (auto& f : leavehooks) f();
    if (aside.held) {
        misystems::templates = std::move(aside.templates);
        misystems::ids = std::move(aside.ids);
        misystems::userids = std::move(aside.userids);
        misystems::catnames = std::move(aside.catnames);
        misystems::icons = std::move(aside.icons);
        aside = setaside{};
    }
    mdevices.clear();
    world().loadScene(2);  // the start menu
}
