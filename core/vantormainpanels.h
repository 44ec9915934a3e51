#pragma once
// The main scene's object panel and property toolbox, built under a canvas and bound to the controller.
namespace eng {
class Object;
}
class vantormain;

void buildeditpanels(eng::Object* canvas, vantormain& vm);
