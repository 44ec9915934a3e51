/*
 * Checks runtime reflection on a small component: the test types are described once in a global
 * registry, then found by name, and their members are read, written and called through std::any.
 * The fixture registers the types before each test and gives each test its own World, so the
 * descriptions are shared while the objects are not. The last test clones an object tree and
 * expects field values to reach the copy, with references into the tree turned towards the copy.
 */
#include <gtest/gtest.h>

#include "engine/core/reflect.h"
#include "engine/core/world.h"

using namespace eng;

namespace {

// Its three fields are registered in this order, and a test relies on that: members[2] has to be
// freeSpin.
struct Motor {
    float targetVelocity = 0;
    float force = 0;
    std::int32_t freeSpin = 0;
};

enum class Mode { Off, Slow, Fast };

// Carries one member of each shape the tests exercise: number, text, enum, object and component
// reference, list, and a struct reached only through a getter and setter.
class Gear : public Component {
public:
    float ratio = 1;
    std::string label;
    Mode mode = Mode::Off;
    Ref<Object> partner;
    Ref<Gear> driven;
    std::vector<float> teeth;
    Motor motor() const { return motor_; }
    void setMotor(Motor m) { motor_ = m; }
    // Registered without exposed(), as the counterpart of ratio in the exposure test.
    int secret = 7;
    // Takes a double and an int so that a call has to convert each argument to its own parameter
    // type.
    double scaled(double k, int times) const { return ratio * k * times; }
    const reflect::Type* reflectType() const override { return reflect::Registry::global().of<Gear>(); }

private:
    Motor motor_;
};

// The registry is global while SetUp runs for each test, so the static flag lets only the first
// call define the types. Motor and Mode are defined ahead of Gear, whose members use them.
void registerTestTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    reflect::define<Motor>("test.Motor", reflect::Kind::Struct)
        .field("targetVelocity", &Motor::targetVelocity)
        .field("force", &Motor::force)
        .field("freeSpin", &Motor::freeSpin);
    reflect::defineScalar<Mode>("test.Mode", reflect::Kind::Enum);
    // exposed() marks the entry just before it in the chain: ratio, label and scaled get the mark,
    // the others do not. motor is a property because motor_ is private.
    reflect::define<Gear>("test.Gear", reflect::Kind::Component)
        .base<Component>()
        .component()
        .field("ratio", &Gear::ratio).exposed()
        .field("label", &Gear::label).exposed()
        .field("mode", &Gear::mode)
        .field("partner", &Gear::partner)
        .field("driven", &Gear::driven)
        .field("teeth", &Gear::teeth)
        .property("motor", &Gear::motor, &Gear::setMotor)
        .field("secret", &Gear::secret)
        .method("scaled", &Gear::scaled).exposed();
}

struct ReflectTest : ::testing::Test {
    void SetUp() override { registerTestTypes(); }
    World world;
};

TEST_F(ReflectTest, TypesAreFoundByFullQualifiedAndShortName) {
    auto& reg = reflect::Registry::global();
    const reflect::Type* g = reg.find("test.Gear");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(reg.find("test.Gear, vantor"), g);
    EXPECT_EQ(reg.findIgnoreCase("TEST.GEAR"), g);
    EXPECT_EQ(g->qualifiedName(), "test.Gear, vantor");
    EXPECT_EQ(reg.find("eng.Vector3")->kind, reflect::Kind::Vec3);
    EXPECT_TRUE(g->isA(reflect::typeOf<Component>()));
    // Own members first, in declared order, then inherited ones.
    auto all = g->allMembers();
    // Gear registers seven fields and one property, eight own members; with at least the inherited
    // enabled that makes nine.
    ASSERT_GE(all.size(), 9u);
    EXPECT_EQ(all.front()->name, "ratio");
    EXPECT_EQ(all.back()->name, "enabled");
    EXPECT_TRUE(g->ownFields);
    EXPECT_TRUE(reg.find("test.Motor")->ownFields);
    EXPECT_EQ(reg.find("test.Motor")->members[2].name, "freeSpin");
}

