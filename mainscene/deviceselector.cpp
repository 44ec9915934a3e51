/*
 * Shows the categories and devices of an existing drop-down and button list as two carousels, and
 * passes the user's choice back to those originals. Presses, the wheel and the filter mostly set
 * countdowns and request flags; fixedUpdate() builds the category cells and moves the drop-down,
 * while update() closes the browser and refills the devices. Cells call the static oncatselchange,
 * which reaches the current selector through the pointers publish() stores. A cell carries two
 * numbers: _oldindex points into the original list, while _index identifies the cell within its
 * carousel. Category building advances only while the panel is active.
 */
#include "mainscene/deviceselector.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/vantormain.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/kit/library.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/os.h"
#include "engine/ui/selectable.h"
#include "engine/ui/builders.h"
#include "engine/ui/recttransform.h"
#include "engine/widgets/carousel.h"
#include "storage/misystems.h"

namespace {

std::string lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, so a byte above 127 must be
    // made unsigned first.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Ordinal comparison ignoring case: below zero when a sorts before b.
int compareignorecase(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int x = std::toupper(static_cast<unsigned char>(a[i])), y = std::toupper(static_cast<unsigned char>(b[i]));
        if (x != y) return x - y;
    }
    return int(a.size()) - int(b.size());
}

eng::ui::Text* firsttext(eng::Object& o) { return o.getInChildren<eng::ui::Text>(true); }

}  // namespace

// --- CellController ---

void CellController::start() {
    if (_desc && _desc->text().empty()) _desc->setText(std::to_string(_index));
}

void CellController::OnBtnDown() {
    // oncatselchange clears the marks of the category cells, a pressed one included, so setcheck()
    // has to come after it. The Clicked handler added in addcell then selects and centres the
    // cell.
    deviceselector::oncatselchange(_desc ? _desc->text() : std::string(), _index, _oldindex, type, olditem.get());
    setcheck();
    if (!Clicked.empty()) Clicked.invoke(CellEventArgs{_index});
}

void CellController::setcheck() {
    marked = true;
    if (mark) mark->color = check;
}

void CellController::uncheck() {
    marked = false;
    if (mark) mark->color = ucheck;
}

void CellController::UpdateDesc(const std::string& text) {
    if (_desc) _desc->setText(text);
}

// --- deviceselector ---

void deviceselector::awake() {
    publish();
    lastcat = "Basic";
}

// The builder fills the fields after adding the component: they are published again when it starts.
void deviceselector::start() {
    publish();
    listsseen = misystems::listsread;
    if (filter) filter->onValueChanged.addListener([this](const std::string&) { filterchange(); });
}

// oncatselchange has no instance, so it works on these shared pointers; the selector that
// published last receives the presses.
void deviceselector::publish() {
    GRTP = RTP;
    goldcats = oldcats;
    gcats = cats;
}

bool deviceselector::active() const {
    eng::Object* p = panel.get();
    return p && p->activeInHierarchy();
}

void deviceselector::clear(eng::widgets::Carousel* c) {
    if (!c) return;
    // Removing from the end leaves the indices of the remaining cells unchanged.
    for (std::int32_t i = std::int32_t(c->cells().size()); i-- > 0;) c->removeCell(i);
}

