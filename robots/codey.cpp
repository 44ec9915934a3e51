/*
 * Simulates a small robot with two driven sides, a coloured light, a 16 by 8 LED matrix and a
 * three-ray distance and colour sensor. Blocks and Python calls only store the wanted text, light
 * channels and motor powers in codeyrocky. Its fixedUpdate then hands them to values, led and
 * ledmatrix, or takes them from the panel in manual mode, and each cylinder turns by the speeds in
 * values. The sensor refreshes its readings in update, and codeyrocky's getters serve them to
 * programs and panel. At the end of a scroll the matrix clears waitdisplaystrdone, which a waiting
 * display block watches.
 */
#include "robots/codey.h"

#include <algorithm>
#include <cmath>

#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/reflect.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/physics/joints.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/effects.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/radialslider.h"
#include "python/value.h"
#include "storage/landsdef.h"

namespace rl = robotlink;

namespace {

// Number font: 12 glyphs (digits, '-', '.') of 6 rows, 4 columns, bit 3 the leftmost.
const std::uint8_t NFontMatrix[12][6] = {
    {0x02, 0x05, 0x05, 0x05, 0x02, 0x00}, {0x02, 0x06, 0x02, 0x02, 0x07, 0x00}, {0x06, 0x01, 0x02, 0x04, 0x07, 0x00},
    {0x06, 0x01, 0x02, 0x01, 0x06, 0x00}, {0x01, 0x05, 0x07, 0x01, 0x01, 0x00}, {0x07, 0x04, 0x06, 0x01, 0x06, 0x00},
    {0x03, 0x04, 0x06, 0x05, 0x02, 0x00}, {0x07, 0x01, 0x02, 0x02, 0x02, 0x00}, {0x02, 0x05, 0x02, 0x05, 0x02, 0x00},
    {0x02, 0x05, 0x03, 0x01, 0x06, 0x00}, {0x00, 0x00, 0x07, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x08},
};

// Text font: characters 32..127, 7 rows, 5 columns, bit 4 the leftmost.
const std::uint8_t FontMatrix[96][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},  // ' ' '!'
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00}, {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},  // '"' '#'
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},  // '$' '%'
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}, {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00},  // '&' '''
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},  // '(' ')'
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},  // '*' '+'
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // ',' '-'
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},  // '.' '/'
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // '0' '1'
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // '2' '3'
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // '4' '5'
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // '6' '7'
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // '8' '9'
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},  // ':' ';'
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},  // '<' '='
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},  // '>' '?'
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}, {0x04, 0x0A, 0x11, 0x11, 0x1F, 0x11, 0x11},  // '@' 'A'
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // 'B' 'C'
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // 'D' 'E'
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // 'F' 'G'
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 'H' 'I'
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // 'J' 'K'
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // 'L' 'M'
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // 'N' 'O'
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // 'P' 'Q'
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // 'R' 'S'
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // 'T' 'U'
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // 'V' 'W'
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},  // 'X' 'Y'
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},  // 'Z' '['
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}, {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},  // '\' ']'
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},  // '^' '_'
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x0E, 0x01, 0x0D, 0x13, 0x13, 0x0D},  // '`' 'a'
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}, {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},  // 'b' 'c'
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}, {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},  // 'd' 'e'
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}, {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // 'f' 'g'
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},  // 'h' 'i'
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}, {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},  // 'j' 'k'
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},  // 'l' 'm'
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},  // 'n' 'o'
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}, {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},  // 'p' 'q'
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}, {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},  // 'r' 's'
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},  // 't' 'u'
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},  // 'v' 'w'
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}, {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // 'x' 'y'
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}, {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},  // 'z' '{'
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},  // '|' '}'
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00}, {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F},  // '~' 127
};

// Gives the row of NFontMatrix for a character: 0 to 9 for the digits, 10 for '-', 11 for '.'.
// Anything else yields -1, which texttomatrixn skips, so the result must be tested before it is
// used as an index.
std::int32_t glyphof(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c == '-') return 10;
    if (c == '.') return 11;
    return -1;
}

// Stops a body's linear and angular motion without moving it. A null body is accepted and ignored.
void zero(eng::RigidBody* b) {
    if (!b) return;
    b->setVelocity(eng::vec3(0.0f));
    b->setAngularVelocity(eng::vec3(0.0f));
}

}  // namespace

// --- Rollers, values, sensor ---------------------------------------------------------------------------

void cylinder::fixedUpdate() {
    // Runs at each physics step on a roller. The speeds come from the shared values component,
    // which codeyrocky::fixedUpdate writes, so the rollers of one side follow a single number.
    auto* b = object().get<eng::RigidBody>();
    if (b) {
        const eng::vec3 v = b->velocity();
        // One linear component beyond 3 in either direction is enough to cancel the whole linear
        // velocity; the spin is left alone. A roller at (0, 4, 0) is stopped, one at (2, 2, 2) is
        // not.
        if (std::fabs(v.x) > 3 || std::fabs(v.y) > 3 || std::fabs(v.z) > 3) b->setVelocity(eng::vec3(0.0f));
        // The cap on the spin is written only when it differs, as is the motor below, so a step in
        // which nothing changed sets nothing on the body or the joint.
        if (b->maxAngularVelocity() != 50.0f) b->setMaxAngularVelocity(50.0f);
    }
    auto* j = object().get<eng::HingeJoint>();
    auto* s = dynamic_cast<values*>(vals.get());
    if (!j || !s) return;
    eng::JointMotor m;
    // Speeds are the motor power in percent times 10: 50 % arrives here as 500, full reverse as
    // -1000.
    m.targetVelocity = float(isright ? s->rspeed : s->lspeed);
    m.force = 1;
    m.freeSpin = 0;
    if (!(j->motor() == m)) j->setMotor(m);
    if (!j->useMotor()) j->setUseMotor(true);
}

// Turns a distance into an infrared reading by linear interpolation in two parallel tables of at
// least 19 entries. dists must run from the farthest to the nearest distance, since the search
// stops at the first following entry that is not above d.
std::uint32_t processsensor::infrared(float d) const {
    // 40 is the exact value processsensor::update leaves when no ray found anything nearer, so the
    // equality test works on a float. Tables that are too short also read 0.
    if (d == 40.0f || dists.size() < 19 || valirs.size() < 19) return 0;
    // i ends as the start of the segment that holds d. It stops at 17 so that i + 1 is at most 18,
    // the last entry needed; a d below the last distance therefore extends the final segment
    // rather than running past the table.
    std::size_t i = 0;
    while (i < 17 && !(dists[i + 1] <= d)) ++i;
    // With made-up entries of distance 10 and 8 and readings 20 and 30, d = 9 gives span 2, part
    // 0.5 and step 10, hence 25. Two equal distances would divide by zero, so part is then 0 and
    // the reading is that of entry i.
    const double span = double(dists[i]) - double(dists[i + 1]);
    const double part = span != 0 ? (double(dists[i]) - d) / span : 0;
    const double step = double(valirs[i + 1]) - double(valirs[i]);
    // A d outside the table extrapolates and may fall below zero. The floor at 0 must come before
    // the cast, or a negative value would wrap to a huge unsigned one.
    return std::uint32_t(std::max<std::int64_t>(0, std::int64_t(valirs[i]) + rl::truncsat(part * step)));
}

