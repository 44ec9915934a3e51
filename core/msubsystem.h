#pragma once
// msubsystem: the component on every part of a device, with its recorded pose and seven hooks that part
// classes fill. The markers midevice, misubdevice and devicecache carry the names stored formats use.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/props.h"
#include "engine/core/hook.h"
#include "engine/core/object.h"
#include "engine/core/values.h"

namespace eng {
class Material;
class PhysicMaterial;
class Texture2D;
}  // namespace eng

class msubsystem : public eng::Component {
public:
    // Fields in declaration order (the object stream writes some by name).
    std::string internalname;  // the part kind's name ("basic.cube", "port.io")
    std::string diplayname;    // authored; nothing reads it
    std::vector<std::shared_ptr<eng::Material>> tobeinstanciedmaterials;
    std::vector<eng::Ref<eng::Component>> renderers;  // parallel; none = every renderer with that material
    std::vector<std::shared_ptr<eng::PhysicMaterial>> tobeinstanciedphysicmaterials;
    eng::vec3 ipos{0.0f};
    eng::quat irot{1, 0, 0, 0};
    eng::vec3 iscale{1.0f};
    eng::Hook<void()> _externplay;
    eng::Hook<void()> _externstop;
    eng::Hook<void()> _externrefresh;
    eng::Hook<void()> _externinitialize;
    bool hiddenfromlibrary = false;
    eng::Ref<eng::Object> ios;  // I/O panel template: child 0 while running, child 1 always
    std::shared_ptr<eng::Texture2D> icon;
    eng::Color treeitemcolor{1, 1, 1, 1};
    eng::Color treeitemtextcolor{0, 0, 0, 1};
    bool _visibility = true;
    float savealpha = 1;
    eng::Hook<std::int32_t(std::string& error)> _externspawned;
    eng::Hook<void()> _externcoldstart;
    eng::Hook<std::vector<props::prop>()> _externgetprops;

    void play() { _externplay.invoke(); }
    void stop() { _externstop.invoke(); }
    void initialize() { _externinitialize.invoke(); }
    void coldstart() { _externcoldstart.invoke(); }
    void refresh() { _externrefresh.invoke(); }
    // A negative result refuses a part just dropped in the editor; error says why.
    std::int32_t spawned(std::string& error);
    std::optional<std::vector<props::prop>> getprops();
    void saveinitial();
    void restore();
    bool visibility() const { return _visibility; }
    void setvisibility(bool value);

    // A new material drawn with the "Standard" shader, with the given one's properties.
    static std::shared_ptr<eng::Material> CreateMat(const eng::Material& from);

    void awake() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

// Marker on a device root.
class midevice : public eng::Component {
public:
    std::string devicename;   // stored name; a device built in the editor takes it as internalname
    std::string catname;      // category in the device library
    std::int32_t deviceid = 0;  // the server's id of an editor-built device
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

// Marker on a part: its name within its device (programs and panels refer to parts by it).
class misubdevice : public eng::Component {
public:
    std::string subdevicename;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

// Empty marker.
class devicecache : public eng::Component {
public:
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};
