#pragma once
// setup: the administration home (scene 5). Its buttons lead to the pupils (6), groups (7) and
// publishing (8) screens and back to the menu (2); it shares one of the teacher's scenes by a code the
// service issues, and imports a scene another teacher shared.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

class xyz;

class setup : public eng::Component {
public:
    eng::Ref<::xyz> xyz;
    std::vector<std::string> ids;  // ids of the listed scenes, in list order

    const eng::reflect::Type* reflectType() const override;
    void update() override;

    void home();
    void setusers();
    void setgroups();
    void setshop();
    void sharout();
    void sharin();
    void dosharout(const std::string& name);
    void dosharin(const std::string& code);
    bool busy() const { return phase_ != 0; }

    // A typed sharing code as sent: upper-cased, blanks around it trimmed; empty when it cannot be one
    // (20 characters of the service's token alphabet).
    static std::string sharingcode(const std::string& typed);
    // The scenes of a list answer ("*OKI*" + records ending ";", fields "%": name, date, owner, id) whose
    // names have four characters or more, as (name, date, owner, id).
    static std::vector<std::vector<std::string>> scenelist(const std::string& answer);
    static std::string maillink(const std::string& name, const std::string& code);

private:
    std::vector<std::string> names_;
    std::string sharing_;  // the name of the scene being shared
    int phase_ = 0;        // 1 list, 2 token, 3 import
    std::string controls_;
};
