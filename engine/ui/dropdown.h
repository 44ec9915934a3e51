#pragma once
// Dropdown: a caption and a list of options opened below it. show() builds, in the same call, the drop-down
// object -> "Dropdown List" (a nested canvas drawn on top) -> "Viewport" -> "Content" -> child 0 the
// inactive item template, child k + 1 the row of option k (each with "Item Background", "Item Checkmark",
// "Item Label"). Choosing a row makes it the selected object, sets the value, fires the change, then hides
// the list. A press outside the list closes it and still reaches what it was on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/selectable.h"

namespace eng::ui {

class Text;
class Image;
struct Sprite;

class Dropdown : public Selectable {
public:
    const reflect::Type* reflectType() const override;
    struct OptionData {
        std::string text;
        std::shared_ptr<Sprite> image;
    };
    std::vector<OptionData> options;
    Text* captionText = nullptr;
    Image* captionImage = nullptr;
    float itemHeight = 24;
    float maxListHeight = 200;
    UiEvent<int> onValueChanged;
    // Builds one row under "Content" (index -1: the template); the default look when empty.
    std::function<eng::Object*(Dropdown&, eng::Object& content, int index)> makeItem;

    int value() const { return value_; }
    void setValue(int v) { set(v, true); }
    void setValueWithoutNotify(int v) { set(v, false); }
    void clearOptions();
    void addOptions(const std::vector<std::string>& texts);
    void refreshShownValue();

    void show();
    void hide();
    bool isExpanded() const;
    eng::Object* list() const;

    void update() override;
    void start() override { refreshShownValue(); }

protected:
    void pointerClick(PointerEventData& d) override;
    void submit() override;

private:
    void set(int v, bool notify);
    int value_ = 0;
    eng::Handle list_;
    int shownFrame_ = -1;
};

}  // namespace eng::ui
