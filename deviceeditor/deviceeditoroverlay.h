#pragma once
// The device editor's overlay label: frame time and rate at the top left.
#include "core/vantordeviceeditor.h"
#include "engine/ui/overlay.h"

class deviceeditoroverlay : public eng::ui::OverlayGui {
public:
    eng::Ref<vantordeviceeditor> editor;
    void onGui(eng::ui::Gui& gui) override;
};