// Tilts the sensor holder from the dial. It is called by the dial's listener, once by
// codeyrocky::start, and directly by setdial, which changes the dial without notifying.
void processsensor::rotatesensors() {
    auto* d = dynamic_cast<eng::widgets::RadialSlider*>(radialsliderrotatesensors.get());
    if (!d || !sensorcylinder) return;
    auto& t = sensorcylinder->transform();
    eng::vec3 e = t.localEulerAngles();
    auto wrap = [](float a) { return a < 0 ? a + 360 : a >= 360 ? a - 360 : a; };
    // Each dial unit turns the holder by 1.8 degrees about x: a value of 0 gives 348, 50 gives 258
    // and 100 gives 168. The y and z angles are kept, and only brought back by one turn when they
    // fall outside 0 to 360.
    t.setLocalRotation(eng::eulerToQuat({348.0f - 1.8f * d->value(), wrap(e.y), wrap(e.z)}));
}

// Casts up to three rays, each from one marker object towards its partner, and keeps the nearest
// hit. It then derives the infrared reading and the three colour channels from that hit. All
// results are plain fields, so readers see the state of the latest update.
void processsensor::update() {
    auto& physics = world().service<eng::PhysicsWorld>();
    eng::Object* hitobject = nullptr;
    float best = 40;
    col = 0;
    // A pair with a missing marker is skipped. When that happens to the first pair, best stays 40
    // and hitobject stays null, so the other two rays still compare against a valid start value.
    auto cast = [&](const eng::Ref<eng::Object>& a, const eng::Ref<eng::Object>& b, bool first) {
        if (!a || !b) return;
        const eng::vec3 origin = a->transform().position();
        eng::vec3 dir = b->transform().position() - origin;
        const float len = glm::length(dir);
        // Two markers at the same place give no direction; the zero vector avoids a division by
        // zero.
        dir = len <= 1e-5f ? eng::vec3(0.0f) : dir / len;
        eng::RaycastHit hit;
        float cm = 40;
        eng::Object* o = nullptr;
        // The mask 769 is 1 + 256 + 512, so bits 0, 8 and 9 are set.
        if (physics.raycast(eng::Ray{origin, dir}, hit, 400.0f, 769u)) {
            // One world unit counts as 10 cm, and the result is capped at 40. A hit at 1.5 units
            // reads 15; one at 6 units reads 40, like no hit at all, though it still raises col.
            cm = std::min(hit.distance * 10.0f, 40.0f);
            o = hit.object();
            ++col;
        }
        if (first) {
            best = cm;
            hitobject = o;
        } else if (cm < best) {  // ties go to the earlier ray
            best = cm;
            hitobject = o;
        }
    };
    cast(gref1, gref2, true);
    cast(gref12, gref22, false);
    cast(gref13, gref23, false);
    distance = best;
    valir = infrared(distance);
    // Cleared before the early return, so an object that moves out of colour range leaves black
    // and not its last colour. Colour needs a hit at 10 cm or less, while the distance and
    // infrared readings reach further.
    valcolr = valcolg = valcolb = 0;
    if (!hitobject || distance > 10) return;
    // A forcecolcol on the object wins over its material's colour, which lets an object show the
    // sensor another colour than the one it is drawn with. An object with neither reads as black.
    eng::Color32 c{0, 0, 0, 255};
    if (auto* f = hitobject->get<forcecolcol>()) c = f->col;
    else if (auto* r = hitobject->get<eng::Renderer>(); r && r->sharedMaterial())
        c = eng::toColor32(r->sharedMaterial()->color());
    float k = 1;
    // Full strength below 2 cm, then a linear fall to nothing at 10 cm. At 6 cm k is 1 - 4 * 0.125
    // = 0.5, so a channel of 200 reads 100.
    if (distance >= 2) k = 1 - (distance - 2) * 0.125f;
    valcolr = std::uint32_t(std::max(0.0f, std::trunc(c.r * k)));
    valcolg = std::uint32_t(std::max(0.0f, std::trunc(c.g * k)));
    valcolb = std::uint32_t(std::max(0.0f, std::trunc(c.b * k)));
}

// These lookups depend on the definitions made in codeyrocky::registertypes.
const eng::reflect::Type* values::reflectType() const { return eng::reflect::Registry::global().of<values>(); }
const eng::reflect::Type* cylinder::reflectType() const { return eng::reflect::Registry::global().of<cylinder>(); }
const eng::reflect::Type* forcecolcol::reflectType() const { return eng::reflect::Registry::global().of<forcecolcol>(); }
const eng::reflect::Type* processsensor::reflectType() const { return eng::reflect::Registry::global().of<processsensor>(); }
const eng::reflect::Type* ledmatrix::reflectType() const { return eng::reflect::Registry::global().of<ledmatrix>(); }

// --- LED matrix ----------------------------------------------------------------------------------------

void ledmatrix::start() {
    // Builds the grid by copying ledmodel row by row, then blanks it. The position of a renderer
    // in mrleds is used as the index into lmatrix, whose rows are 16 cells wide, so the two agree
    // only when nledw is 16 and the copies are made in this order.
    leds.clear();
    mrleds.clear();
    if (ledmodel) {
        auto& mt = ledmodel->transform();
        const eng::vec3 p = mt.localPosition();
        for (std::uint32_t r = 0; r < nledh; ++r)
            for (std::uint32_t c = 0; c < nledw; ++c) {
                eng::Object* o = world().instantiate(*ledmodel.get(), &object(), false);
                if (!o) continue;
                if (!o->get<dontsave>()) o->add<dontsave>();  // rebuilt at each start
                // Columns step towards negative x and rows towards negative z, starting from the
                // model's own place: the LED at row 2, column 3 sits at p minus (3 * spacex, 0, 2
                // * spacey).
                o->transform().setLocalPosition(p - eng::vec3(spacex * float(c), 0.0f, spacey * float(r)));
                o->transform().setLocalRotation(mt.localRotation());
                o->transform().setLocalScale(mt.localScale());
                leds.emplace_back(o);
                mrleds.emplace_back(o->get<eng::Renderer>());
            }
        // The model is only a template and is hidden once it has been copied. The copies are
        // switched on separately below, so they show even if the model was already inactive when
        // they were made.
        ledmodel->setActive(false);
    }
    for (auto& o : leds)
        if (o) o->setActive(true);
    clearmatrix();
    setmatrix();
    // An empty text takes the number path, which leaves a blank matrix, an empty curstring and no
    // scroll.
    settext("");
}

