// The device's own blocks: the interface editor of a block-interface part. The part's Python script declares
// categories and blocks with the device-definition built-ins; about a second after the last edit it runs, in
// the language chosen in the tool bar, and the declared blocks are shown in a palette beside the code.
#include <algorithm>
#include <cstdio>

#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravura.h"
#include "components/scratchinterface.h"
#include "components/substub.h"
#include "core/msubsystem.h"
#include "core/vantordeviceeditor.h"
#include "core/vantormain.h"
#include "deviceeditor/deviceeditorscene.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/draw2d/paintsurface.h"
#include "engine/ui/builders.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/codeeditor.h"
#include "localisation/language.h"
#include "python/adb.h"
#include "python/ipython.h"

std::vector<std::string>& vantordeviceeditor::catlist = Quenlet::AdbFunction::catlist;
std::vector<std::uint32_t>& vantordeviceeditor::catcol = Quenlet::AdbFunction::catcol;
std::vector<std::int32_t>& vantordeviceeditor::blklist = Quenlet::AdbFunction::blklist;
std::vector<std::int32_t>& vantordeviceeditor::blktype = Quenlet::AdbFunction::blktype;
std::vector<std::uint32_t>& vantordeviceeditor::blkbkcol = Quenlet::AdbFunction::blkbkcol;
std::vector<std::uint32_t>& vantordeviceeditor::blktxcol = Quenlet::AdbFunction::blktxcol;
std::vector<std::string>& vantordeviceeditor::itemlist = Quenlet::AdbFunction::itemlist;
std::vector<std::int32_t>& vantordeviceeditor::itemblk = Quenlet::AdbFunction::itemblk;

namespace {

using namespace eng;

// The console's text outlives every scene: the runner and the block editor keep pointing at it.
std::string& consoletext() {
    static std::string t;
    return t;
}

const char* const langcodes[] = {"fr", "en", "cn", "sp", "cl", "cr", "pt"};

// The part kinds whose Python functions the prelude lists, in this order.
const char* const preludekinds[] = {
    "subbasicwheel",      "subsensorcolor",          "subsensordistance",      "subsensorline",
    "subsensorproximity", "subbasicrotation",        "subledonecolor",         "subledrgb",
    "sounds",             "subsensorlightintensity", "subsensorsoundloudness", "subbasicrotationex",
    "ioport",             "sublegoev3brick",         "conveyor",               "subsensortemperature",
    "subsensorwet",       "subbasictranslationex"};

std::string hex(std::uint32_t v, bool eight = false) {
    char b[16];
    std::snprintf(b, sizeof b, eight ? "%08X" : "%X", v);
    return b;
}

Component* componentnamed(Object& o, const std::string& kind) {
    for (Component* c : o.components())
        if (const reflect::Type* t = c ? c->reflectType() : nullptr; t && t->name == kind) return c;
    return nullptr;
}

// The interface part being edited: the single selected object carrying the part.
Object* selectedinterface() {
    auto& sel = vantordeviceeditor::selectedObjects;
    if (sel.size() != 1 || !sel[0] || sel[0]->destroying() || !sel[0]->get<scratchinterface>()) return nullptr;
    return sel[0];
}

// The part the open editor was opened on: its script goes back there even when the selection moved on.
Ref<Object> editedpart;

// The palette's surface and the image showing it. The view draws the palette over the left part of its
// surface only (two thirds of it at scale 1, the rest is the program's): the surface is made wider than
// the image by that much and the image shows the palette's part alone.
Ref<draw2d::PaintSurface> palettesurface;
Ref<ui::RawImage> paletteimage;

void fitpalette() {
    auto* sf = palettesurface.get();
    auto* img = paletteimage.get();
    if (!sf || !img || !img->object().activeInHierarchy()) return;
    const glm::vec4 r = ui::rectOf(img->object()).screenRect();
    const float f = std::clamp(2.0f / 3.0f * iseditor::palettescale, 0.05f, 1.0f);
    const int w = int(r.z / f + 0.5f), h = int(r.w + 0.5f);
    img->uvRect = {0, 0, f, 1};
    if (w > 0 && h > 0 && (w != sf->width() || h != sf->height())) {
        sf->resize(w, h);
        ++display::pleaseinvalidate;
    }
}

}  // namespace

