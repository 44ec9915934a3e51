/*
 * Fits the generic edit kit and its library view to this program's devices. install registers the
 * other functions as handlers on the kit, its libraries and the view, so they run when those ask
 * for a label, a picture, a hit test or a list. The mode passed to install decides the unit of
 * work: msubsystem objects in editormode, msystem objects otherwise. Outside editormode it also
 * takes over item listing and selection, and adds a component that highlights what is under the
 * pointer while Left Shift is held.
 */
#include "deviceeditor/kitadjust.h"

#include <algorithm>
#include <unordered_set>

#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/kit/editkit.h"
#include "engine/kit/focuscamera.h"
#include "engine/kit/highlight.h"
#include "engine/kit/library.h"
#include "engine/kit/libraryview.h"
#include "engine/ui/graphic.h"
#include "engine/widgets/colorpicker.h"
#include "storage/misystems.h"

namespace kitadjust {

std::string libraryname(const std::string& name) { return vantormain::tolanguagespecific2(name); }

// Only names containing '[' go through the translation; others are shown as they are.
std::string buttonlabel(const std::string& name) {
    return name.find('[') != std::string::npos ? vantormain::tolanguagespecific2(name) : name;
}

std::string hoveredlabel(const std::string& name) {
    return name.empty() ? std::string() : "          " + vantormain::tolanguagespecific2(name);
}

// An msystem icon wins over an msubsystem one. Null means neither has an icon, and the button then
// keeps its picture.
std::shared_ptr<eng::Texture2D> buttonpicture(eng::Object& templ) {
    if (auto* m = templ.get<msystem>(); m && m->icon) return m->icon;
    if (auto* s = templ.get<msubsystem>(); s && s->icon) return s->icon;
    return nullptr;
}

eng::kit::RegistrationMode registration(int mode) {
    return mode == editormode ? eng::kit::RegistrationMode::WholeHierarchy : eng::kit::RegistrationMode::RootOnly;
}

bool keephit(eng::Object& hit, int mode) {
    return mode == editormode ? hit.get<msubsystem>() != nullptr : hit.get<msystem>() != nullptr;
}

// Builds the list in order: server devices whose category equals the library's name, then the
// library's own items, then, for the mydevices library without own items, the devices with an
// empty category. The server set keeps devices made into items by an earlier call from counting as
// own.
std::vector<int> libraryitems(eng::kit::Libraries& libs, int library) {
    std::vector<int> out;
    eng::kit::Library* lib = libs.at(library);
    if (!lib) return out;
    std::unordered_set<const eng::Object*> server;
    for (auto& t : misystems::templates)
        if (t.get()) server.insert(t.get());
    // Server device i in this library: its item, made the first time it is listed.
    auto add = [&](std::size_t i) {
        eng::Object* t = misystems::templates[i].get();
        if (!t || t->destroying()) return;
        for (std::size_t k = 0; k < lib->items.size(); ++k)
            if (lib->items[k].templ.get() == t) {
                out.push_back(int(k));
                return;
            }
        auto icon = i < misystems::icons.size() ? misystems::icons[i] : nullptr;
        const int k = libs.addTemplate(library, *t, icon);
        // Fetched again because the passes below still use lib, and adding a template may change
        // what the libraries hold.
        lib = libs.at(library);
        if (k >= 0) out.push_back(k);
    };
    // The shorter length bounds i, so it is valid in both lists; icons is checked separately in
    // add.
    const std::size_t n = std::min(misystems::templates.size(), misystems::catnames.size());
    for (std::size_t i = 0; i < n; ++i)
        if (!misystems::catnames[i].empty() && misystems::catnames[i] == lib->name) add(i);
    bool own = false;
    for (std::size_t k = 0; k < lib->items.size(); ++k)
        if (!server.count(lib->items[k].templ.get())) {
            out.push_back(int(k));
            own = true;
        }
    if (!own && lib->name == misystems::mydevices)
        for (std::size_t i = 0; i < n; ++i)
            if (misystems::catnames[i].empty()) add(i);
    return out;
}

// Replaces each selected object by the devices of its whole branch, climbing until the parent is a
// group or there is no parent. A selected group is not climbed from. Two selected parts of one
// device give that device once.
void devicesof(std::vector<eng::Object*>& selection, bool ignoregroups) {
    if (ignoregroups) return;
    std::vector<eng::Object*> out;
    for (eng::Object* o : selection) {
        if (!o) continue;
        eng::Object* top = o;
        if (!top->get<eng::kit::ObjectGroup>())
            while (top->parent() && !top->parent()->get<eng::kit::ObjectGroup>()) top = top->parent();
        top->walk([&](eng::Object& x) {
            if (x.get<msystem>() && std::find(out.begin(), out.end(), &x) == out.end()) out.push_back(&x);
            return true;
        });
    }
    selection = std::move(out);
}

void shifthover::update() {
    if (!kit || !kit->focusCamera()) return;
    auto& in = world().service<eng::Input>();
    if (!in.getKey(eng::key::LeftShift)) return;
    if (!vantormain::playermode) {
        eng::Object* picker = vantormain::gcolorpicker.get();
        if (vantormain::inscratchedit || vantormain::inpythonedit || (picker && picker->activeInHierarchy()) ||
            eng::widgets::ColorPicker::isShown(world()))
            return;
    }
    auto hits = kit->pick(kit->focusCamera()->rayThrough(in.mousePosition()));
    eng::Object* hit = hits.empty() ? nullptr : hits.front().object;
    if (hit) {
        auto* h = hit->get<eng::kit::Highlight>();
        // A new highlight is only added in this pass; its flags are set on the next update, and
        // the removal below waits until then too.
        if (!h) {
            hit->add<eng::kit::Highlight>();
            return;
        }
        h->bouncing = true;
        h->outline = false;
        h->on = true;
    }
    // With nothing hit, every highlight in the world is removed.
    for (auto* h : world().allOfType<eng::kit::Highlight>())
        if (&h->object() != hit) world().destroy(h);
}

void install(eng::kit::EditKit& kit, eng::kit::LibraryView& view, int mode, std::function<bool()> pickAllowed) {
    auto& libs = kit.libraries();
    libs.displayName.add([](const std::string& n) { return libraryname(n); });
    view.labelText.add([](eng::kit::LibraryItem& it) { return buttonlabel(it.name); });
    // An item without a name leaves the label as it was.
    view.hoveredText.add([&view](eng::kit::LibraryItem& it) {
        if (it.name.empty()) return view.hoveredLabel() ? view.hoveredLabel()->text() : std::string();
        return hoveredlabel(it.name);
    });
    view.buttonUpdate.add([](eng::Object& button, eng::kit::LibraryItem& it) {
        eng::Object* t = it.templ.get();
        auto pic = t ? buttonpicture(*t) : nullptr;
        if (!pic) return;
        if (eng::Object* p = button.findChild("Preview"))
            if (auto* img = p->get<eng::ui::RawImage>()) img->texture = pic;
    });
    kit.registrationMode.add([mode](eng::Object&) { return registration(mode); });
    kit.hitFilter.add([mode](eng::Object& hit) { return keephit(hit, mode); });
    if (pickAllowed) kit.pickAllowed.add(std::move(pickAllowed));
    // In editormode the libraries' own item order and the kit's own selection stay in force.
    if (mode == editormode) return;
    // These handlers hold libs and kit by reference, so both must outlive any call to them.
    libs.itemsOf.add([&libs](int library) { return libraryitems(libs, library); });
    kit.resolveSelection.add([&kit](std::vector<eng::Object*>& sel) { devicesof(sel, kit.ignoreObjectGroups); });
    if (!kit.object().get<shifthover>()) kit.object().add<shifthover>()->kit = &kit;
}

}  // namespace kitadjust
