// Reflection of the widget kinds a screen may author or clone (World::instantiate): their members,
// references to their own parts included, so a copy drives its own knob and label.
#include <mutex>

#include "engine/core/reflect.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"
#include "engine/widgets/carousel.h"
#include "engine/widgets/joystick.h"
#include "engine/widgets/radialslider.h"

namespace eng::ui {
void registerUiTypes();
}

namespace eng::widgets {

namespace {
const char* M = "vantor_engine";

template <class C, class P>
auto refGet(P* C::*f) {
    return [f](const C& c) { return Ref<Component>(c.*f); };
}
template <class C, class P>
auto refSet(P* C::*f) {
    return [f](C& c, const Ref<Component>& r) { c.*f = dynamic_cast<P*>(r.get()); };
}
template <class C, class E>
auto eventGet(E C::*e) {
    return [e](const C& c) {
        auto v = (c.*e).authored;
        for (auto& a : v) a.readFrom = Ref<Component>(const_cast<C*>(&c));
        return v;
    };
}
template <class C, class E>
auto eventSet(E C::*e) {
    return [e](C& c, const std::vector<ui::AuthoredCall>& v) {
        auto calls = v;
        ui::retargetAuthored(calls, c);
        (c.*e).authored = std::move(calls);
    };
}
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
