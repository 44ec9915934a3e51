#pragma once
// The main scene's status overlay: put on the controller's object, it draws vantormain::overlayitems in
// the interface's immediate-mode pass.
#include <memory>

#include "engine/ui/overlay.h"

class vantormainoverlay : public eng::ui::OverlayGui {
public:
    eng::ui::GuiStyle remoteconnectedstyle, remotenotconnectedstyle;  // made on first use
    // A width x height texture of one colour.
    static std::shared_ptr<eng::Texture2D> MakeTex(std::int32_t width, std::int32_t height, eng::Color c);
    void onGui(eng::ui::Gui& gui) override;
};
