#pragma once
// finishingline: a finishing line with cards lying on it. A run records where the cards lie and a reset
// puts them back; in a multi-user session the line and its cards travel as key frames.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"
#include "engine/core/values.h"

class finishingline final : public eng::Component {
public:
    // Fields in declaration order (stored names).
    eng::Ref<eng::Component> M;  // the msystem
    bool run = false;
    std::vector<eng::Ref<eng::Object>> cards;  // empty entries keep their index
    // Recorded world poses per card; a rotation of (0, 0, 0, 0) marks a card not recorded yet.
    std::vector<eng::vec3> cardsposition;
    std::vector<eng::quat> cardsrotation;
    std::int32_t lastsendtick = 0;
    bool sentonce = false;  // a line never sent always sends
    eng::vec3 lastv{0.0f};
    eng::quat lastq{1, 0, 0, 0};
    std::vector<eng::vec3> lastvcards;  // made on first use, one per card
    std::vector<eng::quat> lastqcards;

    void externwarmupeevent();
    void externreset();
    std::int32_t getnetworkpacketlen(bool forsending);
    eng::Bytes getnetworkpacket();
    void receivenetworkpacket(const eng::Bytes& b);

    void awake() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;

private:
    std::int32_t livecards() const;
};
