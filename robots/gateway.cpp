/*
 * Links the robots of the world to an outside tool through a WebSocket. While the setting is on,
 * update polls the socket, reconnects when needed and regularly publishes the names of the
 * devices. An incoming frame names a device and carries a request; message finds the device,
 * chooses a protocol by its internalname and returns the answer behind the same name header. The
 * protocol methods write motor, LED, servo and buzzer settings into the device's parts, or read
 * its sensors.
 */
#include "robots/gateway.h"

#include <cstring>
#include <vector>

#include "components/sounds.h"
#include "components/subbasicrotation.h"
#include "components/subbasicwheel.h"
#include "components/subledrgb.h"
#include "core/msubsystem.h"
#include "core/gatewaysetting.h"
#include "core/msystem.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "sensors/scenesensors.h"

namespace {

using Bytes = eng::Bytes;

// Devices with these internal names are answered by externalexchangeMbot and listed by devicelist.
// Comparison is exact, including case and spaces.
const std::vector<std::string>& mbotfamily() {
    static const std::vector<std::string> v{"Mbot",   "Mbottf",      "Beetle", "Mantis", "Crazyfrog",
                                            "Dancing Cat", "Hscat", "Lecat",  "Lchasing", "Idesklight"};
    return v;
}
const std::vector<std::string>& makeblockfamily() {
    static const std::vector<std::string> v{"Land Raider", "Raptor", "Nervous Bird"};
    return v;
}
bool among(const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v)
        if (x == s) return true;
    return false;
}

std::int32_t now(eng::World& w) { return w.clock().tickMs(); }

Bytes ack() { return {0xFF, 0x55, 0x0D, 0x0A}; }

Bytes readanswer(float v) {
    // The float fills bytes 4 to 7, between the header and the closing CR LF. A value of 1 is sent
    // as 00 00 80 3F.
    Bytes b{0xFF, 0x55, 0x00, 0x02, 0, 0, 0, 0, 0x0D, 0x0A};
    std::memcpy(&b[4], &v, 4);  // little-endian machine
    return b;
}

// The low byte comes first: 9C FF reads as -100. The caller must have checked that both bytes
// exist.
std::int16_t i16(const Bytes& r, std::size_t at) { return std::int16_t(std::uint16_t(r[at] | r[at + 1] << 8)); }
// A motor speed of the protocol, held to its -255..255 where the frame is read.
std::int32_t speed(const Bytes& r, std::size_t at) {
    const std::int32_t v = i16(r, at);
    return v < -255 ? -255 : v > 255 ? 255 : v;
}
std::uint16_t u16(const Bytes& r, std::size_t at) { return std::uint16_t(r[at] | r[at + 1] << 8); }

// The parts of a device in hierarchy order.
template <class T>
std::vector<T*> parts(eng::Object& device) {
    return device.getAllInChildren<T>(true);
}

std::string partname(const eng::Component& c) {
    // The cast is needed because get is called on a non-const object; nothing is changed. A part
    // without a misubdevice gets an empty name.
    auto* m = const_cast<eng::Object&>(c.object()).get<misubdevice>();
    return m ? m->subdevicename : std::string();
}

// The colour from the frame's bytes 9..11, when it differs from the LED's.
bool setled(subledrgb& led, const Bytes& r) {
    // Needs a frame of at least 12 bytes, which callers check. An unchanged colour returns false
    // and skips the redraw.
    if (led.ledcolor.r == r[9] && led.ledcolor.g == r[10] && led.ledcolor.b == r[11]) return false;
    led.ledcolor = {r[9], r[10], r[11], 255};
    led.externaldriving = true;
    if (auto* m = led.object().get<msubsystem>()) m->refresh();
    else led.show();
    return true;
}

bool buzzer(eng::Object& device, std::uint16_t frequency, std::uint16_t duration) {
    auto s = parts<sounds>(device);
    // Plays only when the device has exactly one sound part. The protocol methods ignore the
    // result and acknowledge the frame either way.
    if (s.size() != 1) return false;
    s[0]->frequency = float(frequency);
    s[0]->duration = duration;
    s[0]->startplay();
    return true;
}

