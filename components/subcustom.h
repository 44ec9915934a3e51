#pragma once
// subcustom: a part whose content is downloaded: a bundle of objects (the first replaces the part, keeping
// its pose, children, cables and components) or of scenes (the first loads beside the running scene and
// takes its camera and lights). One attempt runs at a time in the whole application: a HEAD request
// first, the cache file in the persistent folder when the server's date and size match, else a GET whose
// answer is cached. The main scene reads `loadphase` (1 at construction, 2 once started, 3 and up after
// each attempt) before it reports a scene load finished.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/substub.h"
#include "core/msubsystem.h"
#include "core/props.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/reflect.h"
#include "engine/core/values.h"
#include "engine/net/http.h"

namespace eng::bundle {
struct Bundle;
}

class subcustom : public eng::Component, public stubpart {
public:
    subcustom();  // installs msystem::deferload, so the device model keeps a payload for this part
    std::vector<::props::prop> props;   // rows of a part with a parent
    std::vector<::props::prop> props2;  // rows of a device root
    eng::Ref<msubsystem> mbs;
    std::string address;  // the download path is address + "_2_android.bin"
    std::shared_ptr<const eng::bundle::Bundle> loadedbundle;  // not streamed
    bool abloaded = false;
    bool instancereload = false;  // set on the part when its content is placed (the copy counts no user)
    std::int32_t loadphase = 1;
    eng::Ref<eng::Component> TM;  // progress text
    std::vector<std::string> scenePath;
    std::int32_t pleaseload = 0;
    std::optional<eng::Bytes> deferedloadbuff;  // the device payload, applied in the next frame
    bool pleaseprocessasobject = false;  // replaced by its content: removal leaves the bundle alone
    std::int32_t pleaseprocesscamera = 0;  // 1 take the content scene's camera, 2 taken
    bool pleaseprocesslights = false;
    std::vector<eng::Ref<eng::Component>> toberactivated;  // lights switched off for the content scene
    bool pleasedestroy = false;
    std::int32_t pleaselinktostub = 0;
    eng::Ref<substub> sbs;

    // The shared table of loaded bundles: path, bundle, number of parts using it.
    static inline std::vector<std::string> alreadyloadedabpath;
    static inline std::vector<std::shared_ptr<const eng::bundle::Bundle>> alreadyloadedab;
    static inline std::vector<std::int32_t> alreadyloadedabcount;
    static inline std::int32_t inload = 0;      // an attempt runs (one in the application)
    static inline std::int32_t inloadtime = 0;  // ms tick before which no attempt starts
    static const std::vector<std::string>& componentstobesaved();
    static const std::vector<std::string>& componentstobesaved2();

    // The cache file name for an answer; nothing when the answer may not be cached (a Content-Length
    // that is not all digits, a date that is not an IMF-fixdate). The name never leaves the folder.
    static std::optional<std::string> cachename(const std::string& address, const std::string& contentlength,
                                                const std::string& lastmodified);
    // The download address: a relative one ("bundles/NAME", as shipped scenes name their content) is
    // under the service's root, so a stored scene names no port.
    static std::string resolve(const std::string& address);
    // The bundle of `data` when valid (only kinds the part library registers).
    static std::shared_ptr<const eng::bundle::Bundle> readbundle(const eng::Bytes& data, std::string& error);

    void askload();
    void place();
    void reset();
    void removal();
    void frame();
    void fixedstep();

    // Virtual functions stay in the header: the main scene looks the part up without linking it.
    void start() override { startpart(); }
    void update() override { frame(); }
    void fixedUpdate() override { fixedstep(); }
    void onDestroy() override { removal(); }
    void linkstub(substub& s) override { linkstubpart(s); }
    const eng::reflect::Type* reflectType() const override { return eng::reflect::Registry::global().of<subcustom>(); }
    static void registertypes();

private:
    void startpart();
    void linkstubpart(substub& s);
    void attemptstep();
    void endattempt();
    bool registerbundle(const std::string& path, std::shared_ptr<const eng::bundle::Bundle> b);
    void payload();
    void lightsandcamera();
    // The running attempt: 0 none, 1 HEAD in flight, 2 GET in flight.
    int attempt_ = 0;
    eng::net::RequestId request_ = 0;
    std::string path_;
};
