// The property inspector: rows grouped by the component kind they edit, filled from the members by name
// through the reflection registry, edits written back; the rows' colour picking and loader buttons.
#include "core/props.h"

#include <charconv>
#include <cmath>

#include "circuits/diagram/diagram.h"
#include "components/scratchinterface.h"
#include "components/subbasicbody.h"
#include "components/subgeometrycustom.h"
#include "core/msubsystem.h"
#include "core/uiprop.h"
#include "core/vantordeviceeditor.h"
#include "core/vantormain.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/kit/editkit.h"
#include "engine/render/renderers.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/events.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/colorpicker.h"
#include "localisation/language.h"

namespace r = eng::reflect;
using eng::Object;

namespace {

// Any language other than "fr" falls back to the English texts.
bool french() { return language::newlang == "fr"; }

eng::Color tocolor(eng::Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }
// Each channel is clamped before rounding, so 1.2 becomes 255 rather than wrapping in the byte;
// 0.5 gives 127.5 and rounds to 128.
eng::Color32 tocolor32(const eng::Color& c) {
    auto b = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Empty pieces are kept: "a;;b" gives "a", "" and "b", and an empty text gives one empty piece. A
// caller that wants no entries for an empty text has to test for it first, as inspect does with
// the options.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// Rows stacked from the top of the content, hidden ones skipped; the content grows to hold them.
void stack(Object* content) {
    if (!content) return;
    float y = 0;
    for (Object* c : content->children()) {
        // Rows already marked for destruction can still be among the children when the content is
        // refilled, so they must not take up room.
        if (!c->activeSelf() || c->destroying()) continue;
        auto& rt = eng::ui::rectOf(*c);
        // Anchored to the top edge with the pivot at the row's top, a row is placed by its
        // distance downwards, hence the minus sign. Three rows 30 high land at 0, -30 and -60, and
        // the content becomes 90 high.
        rt.setAnchors({0, 1}, {1, 1});
        rt.setPivot({0.5f, 1});
        rt.setAnchoredPosition({0, -y});
        y += rt.sizeDelta().y;
    }
    auto& cr = eng::ui::rectOf(*content);
    cr.setSizeDelta({cr.sizeDelta().x, y});
}

}  // namespace

// --- helpers --------------------------------------------------------------------------------------------

std::string props::to(double v) {
    // A value that is not finite is shown as zero, so the field never holds a text that from would
    // reject.
    if (!std::isfinite(v)) v = 0;
    char b[64];
    // to_chars ignores the locale: the separator is a point whatever the interface language, which
    // is what from expects. 1234.5 gives "1234.5000".
    auto res = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 4);
    std::string s(b, res.ptr);
    if (s == "-0.0000") s = "0.0000";  // a tiny negative rounds to zero: show it unsigned
    return s;
}

// Positions and sizes are shown at a tenth of their stored value: 25 reads "2.5000", and frompos
// turns that back into 25.
std::string props::topos(double v) { return to(v / 10.0); }

