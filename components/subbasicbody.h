#pragma once
// subbasicbody: the main body of an assembled device, the root the other parts hang from. A body lighter
// than 0.0001 kg is held in place while the simulation runs.
#include <memory>

#include "components/partscaffold.h"

namespace eng {
class Texture2D;
class World;
}  // namespace eng

class subbasicbody : public eng::Component, public stubpart {
public:
    eng::Color32 shapecolor{0, 0, 0, 0};  // all 0: the default yellow at start
    PARTSCAFFOLD_MEMBERS

    static const std::vector<std::string>& savedtypes();
    static bool fixedmass(float mass) { return mass < 0.0001f; }
    // The device's thumbnail, shown in the library and the scene list (100 x 100; other sizes are resized).
    static inline std::shared_ptr<eng::Texture2D> vignette;
    // Opens the file dialog for a PNG; the chosen file goes to setvignette.
    static void loadvignette(eng::World& w);
    // The thumbnail from PNG bytes (and the picture of the row being edited); false, the thumbnail kept
    // and the reason logged, when they do not decode.
    static bool setvignette(const eng::Bytes& png, std::string& error);
    void colour();
    void massrule();

    void linkstub(substub& s) override;
    void start() override;
    void update() override { partscaffold::linkframe(*this); }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
};