CellController* deviceselector::addcell(eng::widgets::Carousel& c, std::int32_t position, const std::string& label,
                                        eng::Object* item, std::int32_t listindex, std::int32_t kind) {
    eng::Object* o = c.addCell(position, label, item, listindex, kind);
    if (!o) return nullptr;
    auto* cell = o->add<CellController>();
    // A category cell keeps its position here; for a device cell fillitems replaces it with the
    // button's index.
    cell->_index = position;
    cell->_oldindex = listindex;
    cell->type = kind;
    cell->olditem = item ? item->ref() : eng::Ref<eng::Object>{};
    cell->_desc = firsttext(*o);
    if (auto* b = o->get<eng::ui::Button>()) b->onClick.addListener([cell] { cell->OnBtnDown(); });
    // The carousel follows a press of its cell: it becomes the selected and the centre one, however the
    // press came (pointer, keyboard or a script).
    cell->Clicked.add([carousel = eng::Ref<eng::widgets::Carousel>(&c)](const CellEventArgs& e) {
        eng::widgets::Carousel* k = carousel.get();
        if (!k) return;
        // _index need not equal the place in the carousel: with buttons 0, 3 and 5 shown, a press
        // on the third cell carries 5 and the loop finds it at i = 2.
        auto all = k->cells();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (auto* cc = all[i] ? all[i]->object().get<CellController>() : nullptr; cc && cc->_index == e.Index) {
                k->selectedIndex = std::int32_t(i);
                k->centreOn(std::int32_t(i));
                return;
            }
    });
    // The mark: a bar along the cell's bottom edge.
    eng::Object* m = eng::ui::makeElement(o, "mark", {c.cellSize.x - 8, 5});
    eng::ui::rectOf(*m).setAnchoredPosition({0, -c.cellSize.y / 2 + 5});
    cell->mark = m->add<eng::ui::Image>();
    cell->mark->raycastTarget = false;
    cell->uncheck();
    // A device cell shows the preview of its button.
    if (kind != 0 && item)
        if (auto* pic = item->getInChildren<eng::ui::RawImage>(true)) {
            eng::Object* p = eng::ui::makeElement(o, "Preview", {c.cellSize.x - 24, c.cellSize.y - 50});
            eng::ui::rectOf(*p).setAnchoredPosition({0, 12});
            // The name under the picture.
            if (cell->_desc) {
                auto& lr = eng::ui::rectOf(cell->_desc->object());
                lr.setAnchors({0, 0}, {1, 0});
                lr.setPivot({0.5f, 0});
                lr.setSizeDelta({-8, 24});
                lr.setAnchoredPosition({0, 10});
            }
            auto* img = p->add<eng::ui::RawImage>();
            img->texture = pic->texture;
            img->raycastTarget = false;
        }
    return cell;
}

CellController* deviceselector::cellat(eng::widgets::Carousel& c, std::int32_t i) {
    auto cells = c.cells();
    if (i < 0 || i >= std::int32_t(cells.size()) || !cells[std::size_t(i)]) return nullptr;
    return cells[std::size_t(i)]->object().get<CellController>();
}

// The panel goes active first because fixedUpdate() ignores a hidden one. Devices are filled at
// once, while -1 asks for the categories to be built over the following steps.
void deviceselector::onpenselector() {
    if (eng::Object* p = panel.get()) p->setActive(true);
    pleaseaddcatpos = -1;
    // Until a category is chosen in this visit, a newly read list does not bring back the library
    // shown before.
    catchosen = false;
    fillitems();
}

void deviceselector::oncloseselector() {
    pleaseaddcatpos = 0;
    if (eng::Object* p = panel.get()) p->setActive(false);
    clear(cats);
    clear(devs);
}

void deviceselector::fillitems() {
    if (!devs) return;
    clear(devs);
    eng::Object* parent = olditemlistparent.get();
    if (!parent) return;
    std::string f = lower(filter ? filter->text() : std::string());
    std::int32_t added = 0;
    // i counts all children and added just the cells made: if child 1 of three is inactive, the
    // cells stand at 0 and 1 but refer to buttons 0 and 2.
    for (std::size_t i = 0; i < std::size_t(parent->childCount()); ++i) {
        eng::Object* child = parent->child(i);
        if (!child->activeSelf()) continue;
        auto* t = firsttext(*child);
        std::string label = vantormain::tolanguagespecific2(t ? t->text() : std::string());
        // The filter is matched against the name in the interface language, anywhere in it and
        // without regard to case; an empty filter keeps all active buttons.
        if (!f.empty() && lower(label).find(f) == std::string::npos) continue;
        // Cells are appended (the carousel inserts only up to its count); each keeps its button's index.
        if (auto* cell = addcell(*devs, added, label, child, std::int32_t(i), 1)) {
            cell->_index = std::int32_t(i);
            ++added;
        }
    }
}

