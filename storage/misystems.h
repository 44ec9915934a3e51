#pragma once
// misystems: the device library of the main scene: the user's server devices (own and shared) as library
// templates with their categories and 100 x 100 icons; a library is made for each category that has none
// (the kit's library rules list the devices there).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"

class xyz;
namespace eng {
class Texture2D;
namespace kit {
class EditKit;
}
}  // namespace eng

class misystems : public eng::Component {
public:
    static constexpr int iconsize = 100;

    ::xyz* xyz = nullptr;
    eng::Ref<eng::Object> lastspawned;  // the placeholder whose download is running
    eng::kit::EditKit* MM = nullptr;    // the kit whose libraries receive the templates
    // Class-wide, parallel: the templates, the server ids, owner ids and categories.
    static inline std::vector<eng::Ref<eng::Object>> templates;
    static inline std::vector<std::int32_t> ids;
    static inline std::vector<std::string> userids;
    static inline std::vector<std::string> catnames;
    static inline std::vector<std::shared_ptr<eng::Texture2D>> icons;  // their preview pictures
    static inline std::int32_t listsread = 0;  // device list answers read so far (views refill on a new one)

    // Asks the server for the device list (slot 20). 0.
    std::int32_t load(const std::string& user);
    // Reads a device list answer's payload: records at ";", fields at "%" (name, ?, owner, id, category,
    // icon). Records with fewer than six fields or a non-decimal id are skipped. The number of devices added.
    // Each device's library (its category, or "My devices") is made when the kit has none of that name.
    std::int32_t doload(const std::string& answer);
    // Starts the download of the template named like o (cut at "(Clone)"); -1 when none.
    std::int32_t spawn(eng::Object& o);
    // The icon of a device record: a compressed hex text of 10,000 RRGGBB pixels, bottom row first.
    // Anything else gives a blank texture (an empty text gives a texture without pixels set).
    static std::shared_ptr<eng::Texture2D> decodeicon(const std::string& field);
    // The same reading without the blank: nullptr (why says what was wrong) unless the text declares and
    // holds exactly 60,000 hexadecimal digits; the declared length is checked before anything is inflated.
    static std::shared_ptr<eng::Texture2D> readicon(const std::string& field, std::string* why = nullptr);
    // The icon text of a texture: its pixels in its own order (bottom row first), six upper-case hex digits
    // R G B each (alpha dropped), compressed; a texture of another size is read at 100 x 100.
    static std::string encodeicon(const eng::Texture2D& tex);
    static const char* const mydevices;  // the library of devices without a category

    void awake() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
};