void ledmatrix::clearmatrix() { std::fill(lmatrix.begin(), lmatrix.end(), std::uint8_t(0)); }

// Carries lmatrix over to the LED renderers, touching only those whose state changes. It does
// nothing below 128 cells, the 16 by 8 the drawing methods assume; any non-zero cell counts as
// lit.
void ledmatrix::setmatrix() {
    if (lmatrix.size() < 128) return;
    for (std::size_t i = 0; i < mrleds.size() && i < lmatrix.size(); ++i)
        if (auto* r = dynamic_cast<eng::Renderer*>(mrleds[i].get()); r && r->enabled() != (lmatrix[i] != 0))
            r->setEnabled(lmatrix[i] != 0);
}

void ledmatrix::settext(const std::string& s) {
    // A new text starts its scroll from the beginning. This is why update redraws through
    // texttomatrix and not through this method, which would put the scroll back to 0 each time.
    scrollpos = 0;
    // Texts made only of digits, '.' and '-' use the narrow number font and stay still. "12.5"
    // goes there; "12 cm" holds other characters and is drawn with the text font.
    if (s.find_first_not_of("0123456789.-") == std::string::npos) texttomatrixn(s);
    else texttomatrix(s, 0);
}

// Draws a number flush with the right edge, four columns per character. Rows are shifted down by
// 2, so the last cell written is 15 + 7 * 16 = 127 and lmatrix needs its 128 cells.
void ledmatrix::texttomatrixn(const std::string& s) {
    clearmatrix();
    // The point takes no width of its own. For "12.5" three characters count, so a starts at 16 -
    // 12 = 4. With five or more counted characters a is negative and the leading ones fall off the
    // left edge: "12345" shows 2345.
    std::int32_t a = 16;
    for (char c : s)
        if (c != '.') a -= 4;
    for (char c : s) {
        const std::int32_t g = glyphof(c);
        if (g < 0) continue;
        for (std::int32_t row = 0; row < 6; ++row)
            for (std::int32_t j = 0; j < 4; ++j) {
                const std::int32_t col = a + j;
                if (col < 0 || col > 15) continue;
                // Bit 3 is the leftmost column, and the point is the one glyph that uses it. It
                // can therefore share the cell of the digit that follows: in "12.5" the point
                // lights column 12 and the 5 fills columns 13 to 15.
                if (NFontMatrix[g][row] & (1 << (3 - j))) lmatrix[std::size_t(col + (row + 2) * 16)] = 1;
            }
        if (c != '.') a += 4;
    }
    // Marks the content as a number, which makes scrollsteps return 0.
    isnum = 1;
    curstring = s;
    lasttick = world().clock().tickMs();
    setmatrix();
}

// Draws the text with its first character at column offset, each character taking 5 columns and a
// blank one. A negative offset moves the text left, which is how update scrolls; columns outside 0
// to 15 are clipped.
void ledmatrix::texttomatrix(const std::string& s, std::int32_t offset) {
    clearmatrix();
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Works byte by byte. A space or a byte outside printable ASCII draws nothing but still
        // takes its 6 columns, so an accented letter of two UTF-8 bytes leaves a gap of 12.
        if (c < 33 || c > 126) continue;
        for (std::int32_t row = 0; row < 7; ++row)
            for (std::int32_t j = 0; j < 5; ++j) {
                // Computed in 64 bits so that a very long text cannot overflow the column number.
                // In "AB" at offset 0 the B starts at column 6; at offset -1 it starts at column
                // 5.
                const std::int64_t col = std::int64_t(offset) + 6 * std::int64_t(i) + j;
                if (col < 0 || col > 15) continue;
                if (FontMatrix[c - 32][row] & (1 << (4 - j))) lmatrix[std::size_t(col + row * 16)] = 1;
            }
    }
    isnum = 0;
    curstring = s;
    // Each redraw restarts the delay that update measures, so the next scroll step is counted from
    // this one.
    lasttick = world().clock().tickMs();
    setmatrix();
}

// The number of one-column steps for the current text, or 0 when it stays still. Two characters
// end at column 10 and fit; a third would reach column 16, one too far. "Hello" gives 6 * 5 + 6 =
// 36 steps. The cap keeps the result within 32 bits.
std::int32_t ledmatrix::scrollsteps() const {
    if (isnum || curstring.size() <= 2) return 0;
    return std::int32_t(std::min<std::size_t>(6 * curstring.size() + 6, 1 << 30));
}

// Advances the scroll and reports its end. ackdisplaystr remembers that a scroll was seen, so the
// branch that reports runs once per scroll and not at each idle update.
void ledmatrix::update() {
    if (scrolling()) {
        ackdisplaystr = 1;
        const std::int32_t now = world().clock().tickMs();
        // At least 101 ms separate two steps, and one update moves the text by one column at most,
        // so a slow frame delays the scroll and skips no column.
        if (eng::Clock::tickDiff(now, lasttick) >= 101) {
            texttomatrix(curstring, -(scrollpos + 1));
            ++scrollpos;
        }
    } else if (ackdisplaystr) {
        ackdisplaystr = 0;
        // Releases a display block that is waiting in codeyrocky::is_externcycle.
        if (auto* cd = dynamic_cast<codeyrocky*>(CD.get())) cd->waitdisplaystrdone = 0;
    }
}

// Writes the matrix as eight groups of 16 characters, '#' for lit and '.' for dark, separated by
// spaces, 135 characters in total. Cells that lmatrix does not hold read as dark.
std::string ledmatrix::rows() const {
    std::string s;
    for (std::size_t r = 0; r < 8; ++r) {
        if (r) s += ' ';
        for (std::size_t c = 0; c < 16; ++c) s += (r * 16 + c < lmatrix.size() && lmatrix[r * 16 + c]) ? '#' : '.';
    }
    return s;
}

// --- Robot ---------------------------------------------------------------------------------------------