void deviceselector::filterchange() {
    clear(cats);
    pleaseaddcatpos = -1;
    fillitems();
}

void deviceselector::fillcats() { pleaseaddcatpos = -1; }

// Sorts into descending order, swapping both lists together so that a name keeps its drop-down
// index. Basic, Motors, Arms with 0, 1, 2 becomes Motors, Basic, Arms with 1, 0, 2. Equal names
// are not swapped; otherwise the restart at 0 would never end.
void deviceselector::sortcats(std::vector<std::string>& names, std::vector<std::int32_t>& indices) {
    for (std::size_t i = 0; i + 1 < names.size();) {
        if (compareignorecase(names[i], names[i + 1]) < 0) {
            std::swap(names[i], names[i + 1]);
            std::swap(indices[i], indices[i + 1]);
            i = 0;
        } else {
            ++i;
        }
    }
}

void deviceselector::onupbuttoncat() {
    if (!cats || cats->cells().empty()) return;
    std::int32_t n = std::int32_t(cats->cells().size());
    if (cats->selectedIndex >= n || cats->selectedIndex < 0) cats->selectedIndex = 0;
    if (auto* c = cellat(*cats, cats->selectedIndex)) c->uncheck();
    // Wraps past the end: with four cells, 3 goes to 0.
    cats->selectedIndex = cats->selectedIndex + 1 >= n ? 0 : cats->selectedIndex + 1;
    cats->centreOn(cats->selectedIndex);
    if (auto* c = cellat(*cats, cats->selectedIndex)) c->setcheck();
    catchosen = true;
    // Restarts the wait, so turning the wheel through several categories changes the drop-down
    // once, after it has rested.
    pleaseshowthiscat = 10;
}

void deviceselector::ondownbuttoncat() {
    if (!cats || cats->cells().empty()) return;
    std::int32_t n = std::int32_t(cats->cells().size());
    if (cats->selectedIndex >= n || cats->selectedIndex < 0) cats->selectedIndex = 0;
    if (auto* c = cellat(*cats, cats->selectedIndex)) c->uncheck();
    cats->selectedIndex = cats->selectedIndex - 1 < 0 ? n - 1 : cats->selectedIndex - 1;
    cats->centreOn(cats->selectedIndex);
    if (auto* c = cellat(*cats, cats->selectedIndex)) c->setcheck();
    catchosen = true;
    pleaseshowthiscat = 10;
}

void deviceselector::oncatselchange(const std::string& catname, std::int32_t, std::int32_t oldindex,
                                    std::int32_t type, eng::Object*) {
    if (type != 0) {
        if (GRTP) GRTP->spawnButton(oldindex);
        // Closing is left to update(): oncloseselector removes the device cells, and OnBtnDown
        // still uses the pressed one after this returns.
        pleaseclose = 1;
        return;
    }
    if (gcats)
        for (auto* c : gcats->cells())
            if (auto* cc = c ? c->object().get<CellController>() : nullptr) cc->uncheck();
    lastcat = catname;
    catchosen = true;
    pleaseshowthiscat = 10;
    pleasefillitems = 1;
}

std::string deviceselector::shopaddress() {
    const char* s = std::getenv("VANTOR_SHOP_URL");
    return s && *s ? s : "https://shop.vantor.example/";
}

bool deviceselector::openvantorstore() { return eng::openUrl(shopaddress()); }

