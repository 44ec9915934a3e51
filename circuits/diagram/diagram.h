#pragma once
// diagram: a part that carries a schematic (".aso" bytes). The engine diagram (isengine) hosts the
// schematic engine of the scene: at play it reads its own schematic and those of every other diagram
// part, lays them out on its board, converts them into one circuit, steps it each physics step and paints
// the board on its PaintSurface. Other diagram parts only carry their bytes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "circuits/schematic/asi.h"
#include "components/substub.h"
#include "core/msubsystem.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/values.h"

namespace eng::draw2d {
class PaintSurface;
struct PaintEvent;
}  // namespace eng::draw2d

class diagram : public eng::Component, public stubpart {
public:
    eng::Bytes asofilebuff;           // the schematic (saved)
    bool isengine = false;            // this part hosts the engine (saved)
    std::string asofilename;          // where asofilebuff was last read from
    std::unique_ptr<asics::asi> myasi;  // the engine while playing (engine diagrams only)
    bool pleasereorganize = false;    // lay out and convert again at the next frame
    std::int32_t xm = 0, ym = 0;      // pointer on the board, pixels
    bool lb = false, rb = false;      // buttons held over the board this frame
    bool indraw = false;
    std::uint32_t lastdrawtime = 0;   // tick of the last repaint while running
    std::int32_t pleaselinktostub = 0;
    eng::Ref<eng::Object> root;
    std::vector<std::int32_t> _importloaded{0};  // 1 once the device module was imported (one entry)
    eng::Ref<msubsystem> mbs;                    // the part's msubsystem, whose hooks start and stop the engine
    std::vector<::props::prop> props;            // the inspector's seven rows
    bool linked = false;                          // the hub's hooks are registered

    // The file chosen in the load dialog, and the part that asked for it (only that one takes it).
    static inline std::string pleasesetasofilename;
    static inline eng::Ref<eng::Component> pleasesetasofilenamefor;
    static inline std::string initialpathloadcustomaso;
    static const std::vector<std::string>& componentstobesaved();
    static constexpr std::size_t maxasofile = 16u << 20;

    // Every active diagram part of the world, in creation order.
    static std::vector<diagram*> alldiagrams(eng::World& w);
    // The engines of the world's engine diagrams (none for one without an engine), as asi's statics ask.
    static std::vector<asics::asi*> engines(eng::World& w);
    // Installs the scene's providers: the engines of the current world and the cables of the scene; and
    // the cable hook, so each cable change converts every engine again.
    static void installproviders();

    // The layout, conversion and run mode of the engine (play).
    void initializeasi();
    // Moves each device's schematic near its device's place on the screen and apart from the others.
    // project: world position -> screen pixels from the bottom left (false when it cannot be projected).
    void reorganize2d(const std::function<bool(const eng::vec3&, float&, float&)>& project);
    // The schematic button: a local file dialog for ".aso" files (interaction with the scene off while it
    // is open); the file chosen goes to this part only.
    void loadaso();
    static void doloadaso(const std::string& path);
    static void cancelloadaso();
    // Reads a chosen file: it must read, stay under 16 MB and be accepted by a scratch engine; otherwise
    // the message is answered and the old schematic stays. Empty answer: taken.
    std::string takefile(const std::string& path);
    // One frame's pointer step on the board (run every frame so short clicks reach the symbols).
    void pointer(std::int32_t x, std::int32_t y, bool left, bool right);
    void Paint_onPaint(eng::draw2d::PaintEvent& e);
    // The physics step: one circuit tick while the simulation runs, a repaint every 500 ms.
    void physicsstep(bool running);

    // The pose as the hub's packet carries it: local position then local rotation, seven float32.
    static constexpr std::int32_t packetlength = 28;
    void packet(eng::Bytes& out);
    // Reads a packet at pos when 28 bytes remain; a packet with a non-finite number is read, not applied.
    void receive(const eng::Bytes& buffer, std::int32_t& pos, std::int32_t len);

    // The hub's hooks: import notice, packet length (+28), packet, receive, reset (lay out again).
    void linkstub(substub& stub) override;

    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onDestroy() override;
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

private:
    eng::draw2d::PaintSurface* surface();
};