float ultrasonic(eng::Object& device) {
    auto s = parts<subsensordistance>(device);
    // Without exactly one sensor nothing is seen: a tool's program must not meet a wall at 0 cm.
    if (s.size() != 1) return 400;
    float d = 0;
    // The reading is a fraction of the 400 cm range: 0.25 becomes 100.
    return s[0]->getshortest(d) ? d * 400 : 400;
}

float linefollower(eng::Object& device) {
    auto s = parts<subsensorline>(device);
    if (s.size() != 2) return 3;
    // Each sensor that reports true takes its own bit away: none gives 3, the first alone 2, the
    // second alone 1, both 0. A device without exactly two sensors answers 3, like none.
    return float(3 - (s[0]->value() ? 1 : 0) - (s[1]->value() ? 2 : 0));
}

}  // namespace

std::optional<Bytes> gateway::externalexchangeMbot(eng::Object& device, const Bytes& r) {
    // Seven bytes are the least, since byte 6 is read further down without another check. An empty
    // result means that no reply is sent.
    if (r.size() < 7 || r[0] != 0xFF || r[1] != 0x55) return std::nullopt;
    const int action = r[4], dev = r[5];
    if (action == 2) {
        if (dev == 5) {
            if (r.size() < 10) return std::nullopt;
            auto w = parts<subbasicwheel>(device);
            // Hierarchy order matters: the first wheel takes bytes 8 and 9, the second takes bytes
            // 6 and 7 with the sign turned. Speeds of -100 and 100 in the frame therefore give
            // both wheels 100. Any other number of wheels is acknowledged without effect.
            if (w.size() == 2) {
                // The protocol's -255..255 goes into the power field as it is.
                w[0]->gm = speed(r, 8);
                w[1]->gm = -speed(r, 6);
                w[0]->externaldriving = w[1]->externaldriving = true;
            }
            return ack();
        }
        if (dev == 8) {
            if (r.size() < 12) return std::nullopt;
            const int port = r[6], index = r[8];
            // Models spell their LED names differently, so each index lists every accepted
            // spelling, and index 0 selects them all. An unknown index leaves the list empty and
            // changes nothing.
            std::vector<std::string> names;
            if (port == 1 || port == 2) {
                if (index == 0) names = {"led1", "LedQ1", "Led1", "led2", "ledQ2", "led3", "LedQ3", "led4", "LedQ4"};
                else if (index == 1) names = {"led1", "LedQ1", "Led1"};
                else if (index == 2) names = {"led2", "ledQ2"};
                else if (index == 3) names = {"led3", "LedQ3"};
                else if (index == 4) names = {"led4", "LedQ4"};
            } else {
                if (index == 0) names = {"right", "left"};
                else if (index == 1) names = {"right"};
                else if (index == 2) names = {"left"};
            }
            for (subledrgb* l : parts<subledrgb>(device))
                if (among(names, partname(*l))) setled(*l, r);
            return ack();
        }
        if (dev == 11) {
            if (r.size() < 9) return std::nullopt;
            subbasicrotation::servo(device, r[8]);
            return ack();
        }
        if (dev == 34) {
            if (r.size() < 10) return std::nullopt;
            buzzer(device, u16(r, 6), u16(r, 8));
            return ack();
        }
        return std::nullopt;
    }
    if (action == 1) {
        if (dev == 17) return readanswer(linefollower(device));
        if (dev == 3) {
            auto s = parts<subsensorlightintensity>(device);
            if (s.empty()) return readanswer(0);
            // The first sensor is the default; on ports 3 and 4 a part named Lightsensor1 takes
            // precedence if there is one.
            float v = float(s[0]->intensity * 1023);
            if (r[6] == 3 || r[6] == 4)
                for (auto* p : s)
                    if (partname(*p) == "Lightsensor1") v = float(p->intensity * 1023);
            return readanswer(v);
        }
        if (dev == 1) return readanswer(ultrasonic(device));
    }
    return std::nullopt;
}

