#pragma once
// The main scene's object panel and property toolbox, built under a canvas and bound to the controller.
namespace eng {
class Object;
}
class vantormain;

void buildeditpanels(eng::Object* canvas, vantormain& vm);
// The player toolbars (player and play-only), their sub-mode buttons with markers and Play/Stop, the
// split slider and the player panel that hosts a device's I/O panel in manual mode; tips through
// highlightandtooltip.
void buildplayerpanels(eng::Object* canvas, vantormain& vm);