void vantordeviceeditor::interfacetexts(std::string& cats, std::string& blocks) {
    cats.clear();
    blocks.clear();
    for (std::size_t i = 0; i < catlist.size(); ++i) {
        if (i) cats += "\r\n";
        cats += catlist[i] + "#" + std::to_string(i + 1) + "#" + hex(i < catcol.size() ? catcol[i] : 0xffffu);
    }
    static const char* const kinds[] = {"regular#", "value#", "bvalue#"};
    for (std::size_t i = 0; i < blklist.size(); ++i) {
        const std::int32_t k = i < blktype.size() ? blktype[i] : 0;
        std::string label;
        for (std::size_t j = 0; j < itemlist.size() && j < itemblk.size(); ++j)
            if (itemblk[j] >= 0 && std::size_t(itemblk[j]) == i) label += itemlist[j];
        if (i) blocks += "\r\n";
        blocks += std::string(kinds[k >= 0 && k <= 2 ? k : 0]) + std::to_string(std::int64_t(blklist[i]) + 1) + "#" +
                  hex(std::uint32_t(0x20000001u + i), true) + "#" + label + "#" +
                  hex(i < blkbkcol.size() ? blkbkcol[i] : 0xff00ffu) + "#" + hex(i < blktxcol.size() ? blktxcol[i] : 0);
    }
}

std::string vantordeviceeditor::interfaceprelude() {
    std::string name;
    for (auto& d : mdevices)
        if (d.parent == -1 && d.o)
            if (auto* m = d.o->get<midevice>()) name = m->devicename;
    if (name.empty()) return "";
    const std::string module = substub::nametopythonclass(vantormain::tolanguagespecific2(name));
    std::string prelude;
    for (auto& d : mdevices) {
        if (!d.o || d.o->destroying()) continue;
        for (const char* kind : preludekinds)
            if (auto* p = dynamic_cast<stubpart*>(componentnamed(*d.o, kind))) p->getstartprog(prelude, module);
    }
    return prelude;
}

void vantordeviceeditor::openinterfaceeditor() {
    if (!scratchinterface::pleaseopeninterfaceedit) return;
    scratchinterface::pleaseopeninterfaceedit = false;
    Object* o = selectedinterface();
    if (!o) return;
    // Opened on another part while open: what was typed for the first one stays with it.
    storeinterface();
    const std::string prelude = interfaceprelude();
    const std::string& stored = o->get<scratchinterface>()->scratchblockname;
    const std::string text = stored.rfind(prelude, 0) == 0 ? stored : prelude + "\r\n" + stored;
    editedpart = o->ref();
    if (codeeditor) codeeditor->setText(text);
    if (ieditor) ieditor->setActive(true);
    pleaseinterfaceblockdefchange = tick() + 1000;
}

void vantordeviceeditor::_interfaceblockdefchange() { pleaseinterfaceblockdefchange = tick() + 1000; }

void vantordeviceeditor::languagechange() {
    // Only an open editor has a script to run again.
    if (ieditor && ieditor->activeSelf()) pleaseinterfaceblockdefchange = 1;
}

void vantordeviceeditor::clearinterfaceblockdef() {
    zeravura::_iScs.clear();
    zeravura::iSis.clear();
    ++display::pleaseinvalidate;
    Quenlet::AdbFunction::clearLists();
}

