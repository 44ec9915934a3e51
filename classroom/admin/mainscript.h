#pragma once
// mainscript: the pupils screen (scene 6). A table of the teacher's pupils, each followed by its
// challenge results, and a new line to add one; the class code pupils sign in with; filter, import,
// exports, deletions, and opening a pupil's work in the main scene. Its statics are what it hands the
// main scene (the pupil and the scene to open) and the import queue.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "classroom/admin/adminrequest.h"
#include "engine/core/component.h"
#include "engine/core/object.h"

class mainscript : public eng::Component {
public:
    // --- Hand-over to the main scene ---
    static inline std::string pleaseopensubuserid, pleaseopensceneid, pleaseopensubusedchallenge;
    static inline std::string pleaseopensubusername;
    // --- Import queue: names and passwords still to add; addinprogress 1 while one add is on its way ---
    static inline std::int32_t addinprogress = 0;
    static inline std::vector<std::string> addids, addpasswords;
    // The cells of the shown table: [line][0..5] cells, [line][6] the button cell; the last line is the new one.
    static inline std::vector<std::array<eng::Ref<eng::Object>, 7>> GOS;
    // Address of the web build the results links open (--web-build); empty: links start with "?".
    static inline std::string webbuild;
    // Eight decimal digits, each drawn from the system's random device (a pupil's first password).
    static std::string randomstring();

    // A column: its title (French, translated when the controller is made) and the width of its cells.
    struct data {
        std::string title;
        std::int32_t cx = 0;
    };

    // --- Fields (stored names) ---
    eng::Ref<eng::Object> content, colcontent, subuserscode, filter, loading, Immporting;
    eng::Ref<eng::Object> colnamemodel, linemodel, ifmodel, buttonsemodel, buttonsemodel2;
    std::vector<data> datas;
    std::vector<std::string> ids;
    std::int32_t pleasefill = 0;
    std::int32_t lastval = 0;  // 0 none, 1 add, 2 update
    bool logged = false, inlogin = false;

    mainscript();
    const eng::reflect::Type* reflectType() const override;
    void start() override;  // templates when the scene brings none, then the headers
    void update() override;
    void onDestroy() override;
    adminrequest& requests() { return req_; }

    // --- Buttons ---
    void refresh();
    void onvalclick(int line);
    void ondelclick(int line);
    void onseeclick(int line);
    void ondeleteall();
    void onimport();
    void doimport(const std::string& path);
    void onexport();
    void onexportresult();
    void onnewcode();
    void onquit();
    // A cell's text changed: its line's validate button shows.
    void IFonValueChanged(int line);

    // --- Reading the table (harness and exports) ---
    int linecount() const { return int(GOS.size()); }
    enum class Kind { Pupil, Result, New, Empty };
    Kind kindof(int line) const;
    std::string cell(int line, int col) const;
    bool cellshown(int line, int col) const;
    eng::Object* button(int line, const std::string& which) const;  // "val", "del" or "open"
    std::string shownCode() const;
    bool busy() const;  // a request or an import on its way, or a fill to come

    // --- The rules, without a screen ---
    // The list request of a filter: "" -> J*; no "<" or ">" -> 5* with the filter; else j* with the
    // numbers after ">" (start, default 0) and "<" (end, default 10000000; overflow 0).
    static std::string filterrequest(const std::string& uid, const std::string& filter);
    // Records of a list answer after its five-character head, split on sep (an empty text is one record).
    static std::vector<std::vector<std::string>> records(const std::string& answer, const std::string& sep);
    static std::string fromsqldatetime(const std::string& s);  // "2021-03-04 10:11:12" -> "04/03/2021 10:11:12"
    static std::string fromsqldate(const std::string& s);
    static std::string tosqldate(const std::string& s);  // "04/03/2021..." -> "2021-03-04"
    static std::string toutf(const std::string& s) { return s; }
    static std::string RemoveDiacritics(const std::string& s);
    // Lines of an import file as (name, password): ";" else "," separated, quotes removed, empty names
    // skipped, line ends stripped; an empty password becomes random (digits, or letters and digits).
    static std::vector<std::pair<std::string, std::string>> parseimport(const std::string& text, bool groups);
    struct row {
        Kind kind = Kind::Empty;
        std::array<std::string, 6> c;
    };
    static std::string listexport(const std::vector<row>& rows);
    static std::string resultsexport(const std::vector<row>& rows, const std::string& code, const std::string& lang,
                                     const std::string& web);
    std::vector<row> rows() const;

private:
    void build(const std::string& answer);
    void fill();
    void reset();
    void showbusy(bool on);
    void updatecoltitlepos();
    void addnext();
    void saytable(bool rebuilt);
    int lineof(eng::Object* o) const;
    bool checkfields(const std::string& name, const std::string& pw, bool password);

    adminrequest req_;
    std::vector<std::vector<std::string>> fields_;  // the records of the last list, then the new line
    std::string code_, controls_;
    bool coderequested_ = false;
    int codephase_ = 0;  // 1 waiting for the class code
    int updating_ = -1;  // the line whose update is on its way
    bool started_ = false;
};