void deviceselector::fixedUpdate() {
    if (!active()) return;
    float wheel = world().service<eng::Input>().mouseScrollDelta().y;
    if (wheel > 0)
        onupbuttoncat();
    else if (wheel < 0)
        ondownbuttoncat();
    // Counts down one per active step and acts on reaching 0, so the drop-down follows the cell
    // that is central by then, not the one pressed or stepped to earlier.
    if (pleaseshowthiscat > 0 && --pleaseshowthiscat == 0 && cats && oldcats) {
        if (auto* c = cellat(*cats, cats->centreCellIndex())) {
            const std::string current = oldcats->value() >= 0 && oldcats->value() < std::int32_t(oldcats->options.size())
                                            ? oldcats->options[std::size_t(oldcats->value())].text
                                            : std::string();
            if (current != (c->_desc ? c->_desc->text() : std::string())) {
                // fillitems copies the buttons as they stand when it runs, so the refill comes on
                // the tenth update() after the drop-down changes.
                pleasefillitems = 10;
                // The cells are sorted, so the option number comes from _oldindex, not from the
                // position.
                oldcats->setValue(c->_oldindex);
            }
        }
    }
    // pleaseaddcatpos drives the build: -1 takes a new snapshot, 0 and up adds one cell per step,
    // -2 rests. With three categories the first call takes the snapshot and adds cell 0, two more
    // add cells 1 and 2, and the fourth marks the cell of lastcat and ends.
    if (pleaseaddcatpos == -1) {
        catsbuilt = RTP ? RTP->count() : -1;
        clear(cats);
        pleasaddcats.clear();
        catoriindex.clear();
        if (oldcats)
            for (std::size_t i = 0; i < oldcats->options.size(); ++i) {
                pleasaddcats.push_back(oldcats->options[i].text);
                catoriindex.push_back(std::int32_t(i));
            }
        sortcats(pleasaddcats, catoriindex);
        pleaseaddcatpos = 0;
    }
    if (pleaseaddcatpos >= 0 && pleaseaddcatpos < std::int32_t(pleasaddcats.size())) {
        auto i = std::size_t(pleaseaddcatpos);
        if (cats)
            addcell(*cats, pleaseaddcatpos, vantormain::tolanguagespecific2(pleasaddcats[i]),
                    oldcats ? &oldcats->object() : nullptr, catoriindex[i], 0);
        ++pleaseaddcatpos;
    } else if (pleaseaddcatpos >= 0) {
        pleasaddcats.clear();
        catoriindex.clear();
        pleaseaddcatpos = -2;
        if (cats) {
            auto cells = cats->cells();
            for (std::size_t i = 0; i < cells.size(); ++i) {
                auto* cc = cells[i] ? cells[i]->object().get<CellController>() : nullptr;
                if (!cc) continue;
                if (cc->_desc && cc->_desc->text() == lastcat) {
                    cc->setcheck();
                    cats->selectedIndex = std::int32_t(i);
                } else {
                    cc->uncheck();
                }
            }
        }
    }
}

void deviceselector::update() {
    auto* rs = world().findService<eng::RenderSystem>();
    if (rs) {
        // The gaps grow with the screen: 30 at a height of 800, 55 at a width of 600.
        if (cats) cats->gap = float(rs->screenHeight() * 30 / 800);
        if (devs) devs->gap = float(rs->screenWidth() * 55 / 600);
    }
    if (pleaseclose > 0) {
        pleaseclose = 0;
        oncloseselector();
    }
    // A device list that arrives while the browser is open refills it as a new filter would, with the
    // filter already typed: the categories when a library came with it, and the devices once the library
    // view shows the new buttons. Reading the list steps the kit through its libraries: a category the user
    // chose comes back, or the devices shown and clicked next would be another library's.
    if (listsseen != misystems::listsread) {
        listsseen = misystems::listsread;
        if (active()) {
            // shownlib still holds the library from the end of the previous update(), before the
            // reading moved the active one.
            if (catchosen && RTP && shownlib >= 0 && shownlib < RTP->count() && RTP->active() != shownlib)
                RTP->setActive(shownlib);
            if (!RTP || RTP->count() != catsbuilt) {
                clear(cats);
                pleaseaddcatpos = -1;
            }
            // The decrement at the end of this call leaves 1, so fillitems runs in the next
            // update(); a longer wait already running is kept.
            pleasefillitems = std::max(pleasefillitems, 2);
        }
    }
    shownlib = RTP && RTP->active() < RTP->count() ? RTP->active() : -1;
    if (pleasefillitems > 0 && --pleasefillitems == 0) fillitems();
}
