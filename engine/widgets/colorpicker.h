#pragma once
// ColorPicker: a modal colour chooser. The chart is a saturation/value field for the current hue beside a
// hue strip; the history a row of the last confirmed colours; red, green, blue and alpha sliders (0..255)
// and a hexadecimal field (RRGGBB or RRGGBBAA) are always there. Every move reports the colour; OK confirms
// (and enters the history); Cancel lets the caller put back its saved colour.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/values.h"
#include "engine/core/world.h"
#include "engine/ui/events.h"

namespace eng {
class Texture2D;
}
namespace eng::ui {
class Slider;
class InputField;
class RawImage;
class Image;
}  // namespace eng::ui

namespace eng::widgets {

class ColorPicker : public eng::ui::UiBehaviour {
public:
    using Callback = std::function<void(Color32)>;
    static ColorPicker& open(World& w, Color32 start, bool chartShown, bool historyShown, Callback onChange,
                             Callback onConfirm, std::function<void()> onCancel);
    static bool isShown(World& w);
    // The last confirmed colours of this world, newest first (at most 8).
    static std::vector<Color32>& history(World& w);

    Color32 color() const { return color_; }
    // Sets the colour as a user edit would (reports the change).
    void setColor(Color32 c);
    void setHsv(float h, float s, float v);  // h 0..360, s and v 0..1
    void confirm();
    void cancel();
    eng::Object* chart() const { return chart_; }
    eng::Object* hueStrip() const { return hue_; }

    void awake() override;
    const reflect::Type* reflectType() const override;

private:
    friend struct WidgetTypes;
    // Hooks its parts (once; a copy hooks its own parts and paints its own chart when it wakes).
    void bind();
    void refresh(bool fromHsv);
    void paintChart();
    Callback onChange_, onConfirm_;
    std::function<void()> onCancel_;
    Color32 color_{255, 255, 255, 255};
    float h_ = 0, s_ = 0, v_ = 1;
    eng::Object* cover_ = nullptr;
    eng::Object* chart_ = nullptr;
    eng::Object* hue_ = nullptr;
    eng::ui::Slider* sliders_[4]{};
    eng::ui::InputField* hex_ = nullptr;
    eng::ui::Image* swatch_ = nullptr;
    std::shared_ptr<Texture2D> chartTex_, hueTex_;
    float paintedHue_ = -1;
    bool updating_ = false;
    bool closed_ = false;
    bool bound_ = false;
};

}  // namespace eng::widgets
