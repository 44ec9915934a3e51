#pragma once
// deviceselector: the full-screen browser over the kit's libraries: a carousel of categories (one cell per
// library of the kit's drop-down), a carousel of the devices of the chosen category, and a filter field.
// CellController is the component of one carousel cell.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/hook.h"
#include "engine/core/values.h"

namespace eng {
namespace ui {
class Dropdown;
class InputField;
class Image;
class Text;
}  // namespace ui
namespace widgets {
class Carousel;
}
namespace kit {
class Libraries;
}
}  // namespace eng

struct CellEventArgs {
    std::int32_t Index = 0;
};

class CellController : public eng::Component {
public:
    eng::Hook<void(const CellEventArgs&)> Clicked;
    std::int32_t _index = 0;
    // A category cell: its library's index in the kit's drop-down; a device cell: its preview button's.
    std::int32_t _oldindex = 0;
    std::int32_t type = 0;  // 0 category cell, 1 device cell
    eng::ui::Text* _desc = nullptr;
    eng::Ref<eng::Object> olditem;  // the kit's drop-down (category) or the preview button (device)
    eng::Color check{0.15f, 0.55f, 0.95f, 1}, ucheck{0, 0, 0, 0};  // the mark's two looks
    eng::ui::Image* mark = nullptr;
    bool marked = false;

    void OnBtnDown();
    void setcheck();
    void uncheck();
    void UpdateDesc(const std::string& text);

    void start() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
};

class deviceselector : public eng::Component {
public:
    eng::widgets::Carousel* cats = nullptr;
    eng::widgets::Carousel* devs = nullptr;
    eng::ui::Dropdown* oldcats = nullptr;  // the kit's library drop-down
    eng::ui::InputField* filter = nullptr;
    eng::Ref<eng::Object> olditemlistparent;  // parent of the active library's preview buttons
    eng::Ref<eng::Object> panel;
    eng::kit::Libraries* RTP = nullptr;
    std::vector<std::string> pleasaddcats;
    std::vector<std::int32_t> catoriindex;
    std::int32_t pleaseaddcatpos = -2;  // -2 idle, -1 rebuild requested, >= 0 next category cell to add
    std::int32_t listsseen = 0;         // the device lists read when the browser last looked
    std::int32_t shownlib = -1;         // the kit library shown when the browser last looked
    static inline bool catchosen = false;  // a category chosen (pressed or wheeled to) since the browser opened
    std::int32_t catsbuilt = -1;        // the kit libraries when the category cells were last built

    static inline eng::widgets::Carousel* gcats = nullptr;
    static inline eng::ui::Dropdown* goldcats = nullptr;
    static inline eng::kit::Libraries* GRTP = nullptr;
    static inline std::string lastcat = "Basic";
    static inline std::int32_t pleasefillitems = 0;   // frames
    static inline std::int32_t pleaseshowthiscat = 0;  // physics steps
    static inline std::int32_t pleaseclose = 0;

    void onpenselector();
    void oncloseselector();
    void fillitems();
    void filterchange();
    void fillcats();
    void onupbuttoncat();
    void ondownbuttoncat();
    static void oncatselchange(const std::string& catname, std::int32_t index, std::int32_t oldindex,
                               std::int32_t type, eng::Object* item);
    // Opens the shop page (the address comes from VANTOR_SHOP_URL when set).
    static bool openvantorstore();
    static std::string shopaddress();
    // Categories greatest first, ordinal ignoring case, by the adjacent-swap scan (equal names keep order).
    static void sortcats(std::vector<std::string>& names, std::vector<std::int32_t>& indices);

    void awake() override;
    void start() override;
    void update() override;
    void fixedUpdate() override;

private:
    static void clear(eng::widgets::Carousel* c);
    static CellController* addcell(eng::widgets::Carousel& c, std::int32_t position, const std::string& label,
                                   eng::Object* item, std::int32_t listindex, std::int32_t kind);
    static CellController* cellat(eng::widgets::Carousel& c, std::int32_t i);
    bool active() const;
    void publish();
};