void vantordeviceeditor::interfaceblockdefchange() {
    Quenlet::AdbFunction::gvarp["mode"] = "0";
    clearinterfaceblockdef();
    ipython* py = IPYforscratckblockdef;
    if (!py) return;
    // A run still going ends before the next one starts.
    if (py->pythonruning || py->pleaserunpython != 0) py->stop();
    py->prog = codeeditor ? codeeditor->text() : std::string();
    py->sconsole = &consoletext();
    iseditor::sconsole = &consoletext();
    iseditor::disable = true;
    iseditor::drawonlypalette = true;
    waitpythoncount = py->runpythoncount;
    // A run replacing one still waited for keeps the user's language saved then.
    if (!savelang) savelang = language::newlang;
    const int v = languageselection ? languageselection->value() : -1;
    if (v >= 0 && v < 7) language::newlang = langcodes[v];
    vantormain::inpythonedit = true;
    py->run();
    waitpythonend = 1;
}

void vantordeviceeditor::collectinterface() {
    std::string cats, blocks;
    interfacetexts(cats, blocks);
    zeravura::_iScs.clear();
    zeravura::iSis.clear();
    if (!cats.empty()) zeravura::init(cats, blocks, 1);
    ++display::pleaseinvalidate;
    waitpythonend = 0;
    vantormain::inpythonedit = false;
    restorelang();
    pleaseactivatescratchedit = std::max(1, tick());
    if (IPYforscratckblockdef) IPYforscratckblockdef->prog.clear();
}

void vantordeviceeditor::restorelang() {
    if (!savelang) return;
    language::newlang = *savelang;
    savelang.reset();
}

void vantordeviceeditor::onquitieditor() {
    // Nothing of this editor happens once it is closed: no run due, none awaited, no palette to show.
    pleaseinterfaceblockdefchange = 0;
    pleaseactivatescratchedit = 0;
    if (waitpythonend == 1 && IPYforscratckblockdef) IPYforscratckblockdef->stop();
    waitpythonend = 0;
    vantormain::inpythonedit = false;
    restorelang();
    iseditor::drawonlypalette = false;
    clearinterfaceblockdef();
    if (iescratchrender) iescratchrender->setActive(false);
    iseditor::disable = false;
    if (ieditor) ieditor->setActive(false);
    storeinterface();
    editedpart = nullptr;
}

void vantordeviceeditor::storeinterface() {
    Object* o = editedpart.get();
    if (!o || o->destroying() || !codeeditor) return;
    auto* si = o->get<scratchinterface>();
    if (!si) return;
    const std::string text = codeeditor->text();
    if (text == si->scratchblockname) return;
    setchanged();  // the snapshot holds the script before the edit
    si->scratchblockname = text;
}

void vantordeviceeditor::interfacepass() {
    const std::int32_t now = tick();
    if (pleaseactivatescratchedit != 0 && now - pleaseactivatescratchedit >= 100) {
        pleaseactivatescratchedit = 0;
        if (iescratchrender) iescratchrender->setActive(true);
        ++display::pleaseinvalidate;
    }
    if (pleaseinterfaceblockdefchange != 0 && now >= pleaseinterfaceblockdefchange) {
        pleaseinterfaceblockdefchange = 0;
        interfaceblockdefchange();
    }
    if (waitpythonend == 1 && IPYforscratckblockdef && IPYforscratckblockdef->runpythoncount > waitpythoncount)
        collectinterface();
    openinterfaceeditor();
    fitpalette();
    if (interfaceconsole && interfaceconsole->text() != consoletext()) interfaceconsole->setText(consoletext());
}

