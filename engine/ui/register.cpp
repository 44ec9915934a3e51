// Reflection of the interface kinds: every component with its members, references included, so cloning
// (World::instantiate), prefabs and the inspector read one table. Code-added event listeners are not
// members: clones start without them.
#include <memory>
#include <mutex>

#include "engine/core/reflect.h"
#include "engine/render/register.h"
#include "engine/ui/builders.h"
#include "engine/ui/panelanimator.h"
#include "engine/ui/reflecthelpers.h"

namespace eng::ui {

namespace {

// Passed as the third argument of every define in this file, so all the interface kinds are
// registered under the same string.
const char* M = "vantor_engine";

using reflecthelpers::eventGet;
using reflecthelpers::eventSet;
using reflecthelpers::refGet;
using reflecthelpers::refSet;

// Registers Text, whose members are reached in two ways. text, fontSize, alignment, richText and
// showsUserInput are written through setters of Text, while family, monospace, style, wrap,
// truncate and lineSpacing are written straight into the nested settings struct, with no setter in
// between. registerAll calls this after Graphic, the base named here, and before MeshLabel, which
// names Text as its base.
void defineText() {
    using T = Text;
    // The member names are the keys of the table and need not match the C++ names: "font" stands
    // for settings.family, "bold" and "italic" for two flags inside settings.style.
    reflect::define<Text>("eng.ui.Text", reflect::Kind::Component, M)
            .base<Graphic>()
            .component()
            .property("text", &T::text, [](T& t, const std::string& s) { t.setText(s); })
            .property("fontSize", &T::fontSize, &T::setFontSize)
            .property("alignment", &T::alignment, &T::setAlignment)
            .property("richText", &T::richText, &T::setRichText)
            .property("font", [](const T& t) { return t.settings.family; },
                      [](T& t, const std::string& f) { t.settings.family = f; })
            .property("monospace", [](const T& t) { return t.settings.monospace; },
                      [](T& t, bool on) { t.settings.monospace = on; })
            .property("bold", [](const T& t) { return t.settings.style.bold; },
                      [](T& t, bool on) { t.settings.style.bold = on; })
            .property("italic", [](const T& t) { return t.settings.style.italic; },
                      [](T& t, bool on) { t.settings.style.italic = on; })
            .property("wrap", [](const T& t) { return t.settings.wrap; }, [](T& t, bool on) { t.settings.wrap = on; })
            .property("truncate", [](const T& t) { return t.settings.truncate; },
                      [](T& t, bool on) { t.settings.truncate = on; })
            .property("lineSpacing", [](const T& t) { return t.settings.lineSpacing; },
                      [](T& t, float v) { t.settings.lineSpacing = v; })
            .property("showsUserInput", &T::showsUserInput, &T::setShowsUserInput);
}

// Registers LayoutGroup, the base shared by the horizontal and vertical groups. It is defined
// without component(), as Graphic and Selectable are, because here it serves only as a base.
void defineGroup() {
    using T = LayoutGroup;
    // Padding travels as one vec4 in the order left, right, top, bottom, so (10, 20, 5, 0) means
    // left 10, right 20, top 5, bottom 0. The setter fills the padding by position from a brace
    // list; getter and setter must keep the same order or a copied group would come out with its
    // sides swapped.
    reflect::define<LayoutGroup>("eng.ui.LayoutGroup", reflect::Kind::Component, M)
            .base<Component>()
            .property("padding", [](const T& g) { return glm::vec4(g.padding.left, g.padding.right, g.padding.top, g.padding.bottom); },
                      [](T& g, const glm::vec4& p) { g.padding = {p.x, p.y, p.z, p.w}; })
            .field("spacing", &T::spacing)
            .field("childAlignment", &T::childAlignment)
            .field("childControlWidth", &T::childControlWidth)
            .field("childControlHeight", &T::childControlHeight)
            .field("childForceExpandWidth", &T::childForceExpandWidth)
            .field("childForceExpandHeight", &T::childForceExpandHeight);
}

// Fills the reflection table, run through registerUiTypes. Bases are defined ahead of the kinds
// that name them: Graphic before Image, RawImage and Text, Selectable before the controls,
// LayoutGroup before its two variants. Members given with field are read and written directly;
// those given with property go through a getter and a setter, which is the form to use when a
// write must do more than store the value.
void registerAll() {
    using namespace reflect;
    registerRenderTypes();  // Texture2D, colours, vectors

    // Sprite is a class handled through shared_ptr, not a component, so the table also has to know
    // how to create one and how to reach the object behind the pointer. type() ends the chain with
    // the descriptor itself, kept by reference so that the hooks below are set on the registered
    // entry and not on a copy.
    auto& sprite = define<Sprite>("eng.ui.Sprite", Kind::Class, M)
                       .field("name", &Sprite::name)
                       .field("texture", &Sprite::texture)
                       .field("rect", &Sprite::rect)
                       .field("border", &Sprite::border)
                       .field("pivot", &Sprite::pivot)
                       .type();
    sprite.make = [] { return std::any(std::make_shared<Sprite>()); };
    // Unwraps a shared_ptr held in the any to the raw Sprite. The pointer form of any_cast gives
    // null instead of throwing when the any holds another type, and an empty shared_ptr also ends
    // as nullptr, so callers must expect null.
    sprite.instance = [](const std::any& v) -> void* {
        auto* p = std::any_cast<std::shared_ptr<Sprite>>(&v);
        return p ? p->get() : nullptr;
    };
    // Ties the shared_ptr type to the same descriptor, so a member declared as shared_ptr<Sprite>
    // leads to Sprite's own table.
    Registry::global().alias(typeid(std::shared_ptr<Sprite>), sprite);

    // One authored entry of an event, the element of the lists that eventGet and eventSet pass
    // around. readFrom, which eventGet fills in on each entry, is not listed, so it is not part of
    // the data seen through this table.
    define<AuthoredCall>("eng.ui.AuthoredCall", Kind::Struct, M)
        .field("target", &AuthoredCall::target)
        .field("method", &AuthoredCall::method);

    // Described as a struct because Selectable hands it over whole, as the value of its "colors"
    // property.
    define<ColorBlock>("eng.ui.ColorBlock", Kind::Struct, M)
        .field("normalColor", &ColorBlock::normalColor)
        .field("highlightedColor", &ColorBlock::highlightedColor)
        .field("pressedColor", &ColorBlock::pressedColor)
        .field("selectedColor", &ColorBlock::selectedColor)
        .field("disabledColor", &ColorBlock::disabledColor)
        .field("colorMultiplier", &ColorBlock::colorMultiplier)
        .field("fadeDuration", &ColorBlock::fadeDuration);

    // Written through setters, since a changed anchor, pivot or size must also reach the
    // Transform's local position. anchoredPosition is listed after the values it is measured
    // against. offsetMin and offsetMax are left out because they hold no data of their own: they
    // follow from anchors, pivot, size and position.
    define<RectTransform>("eng.ui.RectTransform", Kind::Component, M)
        .base<Component>()
        .component()
        .property("anchorMin", &RectTransform::anchorMin, &RectTransform::setAnchorMin).exposed()
        .property("anchorMax", &RectTransform::anchorMax, &RectTransform::setAnchorMax).exposed()
        .property("pivot", &RectTransform::pivot, &RectTransform::setPivot).exposed()
        .property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::setSizeDelta).exposed()
        .property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::setAnchoredPosition)
        .exposed();
    define<Canvas>("eng.ui.Canvas", Kind::Component, M)
        .base<Component>()
        .component()
        .field("renderMode", &Canvas::renderMode)
        .field("sortingOrder", &Canvas::sortingOrder)
        .field("overrideSorting", &Canvas::overrideSorting)
        .field("scaleFactor", &Canvas::scaleFactor);
    // scaleFactor here is the scaler's own member, separate from the Canvas member of the same
    // name; each is stored and copied on its own.
    define<CanvasScaler>("eng.ui.CanvasScaler", Kind::Component, M)
        .base<Component>()
        .component()
        .field("mode", &CanvasScaler::mode)
        .field("scaleFactor", &CanvasScaler::scaleFactor)
        .field("referenceResolution", &CanvasScaler::referenceResolution)
        .field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
    define<CanvasGroup>("eng.ui.CanvasGroup", Kind::Component, M)
        .base<Component>()
        .component()
        .field("alpha", &CanvasGroup::alpha)
        .field("interactable", &CanvasGroup::interactable)
        .field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
    // Has no members of its own to list; the entry is still needed so that reflectType finds a
    // type for it.
    define<RectMask2D>("eng.ui.RectMask2D", Kind::Component, M).base<Component>().component();

