#pragma once
// capteur: a trigger sensor of the example scenes. It is on while an accepted object is inside (any
// object, or only the one named objet_a_tester) and remembers that object's name; its "on" look is shown
// while it is on.
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"

class capteur : public eng::Component {
public:
    bool colision = false;
    std::string collisionavec;   // name of the object inside, "" when none
    std::string objet_a_tester;  // empty: any object
    eng::Ref<eng::Object> capteur_vrai, capteur_faux;

    void enter(const eng::Object& other);
    void leave(const eng::Object& other);

    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};