const std::vector<robotlink::function>& codeyrocky::functions() {
    static const std::vector<robotlink::function> f{
        {"codey_show", "codey.show", 1, 0, ""},
        {"codey_clear", "codey.clear", 0, 0, ""},
        {"codey_setred", "codey.setred", 1, 0, ""},
        {"codey_setgreen", "codey.setgreen", 1, 0, ""},
        {"codey_setblue", "codey.setblue", 1, 0, ""},
        {"codey_led_show", "codey.led.show", 3, 0, ""},
        {"rocky_drive", "rocky.drive", 2, 1, "rocky.drive expect 2 argument"},
        {"rocky_color_ir_sensor_get_reflected_light", "rocky.color_ir_sensor.get_reflected_light", 0, 1, ""},
        {"rocky_color_ir_sensor_get_reflected_infrared", "rocky.color_ir_sensor.get_reflected_infrared", 0, 1, ""},
        {"rocky_color_ir_sensor_get_red", "rocky.color_ir_sensor.get_red", 0, 1, ""},
        {"rocky_color_ir_sensor_get_green", "rocky.color_ir_sensor.get_green", 0, 1, ""},
        {"rocky_color_ir_sensor_get_blue", "rocky.color_ir_sensor.get_blue", 0, 1, ""},
    };
    return f;
}

const std::vector<robotlink::module>& codeyrocky::modules() {
    static const std::vector<robotlink::module> m{{"codey", "no codey module imported"},
                                                  {"rocky", "no rocky module imported"}};
    return m;
}

void codeyrocky::start() {
    // Each record is one block, and its hexadecimal id must match the case labels in the methods
    // below. Texts and fields are numbered together from 0. In e000002 the colour list is piece 1
    // and the value piece 3, which are the numbers given to rl::option and slot. The order of
    // choices inside brackets is the option number, so rouge is 0 and bleue is 2.
    frblockdef =
        "regular#2#e000000#Afficher {V:hello} jusqu'à fait#803350#ff6699\r\n"
        "regular#2#e000001#Effacer l'écran#803350#ff6699\r\n"
        "regular#2#e000002#Mettre l'indicateur {V[rouge;vert;bleu]:rouge} à la valeur de couleur {V:255}#803350#ff6699\r\n"
        "regular#2#e000003#{V[Avancer;Reculer;Tourner à droite;Tourner à gauche]:Avancer} à la puissance {V:50} %#805020#ff974c\r\n"
        "regular#2#e000004#Stopper le mouvement#805020#ff974c\r\n"
        "regular#2#e000005#Roue gauche à la puissance {V:50} % et roue droite à la puissance {V:50} %#805020#ff974c\r\n"
        "value#2#e000006#intensité lumière réfléchie#706025#e6bf4c\r\n"
        "value#2#e000007#intensité lumière IR réfléchie#706025#e6bf4c\r\n"
        "value#2#e000008#valeur de la couleur {V[rouge;verte;bleue]:rouge} détectée#706025#e6bf4c";
    // words, en and fr run in parallel with 14 entries each. The loop below indexes all three by
    // the length of words, so an entry must be added to each at the same place.
    const std::vector<std::string> words{
        "codey", "codey.show(\"Hello\")", "codey.clear()", "codey.setred(255)", "codey.setgreen(255)",
        "codey.setblue(255)", "codey.led.show(255,0,0)", "rocky", "rocky.drive(100,-100)",
        "rocky.color_ir_sensor.get_reflected_light()", "rocky.color_ir_sensor.get_reflected_infrared()",
        "rocky.color_ir_sensor.get_red()", "rocky.color_ir_sensor.get_green()", "rocky.color_ir_sensor.get_blue()"};
    const std::vector<std::string> en{
        "Library for Codey",
        "codey.show(<value>)\nArgument: string or integer to display",
        "codey.clear()\nClear display",
        "codey.setred(<value between 0 and 255>)\nArgument: set the red value for display led",
        "codey.setgreen(<value between 0 and 255>)\nArgument: set the green value for display led",
        "codey.setblue(<value between 0 and 255>)\nArgument: set the blue value for display led",
        "codey.led.show(<red value>,<freen value>,<blue value>)\nArguments: set the value for each color of the display led between 0 and 255",
        "Library for Rocky",
        "rocky.drive(<left motor power>,<right motor power>)\nArguments: set the power for each motor between -100 and 100",
        "rocky.color_ir_sensor.get_reflected_light()\nReturn reflected light between 0 and 100",
        "rocky.color_ir_sensor.get_reflected_infrared()\nReturn reflected infrared light between 0 and 100",
        "rocky.color_ir_sensor.get_red()\nReturn red component of the reflected light between 0 and 100",
        "rocky.color_ir_sensor.get_green()\nReturn green component of the reflected light between 0 and 100",
        "rocky.color_ir_sensor.get_blue()\nReturn blue component of the reflected light between 0 and 100"};
    const std::vector<std::string> fr{
        "Bibilothèque pour Codey",
        "codey.show(<valeur>)\nParamètre: chaîne ou valeur entière à afficher",
        "codey.clear()\nEfface l'afficheur",
        "codey.setred(<valeur entre 0 et 255>)\nParamètre: défini la valeur pour la couleur rouge de la led de l'afficheur",
        "codey.setgreen(<valeur entre 0 et 255>)\nParamètre: défini la valeur pour la couleur verte de la led de l'afficheur",
        "codey.setvlue(<valeur entre 0 et 255>)\nParamètre: défini la valeur pour la couleur bleue de la led de l'afficheur",
        "codey.led.show(<valeur rouge>,<valeur vert>,<valeur bleu>)\nParamètres: défini la valeur pour chaque couleur de la led de l'afficheur entre 0 et 255",
        "Bibilothèque pour Rocky",
        "rocky.drive(<puissance moteur gauche>,<puissance moteur droit>)\nParamètres: défini la puissance pour chacun des 2 moteurs entre -100 et 100",
        "rocky.color_ir_sensor.get_reflected_light()\nRetourne la lumière réfléchie entre 0 et 100",
        "rocky.color_ir_sensor.get_reflected_infrared()\nRetourne la lumière infrarouge réfléchie entre 0 et 100",
        "rocky.color_ir_sensor.get_red()\nRetourne la valeur de la composante rouge de lumière réfléchie entre 0 et 100",
        "rocky.color_ir_sensor.get_green()\nRetourne la valeur de la composante verte de lumière réfléchie entre 0 et 100",
        "rocky.color_ir_sensor.get_blue()\nRetourne la valeur de la composante bleue de lumière réfléchie entre 0 et 100"};
    pwordsfr.clear();
    pwordsen.clear();
    // The stored lists alternate word and help text: even positions hold the word, odd ones its
    // description.
    for (std::size_t i = 0; i < words.size(); ++i) {
        pwordsfr.push_back(words[i]);
        pwordsfr.push_back(fr[i]);
        pwordsen.push_back(words[i]);
        pwordsen.push_back(en[i]);
    }
    const std::string rest =
        "# codey.led.show(<red value>,<freen value>,<blue value>)\n# rocky.drive(<valeur>,<valeur>)\n"
        "# rocky.color_ir_sensor.get_reflected_light()\n# rocky.color_ir_sensor.get_reflected_infrared()\n"
        "# rocky.color_ir_sensor.get_red()\n# rocky.color_ir_sensor.get_green()\n# rocky.color_ir_sensor.get_blue()\n"
        "\n\nimport codey\nimport rocky\n\n";
    startpythonen =
        "#Python script for the Codey Rocky robot\n\n# codey.show(<value>)\n# codey.clear()\n# codey.setred(<value>)\n"
        "# codey.setgreen(<value>)\n# codey.setblue(<value>)\n" + rest;
    startpythonfr =
        "#Script Python associé au robot Codey Rocky\n\n# codey.show(<valeur>)\n# codey.clear()\n"
        "# codey.setred(<valeur>)\n# codey.setgreen(<valeur>)\n# codey.setblue(<valeur>)\n" + rest;
    // Remembers where the rollers stand at the start. Missing rollers are left out, so with six
    // slots a count of 6 means that none is missing, and fixedUpdate asks for that count before it
    // uses these positions by index.
    cylinderspos.clear();
    cylindersrot.clear();
    for (auto& c : cylinders)
        if (c) {
            cylinderspos.push_back(c->transform().localPosition());
            cylindersrot.push_back(c->transform().localRotation());
        }
    if (auto* r = dynamic_cast<eng::Renderer*>(led.get()))
        if (auto m = r->material()) m->setRenderQueue(3000);
    if (auto* p = dynamic_cast<processsensor*>(psensor.get())) {
        if (!p->radialsliderrotatesensors) p->radialsliderrotatesensors = radialsliderrotatesensors;
        // The listener holds a Ref and tests it, so moving the dial after the sensor is gone does
        // nothing.
        eng::Ref<processsensor> ps(p);
        if (auto* d = dynamic_cast<eng::widgets::RadialSlider*>(radialsliderrotatesensors.get()))
            d->onValueChanged.addListener([ps](float) { if (ps) ps->rotatesensors(); });
        // Applies the dial's present value at once, since the listener answers only to later
        // changes.
        p->rotatesensors();
    }
    // Registers the methods the host calls. The same method serves terminate and runend, so both
    // must be able to call it, even one after the other.
    rl::hooks<codeyrocky> h;
    h.standard = true;
    h.warmup = &codeyrocky::is_externwarmup;
    h.terminate = &codeyrocky::is_externterminate;
    h.reset = &codeyrocky::is_externreset;
    h.load = &codeyrocky::load;
    h.save = &codeyrocky::save;
    h.clone = &codeyrocky::clone;
    h.activation = &codeyrocky::is_externcycleonactivation;
    h.cycle = &codeyrocky::is_externcycle;
    h.value = &codeyrocky::is_externvalue;
    h.debuginfos = &codeyrocky::is_debuginfos;
    h.addpfunctions = &codeyrocky::ip_addpfunctions;
    h.runend = &codeyrocky::is_externterminate;
    rl::link(*this, h);
    rl::wirepanel(*this);
}