    // Only a base for Image, RawImage and Text, so it has no component() call. Its three fields
    // reach those kinds through base<Graphic>() and are not repeated there.
    define<Graphic>("eng.ui.Graphic", Kind::Component, M)
        .base<Component>()
        .field("color", &Graphic::color)
        .field("raycastTarget", &Graphic::raycastTarget)
        .field("framePixels", &Graphic::framePixels);
    define<Image>("eng.ui.Image", Kind::Component, M)
        .base<Graphic>()
        .component()
        .field("sprite", &Image::sprite)
        .field("type", &Image::type)
        .field("fillMethod", &Image::fillMethod)
        .field("fillAmount", &Image::fillAmount)
        .field("fillOrigin", &Image::fillOrigin)
        .field("fillClockwise", &Image::fillClockwise);
    define<RawImage>("eng.ui.RawImage", Kind::Component, M)
        .base<Graphic>()
        .component()
        .field("texture", &RawImage::texture)
        .field("uvRect", &RawImage::uvRect);
    defineText();
    // Adds nothing to Text's members, but needs its own entry to be told apart from a plain Text.
    define<MeshLabel>("eng.ui.MeshLabel", Kind::Component, M).base<Text>().component();


    // Base of the controls, again without component(). targetGraphic is a raw pointer in the class
    // and a Ref<Component> in the table. refSet casts it back with dynamic_cast, so a reference to
    // a component of the wrong kind, or an empty one, leaves the pointer null.
    define<Selectable>("eng.ui.Selectable", Kind::Component, M)
        .base<Component>()
        .property("interactable", &Selectable::interactable, &Selectable::setInteractable)
        .property("colors", [](const Selectable& s) { return s.colors(); },
                  [](Selectable& s, const ColorBlock& c) { s.setColors(c); })
        .property("targetGraphic", refGet(&Selectable::targetGraphic), refSet(&Selectable::targetGraphic));
    // onClick exposes only the event's authored entries. Writing it replaces that whole list,
    // after retargeting the entries to the button being written, and leaves listeners added from
    // code untouched.
    define<Button>("eng.ui.Button", Kind::Component, M)
        .base<Selectable>()
        .component()
        .property("onClick", eventGet(&Button::onClick), eventSet(&Button::onClick));
    // isOn is written through the setter without notification, so filling in a copy is not
    // reported as a change by the user. The values of Slider, Scrollbar, InputField and Dropdown
    // follow the same rule.
    define<Toggle>("eng.ui.Toggle", Kind::Component, M)
        .base<Selectable>()
        .component()
        .property("graphic", refGet(&Toggle::graphic), refSet(&Toggle::graphic))
        .property("isOn", &Toggle::isOn, &Toggle::setIsOnWithoutNotify)
        .property("onValueChanged", eventGet(&Toggle::onValueChanged), eventSet(&Toggle::onValueChanged));
    define<ToggleGroup>("eng.ui.ToggleGroup", Kind::Component, M)
        .base<Component>()
        .component()
        .field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
    // The limits and wholeNumbers are listed before value, so whatever writes the members in this
    // order has the range in place when the value arrives. Keep value after them.
    define<Slider>("eng.ui.Slider", Kind::Component, M)
        .base<Selectable>()
        .component()
        .property("fillRect", refGet(&Slider::fillRect), refSet(&Slider::fillRect))
        .property("handleRect", refGet(&Slider::handleRect), refSet(&Slider::handleRect))
        .field("direction", &Slider::direction)
        .property("minValue", &Slider::minValue, &Slider::setMinValue)
        .property("maxValue", &Slider::maxValue, &Slider::setMaxValue)
        .property("wholeNumbers", &Slider::wholeNumbers, &Slider::setWholeNumbers)
        .property("value", &Slider::value, &Slider::setValueWithoutNotify)
        .property("onValueChanged", eventGet(&Slider::onValueChanged), eventSet(&Slider::onValueChanged));
    // As with Slider, the members that shape the bar, size and numberOfSteps, stand before value.
    define<Scrollbar>("eng.ui.Scrollbar", Kind::Component, M)
        .base<Selectable>()
        .component()
        .property("handleRect", refGet(&Scrollbar::handleRect), refSet(&Scrollbar::handleRect))
        .field("direction", &Scrollbar::direction)
        .property("size", &Scrollbar::size, &Scrollbar::setSize)
        .property("numberOfSteps", &Scrollbar::numberOfSteps, &Scrollbar::setNumberOfSteps)
        .property("value", &Scrollbar::value, &Scrollbar::setValueWithoutNotify)
        .property("onValueChanged", eventGet(&Scrollbar::onValueChanged), eventSet(&Scrollbar::onValueChanged));
    // The four links are references to other components, so they go through refGet and refSet.
    // velocity_, dragging_ and barsHooked_ are run-time state and are not listed: a copy made from
    // this table does not take over a running glide or the mark that the scrollbars are already
    // hooked.
    define<ScrollRect>("eng.ui.ScrollRect", Kind::Component, M)
        .base<Component>()
        .component()
        .property("content", refGet(&ScrollRect::content), refSet(&ScrollRect::content))
        .property("viewport", refGet(&ScrollRect::viewport), refSet(&ScrollRect::viewport))
        .field("horizontal", &ScrollRect::horizontal)
        .field("vertical", &ScrollRect::vertical)
        .field("movementType", &ScrollRect::movementType)
        .field("inertia", &ScrollRect::inertia)
        .field("decelerationRate", &ScrollRect::decelerationRate)
        .field("elasticity", &ScrollRect::elasticity)
        .field("scrollSensitivity", &ScrollRect::scrollSensitivity)
        .property("horizontalScrollbar", refGet(&ScrollRect::horizontalScrollbar),
                  refSet(&ScrollRect::horizontalScrollbar))
        .property("verticalScrollbar", refGet(&ScrollRect::verticalScrollbar), refSet(&ScrollRect::verticalScrollbar));
    // text is set without notification, so loading a field does not raise onValueChanged. The
    // three events each carry their authored entries only.
    define<InputField>("eng.ui.InputField", Kind::Component, M)
        .base<Selectable>()
        .component()
        .property("textComponent", refGet(&InputField::textComponent), refSet(&InputField::textComponent))
        .property("placeholder", refGet(&InputField::placeholder), refSet(&InputField::placeholder))
        .field("contentType", &InputField::contentType)
        .field("lineType", &InputField::lineType)
        .field("readOnly", &InputField::readOnly)
        .field("characterLimit", &InputField::characterLimit)
        .field("caretColor", &InputField::caretColor)
        .field("selectionColor", &InputField::selectionColor)
        .field("caretBlinkRate", &InputField::caretBlinkRate)
        .property("text", &InputField::text, [](InputField& f, const std::string& s) { f.setTextWithoutNotify(s); })
        .property("onValueChanged", eventGet(&InputField::onValueChanged), eventSet(&InputField::onValueChanged))
        .property("onEndEdit", eventGet(&InputField::onEndEdit), eventSet(&InputField::onEndEdit))
        .property("onSubmit", eventGet(&InputField::onSubmit), eventSet(&InputField::onSubmit));
    // Nested in Dropdown, but registered as a struct of its own and ahead of it.
    define<Dropdown::OptionData>("eng.ui.OptionData", Kind::Struct, M)
        .field("text", &Dropdown::OptionData::text)
        .field("image", &Dropdown::OptionData::image);
    // options is listed before value, so a writer that follows the order has the choices in place
    // before one is selected.
    define<Dropdown>("eng.ui.Dropdown", Kind::Component, M)
        .base<Selectable>()
        .component()
        .property("captionText", refGet(&Dropdown::captionText), refSet(&Dropdown::captionText))
        .property("captionImage", refGet(&Dropdown::captionImage), refSet(&Dropdown::captionImage))
        .field("options", &Dropdown::options)
        .field("itemHeight", &Dropdown::itemHeight)
        .field("maxListHeight", &Dropdown::maxListHeight)
        .property("value", &Dropdown::value, &Dropdown::setValueWithoutNotify)
        .property("onValueChanged", eventGet(&Dropdown::onValueChanged), eventSet(&Dropdown::onValueChanged));
    define<LayoutElement>("eng.ui.LayoutElement", Kind::Component, M)
        .base<Component>()
        .component()
        .field("ignoreLayout", &LayoutElement::ignoreLayout)
        .field("minWidth", &LayoutElement::minWidth)
        .field("minHeight", &LayoutElement::minHeight)
        .field("preferredWidth", &LayoutElement::preferredWidth)
        .field("preferredHeight", &LayoutElement::preferredHeight)
        .field("flexibleWidth", &LayoutElement::flexibleWidth)
        .field("flexibleHeight", &LayoutElement::flexibleHeight);
    defineGroup();
    // The two groups list no members of their own; padding, spacing and the child flags come from
    // LayoutGroup, defined just above by defineGroup.
    define<HorizontalLayoutGroup>("eng.ui.HorizontalLayoutGroup", Kind::Component, M).base<LayoutGroup>().component();
    define<VerticalLayoutGroup>("eng.ui.VerticalLayoutGroup", Kind::Component, M).base<LayoutGroup>().component();
    define<ContentSizeFitter>("eng.ui.ContentSizeFitter", Kind::Component, M)
        .base<Component>()
        .component()
        .field("horizontalFit", &ContentSizeFitter::horizontalFit)
        .field("verticalFit", &ContentSizeFitter::verticalFit);
    define<EventTrigger>("eng.ui.EventTrigger", Kind::Component, M).base<Component>().component();
    // entryState is the only member listed, so it is the only state of its own that a copy made
    // through this table receives.
    define<PanelAnimator>("eng.ui.PanelAnimator", Kind::Component, M)
        .base<Component>()
        .component()
        .field("entryState", &PanelAnimator::entryState);
}

}  // namespace

