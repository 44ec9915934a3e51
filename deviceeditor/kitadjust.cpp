#include "deviceeditor/kitadjust.h"

#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/kit/editkit.h"
#include "engine/kit/library.h"
#include "engine/kit/libraryview.h"
#include "engine/ui/graphic.h"

namespace kitadjust {

std::string libraryname(const std::string& name) { return vantormain::tolanguagespecific2(name); }

std::string buttonlabel(const std::string& name) {
    return name.find('[') != std::string::npos ? vantormain::tolanguagespecific2(name) : name;
}

std::string hoveredlabel(const std::string& name) {
    return name.empty() ? std::string() : "          " + vantormain::tolanguagespecific2(name);
}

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

void install(eng::kit::EditKit& kit, eng::kit::LibraryView& view, int mode, std::function<bool()> pickAllowed) {
    auto& libs = kit.libraries();
    libs.displayName.add([](const std::string& n) { return libraryname(n); });
    view.labelText.add([](eng::kit::LibraryItem& it) { return buttonlabel(it.name); });
    view.hoveredText.add([](eng::kit::LibraryItem& it) { return hoveredlabel(it.name); });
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
}

}  // namespace kitadjust