// Keeps a plain pointer to the machine and binds each entry of functions() to this object, so that
// a script's call arrives in Apply.
void codeyrocky::ip_addpfunctions(Quenlet::Machine& m) {
    machine = &m;
    rl::bindall(m, *this, functions());
}

// Runs one Python call. The setters only store a value that fixedUpdate applies at its next step,
// so no call waits for the robot; the readers return what the sensor last measured. An index
// without a case returns nothing.
std::optional<Quenlet::Value> codeyrocky::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                Quenlet::Args* positional, Quenlet::Kwargs* named) {
    const std::int32_t f = rl::prologue(functions(), modules(), _importloaded, name, positional, named);
    auto channel = [&](std::size_t i) { return std::clamp(rl::whole(positional, i), 0, 255); };
    const eng::Color32 c = colour();
    switch (f) {
    case 0:
        displaystr = Quenlet::plainText((*positional)[0]);
        // Unlike the display block, the Python call never waits for a scroll to end.
        waitdisplaystrdone = 0;
        return std::nullopt;
    case 1:
        displaystr.clear();
        waitdisplaystrdone = 0;
        return std::nullopt;
    case 2: ledr = channel(0); return std::nullopt;
    case 3: ledg = channel(0); return std::nullopt;
    case 4: ledb = channel(0); return std::nullopt;
    case 5:
        ledr = channel(0);
        ledg = channel(1);
        ledb = channel(2);
        return std::nullopt;
    case 6:
        // The first argument is the left power and goes to motor2, the second is the right one and
        // goes to motor1. Powers are limited to 100 in both directions and stored times 10:
        // rocky.drive(150, -20) stores 1000 and -200.
        motor2 = std::clamp(rl::whole(positional, 0), -100, 100) * 10;
        motor1 = std::clamp(rl::whole(positional, 1), -100, 100) * 10;
        return std::nullopt;
    case 7: return Quenlet::Value::uint32(reflectedlight());
    case 8: return Quenlet::Value::uint32(infrared());
    case 9: return Quenlet::Value::uint32(std::uint32_t(c.r) * 100 / 255);
    // Scripts get colours from 0 to 100, rounded down: a channel of 128 returns 12800 / 255 = 50.
    // The value block gives the same channel on its 0 to 255 scale.
    case 10: return Quenlet::Value::uint32(std::uint32_t(c.g) * 100 / 255);
    case 11: return Quenlet::Value::uint32(std::uint32_t(c.b) * 100 / 255);
    default: return std::nullopt;
    }
}

