/*
 * Assembles ready-made controls out of plain objects, images and texts, coloured from the skin.
 * Each builder makes its root with makeElement, adds the child parts and places them by anchors
 * and insets, then adds the control component and points it at those parts. Where a control has to
 * show its state at once, the refresh call comes last, because it works on the parts and values
 * assigned before it. Decorative parts give up raycastTarget, so that a press lands on the graphic
 * meant to take it.
 */
#include "engine/ui/builders.h"

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/events.h"

namespace eng::ui {

Canvas& makeScreenCanvas(World& w, const std::string& name) {
    w.service<EventSystem>();
    Object* o = w.create(name);
    auto& c = *o->add<Canvas>();
    auto* s = o->add<CanvasScaler>();
    s->mode = CanvasScaler::Mode::ScaleWithScreenSize;
    s->referenceResolution = {1024, 1024};
    s->matchWidthOrHeight = 0;
    rectOf(*o);
    // Called last, when the canvas, its scaler and its rectangle are all on the object.
    w.service<UiSystem>().prepare();
    return c;
}

// Without a parent the object goes into the current world, so one must exist then; with a parent,
// the parent's world is used.
eng::Object* makeElement(eng::Object* parent, const std::string& name, glm::vec2 size) {
    World& w = parent ? parent->world() : *World::current();
    Object* o = w.create(name, parent);
    auto& r = rectOf(*o);
    r.setSizeDelta(size);
    r.apply();
    return o;
}

// Fills the parent except for insets given as left, bottom, right, top. The maximum offsets are
// negated because they point inwards from the top-right corner: {8, 2, 24, 2} in a 200 x 30 parent
// leaves 168 x 26.
void stretch(RectTransform& r, glm::vec4 in) {
    r.setAnchors({0, 0}, {1, 1});
    r.setOffsetMin({in.x, in.y});
    r.setOffsetMax({-in.z, -in.w});
}

Image* makePanel(eng::Object* parent, const std::string& name, glm::vec2 size, Color c) {
    auto* img = makeElement(parent, name, size)->add<Image>();
    img->color = c;
    return img;
}

Text* makeText(eng::Object* parent, const std::string& name, const std::string& t, glm::vec2 size, int fontSize,
               text::Align align) {
    auto* tx = makeElement(parent, name, size)->add<Text>();
    tx->setText(t);
    tx->setFontSize(fontSize);
    tx->setAlignment(align);
    tx->color = skin::text;
    // A label lies over its control and would otherwise take the presses meant for it.
    tx->raycastTarget = false;
    return tx;
}

namespace {
// A control's frame: a border colour behind a face inset by one unit.
Image* framed(Object* o, Color face) {
    auto* bg = o->add<Image>();
    bg->color = skin::border;
    auto* f = makePanel(o, "Face", {0, 0}, face);
    stretch(f->rectTransform(), {1, 1, 1, 1});
    f->raycastTarget = false;
    f->framePixels = 1;
    return f;
}
}  // namespace

Button* makeButton(eng::Object* parent, const std::string& name, const std::string& label, glm::vec2 size) {
    Object* o = makeElement(parent, name, size);
    Image* face = framed(o, skin::control);
    auto* b = o->add<Button>();
    b->targetGraphic = face;
    auto* t = makeText(o, "Text", label, size, skin::fontSize, text::Align::MiddleCenter);
    stretch(t->rectTransform(), {4, 2, 4, 2});
    return b;
}

// The sizes follow the row's height. At a height of 20 the box is 16 square and starts 2 from the
// left, so it ends at 18, and the label begins at 24; the face is then 14 and the check mark 8.
Toggle* makeToggle(eng::Object* parent, const std::string& name, const std::string& label, glm::vec2 size) {
    Object* o = makeElement(parent, name, size);
    auto* hit = o->add<Image>();
    hit->color = Color{0, 0, 0, 0};  // the whole row takes the press
    auto* box = makePanel(o, "Background", {size.y - 4, size.y - 4}, skin::border);
    auto& br = box->rectTransform();
    br.setAnchors({0, 0.5f}, {0, 0.5f});
    br.setPivot({0, 0.5f});
    br.setAnchoredPosition({2, 0});
    auto* face = makePanel(&box->object(), "Face", {0, 0}, skin::control);
    stretch(face->rectTransform(), {1, 1, 1, 1});
    face->raycastTarget = false;
    face->framePixels = 1;
    box->raycastTarget = false;
    auto* check = makePanel(&face->object(), "Checkmark", {0, 0}, skin::accent);
    stretch(check->rectTransform(), {3, 3, 3, 3});
    check->raycastTarget = false;
    auto* t = makeText(o, "Label", label, size, skin::fontSize, text::Align::MiddleLeft);
    stretch(t->rectTransform(), {size.y + 4, 0, 0, 0});
    auto* tg = o->add<Toggle>();
    tg->targetGraphic = face;
    tg->graphic = check;
    // Starts invisible, in step with a toggle that is off; from here on the toggle drives it
    // through graphic.
    check->color.a = 0;
    return tg;
}

// Proportions come from the height. At 20 the track and the fill are inset by 7 above and below,
// leaving 6, and the handle is 12 wide.
Slider* makeSlider(eng::Object* parent, const std::string& name, glm::vec2 size) {
    Object* o = makeElement(parent, name, size);
    auto* hit = o->add<Image>();
    hit->color = Color{0, 0, 0, 0};
    auto* bg = makePanel(o, "Background", {0, 0}, skin::track);
    stretch(bg->rectTransform(), {0, size.y * 0.35f, 0, size.y * 0.35f});
    bg->raycastTarget = false;
    auto* fillArea = makeElement(o, "Fill Area", {0, 0});
    stretch(rectOf(*fillArea), {0, size.y * 0.35f, 0, size.y * 0.35f});
    auto* fill = makePanel(fillArea, "Fill", {0, 0}, skin::accent);
    fill->raycastTarget = false;
    auto* handleArea = makeElement(o, "Handle Slide Area", {0, 0});
    // The side inset is half the handle's width (0.3 against 0.6 of the height), so a handle
    // centred on either end of this area still lies within the slider.
    stretch(rectOf(*handleArea), {size.y * 0.3f, 0, size.y * 0.3f, 0});
    auto* handle = makePanel(handleArea, "Handle", {size.y * 0.6f, 0}, skin::border);
    handle->raycastTarget = false;
    auto* s = o->add<Slider>();
    s->fillRect = &fill->rectTransform();
    s->handleRect = &handle->rectTransform();
    s->targetGraphic = handle;
    // With no size of its own the fill is exactly as large as the span between its anchors. The
    // handle below keeps a fixed width instead.
    fill->rectTransform().setSizeDelta({0, 0});
    handle->rectTransform().setSizeDelta({size.y * 0.6f, 0});
    s->updateVisuals();
    return s;
}

Scrollbar* makeScrollbar(eng::Object* parent, const std::string& name, glm::vec2 size, Direction d) {
    Object* o = makeElement(parent, name, size);
    auto* bg = o->add<Image>();
    bg->color = skin::track;
    auto* area = makeElement(o, "Sliding Area", {0, 0});
    stretch(rectOf(*area), {1, 1, 1, 1});
    auto* handle = makePanel(area, "Handle", {0, 0}, skin::border);
    handle->raycastTarget = false;
    auto* sb = o->add<Scrollbar>();
    sb->direction = d;
    sb->handleRect = &handle->rectTransform();
    sb->targetGraphic = handle;
    // Zero on both axes: the handle's extent comes from its anchors alone, so its length can
    // follow them.
    handle->rectTransform().setSizeDelta({0, 0});
    // Needs the direction and handleRect set above.
    sb->updateVisuals();
    return sb;
}

InputField* makeInputField(eng::Object* parent, const std::string& name, glm::vec2 size,
                           const std::string& placeholder, bool multiLine) {
    Object* o = makeElement(parent, name, size);
    Image* face = framed(o, skin::control);
    auto align = multiLine ? text::Align::UpperLeft : text::Align::MiddleLeft;
    auto* ph = makeText(o, "Placeholder", placeholder, size, skin::fontSize, align);
    stretch(ph->rectTransform(), {6, 3, 6, 3});
    ph->color = skin::placeholder;
    ph->settings.style.italic = true;
    auto* t = makeText(o, "Text", "", size, skin::fontSize, align);
    stretch(t->rectTransform(), {6, 3, 6, 3});
    // A single line must not wrap, or its tail would drop to a second line; it overflows the width
    // instead and the mask below cuts it off.
    t->settings.wrap = multiLine;
    o->add<RectMask2D>();  // a long line scrolls inside the frame
    auto* f = o->add<InputField>();
    f->targetGraphic = face;
    f->textComponent = t;
    f->placeholder = ph;
    f->lineType = multiLine ? InputField::LineType::MultiLineNewline : InputField::LineType::SingleLine;
    // Comes after the text, placeholder and line type are assigned, since the label is worked out
    // from them.
    f->forceLabelUpdate();
    return f;
}

ScrollRect* makeScrollView(eng::Object* parent, const std::string& name, glm::vec2 size) {
    Object* o = makeElement(parent, name, size);
    auto* bg = o->add<Image>();
    bg->color = skin::control;
    auto* vp = makeElement(o, "Viewport", {0, 0});
    auto& vr = rectOf(*vp);
    // The right inset of 15 is the scrollbar's 14 plus the 1 unit of border left on the other
    // sides.
    stretch(vr, {1, 1, 15, 1});
    vp->add<RectMask2D>();
    auto* vimg = vp->add<Image>();
    vimg->color = Color{1, 1, 1, 0.01f};  // takes presses between rows
    auto* content = makeElement(vp, "Content", {0, size.y});
    auto& cr = rectOf(*content);
    // Anchored along the viewport's top edge with the pivot at the top left: a width delta of 0
    // keeps the viewport's width, and a change of height extends the content downwards. The
    // initial height is only the view's own.
    cr.setAnchors({0, 1}, {1, 1});
    cr.setPivot({0, 1});
    cr.setSizeDelta({0, size.y});
    cr.setAnchoredPosition({0, 0});
    auto* sb = makeScrollbar(o, "Scrollbar Vertical", {14, 0}, Direction::BottomToTop);
    auto& sr = *sb->object().get<RectTransform>();
    // Pinned to the right edge over the full height, so the height of 0 given to makeScrollbar
    // adds nothing to the view's.
    sr.setAnchors({1, 0}, {1, 1});
    sr.setPivot({1, 0.5f});
    sr.setSizeDelta({14, 0});
    sr.setAnchoredPosition({0, 0});
    auto* s = o->add<ScrollRect>();
    s->content = &cr;
    s->viewport = &vr;
    s->horizontal = false;
    s->verticalScrollbar = sb;
    return s;
}

// A negative index builds a row named "Item" with an empty label, placed at the top. An index past
// the options also gets an empty label, but keeps its number and position.
eng::Object* makeDropdownItem(Dropdown& d, eng::Object& content, int index) {
    std::string label = index >= 0 && index < int(d.options.size()) ? d.options[std::size_t(index)].text : "";
    std::string name = index < 0 ? "Item" : "Item " + std::to_string(index) + ": " + label;
    Object* row = makeElement(&content, name, {0, d.itemHeight});
    auto& rr = rectOf(*row);
    rr.setAnchors({0, 1}, {1, 1});
    rr.setPivot({0.5f, 1});
    rr.setSizeDelta({0, d.itemHeight});
    // Rows hang from the content's top edge, y up, so they step downwards: with a height of 20,
    // index 3 sits at -60.
    rr.setAnchoredPosition({0, -d.itemHeight * float(index < 0 ? 0 : index)});
    // The row object has no graphic of its own, so this background keeps raycastTarget and takes
    // the press for the toggle.
    auto* bg = makePanel(row, "Item Background", {0, 0}, skin::control);
    stretch(bg->rectTransform());
    auto* check = makePanel(row, "Item Checkmark", {8, 8}, skin::accent);
    auto& chr = check->rectTransform();
    chr.setAnchors({0, 0.5f}, {0, 0.5f});
    chr.setAnchoredPosition({10, 0});
    check->raycastTarget = false;
    check->color.a = 0;  // shown by the toggle while its option is chosen
    auto* t = makeText(row, "Item Label", label, {0, 0}, skin::fontSize, text::Align::MiddleLeft);
    stretch(t->rectTransform(), {20, 1, 6, 1});
    auto* tg = row->add<Toggle>();
    tg->targetGraphic = bg;
    tg->graphic = check;
    // Changes a copy and sets it back whole, so the colours not named here stay as they were.
    ColorBlock cb = tg->colors();
    cb.highlightedColor = Color{0.85f, 0.9f, 1, 1};
    cb.selectedColor = cb.highlightedColor;
    tg->setColors(cb);
    return row;
}

Dropdown* makeDropdown(eng::Object* parent, const std::string& name, glm::vec2 size,
                       const std::vector<std::string>& options) {
    Object* o = makeElement(parent, name, size);
    Image* face = framed(o, skin::control);
    auto* label = makeText(o, "Label", "", size, skin::fontSize, text::Align::MiddleLeft);
    // The right inset of 24 clears the arrow, which is 20 wide and sits 2 from the edge.
    stretch(label->rectTransform(), {8, 2, 24, 2});
    auto* arrow = makeText(o, "Arrow", "\xE2\x96\xBE", {20, size.y}, skin::fontSize, text::Align::MiddleCenter);
    auto& ar = arrow->rectTransform();
    ar.setAnchors({1, 0.5f}, {1, 0.5f});
    ar.setPivot({1, 0.5f});
    ar.setAnchoredPosition({-2, 0});
    auto* d = o->add<Dropdown>();
    d->targetGraphic = face;
    d->captionText = label;
    // Rows of the open list are as high as the closed control.
    d->itemHeight = size.y;
    d->makeItem = makeDropdownItem;
    d->addOptions(options);
    // The caption was created empty; it gets its text here, once captionText and the options are
    // in place.
    d->refreshShownValue();
    return d;
}

}  // namespace eng::ui