// Registers the kinds on the first call; later calls return at once, and threads that arrive
// during the first wait until the table is complete. If registerAll throws, the flag stays unset
// and the next call tries again. Nothing inside registerAll may ask a kind of this file for its
// reflectType, since that would enter the same once_flag again and can deadlock.
void registerUiTypes() {
    static std::once_flag once;
    std::call_once(once, registerAll);
}

// Defines reflectType for one kind. Registration happens on demand here, so no start-up call is
// needed before asking a component for its type. The lookup uses the class written in the macro,
// not the dynamic type: a derived kind without its own override would answer with its base's type,
// as MeshLabel would with Text's.
#define ENG_UI_TYPE(T)                                \
    const reflect::Type* T::reflectType() const {     \
        registerUiTypes();                            \
        return reflect::Registry::global().of<T>();   \
    }
// One line for each kind defined above with component(). Graphic, Selectable and LayoutGroup have
// none, as they appear only as bases. A new kind needs both its define in registerAll and its line
// here.
ENG_UI_TYPE(RectTransform)
ENG_UI_TYPE(Canvas)
ENG_UI_TYPE(CanvasScaler)
ENG_UI_TYPE(CanvasGroup)
ENG_UI_TYPE(RectMask2D)
ENG_UI_TYPE(Image)
ENG_UI_TYPE(RawImage)
ENG_UI_TYPE(Text)
ENG_UI_TYPE(MeshLabel)
ENG_UI_TYPE(Button)
ENG_UI_TYPE(Toggle)
ENG_UI_TYPE(ToggleGroup)
ENG_UI_TYPE(Slider)
ENG_UI_TYPE(Scrollbar)
ENG_UI_TYPE(ScrollRect)
ENG_UI_TYPE(InputField)
ENG_UI_TYPE(Dropdown)
ENG_UI_TYPE(LayoutElement)
ENG_UI_TYPE(HorizontalLayoutGroup)
ENG_UI_TYPE(VerticalLayoutGroup)
ENG_UI_TYPE(ContentSizeFitter)
ENG_UI_TYPE(EventTrigger)
ENG_UI_TYPE(PanelAnimator)

}  // namespace eng::ui