// Performs the effect of a block once, as it becomes active; is_externcycle then decides when it
// ends. Ids outside the six action blocks are left alone.
void codeyrocky::is_externcycleonactivation(std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t,
                                            std::int32_t) {
    if (id < 0xe000000 || id > 0xe000005) return;
    // The block becoming active is the one to be activated.
    const std::int32_t index = tobe;
    auto* in = dynamic_cast<interpretor*>(INTER.get());
    // Without an interpreter each numeric field reads 0, so a drive block then stops the motors.
    auto slot = [&](std::uint32_t k) { return in ? rl::slot(*in, piS, index, k) : 0.0; };
    switch (id) {
    case 0xe000000: {
        std::string s;
        if (in && index >= 0 && std::size_t(index) < piS._iSis.size()) {
            s = in->computestrvalue(piS, std::uint32_t(index), 1, 0);
            // A value block plugged in (a sum, a sensor) has a number and no text.
            if (s.empty() && !in->isvaluestring(piS, std::uint32_t(index), 1))
                s = eng::text::format(in->computevalue(piS, std::uint32_t(index), 1), "0.####");
        }
        displaystr = s;
        // Only texts of three or more characters wait, since one or two fit the matrix. The length
        // is taken in UTF-16 units, so an accented letter counts once and not once per UTF-8 byte.
        waitdisplaystrdone = eng::text::toUtf16(s).size() >= 3 ? 1 : 0;
        break;
    }
    case 0xe000001:
        displaystr.clear();
        waitdisplaystrdone = 0;
        break;
    case 0xe000002: {
        const std::int32_t v = rl::truncclamp(slot(3), 0, 255);
        // The value is limited to 0 to 255 and goes to the one chosen channel; the other two keep
        // theirs. An unknown option changes nothing.
        switch (rl::option(piS, index, 1)) {
        case 0: ledr = v; break;
        case 1: ledg = v; break;
        case 2: ledb = v; break;
        default: break;
        }
        break;
    }
    case 0xe000003: {
        // motor1 is the right side and motor2 the left. A right turn at 50 % sets motor2 to 500
        // and motor1 to -500, so the robot spins on the spot; the left turn swaps the signs.
        const std::int32_t p = rl::truncclamp(slot(2), -100, 100) * 10;
        switch (rl::option(piS, index, 0)) {
        case 0: motor1 = motor2 = p; break;
        case 1: motor1 = motor2 = -p; break;
        case 2: motor1 = -p; motor2 = p; break;
        case 3: motor1 = p; motor2 = -p; break;
        default: break;
        }
        break;
    }
    case 0xe000004: motor1 = motor2 = 0; break;
    case 0xe000005:
        motor2 = rl::truncclamp(slot(1), -100, 100) * 10;
        motor1 = rl::truncclamp(slot(3), -100, 100) * 10;
        break;
    default: break;
    }
}

// Ends the active block, or returns early to keep it active for another cycle. Motor, light and
// clear blocks end at their first cycle. "Hi" does too, while "Hello" waits until the matrix has
// scrolled it or is found to hold it at rest.
void codeyrocky::is_externcycle(std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next, std::int32_t index) {
    if (id < 0xe000000 || id > 0xe000005) return;
    if (id == 0xe000000) {
        // The matrix is given a text only when it differs, so a text it already holds starts no scroll: the
        // block then completes once that text is still and its scroll (if any) is over.
        auto* m = dynamic_cast<ledmatrix*>(ledmat.get());
        // ackdisplaystr must be 0 as well, because it stays at 1 between the last scroll step and
        // the update that reports the end.
        const bool held = m && m->curstring == displaystr && !m->scrolling() && m->ackdisplaystr == 0;
        if (waitdisplaystrdone != 0 && !held) return;
        waitdisplaystrdone = 1;
    }
    rl::endblock(piS, tobe, next, index);
}

// Supplies the sensor blocks: light and infrared as the Python readers give them, a colour channel
// from 0 to 255. An unknown colour option gives 0, and an id that is not a sensor block leaves v
// untouched.
void codeyrocky::is_externvalue(std::uint32_t id, _iS& piS, double& v, std::uint32_t index, std::uint32_t) {
    const eng::Color32 c = colour();
    if (id == 0xe000006) v = reflectedlight();
    else if (id == 0xe000007) v = infrared();
    else if (id == 0xe000008) {
        switch (rl::option(piS, std::int32_t(index), 1)) {
        case 0: v = c.r; break;
        case 1: v = c.g; break;
        case 2: v = c.b; break;
        default: v = 0; break;
        }
    }
}

void codeyrocky::is_debuginfos(std::uint32_t id, std::vector<_iSi>& blocks, std::uint32_t index, std::string& result) {
    const eng::Color32 c = colour();
    if (id == 0xe000006) result = std::to_string(reflectedlight());
    else if (id == 0xe000007) result = std::to_string(infrared());
    else if (id == 0xe000008) {
        // rl::option wants a program state, so the block list is copied into a temporary one. Here
        // an unknown option leaves result as it was.
        _iS tmp;
        tmp._iSis = blocks;
        switch (rl::option(tmp, std::int32_t(index), 1)) {
        case 0: result = std::to_string(c.r); break;
        case 1: result = std::to_string(c.g); break;
        case 2: result = std::to_string(c.b); break;
        default: break;
        }
    }
}

// Without a sensor the answer is 40, the same as nothing in range; infrared then reads 0 and
// colour black.
float codeyrocky::distance() const {
    auto* p = dynamic_cast<processsensor*>(psensor.get());
    return p ? p->distance : 40;
}
std::uint32_t codeyrocky::infrared() const {
    auto* p = dynamic_cast<processsensor*>(psensor.get());
    return p ? p->valir : 0;
}
eng::Color32 codeyrocky::colour() const {
    auto* p = dynamic_cast<processsensor*>(psensor.get());
    if (!p) return {0, 0, 0, 255};
    auto b = [](std::uint32_t v) { return std::uint8_t(std::min<std::uint32_t>(v, 255)); };
    return {b(p->valcolr), b(p->valcolg), b(p->valcolb), 255};
}
// Averages the three channels, then scales to 0 to 100 in whole numbers, rounding down twice.
// Channels 200, 100 and 60 average 120, and 12000 / 255 gives 47.
std::uint32_t codeyrocky::reflectedlight() const {
    const eng::Color32 c = colour();
    return ((std::uint32_t(c.r) + c.g + c.b) / 3) * 100 / 255;
}
// Reads the speed stored in values, in tenths of a percent, so it also follows the panel in manual
// mode, when motor1 and motor2 are not used.
float codeyrocky::lefttarget() const {
    auto* v = dynamic_cast<values*>(val.get());
    return v ? float(v->lspeed) : 0;
}
float codeyrocky::righttarget() const {
    auto* v = dynamic_cast<values*>(val.get());
    return v ? float(v->rspeed) : 0;
}
eng::Color codeyrocky::indicator() const {
    if (auto* l = dynamic_cast<eng::LineRenderer*>(led.get())) return l->startColor;
    return {0, 0, 0, 0};
}
float codeyrocky::dial() const {
    auto* d = dynamic_cast<eng::widgets::RadialSlider*>(radialsliderrotatesensors.get());
    return d ? d->value() : 0;
}
// Sets the dial without notifying and then tilts the sensor itself, as the listener will not run.
// Values that are not finite are refused, which protects the rotation from a damaged save.
void codeyrocky::setdial(float v) {
    auto* d = dynamic_cast<eng::widgets::RadialSlider*>(radialsliderrotatesensors.get());
    if (!d || !std::isfinite(v)) return;
    d->setValueWithoutNotify(v);
    if (auto* p = dynamic_cast<processsensor*>(psensor.get())) p->rotatesensors();
}

