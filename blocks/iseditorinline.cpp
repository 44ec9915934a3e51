// Literals of program blocks edited in place: the slot under the pointer, the text field or option list
// opened over it, their change handlers, the re-layout after the block is re-measured, the on-screen keypad.
#include <algorithm>
#include <cmath>

#include "blocks/blocklang.h"
#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "core/onscreenkeyboard.h"
#include "core/vantormain.h"
#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/events.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/recttransform.h"

namespace {

std::int32_t itrunc(double v) { return display::toint(v); }

eng::ui::RectTransform* rectof(eng::Object* o) { return o ? o->get<eng::ui::RectTransform>() : nullptr; }

// Compared in its translated form, as an entry of the option list that asks for free typing
// instead of naming a value.
const char* const FREEEDIT = "(édition...)";

}  // namespace

// Empty pieces are dropped, so with ';' the text "a;;b;" gives the two entries a and b, and an
// empty text gives none.
std::vector<std::string> iseditor::parse(const std::string& str, char sep) {
    std::vector<std::string> r;
    std::string cur;
    for (char c : str) {
        if (c == sep) {
            if (!cur.empty()) r.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) r.push_back(cur);
    return r;
}

std::string iseditor::replacesharp2(const std::string& s) { return eng::text::replaceAll(s, "$SHARP$", "#"); }

// Finds the slot under the pointer and leaves it in the editable fields for createedit. ux and uy
// are in the unscaled units of the box, while the saved rectangle is multiplied by scale into view
// pixels: at scale 1.5 an editx of 40 is saved as 60. With no hit the fields stay as they were,
// which is why the hover pass clears editable first.
void iseditor::markeditable(const _iPi& box, std::int32_t kind, float ux, float uy, float scale) {
    const std::vector<_iSi>* l = nullptr;
    if (kind == 2) {
        _iS* s = prog();
        if (!s) return;
        l = &s->_iSis;
    } else {
        l = &zeravura::iSis;
    }
    if (box.index >= l->size()) return;
    const _iSi& b = (*l)[box.index];
    for (std::size_t Q = 0; Q < box.iSus.size(); ++Q) {
        const _iSu& q = box.iSus[Q];
        // A slot takes a field only while it holds a literal: a valuesblock entry other than -1
        // means a block is plugged there.
        if (q.type != zeravura::su::Value || Q >= b.valuesblock.size() || b.valuesblock[Q] != -1) continue;
        if (ux < q.editx || ux > double(q.editx) + q.editcx || uy < q.edity || uy > double(q.edity) + q.editcy)
            continue;
        editableitemvaluepos = std::int32_t(Q);
        editablex = itrunc(scale * q.editx);
        editabley = itrunc(scale * q.edity);
        editablecx = itrunc(scale * q.editcx);
        editablecy = itrunc(scale * q.editcy);
        editableitem = std::int32_t(box.index);
        editable = kind;
    }
}

void iseditor::createedit(std::int32_t forceinputtext) {
    if (disableeditzones || (editing != 0 && onpeditor != 0)) return;
    // A palette slot is marked too, but a palette block is a template: the mark is used up and no
    // field opens.
    if (editable == 1) {
        editable = 0;
        return;
    }
    if (editable != 2) return;
    _iS* s = prog();
    if (!s || editableitem < 0 || std::size_t(editableitem) >= s->_iSis.size()) return;
    const _iPi* box = nullptr;
    for (const _iPi& b : iPisP)
        if (std::int32_t(b.index) == editableitem) {
            box = &b;
            break;
        }
    if (!box || editableitemvaluepos < 0 || std::size_t(editableitemvaluepos) >= box->iSus.size()) return;
    const _iSu& P = box->iSus[std::size_t(editableitemvaluepos)];
    _iSi& blk = s->_iSis[std::size_t(editableitem)];
    // The block's lists hold one entry per label part: a short list grows before the field writes into it.
    const std::size_t parts = box->iSus.size();
    if (blk.values.size() < parts || blk.valuesblock.size() < parts) {
        if (blk.values.size() < parts) blk.values.resize(parts);
        if (blk.valuesblock.size() < parts) blk.valuesblock.resize(parts, -1);
        s->edited();
    }
    const std::string value = blk.values[std::size_t(editableitemvaluepos)];
    const std::int32_t H = viewheight();
    const float sg = progscale;
    // editabley grows downwards and the interface upwards, hence the subtraction from H; x is the
    // middle of the slot. In player mode the position is multiplied by the parent's local scale as
    // well.
    auto place = [&](eng::Object* o, float w, float h) {
        eng::ui::RectTransform* r = rectof(o);
        if (!r) return;
        float px = float(editablex) + float(editablecx / 2), py = float(H) - 30 * sg - float(editabley) + 6;
        if (vantormain::playermode && o->parent()) {
            const glm::vec3 k = o->parent()->transform().localScale();
            px *= k.x;
            py *= k.y;
        }
        r->setAnchoredPosition({px, py});
        r->setSizeDelta({w, h});
    };
    if (forceinputtext == 0 && !P.options.empty()) {
        eng::ui::Dropdown* d = userdropdown.get();
        if (!d) return;
        dropoptions = parse(replacesharp2(P.options), ';');
        const std::string freeedit = blocklang::tr(FREEEDIT);
        std::int32_t sel = -1;
        // A literal equal to the free-typing label does not select that entry: it falls through to
        // the push below and gets its own, so the list opens on the current value even when the
        // options do not offer it.
        for (std::size_t i = 0; i < dropoptions.size(); ++i)
            if (dropoptions[i] == value && dropoptions[i] != freeedit) {
                sel = std::int32_t(i);
                break;
            }
        if (sel < 0) {
            dropoptions.push_back(value);
            sel = std::int32_t(dropoptions.size()) - 1;
        }
        d->clearOptions();
        d->addOptions(dropoptions);
        // Set quietly, because optionvaluechange acts on a choice and closes the list, and must
        // not run while the list is still being filled.
        d->setValueWithoutNotify(sel);
        place(&d->object(), 200, float(editablecy - 6));
        d->object().setActive(true);
        pleasedpshow = 1;
        editing = 4;
        return;
    }
    eng::ui::InputField* f = valuefield.get();
    if (!f) return;
    const float h = float(std::max(editablecy - 6, 20));
    eng::Object* holder = uservalinput.get() ? uservalinput.get() : &f->object();
    place(holder, float(std::max(editablecx - 10, 50)), h);
    // The conversion to an integer comes before the division: a height of 20 gives 40 / 3, a font
    // size of 13.
    if (f->textComponent) f->textComponent->setFontSize(std::int32_t(2 * h) / 3);
    holder->setActive(true);
    f->object().setActive(true);
    f->setTextWithoutNotify(value);
    f->activate();
    editing = 1;
    pleaseupdateedit = 2;
    pleaseupdateeditcount = 3;
}

// Writes the typed text into the program at each change, so closing the field has no text left to
// store. When setliteral returns false, the changed count and the repaint are left alone.
void iseditor::editvaluechange() {
    eng::ui::InputField* f = valuefield.get();
    if (!f || editable != 2) return;
    _iS* s = prog();
    if (!s || !s->setliteral(std::size_t(std::max(0, editableitem)), std::size_t(std::max(0, editableitemvaluepos)),
                             f->text()))
        return;
    ++changed;
    // One repaint per nesting level: a holder is measured from its plugged block's size of the pass before.
    display::pleaseinvalidate += 2 + std::max(0, s->_iSis[std::size_t(editableitem)].valueoflevel);
    pleaseupdateedit = 2;
    pleaseupdateeditcount = 3;
}

void iseditor::optionvaluechange() {
    eng::ui::Dropdown* d = userdropdown.get();
    if (!d) return;
    const std::int32_t v = d->value();
    if (v < 0 || std::size_t(v) >= dropoptions.size()) return;
    const std::string S = dropoptions[std::size_t(v)];
    // The free-typing entry is no value: the list is closed first, then the slot is marked again,
    // because createedit goes on only with editable at 2, and its argument 1 makes it pass over
    // the options.
    if (S == blocklang::tr(FREEEDIT)) {
        closeedit(0);
        d->object().setActive(false);
        editing = 0;
        editable = 2;
        createedit(1);
        return;
    }
    if (editing == 4) {
        _iS* s = prog();
        if (s && s->setliteral(std::size_t(std::max(0, editableitem)), std::size_t(std::max(0, editableitemvaluepos)), S))
            ++changed;
        ++display::pleaseinvalidate;
        closeedit(0);
    }
    d->object().setActive(false);
    editing = 0;
}

// Besides answering, this wires the scroll bar of the list currently shown. A bar without an
// EventTrigger gets one, so a rebuilt list is wired again and the same bar is not wired twice.
bool iseditor::watchdropdownscrollbar() {
    eng::Object* holder = uservalinput.get();
    if (!holder) return false;
    auto* ui = holder->get<userinput>();
    if (!ui) ui = holder->add<userinput>();
    eng::ui::Dropdown* d = userdropdown.get();
    eng::Object* list = d && d->object().activeInHierarchy() ? d->list() : nullptr;
    eng::Object* bar = list ? list->findChild("Scrollbar") : nullptr;
    if (!bar) {
        ui->overdropdownscrollbar = false;  // a list rebuilt or gone starts with the pointer elsewhere
        return false;
    }
    if (!bar->get<eng::ui::EventTrigger>()) {
        auto* t = bar->add<eng::ui::EventTrigger>();
        eng::Ref<userinput> r(ui);
        t->add(eng::ui::EventKind::PointerEnter).addListener([r](eng::ui::PointerEventData&) {
            if (auto* u = r.get()) u->pointerenterdropdownscrollbar();
        });
        t->add(eng::ui::EventKind::PointerExit).addListener([r](eng::ui::PointerEventData&) {
            if (auto* u = r.get()) u->pointerexitdropdownscrollbar();
        });
    }
    return ui->overdropdownscrollbar;
}

void iseditor::editvalueenter() {
    // The end of an edit also arrives when a keypad key takes the focus; with the pointer over the
    // keypad, or a finger on the screen, the field must stay open for the key to reach it.
    if (over == 1) return;
    if (world().service<eng::Input>().touchCount() > 0) return;
    eng::ui::InputField* f = valuefield.get();
    if (eng::Object* h = uservalinput.get())
        h->setActive(false);
    else if (f)
        f->object().setActive(false);
    editing = 0;
    closeedit(0);
}

void iseditor::updateeditlayout() {
    // With the count at 3, three calls only lower it and the fourth lays out, which leaves passes
    // in between for the block to be measured with its new text.
    if (pleaseupdateeditcount >= 1) {
        --pleaseupdateeditcount;
        return;
    }
    if (pleaseupdateedit != 2) return;
    pleaseupdateedit = 0;
    const float sg = progscale;
    const std::int32_t H = viewheight();
    eng::ui::InputField* f = valuefield.get();
    eng::Object* holder = uservalinput.get() ? uservalinput.get() : (f ? &f->object() : nullptr);
    for (const _iPi& b : iPisP) {
        if (std::int32_t(b.index) != editableitem || editableitemvaluepos < 0 ||
            b.iSus.size() <= std::size_t(editableitemvaluepos))
            continue;
        editablecx = itrunc(sg * b.iSus[std::size_t(editableitemvaluepos)].editcx);
        if (eng::ui::RectTransform* r = rectof(holder)) {
            // The width follows the measured slot but not below 50: an editablecx of 80 gives 74,
            // one of 40 gives 50.
            r->setSizeDelta({float(std::max(editablecx - 6, 50)), float(std::max(editablecy - 10, 20))});
            r->setAnchoredPosition(
                {float(editablex) + float(editablecx / 2), float(H) - 30 * sg - float(editabley) + 6 * sg});
        }
    }
}

void iseditor::OnB(const std::string& t) {
    if (auto* f = valuefield.get()) f->activate();
    pleaseaddstring = t;
    // Two ticks of fixedUpdate: the first restores the caret and selection, the second restores
    // them again and then delivers the key.
    pleaseset = 2;
    clicked = 1;
}

void iseditor::fixedUpdate() {
    if (eng::Object* k = keys.get()) {
        if (auto* r = k->get<eng::ui::RectTransform>()) {
            glm::vec2 p = r->anchoredPosition();
            if (editing == 1) {
                k->setActive(true);
                // Steps of 50 per tick: from -401 the keypad passes 199 and 249, then settles at
                // 201. On the way down it passes -399 and -449 before resting at -401, where it is
                // switched off.
                p.y = p.y < 200 ? p.y + 50 : 201;
            } else if (p.y > -400) {
                p.y -= 50;
            } else {
                p.y = -401;
                k->setActive(false);
            }
            r->setAnchoredPosition(p);
        }
    }
    eng::ui::InputField* F = valuefield.get();
    if (!F) return;
    if (pleaseset > 0) {
        F->setCaretPosition(caretpos);
        F->setSelectionAnchorPosition(ap);
        F->setSelectionFocusPosition(fp);
        if (pleaseset-- == 1 && !pleaseaddstring.empty()) {
            if (pleaseaddstring == "Enter") {
                if (eng::Object* h = uservalinput.get())
                    h->setActive(false);
                else
                    F->object().setActive(false);
                editing = editable = over = 0;
                closeedit(0);
            } else {
                F->processKeyEvent(pleaseaddstring);
            }
            pleaseaddstring.clear();
            F->forceLabelUpdate();
        }
        return;
    }
    // The saved caret is frozen while the pointer is over the keypad, except for one pass after a
    // key was delivered: clicked lets the position the key left be saved for the next key.
    if (over == 1 && clicked != 1) return;
    clicked = 0;
    if (F->caretPosition() != caretpos || F->selectionAnchorPosition() != ap || F->selectionFocusPosition() != fp) {
        caretpos = F->caretPosition();
        ap = F->selectionAnchorPosition();
        fp = F->selectionFocusPosition();
    }
}
