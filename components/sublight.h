#pragma once
// sublight: a lamp part carrying a light. While the simulation runs, the scene's own top-level lights are
// switched off so the device's lamps show; they come back on at Stop or when the part is deleted.
#include "components/partscaffold.h"

class sublight : public eng::Component, public stubpart {
public:
    eng::Color32 color{0, 0, 0, 0};  // all 0: unset
    float intensity = 0;             // 0: unset
    eng::Color32 initialcolor{255, 244, 214, 255};
    float initialintensity = 1;
    std::int32_t lastrunstat = -1;
    std::vector<eng::Ref<eng::Component>> disabledlights;
    PARTSCAFFOLD_MEMBERS

    static const std::vector<std::string>& savedtypes();
    void setlight();  // the part's light <- colour and intensity
    void restorelights();

    void linkstub(substub& s) override;
    void start() override;
    void update() override;
    void onDestroy() override { restorelights(); }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
};
