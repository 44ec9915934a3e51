#pragma once
// text3d: a 3D text scene object. Its payload is the text colour then the text (UTF-16 in the stored form).
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/values.h"

class msystem;

class text3d final : public eng::Component {
public:
    // Fields in declaration order (stored names).
    eng::Ref<eng::Component> M;  // the msystem
    std::string thetext;
    bool textdirty = false;
    bool anytime = false;
    bool uidirty = false;
    eng::Color32 textcolor{255, 255, 255, 255};
    eng::Ref<eng::Component> TM;  // the text mesh
    eng::Ref<eng::Object> IF;     // the text field of the object panel
    eng::Color32 saveColor{255, 255, 255, 255};

    void dosettextcolor(eng::Color32 c);
    void settext(const std::string& text);
    // Shows or hides the text mesh's object (a stop shows it again).
    void show(bool on);
    void openpicker();
    void pickerchange(eng::Color32 c);
    void pickerconfirm(eng::Color32 c);
    void pickercancel();

    bool externsave(eng::Bytes& buff);
    bool externload(const eng::Bytes& buff, std::int32_t& pos);
    void externclone(msystem& src);

    void awake() override;
    void fixedUpdate() override;
    bool wantsUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};
