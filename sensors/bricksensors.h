#pragma once
// Brick sensors and their detectors. A detector on the sensor's `sensor` child lists the systems its
// trigger touches (by collider, as the scene sensors do); the brick sensor turns the nearest into the
// brick's whole-number reading each step while the simulation runs.
#include "engine/physics/collider.h"
#include "sensors/legomotor.h"
#include "sensors/sensorframe.h"

// Colour detector: climbs from the touching collider's object to its system.
class colorsensor : public eng::Component {
public:
    contactlist contacts;
    eng::Ref<eng::Object> root;
    // The nearest system's colour; empty: distance 1e13 / scale and false. Distances are divided by the
    // local scale x of the detector's object.
    bool getshortest(float& d, float& r, float& g, float& b);
    void start() override { root = object().root(); }
    void fixedUpdate() override { contacts.dropdead(); }
    bool wantsUpdate() const override { return false; }
    void onTriggerEnter(eng::Collider& c) override { touch(c); }
    void onTriggerStay(eng::Collider& c) override { touch(c); }
    void onTriggerExit(eng::Collider& c) override { contacts.leave(c); }
    const eng::reflect::Type* reflectType() const override;

private:
    void touch(eng::Collider& c);
};

// Infrared-type detector: only a collider whose own object carries msystem counts.
class irsensor : public eng::Component {
public:
    contactlist contacts;
    eng::Ref<eng::Object> root;
    bool getshortest(float& d);
    void start() override { root = object().root(); }
    void fixedUpdate() override { contacts.dropdead(); }
    bool wantsUpdate() const override { return false; }
    void onTriggerEnter(eng::Collider& c) override { touch(c); }
    void onTriggerStay(eng::Collider& c) override { touch(c); }
    void onTriggerExit(eng::Collider& c) override { contacts.leave(c); }
    const eng::reflect::Type* reflectType() const override;

private:
    void touch(eng::Collider& c);
};

// What the six brick sensors share: port, placement, the pose piece, play and stop.
class bricksensor : public eng::Component, public stubpart {
public:
    std::int32_t port = 0;
    eng::Ref<eng::Object> sensor;  // the detector's object (not the touch sensor)
    PARTSCAFFOLD_MEMBERS

    void linkstub(substub& s) override;
    void update() override { partscaffold::linkframe(*this); }
    void fixedUpdate() override;  // the reading while the simulation runs
    virtual void stepsensor() = 0;
    virtual void clearvalue() = 0;

protected:
    void startsensor(const char* selfname, const char* brickname, const char* brickmessage);
    void playstop(bool play);
};

class sublegoev3colorsensor : public bricksensor {
public:
    float value = 0;
    eng::Ref<eng::Component> COL;
    float rv = 0, gv = 0, bv = 0, lv = 0;
    void start() override;
    void stepsensor() override;
    void clearvalue() override { value = 0; }
    const eng::reflect::Type* reflectType() const override;
};

class sublegoev4colorsensor : public bricksensor {
public:
    eng::Ref<eng::Component> COL;  // authored
    float value = 0;
    float rv = 0, gv = 0, bv = 0, lv = 0;
    void start() override;
    void stepsensor() override;
    void clearvalue() override { value = 0; }
    const eng::reflect::Type* reflectType() const override;
};

// Infrared, ultrasonic and six-port distance sensors: value = trunc(d × factor), or the "nothing" value.
class distancebricksensor : public bricksensor {
public:
    float value = 0;
    eng::Ref<eng::Component> IR;
    void stepsensor() override;
    void clearvalue() override { value = 0; }
    virtual float factor() const = 0;
    virtual float nothing() const = 0;
};

class sublegoev3irsensor final : public distancebricksensor {
public:
    float factor() const override { return 70; }
    float nothing() const override { return 100; }
    void start() override;
    const eng::reflect::Type* reflectType() const override;
};

class sublegoev3ussensor final : public distancebricksensor {
public:
    float factor() const override { return 250; }
    float nothing() const override { return 255; }
    void start() override;
    const eng::reflect::Type* reflectType() const override;
};

class sublegoev4distancesensor final : public distancebricksensor {
public:
    std::vector<eng::Ref<eng::Object>> lights{4};  // bottom right, top right, bottom left, top left
    float factor() const override { return 200; }
    float nothing() const override { return 200; }
    void start() override;
    const eng::reflect::Type* reflectType() const override;
};

class sublegoev3touchsensor final : public bricksensor {
public:
    bool value = false;
    eng::Ref<eng::Object> mobilepart;
    void start() override;
    void stepsensor() override;
    void clearvalue() override { value = false; }
    const eng::reflect::Type* reflectType() const override;
};

namespace sensors {
void registerbricksensortypes();
}
