// Reflection of the physics kinds, with the member names the object stream and the inspector use.
#include <mutex>

#include "engine/core/reflect.h"
#include "engine/physics/physics.h"

namespace eng {

namespace {
// Describes the physics value structs, enums, material and components to the reflection registry,
// tying string names to data members, getters or getter and setter pairs. Value types come first,
// then the material and the shared reference built from its member list, then the components, with
// Collider and Joint ahead of the kinds that name them as base. registerPhysicsTypes runs this
// function once, and the reflectType methods generated at the end call it before they look up
// their type, so the first query for a kind fills the registry with the whole set.
void registerAll() {
    using namespace reflect;
    // A string literal lives for the whole program, so the pointer stays valid even if the
    // registry keeps it after this function returns.
    const char* M = "vantor_engine";
    // The value structs are registered by data member, so no setter runs when one of their fields
    // is written through reflection. A changed motor reaches the joint through HingeJoint's motor
    // property, whose setter receives the whole struct.
    define<JointMotor>("eng.JointMotor", Kind::Struct, M)
        .field("targetVelocity", &JointMotor::targetVelocity)
        .field("force", &JointMotor::force)
        .field("freeSpin", &JointMotor::freeSpin);
    define<JointSpring>("eng.JointSpring", Kind::Struct, M)
        .field("spring", &JointSpring::spring)
        .field("damper", &JointSpring::damper)
        .field("targetPosition", &JointSpring::targetPosition);
    // Both ends of the range sit in one struct, so HingeJoint's limits property hands them over
    // together in one setLimits call.
    define<JointLimits>("eng.JointLimits", Kind::Struct, M)
        .field("min", &JointLimits::min)
        .field("max", &JointLimits::max)
        .field("bounciness", &JointLimits::bounciness)
        .field("bounceMinVelocity", &JointLimits::bounceMinVelocity)
        .field("contactDistance", &JointLimits::contactDistance);
    // Holds a single bound. ConfigurableJoint therefore uses a low and a high one for its angular
    // X range, and one apiece for angular Y and angular Z.
    define<SoftJointLimit>("eng.SoftJointLimit", Kind::Struct, M)
        .field("limit", &SoftJointLimit::limit)
        .field("bounciness", &SoftJointLimit::bounciness)
        .field("contactDistance", &SoftJointLimit::contactDistance);
    define<JointDrive>("eng.JointDrive", Kind::Struct, M)
        .field("positionSpring", &JointDrive::positionSpring)
        .field("positionDamper", &JointDrive::positionDamper)
        .field("maximumForce", &JointDrive::maximumForce);
    define<WheelFrictionCurve>("eng.WheelFrictionCurve", Kind::Struct, M)
        .field("extremumSlip", &WheelFrictionCurve::extremumSlip)
        .field("extremumValue", &WheelFrictionCurve::extremumValue)
        .field("asymptoteSlip", &WheelFrictionCurve::asymptoteSlip)
        .field("asymptoteValue", &WheelFrictionCurve::asymptoteValue)
        .field("stiffness", &WheelFrictionCurve::stiffness);
    // Rope::measurements builds this struct anew from the particle list on each call, so writing
    // to a value read from the rope changes nothing in the rope. The count is 0 until the rope has
    // read its spawn points.
    define<RopeMeasurements>("eng.RopeMeasurements", Kind::Struct, M)
        .field("particleCount", &RopeMeasurements::particleCount);
    // defineScalar is given no value names here. They are filled in by the block below, which has
    // to stay after these three definitions.
    defineScalar<PhysicMaterialCombine>("eng.PhysicMaterialCombine", Kind::Enum, M);
    defineScalar<ForceMode>("eng.ForceMode", Kind::Enum, M);
    defineScalar<ConfigurableJointMotion>("eng.ConfigurableJointMotion", Kind::Enum, M);
    {
        // typeOf hands out a const Type, so the cast is needed to add the names to the entry that
        // was just defined.
        auto& t = const_cast<Type&>(typeOf<PhysicMaterialCombine>());
        t.enumValues = {{"Average", 0}, {"Multiply", 1}, {"Minimum", 2}, {"Maximum", 3}};
        auto& f = const_cast<Type&>(typeOf<ForceMode>());
        // The numbers have to match the enumerators of ForceMode, which are not contiguous:
        // Acceleration is 5, and 3 and 4 have no name. Numbering the list by position would give
        // Acceleration the value 3, which is no ForceMode.
        f.enumValues = {{"Force", 0}, {"Impulse", 1}, {"VelocityChange", 2}, {"Acceleration", 5}};
        auto& c = const_cast<Type&>(typeOf<ConfigurableJointMotion>());
        c.enumValues = {{"Locked", 0}, {"Limited", 1}, {"Free", 2}};
    }

    // The properties point straight at data members, so a write takes effect in the material
    // without a call. This definition must be complete before eng.PhysicMaterialRef is set up
    // below, because that type takes over the member list as it stands at that moment.
    define<PhysicMaterial>("eng.PhysicMaterial", Kind::Class, M)
        .property("dynamicFriction", &PhysicMaterial::dynamicFriction).exposed()
        .property("staticFriction", &PhysicMaterial::staticFriction).exposed()
        .property("bounciness", &PhysicMaterial::bounciness).exposed()
        .property("frictionCombine", &PhysicMaterial::frictionCombine).exposed()
        .property("bounceCombine", &PhysicMaterial::bounceCombine).exposed()
        .property("name", &PhysicMaterial::name).exposed();

    // The state is private, so these properties go through the public getters and setters, and a
    // reflected write runs the same code as a direct call. constraints travels as a plain integer
    // rather than a named enum because it is a sum of flags: FreezePositionX with FreezeRotationY
    // is 2 + 32 = 34, which no single enumerator stands for.
    define<RigidBody>("eng.RigidBody", Kind::Component, M)
        .base<Component>()
        .component()
        .property("mass", &RigidBody::mass, &RigidBody::setMass).exposed()
        .property("isKinematic", &RigidBody::isKinematic, &RigidBody::setIsKinematic).exposed()
        .property("useGravity", &RigidBody::useGravity, &RigidBody::setUseGravity).exposed()
        .property("drag", &RigidBody::drag, &RigidBody::setDrag).exposed()
        .property("angularDrag", &RigidBody::angularDrag, &RigidBody::setAngularDrag).exposed()
        .property("velocity", &RigidBody::velocity, &RigidBody::setVelocity).exposed()
        .property("angularVelocity", &RigidBody::angularVelocity, &RigidBody::setAngularVelocity).exposed()
        .property("centerOfMass", &RigidBody::centerOfMass, &RigidBody::setCenterOfMass).exposed()
        .property("constraints", &RigidBody::constraints, &RigidBody::setConstraints).exposed()
        .property("maxAngularVelocity", &RigidBody::maxAngularVelocity, &RigidBody::setMaxAngularVelocity).exposed();

    // A collider's material travels as a shared reference (clones share a shared material and copy an own one).
    // Authored as an object of the material's members (a prefab's collider gets a new shared material).
    {
        // The registered C++ type is the shared pointer, which has none of the material's members
        // itself. The hooks set below make it behave like the material it points to.
        Type& ref = define<std::shared_ptr<PhysicMaterial>>("eng.PhysicMaterialRef", Kind::Class, M).type();
        // Creates a real material inside the pointer. A default-made shared_ptr would be empty,
        // and the member list would have no object to act on.
        ref.make = [] { return std::any(std::make_shared<PhysicMaterial>()); };
        ref.instance = [](const std::any& v) -> void* {
            // The pointer form of any_cast yields null on a type mismatch instead of throwing, so
            // a wrong type and an empty reference both end as nullptr. The address returned is
            // borrowed: it does not extend the material's life, and a write through it is seen by
            // everyone sharing that material.
            auto* p = std::any_cast<std::shared_ptr<PhysicMaterial>>(&v);
            return p ? p->get() : nullptr;
        };
        // The members of PhysicMaterial can be reused as they are because instance returns the
        // address of a PhysicMaterial, not of the shared pointer.
        ref.members = typeOf<PhysicMaterial>().members;
    }
    // Supplies the properties common to the shapes that name it as base. It has no component()
    // call and no reflectType line at the end, unlike the concrete shapes. Its two material
    // properties are not marked exposed.
    define<Collider>("eng.Collider", Kind::Component, M)
        .base<Component>()
        .property("isTrigger", &Collider::isTrigger, &Collider::setIsTrigger).exposed()
        .property("center", &Collider::center, &Collider::setCenter).exposed()
        .property("sharedMaterial", &Collider::sharedMaterial, &Collider::setSharedMaterial)
        .property(
            "material", [](const Collider& c) { return c.ownMaterial(); },
            [](Collider& c, const std::shared_ptr<PhysicMaterial>& m) {
                // A null reference is skipped because setMaterial is given the material itself,
                // and dereferencing null would be undefined. Writing null to this property
                // therefore leaves the collider's current material in place instead of clearing
                // it.
                if (m) c.setMaterial(*m);
            });
    define<BoxCollider>("eng.BoxCollider", Kind::Component, M)
        .base<Collider>()
        .component()
        .property("size", &BoxCollider::size, &BoxCollider::setSize).exposed();
    define<SphereCollider>("eng.SphereCollider", Kind::Component, M)
        .base<Collider>()
        .component()
        .property("radius", &SphereCollider::radius, &SphereCollider::setRadius).exposed();
    define<CapsuleCollider>("eng.CapsuleCollider", Kind::Component, M)
        .base<Collider>()
        .component()
        .property("radius", &CapsuleCollider::radius, &CapsuleCollider::setRadius).exposed()
        .property("height", &CapsuleCollider::height, &CapsuleCollider::setHeight).exposed()
        .property("direction", &CapsuleCollider::direction, &CapsuleCollider::setDirection).exposed();
    // Registered so that MeshCollider's sharedMesh has a described type. Unlike the material
    // reference it gets no make or instance hook and no members, so the mesh is passed along as a
    // whole; its pointee is const as well.
    define<std::shared_ptr<const PhysicsMesh>>("eng.PhysicsMeshRef", Kind::Class, M);
    define<MeshCollider>("eng.MeshCollider", Kind::Component, M)
        .base<Collider>()
        .component()
        .property("sharedMesh", &MeshCollider::sharedMesh, &MeshCollider::setSharedMesh)
        .property("convex", &MeshCollider::convex, &MeshCollider::setConvex).exposed();

    // connectedBody is published as a Ref<Component>, and the setter narrows it with dynamic_cast.
    // A reference to some other component, such as a BoxCollider, becomes null, and
    // setConnectedBody receives null just as it does for an empty reference. For the two mass
    // scales, ScaledSolver::convertJoints reads a negative or non-finite value as 1, while 0 stays
    // 0.
    define<Joint>("eng.Joint", Kind::Component, M)
        .base<Component>()
        .property("anchor", &Joint::anchor, &Joint::setAnchor).exposed()
        .property("axis", &Joint::axis, &Joint::setAxis).exposed()
        .property("connectedAnchor", &Joint::connectedAnchor, &Joint::setConnectedAnchor).exposed()
        .property("autoConfigureConnectedAnchor", &Joint::autoConfigureConnectedAnchor,
                  &Joint::setAutoConfigureConnectedAnchor).exposed()
        .property("breakForce", &Joint::breakForce, &Joint::setBreakForce).exposed()
        .property("breakTorque", &Joint::breakTorque, &Joint::setBreakTorque).exposed()
        .property("enableCollision", &Joint::enableCollision, &Joint::setEnableCollision).exposed()
        .property("massScale", &Joint::massScale, &Joint::setMassScale).exposed()
        .property("connectedMassScale", &Joint::connectedMassScale, &Joint::setConnectedMassScale).exposed()
        .property(
            "connectedBody", [](const Joint& j) { return Ref<Component>(j.connectedBody()); },
            [](Joint& j, const Ref<Component>& r) { j.setConnectedBody(dynamic_cast<RigidBody*>(r.get())); })
        .exposed();
    // The use flags are separate from the values they go with, so a motor, spring or limit can be
    // stored while its flag is off. angle and velocity have no setter and can only be read.
    define<HingeJoint>("eng.HingeJoint", Kind::Component, M)
        .base<Joint>()
        .component()
        .property("useMotor", &HingeJoint::useMotor, &HingeJoint::setUseMotor).exposed()
        .property("motor", &HingeJoint::motor, &HingeJoint::setMotor).exposed()
        .property("useSpring", &HingeJoint::useSpring, &HingeJoint::setUseSpring).exposed()
        .property("spring", &HingeJoint::spring, &HingeJoint::setSpring).exposed()
        .property("useLimits", &HingeJoint::useLimits, &HingeJoint::setUseLimits).exposed()
        .property("limits", &HingeJoint::limits, &HingeJoint::setLimits).exposed()
        .readonly("angle", &HingeJoint::angle).exposed()
        .readonly("velocity", &HingeJoint::velocity).exposed();
    // Adds no property of its own; what it publishes comes from Joint.
    define<FixedJoint>("eng.FixedJoint", Kind::Component, M).base<Joint>().component();
    // The lambdas read public fields, while writes go through setters. The four angular limits do
    // the setter's work in place: store the field, then call apply, in that order so apply sees
    // the new value. Registering the bare field would skip apply. Since apply runs after each
    // write, changing a range of 0 to 15 into 20 to 40 low end first makes it run once with 20 and
    // 15.
    define<ConfigurableJoint>("eng.ConfigurableJoint", Kind::Component, M)
        .base<Joint>()
        .component()
        .property("secondaryAxis", &ConfigurableJoint::secondaryAxis, &ConfigurableJoint::setSecondaryAxis).exposed()
        .property("xMotion", [](const ConfigurableJoint& j) { return j.xMotion; }, &ConfigurableJoint::setXMotion)
        .exposed()
        .property("yMotion", [](const ConfigurableJoint& j) { return j.yMotion; }, &ConfigurableJoint::setYMotion)
        .exposed()
        .property("zMotion", [](const ConfigurableJoint& j) { return j.zMotion; }, &ConfigurableJoint::setZMotion)
        .exposed()
        .property("angularXMotion", [](const ConfigurableJoint& j) { return j.angularXMotion; },
                  &ConfigurableJoint::setAngularXMotion).exposed()
        .property("angularYMotion", [](const ConfigurableJoint& j) { return j.angularYMotion; },
                  &ConfigurableJoint::setAngularYMotion).exposed()
        .property("angularZMotion", [](const ConfigurableJoint& j) { return j.angularZMotion; },
                  &ConfigurableJoint::setAngularZMotion).exposed()
        .property("linearLimit", [](const ConfigurableJoint& j) { return j.linearLimit; },
                  &ConfigurableJoint::setLinearLimit).exposed()
        .property("lowAngularXLimit", [](const ConfigurableJoint& j) { return j.lowAngularXLimit; },
                  [](ConfigurableJoint& j, const SoftJointLimit& l) { j.lowAngularXLimit = l; j.apply(); }).exposed()
        .property("highAngularXLimit", [](const ConfigurableJoint& j) { return j.highAngularXLimit; },
                  [](ConfigurableJoint& j, const SoftJointLimit& l) { j.highAngularXLimit = l; j.apply(); }).exposed()
        .property("angularYLimit", [](const ConfigurableJoint& j) { return j.angularYLimit; },
                  [](ConfigurableJoint& j, const SoftJointLimit& l) { j.angularYLimit = l; j.apply(); }).exposed()
        .property("angularZLimit", [](const ConfigurableJoint& j) { return j.angularZLimit; },
                  [](ConfigurableJoint& j, const SoftJointLimit& l) { j.angularZLimit = l; j.apply(); }).exposed()
        .property("targetPosition", [](const ConfigurableJoint& j) { return j.targetPosition; },
                  &ConfigurableJoint::setTargetPosition).exposed()
        .property("xDrive", [](const ConfigurableJoint& j) { return j.xDrive; }, &ConfigurableJoint::setXDrive)
        .exposed()
        .property("yDrive", [](const ConfigurableJoint& j) { return j.yDrive; }, &ConfigurableJoint::setYDrive)
        .exposed()
        .property("zDrive", [](const ConfigurableJoint& j) { return j.zDrive; }, &ConfigurableJoint::setZDrive)
        .exposed()
        .property("targetRotation", [](const ConfigurableJoint& j) { return j.targetRotation; },
                  &ConfigurableJoint::setTargetRotation).exposed()
        .property("angularXDrive", [](const ConfigurableJoint& j) { return j.angularXDrive; },
                  &ConfigurableJoint::setAngularXDrive).exposed()
        .property("angularYZDrive", [](const ConfigurableJoint& j) { return j.angularYZDrive; },
                  &ConfigurableJoint::setAngularYZDrive).exposed();

    // Derives from Component and not from Collider, so isTrigger, sharedMaterial and the rest of
    // Collider's properties are not part of it. Its settings are bare data members, written with
    // no call to react to the change; one that needs a reaction has to be registered with a
    // setter.
    define<WheelCollider>("eng.WheelCollider", Kind::Component, M)
        .base<Component>()
        .component()
        .property("radius", &WheelCollider::radius).exposed()
        .property("suspensionDistance", &WheelCollider::suspensionDistance).exposed()
        .property("spring", &WheelCollider::spring).exposed()
        .property("damper", &WheelCollider::damper).exposed()
        .property("mass", &WheelCollider::mass).exposed()
        .property("center", &WheelCollider::center).exposed()
        .property("forwardFriction", &WheelCollider::forwardFriction).exposed()
        .property("sidewaysFriction", &WheelCollider::sidewaysFriction).exposed()
        .property("motorTorque", &WheelCollider::motorTorque).exposed()
        .property("brakeTorque", &WheelCollider::brakeTorque).exposed()
        .property("steerAngle", &WheelCollider::steerAngle).exposed()
        .readonly("rpm", &WheelCollider::rpm).exposed()
        .readonly("isGrounded", &WheelCollider::isGrounded).exposed();
    // Of the writable properties, reverse alone has a setter; the others are written straight into
    // the controller. speed is read from speedKmh, so the published name and the C++ name differ
    // here.
    define<CarController>("eng.CarController", Kind::Component, M)
        .base<Component>()
        .component()
        .property("maxMotorTorque", &CarController::maxMotorTorque).exposed()
        .property("maxBrakeTorque", &CarController::maxBrakeTorque).exposed()
        .property("maxSteerAngle", &CarController::maxSteerAngle).exposed()
        .property("shiftTime", &CarController::shiftTime).exposed()
        .property("reverse", &CarController::reverse, &CarController::setReverse).exposed()
        .property("automaticGears", &CarController::automaticGears).exposed()
        .property("revLimit", &CarController::revLimit).exposed()
        .property("revLimitStart", &CarController::revLimitStart).exposed()
        .property("pleaseresetphysic", &CarController::pleaseresetphysic).exposed()
        .readonly("changingGear", &CarController::changingGear).exposed()
        .readonly("direction", &CarController::direction).exposed()
        .readonly("speed", &CarController::speedKmh).exposed()
        .readonly("gear", &CarController::gear).exposed();
    // Raw values are accepted because Rope::step clamps damping to 0..1 and runs at least one pass
    // whatever iterations says. Writing spawnPoints after the rope has initialised moves nothing
    // until reinitialise is called. sides, collide, collisionLayers and suppressRebuild are not
    // registered, so they can't be reached by name.
    define<Rope>("eng.Rope", Kind::Component, M)
        .base<Component>()
        .component()
        .property("radius", &Rope::radius).exposed()
        .property("color", &Rope::color).exposed()
        .property("spawnPoints", &Rope::spawnPoints).exposed()
        .property("damping", &Rope::damping).exposed()
        .property("iterations", &Rope::iterations).exposed()
        .readonly("measurements", &Rope::measurements).exposed();
    // Plain members are enough, since RopePin applies them again in each fixedUpdate and so picks
    // up a change without a setter.
    define<RopePin>("eng.RopePin", Kind::Component, M)
        .base<Component>()
        .component()
        .property("location", &RopePin::location).exposed()
        .property("target", &RopePin::target).exposed()
        .property("offset", &RopePin::offset).exposed();
}
}  // namespace

// Can be called repeatedly and from several threads. Later callers wait until a running
// registration has finished, so they don't see a half-filled registry.
void registerPhysicsTypes() {
    static std::once_flag once;
    // If registerAll throws, the flag stays unset and the next call runs it again from the top.
    // registerAll must not call reflectType on one of these kinds, since that would come back to
    // this flag while it is still held.
    std::call_once(once, registerAll);
}

// Registration comes before the lookup, so the result doesn't depend on which kind is asked first
// or on start-up code having run.
#define ENG_PHYSICS_TYPE(T)                                          \
    const reflect::Type* T::reflectType() const {                    \
        registerPhysicsTypes();                                      \
        return reflect::Registry::global().of<T>();                  \
    }
// Lists the kinds that have a component() call above; the bases Collider and Joint are left out. A
// new concrete kind needs both its definition in registerAll and a line here.
ENG_PHYSICS_TYPE(RigidBody)
ENG_PHYSICS_TYPE(BoxCollider)
ENG_PHYSICS_TYPE(SphereCollider)
ENG_PHYSICS_TYPE(CapsuleCollider)
ENG_PHYSICS_TYPE(MeshCollider)
ENG_PHYSICS_TYPE(HingeJoint)
ENG_PHYSICS_TYPE(FixedJoint)
ENG_PHYSICS_TYPE(ConfigurableJoint)
ENG_PHYSICS_TYPE(WheelCollider)
ENG_PHYSICS_TYPE(CarController)
ENG_PHYSICS_TYPE(Rope)
ENG_PHYSICS_TYPE(RopePin)
#undef ENG_PHYSICS_TYPE

}  // namespace eng
