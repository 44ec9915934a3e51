// Reflection of the widget kinds a screen may author or clone (World::instantiate): their members,
// references to their own parts included, so a copy drives its own knob and label.
#include <mutex>

#include "engine/core/reflect.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/reflecthelpers.h"
#include "engine/widgets/carousel.h"
#include "engine/widgets/joystick.h"
#include "engine/widgets/radialslider.h"

namespace eng::ui {
void registerUiTypes();
}

namespace eng::widgets {

namespace {
const char* M = "vantor_engine";

using ui::reflecthelpers::eventGet;
using ui::reflecthelpers::eventSet;
using ui::reflecthelpers::refGet;
using ui::reflecthelpers::refSet;
}  // namespace

struct WidgetTypes {
    static void define() {
        using namespace reflect;
        ui::registerUiTypes();
        using R = RadialSlider;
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
        reflect::define<J>("eng.widgets.Joystick", Kind::Component, M)
            .base<Component>()
            .component()
            .property("horizontal", [](const J& j) { return j.horizontal(); }, [](J& j, float v) { j.setHorizontal(v); })
            .property("vertical", [](const J& j) { return j.vertical(); }, [](J& j, float v) { j.setVertical(v); })
            .property("onMoved", eventGet(&J::onMoved), eventSet(&J::onMoved));
        using C = CarouselCell;
        reflect::define<C>("eng.widgets.CarouselCell", Kind::Component, M)
            .base<Component>()
            .component()
            .field("position", &C::position)
            .field("label", &C::label)
            .property("item", [](const C& c) { return c.item ? Ref<Object>(c.item) : Ref<Object>(); },
                      [](C& c, const Ref<Object>& o) { c.item = o.get(); })
            .field("listIndex", &C::listIndex)
            .field("kind", &C::kind);
    }
};

namespace {
void registerWidgetTypes() {
    static std::once_flag once;
    std::call_once(once, WidgetTypes::define);
}
}  // namespace

#define ENG_WIDGET_TYPE(T)                          \
    const reflect::Type* T::reflectType() const {   \
        registerWidgetTypes();                      \
        return reflect::Registry::global().of<T>(); \
    }
ENG_WIDGET_TYPE(RadialSlider)
ENG_WIDGET_TYPE(Joystick)
ENG_WIDGET_TYPE(CarouselCell)

}  // namespace eng::widgets