std::optional<Bytes> gateway::externalexchangeMakeBlock(eng::Object& device, const Bytes& r) {
    if (r.size() < 7 || r[0] != 0xFF || r[1] != 0x55) return std::nullopt;
    const int action = r[4], dev = r[5];
    if (action == 2) {
        if (dev == 5) {
            if (r.size() < 10) return std::nullopt;
            for (subbasicwheel* w : parts<subbasicwheel>(device)) {
                // Wheels are told apart by name here, not by order. A name containing Right takes
                // bytes 8 and 9 negated, other names take bytes 6 and 7, and unnamed wheels are
                // left alone.
                const std::string n = partname(*w);
                if (n.empty()) continue;
                w->externaldriving = true;
                w->gm = n.find("Right") != std::string::npos ? -speed(r, 8) : speed(r, 6);
            }
            return ack();
        }
        if (dev == 8) {
            auto leds = parts<subledrgb>(device);
            // Colours are applied only for a device with exactly 12 LEDs and a frame of exactly 12
            // bytes; anything else is just acknowledged.
            if (leds.size() == 12 && r.size() == 12) {
                const int index = r[8];
                const std::string name = "led" + std::to_string(index);
                for (subledrgb* l : leds) {
                    const std::string n = partname(*l);
                    if (n.empty() || (index != 0 && n != name)) continue;
                    // A single LED ends the search once its colour has changed, while index 0 must
                    // go through them all.
                    if (setled(*l, r) && index != 0) break;
                }
            }
            return ack();
        }
        if (dev == 34) {
            // Both buzzer values lie one byte further on than in externalexchangeMbot, so the
            // frame must be one byte longer.
            if (r.size() < 11) return std::nullopt;
            buzzer(device, u16(r, 7), u16(r, 9));
            return ack();
        }
        return std::nullopt;
    }
    if (action == 1) {
        if (dev == 1) return readanswer(ultrasonic(device));
        if (dev == 3) {
            auto s = parts<subsensorlightintensity>(device);
            float v = 0;
            for (auto* p : s)
                if (partname(*p) == "Lightsensor1") v = float(p->intensity * 1023);
            return readanswer(v);
        }
        if (dev == 6) {
            if (r.size() < 8) return std::nullopt;
            const eng::vec3 e = device.transform().eulerAngles();
            float v = 0;
            // Angles are brought into -180 to 180, and z is also negated: 350 about z gives 10,
            // and 10 gives -10. An axis number other than 1 to 3 answers 0.
            if (r[7] == 1) v = e.x > 180 ? e.x - 360 : e.x;
            else if (r[7] == 3) v = e.y > 180 ? e.y - 360 : e.y;
            else if (r[7] == 2) v = -e.z < -180 ? -e.z + 360 : -e.z;
            return readanswer(v);
        }
        if (dev == 7) {
            auto s = parts<subsensorsoundloudness>(device);
            // Silence reads 140, and a loudness of 0.5 reads 290. Without exactly one sensor the
            // answer is the silent one.
            return readanswer(s.size() == 1 ? float(s[0]->loudness * 300 + 140) : 140.0f);
        }
        if (dev == 17) return readanswer(linefollower(device));
        if (dev == 27) return readanswer(20);
    }
    return std::nullopt;
}

std::optional<Bytes> gateway::message(const Bytes& data) {
    if (data.size() > 2 && data[0] == 0xFF) {
        // n counts UTF-16 units, not bytes. For a name of four units the name fills bytes 2 to 9,
        // the request starts at byte 10, and at least 12 bytes are required.
        const std::size_t n = data[1];
        if (data.size() < 2 * n + 4) return std::nullopt;
        std::u16string name;
        for (std::size_t i = 0; i < n; ++i) name += char16_t(data[2 + 2 * i] | data[3 + 2 * i] << 8);
        const std::string wanted = eng::text::toUtf8(name);
        msystem* device = nullptr;
        // If several devices share a display name, the first one found gets the request.
        for (msystem* m : world().allOfType<msystem>())
            if (m->displayname == wanted) {
                device = m;
                break;
            }
        if (!device) return std::nullopt;
        const Bytes request(data.begin() + std::ptrdiff_t(2 * n + 2), data.end());
        std::optional<Bytes> answer;
        if (among(mbotfamily(), device->internalname) || device->internalname == "Scorpion")
            answer = externalexchangeMbot(device->object(), request);
        else if (among(makeblockfamily(), device->internalname))
            answer = externalexchangeMakeBlock(device->object(), request);
        else
            answer = device->_externalexchange(request);
        if (!answer) return std::nullopt;
        // The reply repeats the marker, length and name of the incoming frame, so the receiver can
        // tell which device answered.
        Bytes out(data.begin(), data.begin() + std::ptrdiff_t(2 * n + 2));
        out.insert(out.end(), answer->begin(), answer->end());
        return out;
    }
    // Reached by messages that do not begin with 0xFF or have at most two bytes; these are
    // compared as plain text.
    if (std::string(data.begin(), data.end()) == "whatisvantorversion?") {
        const std::string a = "vantorversionis1.037";
        return Bytes(a.begin(), a.end());
    }
    return std::nullopt;
}

