// Reflection of the widget kinds a screen may author or clone (World::instantiate): their members,
// references to their own parts included, so a copy drives its own knob and label.
#include <mutex>

#include "engine/core/reflect.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/reflecthelpers.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/scrollrect.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/carousel.h"
#include "engine/widgets/codeeditor.h"
#include "engine/widgets/colorpicker.h"
#include "engine/widgets/filedialog.h"
#include "engine/widgets/joystick.h"
#include "engine/widgets/logpanel.h"
#include "engine/widgets/messagebox.h"
#include "engine/widgets/radialslider.h"
#include "engine/widgets/treeview.h"

namespace eng::ui {
// Declared by hand so that define() can register the ui types ahead of the widgets that refer to
// them.
void registerUiTypes();
}

namespace eng::widgets {

namespace {
// Passed as the last argument of every define call below, so all widget types are registered under
// the same name.
const char* M = "vantor_engine";

using ui::reflecthelpers::eventGet;
using ui::reflecthelpers::eventSet;
using ui::reflecthelpers::refGet;
using ui::reflecthelpers::refSet;

// A pointer member to an object, travelling as a reference.
template <class C>
auto objGet(eng::Object* C::*f) {
    // The member pointer is captured by value, so the returned getter can outlive this call. A
    // null member becomes an empty reference.
    return [f](const C& c) { return c.*f ? Ref<Object>(c.*f) : Ref<Object>(); };
}
template <class C>
auto objSet(eng::Object* C::*f) {
    // Stores the bare pointer the reference resolves to: the widget does not own the object, and
    // an empty reference clears the member.
    return [f](C& c, const Ref<Object>& o) { c.*f = o.get(); };
}
}  // namespace

// The widgets' headers name this struct as a friend, as RadialSlider and MessageBox do, which is
// why private members such as knob_ and closed_ can be bound here. A helper outside the struct
// would not have that access.
struct WidgetTypes {
    // Runs once, through registerWidgetTypes(). It must not call reflectType() on a widget, since
    // that would enter the same once_flag again while it is still held.
    static void define() {
        using namespace reflect;
        ui::registerUiTypes();
        using R = RadialSlider;
        // The range and value go through the setters so that clamping and the knob follow. A value
        // given before its range is clamped to the old one: 5 under the default 0..1 becomes 1.
        // Writing the value does not notify, but writing either end goes through setRange, which
        // asks for notification. place() skips a null knob or label, so these setters also work
        // before the references are filled in.
        reflect::define<R>("eng.widgets.RadialSlider", Kind::Component, M)
            .base<Component>()
            .component()
            .field("startAngle", &R::startAngle)
            .field("sweep", &R::sweep)
            .field("wholeNumbers", &R::wholeNumbers)
            .field("interactable", &R::interactable)
            .property("minValue", [](const R& r) { return r.minValue(); },
                      [](R& r, float v) { r.setRange(v, r.maxValue()); })
            .property("maxValue", [](const R& r) { return r.maxValue(); },
                      [](R& r, float v) { r.setRange(r.minValue(), v); })
            .property("value", [](const R& r) { return r.value(); }, [](R& r, float v) { r.setValueWithoutNotify(v); })
            .property("knob", refGet(&R::knob_), refSet(&R::knob_))
            .property("label", refGet(&R::label_), refSet(&R::label_))
            .property("onValueChanged", eventGet(&R::onValueChanged), eventSet(&R::onValueChanged));
        using J = Joystick;
        // Both axes are written through their setters rather than bound as fields, so whatever the
        // setters do beside storing the number also happens on a copy.
        reflect::define<J>("eng.widgets.Joystick", Kind::Component, M)
            .base<Component>()
            .component()
            .property("horizontal", [](const J& j) { return j.horizontal(); }, [](J& j, float v) { j.setHorizontal(v); })
            .property("vertical", [](const J& j) { return j.vertical(); }, [](J& j, float v) { j.setVertical(v); })
            .property("onMoved", eventGet(&J::onMoved), eventSet(&J::onMoved));
        using C = CarouselCell;
        // The item is an object pointer and travels as a reference, with null as an empty one, in
        // the same way as objGet and objSet do it.
        reflect::define<C>("eng.widgets.CarouselCell", Kind::Component, M)
            .base<Component>()
            .component()
            .field("position", &C::position)
            .field("label", &C::label)
            .property("item", [](const C& c) { return c.item ? Ref<Object>(c.item) : Ref<Object>(); },
                      [](C& c, const Ref<Object>& o) { c.item = o.get(); })
            .field("listIndex", &C::listIndex)
            .field("kind", &C::kind);
        using Ca = Carousel;
        // The private offset_ and strip_ are registered as "offset" and "cells". The registered
        // names are separate from the C++ ones, so renaming a member leaves the names here as they
        // are.
        reflect::define<Ca>("eng.widgets.Carousel", Kind::Component, M)
            .base<Component>()
            .component()
            .field("vertical", &Ca::vertical)
            .field("gap", &Ca::gap)
            .field("cellSize", &Ca::cellSize)
            .field("selectedIndex", &Ca::selectedIndex)
            .field("offset", &Ca::offset_)
            .property("cells", objGet(&Ca::strip_), objSet(&Ca::strip_))
            .property("onCellPressed", eventGet(&Ca::onCellPressed), eventSet(&Ca::onCellPressed));
        using TI = TreeView::Item;
        // A plain struct: it has neither a base nor the component mark, and no reflectType() of
        // its own. It is defined before the series and the tree that hold such data.
        reflect::define<TI>("eng.widgets.TreeViewItem", Kind::Struct, M)
            .field("id", &TI::id)
            .field("name", &TI::name)
            .field("status", &TI::status)
            .field("statusColor", &TI::statusColor)
            .field("checked", &TI::checked)
            .field("expanded", &TI::expanded);
        using TS = TreeView::Series;
        reflect::define<TS>("eng.widgets.TreeViewSeries", Kind::Struct, M).field("id", &TS::id).field("items", &TS::items);
        using T = TreeView;
        // The series are the tree's data, while content refers to an object in the scene.
        // currentItem is registered too, so the selection is part of what a copy receives.
        reflect::define<T>("eng.widgets.TreeView", Kind::Component, M)
            .base<Component>()
            .component()
            .field("series", &T::series)
            .field("itemHeight", &T::itemHeight)
            .field("indent", &T::indent)
            .field("currentItem", &T::current_)
            .property("content", objGet(&T::content_), objSet(&T::content_))
            .property("onItemSelected", eventGet(&T::onItemSelected), eventSet(&T::onItemSelected));
        using CE = CodeEditor;
        // Besides the references to its parts, the editor registers its pending work. A copy taken
        // between a change and its handling therefore receives pendingType_ and refresh_ as they
        // stood.
        reflect::define<CE>("eng.widgets.CodeEditor", Kind::Component, M)
            .base<Component>()
            .component()
            .property("field", refGet(&CE::field_), refSet(&CE::field_))
            .property("highlightBar", refGet(&CE::highlightBar_), refSet(&CE::highlightBar_))
            .property("scroll", refGet(&CE::scroll_), refSet(&CE::scroll_))
            .field("highlightedLine", &CE::highlight_)
            .field("pendingType", &CE::pendingType_)
            .field("pendingRefresh", &CE::refresh_)
            .property("onChanged", eventGet(&CE::onChanged), eventSet(&CE::onChanged));
        using L = LogPanel;
        reflect::define<L>("eng.widgets.LogPanel", Kind::Component, M)
            .base<Component>()
            .component()
            .field("maxLines", &L::maxLines)
            .property("text", refGet(&L::text_), refSet(&L::text_))
            .property("scroll", refGet(&L::scroll_), refSet(&L::scroll_));
        using MB = MessageBox;
        // The button actions are not registered, so a copy made from these members has no
        // callbacks. The button and field lists, bound_ and the long-text state are left out as
        // well; bind() finds the buttons and fields again among the copy's own children.
        reflect::define<MB>("eng.widgets.MessageBox", Kind::Component, M)
            .base<Component>()
            .component()
            .field("title", &MB::title)
            .field("text", &MB::text)
            .field("popup", &MB::popup)
            .field("closed", &MB::closed_)
            .property("cover", objGet(&MB::cover_), objSet(&MB::cover_));
        using CP = ColorPicker;
        // Hue, saturation and brightness are kept beside the colour because they cannot always be
        // worked out from it: a grey has no hue. The four sliders are exposed as general component
        // references, and the dynamic_cast in each setter leaves null when the reference is empty
        // or names a component that is not a Slider. The indices 0..3 stand for red, green, blue
        // and alpha.
        reflect::define<CP>("eng.widgets.ColorPicker", Kind::Component, M)
            .base<Component>()
            .component()
            .field("color", &CP::color_)
            .field("hue", &CP::h_)
            .field("saturation", &CP::s_)
            .field("brightness", &CP::v_)
            .field("closed", &CP::closed_)
            .property("cover", objGet(&CP::cover_), objSet(&CP::cover_))
            .property("chart", objGet(&CP::chart_), objSet(&CP::chart_))
            .property("hueStrip", objGet(&CP::hue_), objSet(&CP::hue_))
            .property("red", [](const CP& c) { return Ref<Component>(c.sliders_[0]); },
                      [](CP& c, const Ref<Component>& r) { c.sliders_[0] = dynamic_cast<ui::Slider*>(r.get()); })
            .property("green", [](const CP& c) { return Ref<Component>(c.sliders_[1]); },
                      [](CP& c, const Ref<Component>& r) { c.sliders_[1] = dynamic_cast<ui::Slider*>(r.get()); })
            .property("blue", [](const CP& c) { return Ref<Component>(c.sliders_[2]); },
                      [](CP& c, const Ref<Component>& r) { c.sliders_[2] = dynamic_cast<ui::Slider*>(r.get()); })
            .property("alpha", [](const CP& c) { return Ref<Component>(c.sliders_[3]); },
                      [](CP& c, const Ref<Component>& r) { c.sliders_[3] = dynamic_cast<ui::Slider*>(r.get()); })
            .property("hex", refGet(&CP::hex_), refSet(&CP::hex_))
            .property("swatch", refGet(&CP::swatch_), refSet(&CP::swatch_));
        using FE = FileDialog::Entry;
        // One row of the dialog's list, again a plain struct, defined before the dialog whose
        // entries are registered below.
        reflect::define<FE>("eng.widgets.FileDialogEntry", Kind::Struct, M)
            .field("name", &FE::name)
            .field("date", &FE::date)
            .field("id", &FE::id)
            .field("owner", &FE::owner)
            .field("icon", &FE::icon);
        using FD = FileDialog;
        // Settings, labels and entries only: unlike the colour picker, no reference to a part of
        // the dialog and no event is registered here.
        reflect::define<FD>("eng.widgets.FileDialog", Kind::Component, M)
            .base<Component>()
            .component()
            .field("save", &FD::save)
            .field("serverList", &FD::serverList)
            .field("filters", &FD::filters)
            .field("allowAllFiles", &FD::allowAllFiles)
            .field("startFolder", &FD::startFolder)
            .field("language", &FD::language)
            .field("title", &FD::title)
            .field("selectLabel", &FD::selectLabel)
            .field("cancelLabel", &FD::cancelLabel)
            .field("deleteLabel", &FD::deleteLabel)
            .field("entries", &FD::entries)
            .field("userId", &FD::userId);
    }
};

namespace {
void registerWidgetTypes() {
    // Threads that arrive together wait until define() has finished, so none of them looks up a
    // half-registered type. If define() throws, the flag stays unset and the next call tries
    // again.
    static std::once_flag once;
    std::call_once(once, WidgetTypes::define);
}
}  // namespace

// Registration happens at the first reflectType() call on any widget listed below, not at program
// start. The class must declare the override, and the lookup goes by C++ type, so the registered
// name plays no part in it.
#define ENG_WIDGET_TYPE(T)                          \
    const reflect::Type* T::reflectType() const {   \
        registerWidgetTypes();                      \
        return reflect::Registry::global().of<T>(); \
    }
// A new widget component needs both a block in define() and a line here; without the block the
// lookup has no entry to find. Item, Series and Entry are structs and have no line.
ENG_WIDGET_TYPE(RadialSlider)
ENG_WIDGET_TYPE(Joystick)
ENG_WIDGET_TYPE(CarouselCell)
ENG_WIDGET_TYPE(Carousel)
ENG_WIDGET_TYPE(TreeView)
ENG_WIDGET_TYPE(CodeEditor)
ENG_WIDGET_TYPE(LogPanel)
ENG_WIDGET_TYPE(MessageBox)
ENG_WIDGET_TYPE(ColorPicker)
ENG_WIDGET_TYPE(FileDialog)

}  // namespace eng::widgets
