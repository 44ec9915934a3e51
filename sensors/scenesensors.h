#pragma once
// Scene sensors: parts of an assembled device that read the scene. The four trigger sensors (colour,
// distance, line, proximity) list the systems their trigger touches; light, loudness, temperature and
// humidity read the renderer, the audio sources and the scene-wide knobs.
#include <memory>

#include "engine/physics/collider.h"
#include "sensors/sensorframe.h"

namespace eng {
class Camera;
class RenderTexture;
}

#define VANTOR_SCENESENSOR(cls)                                                                             \
public:                                                                                                     \
    sensorframe frame;                                                                                      \
    static const sensordef& def();                                                                          \
    void linkstub(substub& s) override { frame.link(*this, *this, def(), s); }                              \
    void getstartprog(std::string& t, const std::string& m) override { sensorframe::startprog(object(), def(), t, m); } \
    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,        \
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;        \
    double blockvalue(std::size_t fn) override;                                                             \
    std::string debugtext(std::size_t fn) override;                                                         \
    Quenlet::Value pyvalue(std::size_t fn) override;                                                        \
    void start() override;                                                                                  \
    const eng::reflect::Type* reflectType() const override;                                                 \
    static void registertypes();

#define VANTOR_SENSORBASES \
    public eng::Component, public stubpart, public Quenlet::Language::IFunction, public sensorreadings

// Colour under the sensor: the colour of the nearest touching system's material.
class subsensorcolor : VANTOR_SENSORBASES {
    VANTOR_SCENESENSOR(subsensorcolor)
    contactlist contacts;
    eng::Ref<eng::Component> TXTR, TXTG, TXTB, SLR, SLG, SLB;
    // The nearest system's colour; false (and 0s) when nothing is seen.
    bool getshortest(float& distance, float& r, float& g, float& b);
    void touis() override;
    void touis2() override;
    void update() override;
    void fixedUpdate() override { contacts.dropdead(); }
    void onTriggerEnter(eng::Collider& c) override { touch(c); }
    void onTriggerStay(eng::Collider& c) override { touch(c); }
    void onTriggerExit(eng::Collider& c) override { contacts.leave(c); }

private:
    void touch(eng::Collider& c);
};

// Distance to the nearest touching system, 1 when none.
class subsensordistance : VANTOR_SENSORBASES {
    VANTOR_SCENESENSOR(subsensordistance)
    contactlist contacts;
    eng::Ref<eng::Component> SL, TXT;
    bool getshortest(float& distance);
    double value();
    void touis() override;
    void touis2() override;
    void update() override;
    void fixedUpdate() override { contacts.dropdead(); }
    void onTriggerEnter(eng::Collider& c) override { touch(c); }
    void onTriggerStay(eng::Collider& c) override { touch(c); }
    void onTriggerExit(eng::Collider& c) override { contacts.leave(c); }

private:
    void touch(eng::Collider& c);
};

// True while a system touches: the line sensor counts its own device too, the proximity sensor does not.
class subsensorline : VANTOR_SENSORBASES {
    VANTOR_SCENESENSOR(subsensorline)
    contactlist contacts;
    std::string _True, _False;
    eng::Ref<eng::Component> TG;
    bool value() const { return !contacts.empty(); }
    void touis() override;
    void touis2() override { touis(); }
    void fromuis() override { touis(); }
    void update() override;
    void fixedUpdate() override { contacts.dropdead(); }
    void onTriggerEnter(eng::Collider& c) override { touch(c); }
    void onTriggerStay(eng::Collider& c) override { touch(c); }
    void onTriggerExit(eng::Collider& c) override { contacts.leave(c); }

private:
    void touch(eng::Collider& c);
};

class subsensorproximity : VANTOR_SENSORBASES {
    VANTOR_SCENESENSOR(subsensorproximity)
    contactlist contacts;
    std::string _True, _False;
    eng::Ref<eng::Component> TG;
    bool value() const { return !contacts.empty(); }
    void touis2() override;
    void update() override;
    void fixedUpdate() override { contacts.dropdead(); }
    void onTriggerEnter(eng::Collider& c) override { touch(c); }
    void onTriggerStay(eng::Collider& c) override { touch(c); }
    void onTriggerExit(eng::Collider& c) override { contacts.leave(c); }

private:
    void touch(eng::Collider& c);
};

// The probe of a light sensor: a small render target its camera draws into, and the mean luma of the last
// image read back.
class computelightintensity : public eng::Component {
public:
    double brightness = 0;
    std::shared_ptr<eng::RenderTexture> lightsensor;
    eng::Ref<eng::Component> camsensor;  // authored camera
    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static double meanluma(const std::uint8_t* rgba, std::size_t pixels);
};

class subsensorlightintensity : VANTOR_SENSORBASES {
    VANTOR_SCENESENSOR(subsensorlightintensity)
    double intensity = 0;
    float glight = 0;  // knob / 100
    eng::Ref<eng::Component> CLI;
    eng::Ref<eng::Component> SL, TXT;
    void touis() override;
    void touis2() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
};

class subsensortemperature : VANTOR_SENSORBASES {
    VANTOR_SCENESENSOR(subsensortemperature)
    double temperature = 20.0;
    eng::Ref<eng::Component> SL, TXT;
    void touis() override;
    void touis2() override;
    void update() override { frame.frame(*this, *this, def()); }
    bool wantsFixedUpdate() const override { return false; }
};

class subsensorwet : VANTOR_SENSORBASES {
    VANTOR_SCENESENSOR(subsensorwet)
    double wet = 60.0;
    eng::Ref<eng::Component> SL, TXT;
    void touis() override;
    void touis2() override;
    void update() override { frame.frame(*this, *this, def()); }
    bool wantsFixedUpdate() const override { return false; }
};

// Loudness at the probe: playing sources' volume over their distance + 1, sampled every updateStep seconds.
class computeloudness : public eng::Component {
public:
    float updateStep = 0.1f;
    float currentUpdateTime = 0;
    float clipLoudness = 0;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class subsensorsoundloudness : VANTOR_SENSORBASES {
    VANTOR_SCENESENSOR(subsensorsoundloudness)
    double loudness = 0;
    eng::Ref<eng::Component> CL;
    eng::Ref<eng::Component> SL, TXT;
    void touis() override;
    void touis2() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
};

namespace sensors {
// The knobs' writers: every sensor of the class in the world, active or not.
void settemperature(double v);
void setwet(double v);
void setlight(double knob);  // glight = knob / 100
// Every class of this folder (scene sensors, brick motors, brick sensors and detectors).
void registertypes();
}  // namespace sensors