std::string gateway::devicelist() {
    std::string names;
    for (msystem* m : world().allOfType<msystem>()) {
        const std::string& k = m->internalname;
        // Devices of other kinds are left out. Names are joined with semicolons, as in
        // devicelistis:A;B, and with no match only the prefix remains.
        if (k != "mbot.mbot" && !among(mbotfamily(), k) && !among(makeblockfamily(), k)) continue;
        if (!names.empty()) names += ";";
        names += m->displayname;
    }
    return "devicelistis:" + names;
}

void gateway::send(const std::string& text) {
    // Every message goes as a binary frame, texts included.
    if (websocket) websocket->send(Bytes(text.begin(), text.end()), false);
}

void gateway::connect() {
    // The time is noted before the attempt, so a failed one also waits its turn before the next.
    lastconnecttime = now(world());
    websocket = std::make_unique<eng::net::WebSocket>();
    // The callbacks hold a checked reference instead of the bare pointer, because they may run
    // after this component is gone.
    eng::Ref<gateway> self(this);
    websocket->onOpen = [self] {
        if (self) self->connected = true;
    };
    websocket->onClose = [self](const std::string&) {
        if (self) self->connected = false;
    };
    websocket->onMessage = [self](const Bytes& data, bool) {
        if (!self) return;
        if (auto reply = self->message(data); reply && self->websocket) self->websocket->send(*reply, false);
    };
    std::string err;
    websocket->connect(gatewaysetting::endpoint(), err);  // a bad address is retried like a missing bridge
}

void gateway::start() {
    // Counting from here delays the first device list by about four seconds.
    devicelustpublishtime = now(world());
    if (gatewaysetting::on()) connect();
}

void gateway::update() {
    if (!gatewaysetting::on()) return;
    // An exception raised while polling, answering or publishing is logged, and the next update
    // carries on.
    try {
        if (websocket) websocket->poll();
        eng::World& w = world();
        if (!connected) {
            // More than five seconds must pass between attempts. After connect the socket exists
            // for certain, so it is polled at once without a check.
            if (eng::Clock::tickDiff(now(w), lastconnecttime) > 5000) {
                connect();
                websocket->poll();
            }
            if (!connected) return;
        }
        if (!websocket) return;
        if (eng::Clock::tickDiff(now(w), devicelustpublishtime) < 4001) return;
        send(devicelist());
        // Set only after sending, so a send that throws is tried again at the next update.
        devicelustpublishtime = now(w);
    } catch (const std::exception& e) {
        eng::Log::warning(e.what());
    }
}

void gateway::onDestroy() {
    // An open connection is closed explicitly; a socket still connecting is left to its owning
    // pointer.
    if (connected && websocket) {
        websocket->close();
        connected = false;
    }
}

const eng::reflect::Type* gateway::reflectType() const { return eng::reflect::Registry::global().of<gateway>(); }

void gateway::registertypes() {
    // Makes repeated calls harmless. The socket itself is not registered as a field, only the
    // connection flag and the two times.
    if (eng::reflect::Registry::global().of<gateway>()) return;
    eng::reflect::define<gateway>("gateway", eng::reflect::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("connected", &gateway::connected)
        .field("devicelustpublishtime", &gateway::devicelustpublishtime)
        .field("lastconnecttime", &gateway::lastconnecttime);
}