void codeyrocky::setindicator(eng::Color c) {
    auto* l = dynamic_cast<eng::LineRenderer*>(led.get());
    if (!l) return;
    // Both ends of the line take the colour, so it shows no gradient, and the material follows
    // only when it differs.
    l->startColor = l->endColor = c;
    if (auto m = l->material(); m && m->color() != c) m->setColor(c);
    if (!l->enabled()) l->setEnabled(true);
}

// Called at each physics step with the wanted text. The comparison is needed: settext resets the
// scroll, so passing an unchanged text on each time would keep it at its first column.
void codeyrocky::showtext(const std::string& s) {
    auto* m = dynamic_cast<ledmatrix*>(ledmat.get());
    if (m && m->curstring != s) m->settext(s);
}

// Writes the byte count of the payload, 4 for one float, and then the dial.
bool codeyrocky::save(eng::Bytes& buff) {
    vantormain::push(buff, std::int32_t(4));
    vantormain::push(buff, dial());
    return true;
}

// Reads only the float, so pos must already be past the byte count that save wrote. If the read
// fails, the dial keeps its value and false is returned.
bool codeyrocky::load(eng::Bytes& payload, std::int32_t& pos) {
    float v = 0;
    if (!vantormain::pop(payload, pos, v)) return false;
    setdial(v);
    return true;
}

// The dial is the one setting copied from the source robot, the same state that save keeps.
void codeyrocky::clone(msystem& source) {
    if (auto* s = source.object().get<codeyrocky>()) setdial(s->dial());
}

// Besides the shared switch to manual, unlocks the light bars and the text field, which
// fixedUpdate reads in this mode. setauto locks them again, since there the program writes to
// them.
void codeyrocky::setmanual() {
    rl::setmanual(*this);
    for (auto* b : {rl::scrollbar(sledr), rl::scrollbar(sledg), rl::scrollbar(sledb)})
        if (b) b->setInteractable(true);
    if (auto* f = dynamic_cast<eng::ui::Selectable*>(matrixtext.get())) f->setInteractable(true);
}

void codeyrocky::setauto() {
    rl::setauto(*this);
    for (auto* b : {rl::scrollbar(sledr), rl::scrollbar(sledg), rl::scrollbar(sledb)})
        if (b) b->setInteractable(false);
    if (auto* f = dynamic_cast<eng::ui::Selectable*>(matrixtext.get())) f->setInteractable(false);
}

// Prepares a run. Import flags are cleared, so an import from an earlier run does not count, and
// text and motors start empty. run is set last and lets fixedUpdate get past the placing of the
// rollers.
void codeyrocky::is_externwarmup() {
    std::fill(_importloaded.begin(), _importloaded.end(), 0);
    displaystr.clear();
    if (auto* m = dynamic_cast<ledmatrix*>(ledmat.get())) m->settext("");
    motor1 = motor2 = 0;
    setauto();
    rl::show(whenrun, true);
    rl::show(anytime, !vantormain::playermode);
    run = true;
}

void codeyrocky::is_externterminate() {
    // From here on fixedUpdate only keeps the rollers in place; it no longer writes speeds, light,
    // text or panel.
    run = false;
    rl::show(autoimage, false);
    rl::show(manualimage, false);
    rl::show(whenrun, false);
}

void codeyrocky::is_externreset() {
    for (auto* b : object().getAllInChildren<eng::RigidBody>(true)) zero(b);
}

void codeyrocky::fixedUpdate() {
    // The rollers stay where the template put them (their hinges only turn them).
    if (!cylinders.empty() && cylinders[0] && std::fabs(cylinders[0]->transform().localPosition().x) > 10)
        for (std::size_t i = 0; i < cylinders.size() && i < cylindersrot.size(); ++i)
            if (cylinders[i]) cylinders[i]->transform().setLocalRotation(cylindersrot[i]);
    // Positions go back at each step, running or not. This has to follow the rotation test above,
    // which looks for a first roller more than 10 from the local origin along x and would not see
    // it once the position is restored.
    if (cylinderspos.size() == 6)
        for (std::size_t i = 0; i < cylinders.size() && i < 6; ++i)
            if (cylinders[i]) cylinders[i]->transform().setLocalPosition(cylinderspos[i]);
    if (!run) return;
    auto* m = dynamic_cast<msystem*>(M.get());
    const bool monitored = m && m->monitoredios;
    auto* v = dynamic_cast<values*>(val.get());
    auto* p = dynamic_cast<processsensor*>(psensor.get());
    const eng::Color32 c = colour();
    auto slider = [](const eng::Ref<eng::Component>& s, float x) {
        if (auto* sl = dynamic_cast<eng::ui::Slider*>(s.get())) sl->setValueWithoutNotify(x);
    };
    // The readouts are refreshed only while the robot is monitored, in automatic and manual mode
    // alike. Speeds are divided by 10 to show percent, so 500 reads "50%".
    if (monitored) {
        rl::settext(tlm, std::to_string((v ? v->lspeed : 0) / 10) + "%");
        rl::settext(trm, std::to_string((v ? v->rspeed : 0) / 10) + "%");
        // The bar grows as an object comes nearer: 10 cm fills it to 30, and nothing in range
        // leaves it at 0.
        slider(sir, 40 - distance());
        rl::settext(tir, std::to_string(infrared()) + "/100 : " + eng::text::format(distance(), "0.00") + " cm");
        slider(sr, c.r);
        slider(sg, c.g);
        slider(sb, c.b);
        rl::settext(tr, std::to_string(c.r) + "/255");
        rl::settext(tg, std::to_string(c.g) + "/255");
        rl::settext(tb, std::to_string(c.b) + "/255");
        // Computed in floats, so the panel may show decimals that reflectedlight() drops: channels
        // 200, 100 and 60 show 47.06 here and 47 there.
        const float light = (c.r * 100.0f / 255 + c.g * 100.0f / 255 + c.b * 100.0f / 255) / 3;
        slider(sl, light);
        rl::settext(tl, eng::text::format(light, "0.##") + "/100");
    }
    (void)p;
    auto* inp = dynamic_cast<eng::ui::InputField*>(matrixtext.get());
    if (!manual) {
        // With no program running, the stored wishes are cleared at each step, which stops the
        // motors, darkens the light and blanks the matrix.
        if (!progrunning) {
            ledr = ledg = ledb = 0;
            motor1 = motor2 = 0;
            displaystr.clear();
        }
        if (v) {
            v->rspeed = motor1;
            v->lspeed = motor2;
        }
        setindicator({ledr / 255.0f, ledg / 255.0f, ledb / 255.0f, 1});
        showtext(displaystr);
        if (monitored) {
            // Maps -1000 to 1000 onto a bar from 0 to 1 with rest in the middle: 500 gives 0.75,
            // -1000 gives 0. The manual branch applies the inverse.
            rl::writebar(sclm, 0.5f + float(motor2) / 2000);
            rl::writebar(scrm, 0.5f + float(motor1) / 2000);
            const eng::Color ic = indicator();
            rl::writebar(sledr, ic.r);
            rl::writebar(sledg, ic.g);
            rl::writebar(sledb, ic.b);
            // Written only when it differs and without notifying, so showing the program's text
            // does not count as an edit by the user.
            if (inp && inp->text() != displaystr) inp->setTextWithoutNotify(displaystr);
        }
    } else if (monitored) {
        // In manual mode the panel drives the robot: a bar at 0.75 gives (0.75 - 0.5) * 2000 =
        // 500. While the robot is not monitored the controls are not read, and the last speeds,
        // colour and text remain.
        if (v) {
            v->lspeed = rl::truncsat((rl::barvalue(sclm) - 0.5) * 2000);
            v->rspeed = rl::truncsat((rl::barvalue(scrm) - 0.5) * 2000);
        }
        setindicator({rl::barvalue(sledr), rl::barvalue(sledg), rl::barvalue(sledb), 1});
        if (inp) showtext(inp->text());
    }
}

