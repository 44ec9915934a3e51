#pragma once
// setupshop: publishing codes for the store (scene 8). The teacher picks own devices and scenes, each
// editable or use-only; the code names them under the teacher's id, scrambled with the fixed key.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

class xyz;

class setupshop : public eng::Component {
public:
    std::int32_t mode = 0;  // 0 editable, 1 use-only
    bool inloaddlg = false;
    eng::Ref<eng::Object> listpanel;
    std::string list;   // one line per chosen item (shown)
    std::string list2;  // "de$12;su$40": kind and id per chosen item
    eng::Ref<::xyz> xyz;

    const eng::reflect::Type* reflectType() const override;
    void update() override;

    void robotrw();
    void robotro();
    void scenerw();
    void scenero();
    void doit(const std::string& name, const std::string& id);   // a device chosen
    void doit2(const std::string& name, const std::string& id);  // a scene chosen
    void cancel();
    void publish();
    void home();
    bool busy() const { return inloaddlg; }

    // "vS:" + user id + ":" + list2, scrambled with the fixed key.
    static std::string publishingcode(const std::string& userid, const std::string& list2);
    // The devices of a list answer ("*OKI*" + records ending ";", fields "%": name, date, owner, id,
    // category, icon) with a name, as (name, date, owner, id, icon).
    static std::vector<std::vector<std::string>> devicelist(const std::string& answer);
    static std::string maillink(const std::string& code) {
        return "mailto:?subject=vantor Store sku publish code&body=" + code;
    }

private:
    void devices(std::int32_t m);
    void scenes(std::int32_t m);
    void failed(const std::string& answer);
    int waiting_ = 0;  // 20 device list, 9 scene list
    std::string controls_;
};
