#pragma once
// Small helpers the example-scene scripts share: texts (interface or 3D), showing objects, effects and
// sounds that may be missing from a scene, and the gateways' message box.
#include <cstdio>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/effects.h"
#include "engine/ui/graphic.h"

namespace scenekit {

inline void settext(const eng::Ref<eng::Component>& c, const std::string& s) {
    if (auto* t = dynamic_cast<eng::ui::Text*>(c.get())) {
        if (t->text() != s) t->setText(s);
    } else if (auto* m = dynamic_cast<eng::TextMesh*>(c.get())) {
        if (m->text() != s) m->setText(s);
    }
}
inline std::string gettext(const eng::Ref<eng::Component>& c) {
    if (auto* t = dynamic_cast<eng::ui::Text*>(c.get())) return t->text();
    if (auto* m = dynamic_cast<eng::TextMesh*>(c.get())) return m->text();
    return {};
}
inline void show(const eng::Ref<eng::Object>& o, bool on) {
    if (o && o->activeSelf() != on) o->setActive(on);
}
inline bool shown(const eng::Ref<eng::Object>& o) { return o && o->activeSelf(); }
inline eng::ParticleSystem* effect(const eng::Ref<eng::Component>& c) { return dynamic_cast<eng::ParticleSystem*>(c.get()); }
inline void play(const eng::Ref<eng::Component>& c) {
    if (auto* p = effect(c); p && !p->isEmitting()) p->play();
}
inline void stop(const eng::Ref<eng::Component>& c) {
    if (auto* p = effect(c); p && p->isPlaying()) p->stop();
}
inline eng::AudioSource* sound(const eng::Ref<eng::Component>& c) { return dynamic_cast<eng::AudioSource*>(c.get()); }
inline std::string fixed(float v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, double(v));
    return b;
}

// A gateway's message box: a program's text shows until the box's button clears it.
inline void messagebox(const std::string& text, bool& open, const eng::Ref<eng::Object>& box,
                       const eng::Ref<eng::Component>& boxtext) {
    if (text.empty()) return;
    settext(boxtext, text);
    show(box, true);
    open = true;
}
inline void closebox(std::string& text, bool& open, const eng::Ref<eng::Object>& box) {
    show(box, false);
    text.clear();
    open = false;
}

}  // namespace scenekit
