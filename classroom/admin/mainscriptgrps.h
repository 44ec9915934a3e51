#pragma once
// mainscriptgrps: the groups screen (scene 7). Each group has a name, the scene names its pupils may see
// (";"-separated prefixes) and two editor rights; a new line adds one; import, deletion, refresh.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "classroom/admin/adminrequest.h"
#include "engine/core/component.h"
#include "engine/core/object.h"

class mainscriptgrps : public eng::Component {
public:
    static std::string randomstring();  // eight of 0-9 a-z A-Z

    // A column: its title (French, translated when the controller is made) and the width of its cells.
    struct data {
        std::string title;
        std::int32_t cx = 0;
    };
    eng::Ref<eng::Object> content, colcontent, loading, Immporting;
    eng::Ref<eng::Object> colnamemodel, linemodel, ifmodel, togglemodel, buttonsemodel, buttonsemodel2;
    std::vector<data> datas;
    std::vector<std::string> ids;
    std::int32_t pleasefill = 0;
    bool logged = false, inlogin = false;
    std::vector<std::array<eng::Ref<eng::Object>, 7>> GOS;
    std::int32_t addinprogress = 0;
    std::vector<std::string> addnames, addscenes;

    mainscriptgrps();
    const eng::reflect::Type* reflectType() const override;
    void start() override;  // templates when the scene brings none, then the headers
    void update() override;
    void onDestroy() override;
    adminrequest& requests() { return req_; }

    void refresh();
    void onvalclick(int line);
    void ondelclick(int line);
    void ondeleteall();
    void onimport();
    void doimport(const std::string& path);
    void onquit();
    void IFonValueChanged(int line);
    void TGonValueChanged(int line) { IFonValueChanged(line); }

    int linecount() const { return int(GOS.size()); }
    bool isnew(int line) const { return line == linecount() - 1; }
    bool isgroup(int line) const;  // a five-field record (or the new line)
    std::string cell(int line, int col) const;  // text cells 0-1
    bool toggle(int line, int col) const;       // toggle cells 2-3
    eng::Object* button(int line, const std::string& which) const;
    bool busy() const;

    // A group record "key^name^scenes^se^de" as (name, scenes, se, de); false unless five fields.
    static bool parserecord(const std::string& rec, std::string& key, std::string& name, std::string& scenes,
                            bool& se, bool& de);

private:
    void build(const std::string& answer);
    void fill();
    void reset();
    void showbusy(bool on);
    void saytable(bool rebuilt);
    adminrequest req_;
    std::vector<std::vector<std::string>> fields_;
    std::vector<std::string> deleting_;  // keys of the groups a "delete all" has still to delete, in order
    std::string controls_;
    bool started_ = false;
};