// The whole text has to be one number, apart from blanks around it. "2.5 " gives 2.5, while "",
// "-", "1,5" and "3x" all give 0, as do values out of range; callers can't tell these from a typed
// 0.
double props::from(const std::string& text) {
    std::size_t a = 0, e = text.size();
    while (a < e && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (e > a && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    // from_chars accepts a minus sign but no plus sign, so a leading plus is skipped here.
    if (a < e && text[a] == '+') ++a;
    double v = 0;
    auto res = std::from_chars(text.data() + a, text.data() + e, v);
    if (res.ec != std::errc() || res.ptr != text.data() + e || !std::isfinite(v)) return 0;
    return v;
}

double props::frompos(const std::string& s) { return from(s) * 10.0; }

void props::destroychilds(Object* o) {
    if (!o) return;
    // Counting down keeps the remaining indices valid even if a destroyed child leaves the list at
    // once.
    for (int i = o->childCount() - 1; i >= 0; --i) o->child(i)->destroy();
}

// Returns the first live component whose type is the given one or derives from it, so a row
// declared for a base class also edits a derived component.
eng::Component* props::componentof(Object* o, const r::Type* type) {
    if (!o || !type) return nullptr;
    for (eng::Component* c : o->components()) {
        if (c->destroying()) continue;
        const r::Type* t = c->reflectType();
        if (t && t->isA(*type)) return c;
    }
    return nullptr;
}

const r::Member* props::memberof(const r::Type* type, const std::string& name) {
    if (!type) return nullptr;
    const r::Member* field = nullptr;
    for (const r::Member* m : type->allMembers()) {
        if (m->name != name || m->isStatic) continue;
        if (!m->field) return m;  // a property wins over a field of the same name
        // Only the first matching field is remembered, and the search goes on because a property
        // of that name may still follow.
        if (!field) field = m;
    }
    return field;
}

// On failure size is left untouched, so callers must test the result before using it.
bool props::boundssize(Object& o, eng::vec3& size) {
    // The object's own drawing, else what its children draw that belongs to no other part.
    std::vector<eng::Renderer*> rs;
    // An object with its own renderer is measured by that alone. Otherwise its children count,
    // except those with an msubsystem, which are parts in their own right.
    if (auto* r0 = o.get<eng::Renderer>()) rs.push_back(r0);
    else
        for (Object* c : o.children())
            if (!c->get<msubsystem>())
                for (auto* rr : c->getAllInChildren<eng::Renderer>(true)) rs.push_back(rr);
    if (rs.empty()) return false;
    const eng::quat saved = o.transform().rotation();
    // The box is measured with the rotation taken away, so that its sides follow the part's own
    // axes. A bar of 10 by 2 turned a quarter would otherwise measure 2 by 10, and the edit would
    // rescale the wrong axis.
    o.transform().setRotation(eng::quat(1, 0, 0, 0));
    eng::Bounds b = rs[0]->bounds();
    for (std::size_t i = 1; i < rs.size(); ++i) {
        b.encapsulate(rs[i]->bounds().min());
        b.encapsulate(rs[i]->bounds().max());
    }
    // Must run before returning: measuring happens on every refresh and may not turn the part.
    o.transform().setRotation(saved);
    size = b.size();
    return true;
}

std::string props::getclasstitle(const r::Type* type) {
    if (!type) return "";
    struct entry {
        const char *kind, *fr, *en;
    };
    static const entry table[] = {
        {"Transform", "Transformation", "Transform"},
        {"midevice", "Système", "System"},
        {"misubdevice", "Nom", "Name"},
        {"subledonecolor", "Couleur de la led", "Led color"},
        {"RigidBody", "Physique", "Physic"},
        {"subbasicsphere", "Couleur, propriétés avancées", "Color, advanced properties"},
        {"subbasicdoublefix2", "Propriétés", "Properties"},
        {"subbasicwheel", "Roue", "Wheel"},
        {"msubsystem", "Visibilité", "Visibility"},
        {"subbasicrotationex", "Propriétés", "Properties"},
        {"subgeometrycustom", "Géométrie", "Geometry"},
        {"subbasicrotation", "Propriétés", "Properties"},
        {"subbasicbody", "Couleur, vignette", "Color, vignette"},
        {"subbasictranslationex", "Propriétés", "Properties"},
    };
    // The exact type name is compared, without looking at base types; a kind missing from the
    // table gets an empty title.
    for (const auto& e : table)
        if (type->name == e.kind) return french() ? e.fr : e.en;
    return "";
}

// --- inspecting -----------------------------------------------------------------------------------------

void props::start() {
    system = &world().service<eng::ui::EventSystem>();
    customCulture = true;
}

// The change handlers are not told which control changed; they take the focused one. A control
// changed without having the focus therefore writes nothing back. The lookup covers calls made
// before start has stored the service.
Object* props::focused() const {
    auto* es = system ? system : world().findService<eng::ui::EventSystem>();
    return es ? es->selected() : nullptr;
}

// currentprops and currentUIs run in parallel, entry i of one belonging to entry i of the other,
// so they are emptied together.
void props::clearinspector() {
    destroychilds(content.get());
    currentprops.clear();
    currentUIs.clear();
    groups.clear();
}

void props::inspect(const std::vector<Object*>& list) {
    // While this is set the edit handlers return at once, so filling new controls can't write into
    // the part. Each early exit below has to release it, or later edits would be ignored; the
    // inspector then stays empty.
    freezerefresh = true;
    clearinspector();
    if (list.size() != 1 || !list[0]) {
        eng::Log::error("only one object at this time");
        freezerefresh = false;
        return;
    }
    auto* ms = list[0]->get<msubsystem>();
    if (!ms) {
        eng::Log::error("Can only inspect msubsystem objects");
        freezerefresh = false;
        return;
    }
    auto rows = ms->getprops();
    if (!rows || rows->empty()) {
        eng::Log::warning("Nothing to inspect");
        freezerefresh = false;
        return;
    }
    Object* c = content.get();
    // The listeners keep a Ref and test it, so an event arriving after the inspector is gone does
    // nothing.
    eng::Ref<props> self(this);
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const prop& p = (*rows)[i];
        // A group starts wherever the type differs from the row before, so the rows of one
        // component must be adjacent: types A, A, B, A make three groups. refresh counts groups by
        // the same rule, and both must change together.
        if (i == 0 || p.type != (*rows)[i - 1].type) {
            Object* g = grouptemplate && c ? grouptemplate(c) : nullptr;
            if (g) {
                groups.push_back(g);
                if (auto* ig = g->get<inspectorgroup>()) {
                    ig->open();
                    if (ig->openclose)
                        ig->openclose->onClick.addListener([self] {
                            if (self) self->ongroupopenclose();
                        });
                    if (ig->title) ig->title->setText(getclasstitle(p.type));
                }
            }
        }
        // A negative index means the first template; an index past the end or an empty template
        // gives no row.
        const std::size_t t = std::size_t(p.prefabindex < 0 ? 0 : p.prefabindex);
        Object* row = c && t < edittemplates.size() && edittemplates[t] ? edittemplates[t](c, p) : nullptr;
        // Added even when null, because the position in this list has to stay equal to the index
        // of the property.
        currentUIs.push_back(row);
        auto* ui = row ? row->get<uiprop>() : nullptr;
        if (!ui) continue;
        // Stores the property's index on the control. The handlers find their property through
        // this number alone, and a control without a subprop can't be edited.
        auto mark = [i](eng::Component* ctl) {
            if (auto* sp = ctl ? ctl->object().get<subprop>() : nullptr) sp->propnum = std::int32_t(i);
        };
        for (auto* f : ui->IFs) {
            f->onValueChanged.addListener([self](const std::string&) {
                if (self) self->onifchange();
            });
            mark(f);
        }
        for (auto* d : ui->DDs) {
            d->onValueChanged.addListener([self](int) {
                if (self) self->onddchange();
            });
            // The options are translated as one text and then cut at the semicolons, so a
            // translation needs the same number and order of entries: the position chosen is the
            // value stored.
            if (!p.options.empty()) d->addOptions(split(vantormain::tolanguagespecific2(p.options), ';'));
            mark(d);
        }
        for (auto* tg : ui->TGs) {
            tg->onValueChanged.addListener([self](bool) {
                if (self) self->ontgchange();
            });
            mark(tg);
        }
        // Images get no listener here: their changes come from the colour picker through uiprop
        // and oncolorchange.
        for (auto* im : ui->IMs) mark(im);
    }
    // The copy has to be in place before refresh, which walks currentprops and not the local rows.
    currentprops = *rows;
    refresh();
    freezerefresh = false;
}

void props::refresh() {
    // Keeps a refresh from starting inside another one; every way out below must count back down,
    // or no later refresh would run.
    if (inrefresh > 0) return;
    ++inrefresh;
    // Controls are filled without raising their change events: an edit handler running on the focused
    // control would write back its rounded text and ask for a snapshot on every refresh.
    int group = -1;
    bool open = true;
    for (std::size_t i = 0; i < currentprops.size(); ++i) {
        const prop& p = currentprops[i];
        if (i == 0 || p.type != currentprops[i - 1].type) {
            ++group;
            auto* ig = group < int(groups.size()) && groups[std::size_t(group)] ? groups[std::size_t(group)]->get<inspectorgroup>() : nullptr;
            // A group without a header can't be opened by the user, so its rows count as open.
            open = !ig || ig->opened;
        }
        Object* go = p.go.get();
        eng::Component* comp = componentof(go, p.type);
        const r::Member* m = memberof(p.type, p.propertyname);
        if (!m) {
            eng::Log::error("Can't find propertyinfo nor fieldinfo " + p.propertyname + " in " +
                            (p.type ? p.type->fullName : std::string("?")));
            continue;
        }
        Object* row = i < currentUIs.size() ? currentUIs[i].get() : nullptr;
        // Done before the row is given up for a missing component, so that closing a group hides
        // such rows as well.
        if (row) row->setActive(open);
        auto* ui = row ? row->get<uiprop>() : nullptr;
        if (!row || !comp || !ui) continue;
        if (ui->title) ui->title->setText(french() ? p.name_fr : p.name_en);
        std::any v = m->get(comp);
        switch (m->type->kind) {
        case r::Kind::String:
            if (!ui->IFs.empty())
                if (auto* s = std::any_cast<std::string>(&v)) ui->IFs[0]->setTextWithoutNotify(*s);
            break;
        case r::Kind::Vec3: {
            eng::vec3 vec{0.0f};
            if (auto* pv = std::any_cast<eng::vec3>(&v)) vec = *pv;
            // With bit 2 the row shows the measured size of the part instead of the member's own
            // value, which onifchange then treats as a scale.
            if (p.special & 2) {
                if (!go || !boundssize(*go, vec)) {
                    --inrefresh;
                    stack(content.get());
                    return;  // nothing drawn: the rows after it keep what they show
                }
            }
            if (ui->IFs.size() < 3) break;
            // Bit 8, or bit 1 without bit 2, shows plain numbers; otherwise they are tenths. A
            // stored 0.5 reads "0.5000" with special 1 but "0.0500" with special 0, and a measured
            // 25 with special 3 reads "2.5000". onifchange repeats this test and must agree with
            // it.
            const bool raw = (p.special & 8) || ((p.special & 1) && !(p.special & 2));
            for (int k = 0; k < 3; ++k) ui->IFs[std::size_t(k)]->setTextWithoutNotify(raw ? to(vec[k]) : topos(vec[k]));
            break;
        }
        case r::Kind::Int32:
        case r::Kind::Enum:
            if (!ui->DDs.empty()) {
                std::int32_t n = 0;
                // The number is used directly as the position in the dropdown, so the options must
                // be in the order of the values, starting at 0.
                if (r::convert(v, n)) ui->DDs[0]->setValueWithoutNotify(n);
            }
            break;
        case r::Kind::Color:
        case r::Kind::Color32:
            if (!ui->IMs.empty()) {
                if (auto* c32 = std::any_cast<eng::Color32>(&v)) ui->IMs[0]->color = tocolor(*c32);
                else if (auto* cf = std::any_cast<eng::Color>(&v)) ui->IMs[0]->color = tocolor(tocolor32(*cf));
            }
            break;
        case r::Kind::Quat:
            if (ui->IFs.size() >= 3)
                if (auto* q = std::any_cast<eng::quat>(&v)) {
                    const eng::vec3 e = eng::quatToEuler(*q);
                    // Angles use to and not topos: they are never divided by ten.
                    for (int k = 0; k < 3; ++k) ui->IFs[std::size_t(k)]->setTextWithoutNotify(to(e[k]));
                }
            break;
        case r::Kind::Bool:
            if (!ui->TGs.empty())
                if (auto* b = std::any_cast<bool>(&v)) ui->TGs[0]->setIsOnWithoutNotify(*b);
            break;
        case r::Kind::Float:
        case r::Kind::Double:
            if (!ui->IFs.empty()) {
                double d = 0;
                if (r::asDouble(v, d)) ui->IFs[0]->setTextWithoutNotify(to(d));
            }
            break;
        default:
            break;
        }
    }
    --inrefresh;
    // Opening or closing a group changes which rows are visible, so positions are worked out again
    // at the end.
    stack(content.get());
}

// --- edits ----------------------------------------------------------------------------------------------

void props::commonend() {
    // Common end of the edit handlers: the listed devices take over the new value, the change is
    // announced, and the freezerefresh taken at the handler's start is released. A handler that
    // leaves without coming here must release it itself.
    for (auto& d : vantordeviceeditor::mdevices)
        if (Object* o = d.o.get(); o && !o->destroying())
            if (auto* ms = o->get<msubsystem>()) ms->refresh();
    vantordeviceeditor::pleasesetchange = true;
    // An edit is an unsaved change (while no try is running), so Quit warns before it is lost.
    if (!world().autoSimulation())
        for (auto* ed : world().allOfType<vantordeviceeditor>()) ed->changed = true;
    freezerefresh = false;
}

void props::onifchange() {
    if (freezerefresh) return;
    freezerefresh = true;
    Object* f = focused();
    auto* in = f ? f->get<eng::ui::InputField>() : nullptr;
    auto* sp = f ? f->get<subprop>() : nullptr;
    if (!in || !sp || sp->propnum < 0 || std::size_t(sp->propnum) >= currentprops.size()) return commonend();
    // Clears the red left by an entry refused earlier; the checks below may turn it red again.
    if (in->textComponent) in->textComponent->color = {0, 0, 0, 1};
    const prop& p = currentprops[std::size_t(sp->propnum)];
    const std::string text = in->text();
    // The component this field edits, 0 to 2, clamped because it indexes vectors of three.
    const int id = std::clamp(sp->id, 0, 2);
    Object* go = p.go.get();
    eng::Component* comp = componentof(go, p.type);
    const r::Member* m = memberof(p.type, p.propertyname);
    Object* row = std::size_t(sp->propnum) < currentUIs.size() ? currentUIs[std::size_t(sp->propnum)].get() : nullptr;
    if (!m || !row || !comp || !row->get<uiprop>()) return commonend();

    // A scale row rescales the part alone: children that are not drawn with it are set aside meanwhile.
    std::vector<std::pair<Object*, int>> aside;
    // Every exit after the children are detached has to call this, or they would stay outside the
    // part. They return in ascending order of their old index, so each finds the earlier places
    // filled: with child 1 kept, 0, 2 and 3 go back to exactly those places.
    auto putback = [&] {
        for (auto& [c, idx] : aside)
            if (c && !c->destroying()) {
                c->setParent(go, true);
                c->setSiblingIndex(idx);
            }
        aside.clear();
    };
    if ((p.special & 1) && go) {
        // The children are collected first and detached afterwards, since detaching inside this
        // loop would shift the indices being recorded.
        for (int k = 0; k < go->childCount(); ++k)
            if (!go->child(k)->get<wouldbescaled>()) aside.emplace_back(go->child(k), k);
        for (auto& [c, idx] : aside) c->setParent(nullptr, true);
    }

    std::any v = m->get(comp);
    switch (m->type->kind) {
    case r::Kind::Quat:
        if (auto* q = std::any_cast<eng::quat>(&v)) {
            // All three angles are read back from the quaternion, one is replaced and the whole is
            // converted again, so the other two may come back as a different but equal set of
            // angles.
            eng::vec3 e = eng::quatToEuler(*q);
            e[id] = float(from(text));
            m->set(comp, std::any(eng::eulerToQuat(e)));
        }
        break;
    case r::Kind::Float:
    case r::Kind::Double:
        // An entry that is no number, such as a lone "-", is written as 0.
        m->set(comp, std::any(from(text)));
        break;
    case r::Kind::String:
        m->set(comp, std::any(text));
        // The name also appears outside the inspector, so a tree refresh is requested and the
        // single selected object is handed on with it.
        if (p.propertyname == "subdevicename") {
            vantordeviceeditor::pleaserefreshtree = 10;
            auto kits = world().allOfType<eng::kit::EditKit>();
            auto* kit = kits.empty() ? nullptr : kits.front();
            if (kit && kit->selection().size() == 1) vantordeviceeditor::pleasesectthis = kit->selection()[0];
        }
        break;
    case r::Kind::Vec3: {
        eng::vec3 vec{0.0f};
        if (auto* pv = std::any_cast<eng::vec3>(&v)) vec = *pv;
        eng::vec3 size{0.0f};
        if (p.special & 2) {
            if (!go || !boundssize(*go, size)) {
                putback();
                return commonend();
            }
            // Starting from the measured size leaves the two axes not being edited with a ratio of
            // 1 below.
            vec = size;
        }
        const bool raw = (p.special & 8) || ((p.special & 1) && !(p.special & 2));
        vec[id] = float(raw ? from(text) : frompos(text));
        // Text that is no number reads as 0 and is refused here too, so clearing a scale field
        // doesn't flatten the part.
        if ((p.special & 1) && vec[id] <= 0) {
            // Refused: the entry turns red, nothing is written, no snapshot.
            if (in->textComponent) in->textComponent->color = {1, 0, 0, 1};
            putback();
            // commonend is skipped, so the flag is released here; otherwise the corrected entry
            // would be ignored.
            freezerefresh = false;
            return;
        }
        if (p.special & 2) {
            eng::vec3 scale{1.0f};
            if (auto* pv = std::any_cast<eng::vec3>(&v)) scale = *pv;
            // Turns the wanted size into a scale by the ratio of new to measured size. With size
            // (20, 10, 10), scale (1, 1, 1) and "4" typed in the first field, the wanted length is
            // 40 and the scale becomes (2, 1, 1).
            for (int k = 0; k < 3; ++k) {
                // A flat axis has no ratio and keeps its scale.
                if (size[k] == 0) continue;
                const float ns = scale[k] * vec[k] / size[k];
                // A scale of 0 could not be undone by a later ratio, so it is never stored here.
                if (ns != 0 && std::isfinite(ns)) scale[k] = ns;
            }
            vec = scale;
        }
        m->set(comp, std::any(vec));
        // Another row depends on this value; the refresh waits for the next update, after this
        // edit is finished.
        if (p.linkedpropindex != -1) pleaserefresh = 1;
        break;
    }
    default:
        break;
    }
    putback();
    commonend();
}

void props::onddchange() {
    if (freezerefresh) return;
    freezerefresh = true;
    eng::ui::Dropdown* dd = nullptr;
    // The focus may be on an element inside the dropdown, so the search climbs the parents until
    // it meets one.
    for (Object* o = focused(); o && !dd; o = o->parent()) dd = o->get<eng::ui::Dropdown>();
    auto* sp = dd ? dd->object().get<subprop>() : nullptr;
    if (sp && sp->propnum >= 0 && std::size_t(sp->propnum) < currentprops.size()) {
        const prop& p = currentprops[std::size_t(sp->propnum)];
        eng::Component* comp = componentof(p.go.get(), p.type);
        const r::Member* m = memberof(p.type, p.propertyname);
        // The kind is checked first, so a dropdown on any other kind of member writes nothing.
        if (comp && m && (m->type->kind == r::Kind::Int32 || m->type->kind == r::Kind::Enum))
            m->set(comp, std::any(std::int32_t(dd->value())));
    }
    commonend();
}

void props::ontgchange() {
    if (freezerefresh) return;
    freezerefresh = true;
    Object* f = focused();
    // Unlike the dropdown, the toggle must itself hold the focus; its parents are not searched.
    auto* tg = f ? f->get<eng::ui::Toggle>() : nullptr;
    auto* sp = f ? f->get<subprop>() : nullptr;
    if (tg && sp && sp->propnum >= 0 && std::size_t(sp->propnum) < currentprops.size()) {
        const prop& p = currentprops[std::size_t(sp->propnum)];
        eng::Component* comp = componentof(p.go.get(), p.type);
        const r::Member* m = memberof(p.type, p.propertyname);
        if (comp && m && m->type->kind == r::Kind::Bool) m->set(comp, std::any(tg->isOn()));
    }
    commonend();
}

// The image is passed in, so this edit doesn't depend on the focus, which may lie in the picker.
// It is called for each colour tried, for the final one and for the restored one.
void props::oncolorchange(eng::Color32 col, eng::ui::Image* IM) {
    if (freezerefresh) return;
    freezerefresh = true;
    auto* sp = IM ? IM->object().get<subprop>() : nullptr;
    if (sp && sp->propnum >= 0 && std::size_t(sp->propnum) < currentprops.size()) {
        const prop& p = currentprops[std::size_t(sp->propnum)];
        eng::Component* comp = componentof(p.go.get(), p.type);
        const r::Member* m = memberof(p.type, p.propertyname);
        if (comp && m) {
            if (m->type->kind == r::Kind::Color32) m->set(comp, std::any(col));
            else if (m->type->kind == r::Kind::Color) m->set(comp, std::any(tocolor(col)));
        }
    }
    commonend();
}

void props::ongroupopenclose() {
    Object* f = focused();
    // The pressed button must be a direct child of the object that carries the inspectorgroup.
    auto* ig = f && f->parent() ? f->parent()->get<inspectorgroup>() : nullptr;
    if (!ig) return;
    ig->toggle();
    // toggle only changes the state and the arrow; this hides or shows the rows and stacks them
    // again.
    refresh();
}

// Moves from the focused field to the next one in its row, then to the first field of the next
// visible row that has any. Rows of closed groups are passed over.
void props::tab() {
    Object* f = focused();
    if (!f) return;
    for (std::size_t i = 0; i < currentUIs.size(); ++i) {
        Object* row = currentUIs[i].get();
        auto* ui = row ? row->get<uiprop>() : nullptr;
        if (!ui) continue;
        for (std::size_t k = 0; k < ui->IFs.size(); ++k) {
            if (&ui->IFs[k]->object() != f) continue;
            eng::ui::InputField* next = k + 1 < ui->IFs.size() ? ui->IFs[k + 1] : nullptr;
            for (std::size_t j = i + 1; !next && j < currentUIs.size(); ++j) {
                Object* r2 = currentUIs[j].get();
                auto* u2 = r2 && r2->activeInHierarchy() ? r2->get<uiprop>() : nullptr;
                if (u2 && !u2->IFs.empty()) next = u2->IFs[0];
            }
            // After the last field there is no wrapping round: the focus stays where it is.
            if (!next) return;
            // The old field is closed first, so that its closing can't disturb the focus the next
            // one takes.
            ui->IFs[k]->deactivate();
            next->activate();  // also gives it the focus
            return;
        }
    }
}

void props::update() {
    // A countdown in updates: 1 refreshes on the next update, 3 on the third, and 0 means nothing
    // is requested.
    if (pleaserefresh > 0) {
        if (pleaserefresh == 1) refresh();
        --pleaserefresh;
    }
    if (world().service<eng::Input>().getKeyDown(eng::key::Tab)) tab();
}

// --- rows -----------------------------------------------------------------------------------------------

void uiprop::getcolor() {
    if (IMs.empty()) return;
    // The colour before picking is kept because each colour tried is written to the part at once;
    // cancelling has to write this one back.
    col = saveColor = tocolor32(IMs[0]->color);
    // Interaction is switched off while the picker is open. Both the confirming and the cancelling
    // callback must ask for it again.
    vantordeviceeditor::pleasedisableinteract = true;
    eng::Ref<uiprop> self(this);
    eng::widgets::ColorPicker::open(
        world(), saveColor, true, false,
        [self](eng::Color32 c) {
            if (self) self->OnColorChange(c);
        },
        [self](eng::Color32 c) {
            if (self) self->OnColorChanged(c);
        },
        [self] {
            if (self) self->OnColorCancel();
        });
}

void uiprop::OnColorChange(eng::Color32 c) {
    col = c;
    if (IMs.empty()) return;
    IMs[0]->color = tocolor(c);
    if (auto* p = object().getInParent<props>()) p->oncolorchange(c, IMs[0]);
}

void uiprop::OnColorChanged(eng::Color32 c) {
    // Requested before anything else, so that interaction returns even for a row without an image.
    vantordeviceeditor::pleaseenableinteract = true;
    OnColorChange(c);
}

void uiprop::OnColorCancel() {
    vantordeviceeditor::pleaseenableinteract = true;
    col = saveColor;
    if (IMs.empty()) return;
    IMs[0]->color = tocolor(saveColor);
    // The restored colour takes the normal edit path, so the part returns to it and the devices
    // are refreshed.
    if (auto* p = object().getInParent<props>()) p->oncolorchange(saveColor, IMs[0]);
}

void uiprop::onbutton() { subgeometrycustom::loadgeometry(world()); }

void uiprop::onbutton2(Object* pressed) {
    // activeo is static and shared by all rows: it remembers the object pressed last, which the
    // call below is not given.
    activeo = pressed;
    subbasicbody::loadvignette(world());
}

void uiprop::onbutton3() { scratchinterface::edit(); }

void uiprop::onbutton4() {
    // The schematic goes to the diagram of the row's part.
    auto* p = object().getInParent<props>();
    if (!p) return;
    // The row finds its own index by comparing objects; the property at the same index names the
    // part.
    for (std::size_t i = 0; i < p->currentUIs.size(); ++i)
        if (p->currentUIs[i].get() == &object())
            if (Object* go = p->currentprops[i].go.get())
                if (auto* d = go->get<diagram>()) d->loadaso();
}

// The interface draws no rotated elements: the arrow turns by taking the glyph turned a quarter.
namespace {
void arrow(eng::ui::Button* b, bool down) {
    if (!b) return;
    // Does nothing for a button without a child called "Text" that carries a text component.
    if (Object* t = b->object().findChild("Text"))
        if (auto* tx = t->get<eng::ui::Text>()) tx->setText(down ? "\xE2\x96\xBC" : "\xE2\x96\xB6");
}
}  // namespace

// Sets only the state and the arrow. The rows follow at the next refresh, which reads opened.
void inspectorgroup::open() {
    opened = true;
    arrow(openclose, true);
}

void inspectorgroup::close() {
    opened = false;
    arrow(openclose, false);
}

void inspectorgroup::toggle() {
    if (opened) close();
    else open();
}

void inspectorgroup::onEnable() {
    // Only the first enabling opens the group; if it is hidden and shown again, a group the user
    // closed stays closed.
    if (wasactive) return;
    wasactive = true;
    open();
}

// --- registration ---------------------------------------------------------------------------------------

namespace {
void registerinspector() {
    // Each type may ask for the registration, but the definitions are made once.
    static bool done = false;
    if (done) return;
    done = true;
    r::define<props>("props", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("content", &props::content)
        .field("currentUIs", &props::currentUIs)
        .field("groups", &props::groups)
        .field("inrefresh", &props::inrefresh)
        .field("freezerefresh", &props::freezerefresh)
        .field("pleaserefresh", &props::pleaserefresh)
        .field("customCulture", &props::customCulture);
    r::define<uiprop>("uiprop", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("col", &uiprop::col)
        .field("saveColor", &uiprop::saveColor)
        .staticField("activeo", &uiprop::activeo);
    r::define<subprop>("subprop", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("propnum", &subprop::propnum)
        .field("id", &subprop::id);
    r::define<inspectorgroup>("inspectorgroup", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("opened", &inspectorgroup::opened);
    // A marker without fields: onifchange tests only its presence, to leave such a child attached
    // while its parent is rescaled.
    r::define<wouldbescaled>("wouldbescaled", r::Kind::Component).base<eng::Component>().component();
}
template <class T>
const r::Type* typeof_() {
    // Registering before the lookup means that whichever type is asked for first finds its
    // definition, with no set-up call needed elsewhere.
    registerinspector();
    return r::Registry::global().of<T>();
}
}  // namespace

// componentof recognises components by what reflectType returns, so each class here names its own
// type and not its base.
const r::Type* props::reflectType() const { return typeof_<props>(); }
const r::Type* uiprop::reflectType() const { return typeof_<uiprop>(); }
const r::Type* subprop::reflectType() const { return typeof_<subprop>(); }
const r::Type* inspectorgroup::reflectType() const { return typeof_<inspectorgroup>(); }
const r::Type* wouldbescaled::reflectType() const { return typeof_<wouldbescaled>(); }
