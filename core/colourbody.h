#pragma once
// Colourable scene objects: cube, sphere and strip share one implementation (colourbody); each is its own
// registered type so scenes name them apart. The body colour is "_Color" of the object's own renderer
// material; it travels in the device payload as four bytes a r g b.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/values.h"

class msystem;

class colourbody : public eng::Component {
public:
    // Fields in declaration order (stored names).
    eng::Ref<eng::Object> bodycolor;  // the colour swatch of the object panel
    bool uidirty = false;
    bool run = false;
    bool manual = false;
    eng::Color32 saveColor{255, 255, 255, 255};  // the colour before the picker opened
    eng::Ref<eng::Component> M;                   // the msystem

    eng::Color32 bodycolour() const;
    void dosetbodycolor(eng::Color32 c);
    // The picker: open keeps the colour and blocks the scene; change previews; confirm keeps and marks
    // the scene changed; cancel puts the kept colour back (no change mark).
    void openpicker();
    void pickerchange(eng::Color32 c);
    void pickerconfirm(eng::Color32 c);
    void pickercancel();

    bool externsave(eng::Bytes& buff);
    bool externload(const eng::Bytes& buff, std::int32_t& pos);
    void externclone(msystem& src);

    void awake() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
};

class cube final : public colourbody {
public:
    const eng::reflect::Type* reflectType() const override;
};
class sphere final : public colourbody {
public:
    const eng::reflect::Type* reflectType() const override;
};
class strip final : public colourbody {
public:
    const eng::reflect::Type* reflectType() const override;
};