const eng::reflect::Type* codeyrocky::reflectType() const { return eng::reflect::Registry::global().of<codeyrocky>(); }

void codeyrocky::registertypes() {
    namespace r = eng::reflect;
    // Makes a second call harmless. codeyrocky is defined last, so finding it means that the
    // component types before it are already there. A field added to one of these classes is known
    // to the registry only once it is listed here too.
    if (r::Registry::global().of<codeyrocky>()) return;
    r::define<values>("values", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("rspeed", &values::rspeed)
        .field("lspeed", &values::lspeed);
    r::define<cylinder>("cylinder", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("isright", &cylinder::isright)
        .field("vals", &cylinder::vals);
    r::define<forcecolcol>("forcecolcol", r::Kind::Component).base<eng::Component>().component().field("col", &forcecolcol::col);
    r::define<processsensor>("processsensor", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("gref1", &processsensor::gref1)
        .field("gref2", &processsensor::gref2)
        .field("gref12", &processsensor::gref12)
        .field("gref22", &processsensor::gref22)
        .field("gref13", &processsensor::gref13)
        .field("gref23", &processsensor::gref23)
        .field("distance", &processsensor::distance)
        .field("valir", &processsensor::valir)
        .field("valcolr", &processsensor::valcolr)
        .field("valcolg", &processsensor::valcolg)
        .field("valcolb", &processsensor::valcolb)
        .field("col", &processsensor::col)
        .field("dists", &processsensor::dists)
        .field("valirs", &processsensor::valirs)
        .field("radialsliderrotatesensors", &processsensor::radialsliderrotatesensors)
        .field("sensorcylinder", &processsensor::sensorcylinder);
    r::define<ledmatrix>("ledmatrix", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("ledmodel", &ledmatrix::ledmodel)
        .field("nledw", &ledmatrix::nledw)
        .field("nledh", &ledmatrix::nledh)
        .field("spacex", &ledmatrix::spacex)
        .field("spacey", &ledmatrix::spacey)
        .field("curstring", &ledmatrix::curstring)
        .field("isnum", &ledmatrix::isnum)
        .field("scrollpos", &ledmatrix::scrollpos)
        .field("lasttick", &ledmatrix::lasttick)
        .field("ackdisplaystr", &ledmatrix::ackdisplaystr)
        .field("CD", &ledmatrix::CD);
    r::define<codeyrocky>("codeyrocky", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("M", &codeyrocky::M)
        .field("INTER", &codeyrocky::INTER)
        .field("IPY", &codeyrocky::IPY)
        .field("ledmat", &codeyrocky::ledmat)
        .field("psensor", &codeyrocky::psensor)
        .field("val", &codeyrocky::val)
        .field("led", &codeyrocky::led)
        .field("frcatdef", &codeyrocky::frcatdef)
        .field("frblockdef", &codeyrocky::frblockdef)
        .field("pwordsfr", &codeyrocky::pwordsfr)
        .field("pwordsen", &codeyrocky::pwordsen)
        .field("startpythonfr", &codeyrocky::startpythonfr)
        .field("startpythonen", &codeyrocky::startpythonen)
        .field("run", &codeyrocky::run)
        .field("manual", &codeyrocky::manual)
        .field("progrunning", &codeyrocky::progrunning)
        .field("_importloaded", &codeyrocky::_importloaded)
        .field("_imports", &codeyrocky::_imports)
        .field("displaystr", &codeyrocky::displaystr)
        .field("waitdisplaystrdone", &codeyrocky::waitdisplaystrdone)
        .field("ledr", &codeyrocky::ledr)
        .field("ledg", &codeyrocky::ledg)
        .field("ledb", &codeyrocky::ledb)
        .field("motor1", &codeyrocky::motor1)
        .field("motor2", &codeyrocky::motor2)
        .field("cylinders", &codeyrocky::cylinders)
        .field("radialsliderrotatesensors", &codeyrocky::radialsliderrotatesensors)
        .field("sclm", &codeyrocky::sclm)
        .field("scrm", &codeyrocky::scrm)
        .field("tlm", &codeyrocky::tlm)
        .field("trm", &codeyrocky::trm)
        .field("sledr", &codeyrocky::sledr)
        .field("sledg", &codeyrocky::sledg)
        .field("sledb", &codeyrocky::sledb)
        .field("matrixtext", &codeyrocky::matrixtext)
        .field("sir", &codeyrocky::sir)
        .field("sl", &codeyrocky::sl)
        .field("sr", &codeyrocky::sr)
        .field("sg", &codeyrocky::sg)
        .field("sb", &codeyrocky::sb)
        .field("tir", &codeyrocky::tir)
        .field("tl", &codeyrocky::tl)
        .field("tr", &codeyrocky::tr)
        .field("tg", &codeyrocky::tg)
        .field("tb", &codeyrocky::tb)
        .field("link", &codeyrocky::link)
        .field("unlink", &codeyrocky::unlink)
        .field("manualimage", &codeyrocky::manualimage)
        .field("autoimage", &codeyrocky::autoimage)
        .field("whenrun", &codeyrocky::whenrun)
        .field("anytime", &codeyrocky::anytime);
}