TEST_F(ReflectTest, GetAndSetByCaseInsensitiveNameWithConversion) {
    auto* gear = world.create("g")->add<Gear>();
    const reflect::Type& t = reflect::typeOf<Gear>();
    const reflect::Member* m = t.member("RATIO", true);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(t.member("RATIO", false), nullptr);
    EXPECT_TRUE(m->set(gear, std::any(3)));  // int converts to float
    EXPECT_FLOAT_EQ(gear->ratio, 3.0f);
    // A text has no conversion to float, so set reports false and must leave the 3 from the
    // earlier call, which the next line reads back.
    EXPECT_FALSE(m->set(gear, std::any(std::string("x"))));
    EXPECT_FLOAT_EQ(std::any_cast<float>(m->get(gear)), 3.0f);

    // An enum travels as its int32 value in both directions: Off is 0, Slow 1, Fast 2.
    EXPECT_TRUE(t.member("mode")->set(gear, std::any(std::int32_t(2))));
    EXPECT_EQ(gear->mode, Mode::Fast);
    EXPECT_EQ(std::any_cast<std::int32_t>(t.member("mode")->get(gear)), 2);

    Motor mo{5, 6, 1};
    EXPECT_TRUE(t.member("motor")->set(gear, std::any(mo)));
    EXPECT_FLOAT_EQ(gear->motor().force, 6.0f);

    // The argument types are swapped against the parameters: a double 2.0 for k and a float 3.0
    // for the int times. ratio is still 3, so the result is 3 * 2 * 3 = 18.
    std::vector<std::any> args{std::any(2.0), std::any(3.0f)};
    auto r = t.method("Scaled", true)->call(gear, args);
    EXPECT_DOUBLE_EQ(std::any_cast<double>(r), 18.0);
    // The first text cannot become the double k, so the call throws instead of running the method
    // with a default value.
    std::vector<std::any> bad{std::any(std::string("a")), std::any(1)};
    EXPECT_THROW(t.method("scaled")->call(gear, bad), std::invalid_argument);
}

TEST_F(ReflectTest, OnlyExposedMembersAreMarkedForPrograms) {
    const reflect::Type& t = reflect::typeOf<Gear>();
    EXPECT_TRUE(t.member("ratio")->exposed);
    EXPECT_FALSE(t.member("secret")->exposed);
    EXPECT_TRUE(t.method("scaled")->exposed);
}

TEST_F(ReflectTest, ListsTravelElementByElement) {
    const reflect::Type& lt = *reflect::typeOf<Gear>().member("teeth")->type;
    EXPECT_EQ(lt.kind, reflect::Kind::List);
    EXPECT_EQ(lt.fullName, "eng.Single[]");
    // The second element goes in as an int. The any_cast<float> below would throw if listMake had
    // kept it as one, so it must be converted to the element type.
    std::any l = lt.listMake({std::any(1.0f), std::any(2)});
    EXPECT_EQ(lt.listSize(l), 2u);
    EXPECT_FLOAT_EQ(std::any_cast<float>(lt.listGet(l, 1)), 2.0f);
}

TEST_F(ReflectTest, InstantiateCopiesTreeAndRemapsReferencesInsideIt) {
    auto* root = world.create("device");
    root->transform().setLocalPosition({1, 2, 3});
    auto* a = root->add<Gear>();
    // The tree is device with a Gear and its child wheel with another; outside has no parent and
    // is not part of what gets cloned.
    auto* wheel = world.create("wheel", root);
    auto* b = wheel->add<Gear>();
    auto* outside = world.create("outside");
    a->ratio = 2.5f;
    a->label = "main";
    a->teeth = {1, 2, 3};
    a->partner = wheel;       // inside the tree: points to the copy
    a->driven = b;            // inside the tree: points to the copy
    b->partner = outside;     // outside: kept
    b->setEnabled(false);

    Object* copy = world.instantiate(*root);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "device(Clone)");
    ASSERT_EQ(copy->childCount(), 1);
    EXPECT_EQ(copy->child(0)->name(), "wheel");
    auto* ca = copy->get<Gear>();
    auto* cb = copy->child(0)->get<Gear>();
    ASSERT_TRUE(ca && cb);
    EXPECT_NE(ca, a);
    EXPECT_FLOAT_EQ(ca->ratio, 2.5f);
    EXPECT_EQ(ca->label, "main");
    EXPECT_EQ(ca->teeth, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(ca->partner.get(), copy->child(0));
    EXPECT_EQ(ca->driven.get(), cb);
    EXPECT_EQ(cb->partner.get(), outside);
    EXPECT_FALSE(cb->enabled());
    // The copy has no parent offset to add, so its world position equals the local one set on the
    // source.
    EXPECT_EQ(copy->transform().position(), vec3(1, 2, 3));
}

}  // namespace