namespace deviceeditorscene {

void buildinterface(Object* croot, vantordeviceeditor& ed) {
    World& w = croot->world();
    auto tr = [](const std::string& s) { return language::gettranslation(s); };
    auto at = [](Object& o, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size) {
        auto& r = ui::rectOf(o);
        r.setAnchors(anchor, anchor);
        r.setPivot(anchor);
        r.setAnchoredPosition(pos);
        r.setSizeDelta(size);
    };
    // Stretched between two anchors with the offsets of its lower left and upper right corners.
    auto span = [](Object& o, glm::vec2 amin, glm::vec2 amax, glm::vec2 omin, glm::vec2 omax) {
        auto& r = ui::rectOf(o);
        r.setAnchors(amin, amax);
        r.setPivot({0, 1});
        r.setOffsetMin(omin);
        r.setOffsetMax(omax);
    };

    // The editor: title, code, console, close; from under the tool bar down to the part tools, over the
    // library; the palette beside it, clear of the parts tree.
    auto* panel = ui::makePanel(croot, "ieditor", {400, 600}, {0.95f, 0.95f, 0.97f, 1});
    span(panel->object(), {0, 0}, {0, 1}, {10, 60}, {410, -54});
    Object* p = &panel->object();
    auto* title = ui::makeText(p, "title", tr("Editer l'interface"), {330, 30}, 16, text::Align::MiddleLeft);
    at(title->object(), {0, 1}, {10, -6}, {330, 30});
    auto* close = ui::makeButton(p, "closeieditor", tr("Fermer"), {100, 30});
    at(close->object(), {1, 1}, {-8, -6}, {100, 30});
    close->onClick.addListener([e = &ed] { e->onquitieditor(); });
    auto& code = widgets::CodeEditor::make(p, "codeeditor", {380, 400});
    span(code.object(), {0, 0}, {1, 1}, {10, 118}, {-10, -42});
    code.onChanged.addListener([e = &ed](const std::string&) { e->_interfaceblockdefchange(); });
    ed.codeeditor = &code;
    auto* cons = ui::makePanel(p, "console", {380, 100}, {0.1f, 0.1f, 0.12f, 0.9f});
    span(cons->object(), {0, 0}, {1, 0}, {10, 10}, {-10, 110});
    auto* ct = ui::makeText(&cons->object(), "interfaceconsole", "", {368, 92}, 13, text::Align::UpperLeft);
    ct->color = {0.85f, 1, 0.85f, 1};
    ui::stretch(ui::rectOf(ct->object()), {6, 4, 6, 4});
    ed.interfaceconsole = ct;
    p->setActive(false);
    ed.ieditor = p;

    // The palette of the declared blocks: its own paint surface, view and block-editor instance; the view
    // draws the palette alone and takes no pointer input while the interface editor runs.
    Object* sd = w.create("iescratchdisplay");
    auto* surface = sd->add<draw2d::PaintSurface>();
    surface->resize(280, 600);
    auto* view = sd->add<display>();
    auto* vm = sd->add<interpretor>();  // an empty program: the view draws the palette beside it
    view->INTER = Ref<interpretor>(vm);
    auto* holder = ui::makePanel(croot, "iescratchrender", {280, 600}, {1, 1, 1, 1});
    span(holder->object(), {0, 0}, {0, 1}, {420, 60}, {700, -54});
    Object* imgo = ui::makeElement(&holder->object(), "scratchimage", {280, 600});
    ui::stretch(ui::rectOf(*imgo));
    auto* img = imgo->add<ui::RawImage>();
    img->texture = surface->texture();
    img->raycastTarget = false;
    auto* ie = holder->object().add<iseditor>();
    ie->surface = Ref<draw2d::PaintSurface>(surface);
    ie->view = Ref<display>(view);
    ie->viewsize = {280, 600};
    palettesurface = Ref<draw2d::PaintSurface>(surface);
    paletteimage = Ref<ui::RawImage>(img);
    holder->object().setActive(false);
    ed.iescratchrender = &holder->object();

    // The runner of interface scripts, on an object of its own.
    Object* runner = w.create("interfacerunner");
    ed.IPYforscratckblockdef = runner->add<ipython>();
    ed.IPYforscratckblockdef->name = "interface";

    if (ed.languageselection) ed.languageselection->onValueChanged.addListener([e = &ed](int) { e->languagechange(); });
    ed.framesteps[5].push_back([e = &ed] { e->interfacepass(); });
    ed.leavehooks.push_back([e = &ed] {
        editedpart = nullptr;
        e->restorelang();
        vantormain::inpythonedit = false;
        iseditor::drawonlypalette = false;
        iseditor::disable = false;
    });
}

}  // namespace deviceeditorscene
