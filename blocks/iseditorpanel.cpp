// The block editor's panel: the paint surface the view draws on, shown by an image at the bottom of the panel
// (below the toolbar rows the host asks to keep clear);
// mode buttons, run and stop, the text view, the console, the two drop targets, the inline field and option
// list, the variable dialogs, the pure-script warning, hints, run indicators and the keypad.
#include <algorithm>
#include <cmath>
#include <utility>

#include "blocks/blocklang.h"
#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/draw2d/paintsurface.h"
#include "engine/ui/builders.h"
#include "engine/ui/events.h"
#include "engine/widgets/codeeditor.h"

namespace {

using namespace eng::ui;

RectTransform& at(eng::Object* o, glm::vec2 anchor, glm::vec2 pivot, glm::vec2 pos, glm::vec2 size) {
    RectTransform& r = rectOf(*o);
    r.setAnchors(anchor, anchor);
    r.setPivot(pivot);
    r.setAnchoredPosition(pos);
    r.setSizeDelta(size);
    return r;
}

Button* button(eng::Object* parent, const std::string& name, const std::string& label, glm::vec2 anchor,
               glm::vec2 pos, glm::vec2 size) {
    Button* b = makeButton(parent, name, blocklang::tr(label), size);
    at(&b->object(), anchor, anchor, pos, size);
    return b;
}

// A small modal dialog: a title, a name field and buttons laid out by the caller.
eng::Object* dialog(eng::Object* parent, const std::string& name, const std::string& title, InputField*& field) {
    Image* p = makePanel(parent, name, {420, 170});
    at(&p->object(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {420, 170});
    Text* t = makeText(&p->object(), "Title", blocklang::tr(title), {400, 30}, 16, eng::text::Align::MiddleCenter);
    at(&t->object(), {0.5f, 1}, {0.5f, 1}, {0, -8}, {400, 30});
    field = makeInputField(&p->object(), "Name", {380, 34}, blocklang::tr("Entrez le nom de la variable ..."));
    at(&field->object(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 10}, {380, 34});
    p->object().setActive(false);
    return &p->object();
}

}  // namespace

iseditor* iseditor::buildpanel(eng::Object& parent, glm::ivec2 size, float topband) {
    eng::World& w = parent.world();
    eng::Object* root = makeElement(&parent, "blockeditor", {float(size.x), float(size.y)});
    stretch(rectOf(*root));
    iseditor* ed = root->add<iseditor>();
    ed->viewsize = size;

    // The surface and its image: the view's pixels are the window's.
    eng::Object* sd = w.create("scratchdisplay");
    sd->setTag("scratchdisplay");
    auto* surface = sd->add<eng::draw2d::PaintSurface>();
    // The view starts below the toolbar rows, which would hide the top of the program; the pointer is mapped
    // through the image, the surface follows its size.
    const float band = std::clamp(topband, 0.0f, float(size.y) / 2);
    surface->resize(size.x, std::max(1, size.y - int(band)));
    auto* view = sd->add<display>();
    ed->surface = surface;
    ed->view = view;
    ed->topband = band;
    eng::Object* imgo = makeElement(root, "scratchimage", {float(size.x), float(size.y) - band});
    stretch(rectOf(*imgo), {0, 0, 0, band});
    auto* img = imgo->add<RawImage>();
    img->texture = surface->texture();
    img->raycastTarget = false;
    ed->surfaceimage = img;

    // Mode buttons (each in its container), run and stop along the top right.
    const float top = -6;
    eng::Object* bsc = makeElement(root, "blockandscriptbutton", {130, 34});
    at(bsc, {1, 1}, {1, 1}, {-380, top}, {130, 34});
    ed->blockandscript = button(bsc, "blockandscript", "Blocs et texte", {0.5f, 0.5f}, {0, 0}, {130, 34});
    eng::Object* bb = makeElement(root, "blockbutton", {90, 34});
    at(bb, {1, 1}, {1, 1}, {-284, top}, {90, 34});
    ed->blocks = button(bb, "blocks", "Blocs", {0.5f, 0.5f}, {0, 0}, {90, 34});
    ed->script = button(root, "script", "Texte", {1, 1}, {-188, top}, {90, 34});
    ed->blockandscriptbutton = bsc;
    ed->blockbutton = bb;
    Button* runb = button(root, "run", "Lance le programme", {1, 1}, {-96, top}, {90, 34});
    Button* stopb = button(root, "stop", "Stoppe le programme", {1, 1}, {-4, top}, {90, 34});
    for (Button* b : {runb, stopb}) {
        at(&b->object(), {1, 1}, {1, 1}, rectOf(b->object()).anchoredPosition(), {90, 34});
        if (auto* t = b->object().findChild("Text"))
            if (auto* tx = t->get<Text>()) tx->setFontSize(11);
    }
    ed->blockandscript->onClick.addListener([ed] { ed->onblockandscript(); });
    ed->blocks->onClick.addListener([ed] { ed->onblock(); });
    ed->script->onClick.addListener([ed] { ed->onscript(); });
    runb->onClick.addListener([ed] { ed->run(); });
    stopb->onClick.addListener([ed] { ed->stop(); });

    // Run indicators.
    eng::Object* ind = makeElement(root, "indicators", {200, 20});
    at(ind, {1, 1}, {1, 1}, {-4, -44}, {200, 20});
    auto indicator = [&](eng::Object* p, const std::string& n, const std::string& t) {
        Text* x = makeText(p, n, t, {200, 20}, 12, eng::text::Align::MiddleRight);
        at(&x->object(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 20});
        return &x->object();
    };
    ed->running = indicator(root, "running", "●");
    at(ed->running.get(), {1, 1}, {1, 1}, {-210, -44}, {20, 20});
    ed->notrunning = indicator(root, "notrunning", "○");
    at(ed->notrunning.get(), {1, 1}, {1, 1}, {-210, -44}, {20, 20});
    ed->progrunning = indicator(ind, "progrunning", "▶");
    ed->prognotrunning = indicator(ind, "prognotrunning", "■");

    // The text view and the console below it (beside the program or under it: layoutpanel).
    const float tw = float(size.x) * 0.3f;
    auto& ce = eng::widgets::CodeEditor::make(root, "codeeditor", {tw, float(size.y) - 170});
    ce.onChanged.addListener([ed](const std::string&) { ed->onmodifyscript(); });
    ed->codeeditor = &ce;
    Image* cons = makePanel(root, "console", {tw, 92}, {0.1f, 0.1f, 0.12f, 0.85f});
    ed->consolepanel = &cons->object();
    Text* ct = makeText(&cons->object(), "Text", "", {tw - 12, 84}, 13, eng::text::Align::UpperLeft);
    ct->color = {0.85f, 1, 0.85f, 1};
    stretch(rectOf(ct->object()), {6, 4, 6, 4});
    ed->consoletext = ct;
    ed->toshowinscriptmode = {&ce.object(), &cons->object()};
    ed->toshowinblockmode = {imgo};

    // Drop targets, parked off screen until a block is moved.
    auto target = [&](const std::string& n, eng::Color c) {
        Image* t = makePanel(root, n, {200, 200}, c);
        t->raycastTarget = false;
        at(&t->object(), {0, 1}, {0.5f, 0.5f}, {-1000, -1000}, {200, 200});
        return &t->object();
    };
    ed->duplicatescratchblock = target("duplicatescratchblock", {0.3f, 0.7f, 0.3f, 0.35f});
    ed->deletescratchblock = target("deletescratchblock", {0.85f, 0.25f, 0.2f, 0.35f});

    // Inline field and option list under a pixel-unit layer anchored bottom-left.
    eng::Object* layer = makeElement(root, "inline", {float(size.x), float(size.y)});
    stretch(rectOf(*layer));
    ed->inlinelayer = layer;
    eng::Object* holder = makeElement(layer, "uservalinput", {100, 30});
    at(holder, {0, 0}, {0.5f, 0.5f}, {-1000, -1000}, {100, 30});
    InputField* vf = makeInputField(holder, "field", {100, 30});
    stretch(rectOf(vf->object()));
    vf->onValueChanged.addListener([ed](const std::string&) { ed->editvaluechange(); });
    vf->onEndEdit.addListener([ed](const std::string&) { ed->editvalueenter(); });
    holder->setActive(false);
    ed->uservalinput = holder;
    ed->valuefield = vf;
    Dropdown* dd = makeDropdown(layer, "userdropdown", {200, 30}, {});
    at(&dd->object(), {0, 0}, {0.5f, 0.5f}, {-1000, -1000}, {200, 30});
    dd->onValueChanged.addListener([ed](int) { ed->optionvaluechange(); });
    dd->object().setActive(false);
    ed->userdropdown = dd;

    // Variable dialogs.
    InputField* vn = nullptr;
    eng::Object* add = dialog(root, "addavariable", "Ajouter une variable", vn);
    ed->addavariable = add;
    ed->variablename = vn;
    vn->onValueChanged.addListener([ed](const std::string&) { ed->addavariablechanged(); });
    Button* aok = button(add, "ok", "Valider", {0.5f, 0}, {-70, 10}, {120, 32});
    aok->onClick.addListener([ed] { ed->addaviableok(); });
    ed->addavariableokbutton = &aok->object();
    button(add, "cancel", "Annuler", {0.5f, 0}, {70, 10}, {120, 32})->onClick.addListener([ed] { ed->addaviablecancel(); });
    InputField* evn = nullptr;
    eng::Object* edit = dialog(root, "editavariable", "Modifier une variable", evn);
    ed->editavariable = edit;
    ed->editvariablename = evn;
    evn->onValueChanged.addListener([ed](const std::string&) { ed->editavariablechanged(); });
    Button* eok = button(edit, "ok", "Valider", {0.5f, 0}, {-130, 10}, {120, 32});
    eok->onClick.addListener([ed] { ed->editaviableok(); });
    ed->editavariableokbutton = &eok->object();
    button(edit, "delete", "Supprimer", {0.5f, 0}, {0, 10}, {120, 32})->onClick.addListener([ed] { ed->editaviabledelete(); });
    button(edit, "cancel", "Annuler", {0.5f, 0}, {130, 10}, {120, 32})->onClick.addListener([ed] { ed->editaviablecancel(); });

    // The pure-script warning: editing the generated text turns the program into a script.
    Image* warn = makePanel(root, "scriptwarning", {460, 150});
    at(&warn->object(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {460, 150});
    Text* wt = makeText(&warn->object(), "Text",
                        blocklang::tr("Modifier le texte transforme le programme en script : les blocs ne seront plus "
                                      "utilisés."),
                        {430, 70}, 14, eng::text::Align::MiddleCenter);
    at(&wt->object(), {0.5f, 1}, {0.5f, 1}, {0, -10}, {430, 70});
    button(&warn->object(), "ok", "Valider", {0.5f, 0}, {-70, 12}, {120, 32})->onClick.addListener([ed] { ed->onok(); });
    button(&warn->object(), "cancel", "Annuler", {0.5f, 0}, {70, 12}, {120, 32})->onClick.addListener([ed] {
        ed->oncancel();
    });
    warn->object().setActive(false);
    ed->scriptwarning = &warn->object();

    // Hints.
    auto hint = [&](const std::string& n, const std::string& t, glm::vec2 pos) {
        Text* x = makeText(root, n, blocklang::tr(t), {360, 24}, 13, eng::text::Align::MiddleCenter);
        at(&x->object(), {0.5f, 0}, {0.5f, 0}, pos, {360, 24});
        x->raycastTarget = false;
        return &x->object();
    };
    ed->helpaddblock = hint("helpaddblock", "Glissez un bloc de la palette vers le programme", {0, 40});
    ed->helpmoveblock = hint("helpmoveblock", "Déplacez les blocs pour les assembler", {0, 40});
    ed->helpzoom = hint("helpzoom", "La molette ou deux doigts changent le zoom", {0, 14});

    // Export, import and send (their dialogs wire them), hidden at opening.
    for (auto* r : {&ed->exportbutton, &ed->importbutton, &ed->sendtorealbutton, &ed->sendtorealbuttonpython}) {
        eng::Object* o = makeElement(root, "io", {10, 10});
        o->setActive(false);
        *r = o;
    }

    // The keypad: a row of digit keys and the signs literals need, sliding in from below.
    Image* keys = makePanel(root, "keys", {560, 60}, {0.9f, 0.9f, 0.92f, 0.95f});
    at(&keys->object(), {0.5f, 0}, {0.5f, 0}, {0, -401}, {560, 60});
    const char* const labels[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "-", "Backspace", "Enter"};
    float kx = -250;
    for (const char* k : labels) {
        const std::string key = k;
        const float kw = key.size() > 1 ? 70 : 34;
        Button* b = makeButton(&keys->object(), "key" + key, key == "Backspace" ? "<-" : key == "Enter" ? "OK" : key,
                               {kw, 44});
        at(&b->object(), {0.5f, 0.5f}, {0, 0.5f}, {kx, 0}, {kw, 44});
        kx += kw + 4;
        b->onClick.addListener([ed, key] { ed->OnB(key); });
    }
    // While the pointer is over the keypad the field's saved caret and selection stay as they were: a tap
    // takes the field's focus away, which must not collapse the selection the key then replaces.
    auto* kt = keys->object().add<eng::ui::EventTrigger>();
    kt->add(eng::ui::EventKind::PointerEnter).addListener([ed](eng::ui::PointerEventData&) { ed->OnOver(); });
    kt->add(eng::ui::EventKind::PointerExit).addListener([ed](eng::ui::PointerEventData&) { ed->OnEndOver(); });
    keys->object().setActive(false);
    ed->keys = &keys->object();
    ed->layoutpanel();
    return ed;
}

void iseditor::layoutpanel() {
    RawImage* img = surfaceimage.get();
    eng::widgets::CodeEditor* ce = codeeditor.get();
    eng::Object* cons = consolepanel.get();
    if (!img || !ce || !cons) return;
    const glm::vec2 size = rectOf(object()).size();
    if (!(size.x > 0) || !(size.y > 0)) return;
    auto place = [](eng::Object& o, glm::vec2 amin, glm::vec2 amax, glm::vec2 omin, glm::vec2 omax) {
        RectTransform& r = rectOf(o);
        if (r.anchorMin() != amin || r.anchorMax() != amax) r.setAnchors(amin, amax);
        if (r.pivot() != glm::vec2(0.5f)) r.setPivot(glm::vec2(0.5f));
        if (r.offsetMin() != omin) r.setOffsetMin(omin);
        if (r.offsetMax() != omax) r.setOffsetMax(omax);
    };
    const float band = std::clamp(topband, 0.0f, size.y / 2);
    // Console 92 high at the bottom, the text view from above it up to under the toolbar rows.
    constexpr float consoleh = 92, textbottom = 100, texttop = 70;
    float viewbottom = 0;
    if (size.x >= narrowpanel) {
        // Beside the program: the right three tenths of the panel.
        place(ce->object(), {0.7f, 0}, {1, 1}, {0, textbottom}, {-4, -texttop});
        place(*cons, {0.7f, 0}, {1, 0}, {0, 4}, {-4, 4 + consoleh});
    } else if (progmode == 1) {
        place(ce->object(), {0, 0}, {1, 1}, {4, textbottom}, {-4, -texttop});
        place(*cons, {0, 0}, {1, 0}, {4, 4}, {-4, 4 + consoleh});
    } else {
        // Under the program, two fifths of the height below the toolbar rows (at least the console's room
        // and some lines of text); in blocks mode the view takes the whole panel.
        const float below = std::max(textbottom + 120, std::round(0.4f * (size.y - band)));
        if (progmode == 0) viewbottom = std::min(below, size.y - band - 100);
        place(ce->object(), {0, 0}, {1, 0}, {4, textbottom}, {-4, std::max(textbottom + 20, viewbottom - 4)});
        place(*cons, {0, 0}, {1, 0}, {4, 4}, {-4, 4 + consoleh});
    }
    place(img->object(), {0, 0}, {1, 1}, {0, viewbottom}, {0, -band});
    // The inline field's layer is the view's: its positions are the view's, from its bottom-left corner.
    if (eng::Object* l = inlinelayer.get()) place(*l, {0, 0}, {1, 1}, {0, viewbottom}, {0, -band});
    // The hints at the bottom of the view.
    const std::pair<eng::Object*, float> hints[] = {{helpaddblock.get(), 40}, {helpmoveblock.get(), 40}, {helpzoom.get(), 14}};
    for (auto [hint, y] : hints)
        if (hint)
            if (RectTransform& r = rectOf(*hint); r.anchoredPosition().y != viewbottom + y)
                r.setAnchoredPosition({r.anchoredPosition().x, viewbottom + y});
}
