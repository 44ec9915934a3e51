#pragma once
// lands: the custom-device object stream on the registry. objectstobytes writes objects and their
// subtrees (placement, rigid bodies, joints, meshes, materials, part settings) as records of the member
// table; bytestoobjects rebuilds them from part templates and sets the members the records carry.
// Every read and write runs on its own context (storage/landscodec.h), so a stream call made inside
// another cannot disturb it.
#include <any>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/values.h"
#include "storage/landscodec.h"

namespace eng {
class World;
class Object;
class Component;
namespace reflect {
class Type;
}
}  // namespace eng

class lands {
public:
    static inline std::int32_t fileversion = 100;

    // One row of the member table: the kind (registry name), the member, and the value kind the row
    // carries (a value code, or the structured kind's full name).
    struct row {
        const char* kind;
        const char* member;
        std::int32_t code;         // value code; landscodec::vstruct for structured rows
        const char* structured;    // full name of a structured row's kind, else nullptr
    };
    // The 80 rows, by number (rows 30-32 and 45 name members no class has: they match nothing).
    static const std::vector<row>& fieldstobesaved();
    // The kinds written when an object names none of its own.
    static const std::vector<std::string>& defaultlist();
    // The kind-name table consulted before the registry.
    static const std::vector<std::string>& sclass();

    // The stream of objs and their subtrees (dontsave subtrees left out), roots in order.
    static eng::Bytes objectstobytes(const std::vector<eng::Object*>& objs);
    // Objects from a stream, root first. MM: the main scene's part library and every later top object
    // under the first. A stream that cannot be read in full destroys what it made and gives none.
    static std::vector<eng::Object*> bytestoobjects(const eng::Bytes& b, bool MM);
    static std::vector<eng::Object*> bytestoobjects(eng::World& w, const eng::Bytes& b, bool MM,
                                                    std::vector<std::string>* log = nullptr);

    // A shipped device's body carries its block program (ZERAVURA text) behind the object stream: the text,
    // its length (4 bytes, little-endian) and the 8-byte mark "\0VBLKv1\0". Readers of the stream ignore
    // what follows its objects; takeblocks strips the trailer and gives the text (nothing without one).
    static eng::Bytes withblocks(eng::Bytes stream, const std::string& text);
    static std::optional<std::string> takeblocks(eng::Bytes& stream);
    // The cables between a shipped device's own parts, each end a connector by its name and its index
    // among the device's connectors in hierarchy order (as a scene file names a cable end). They come
    // before the block trailer in the same form with the mark "\0VCBLv1\0", one tab-separated line a
    // cable: start index, start name, end index, end name, colour AARRGGBB (hex), radius.
    struct devicecable {
        std::int32_t startindex = 0, endindex = 0;
        std::string startname, endname;
        eng::Color32 colour{255, 255, 255, 255};
        float radius = 0.01f;
    };
    static eng::Bytes withcables(eng::Bytes stream, const std::vector<devicecable>& cables);
    // Nothing without the trailer; an empty list for a trailer that does not read.
    static std::optional<std::vector<devicecable>> takecables(eng::Bytes& stream);
    // A device's payload (what its msystem save hook writes after the length: a ready robot's body colour,
    // its line inversion...) behind its stream, innermost of the trailers; takepayload strips it.
    static eng::Bytes withpayload(eng::Bytes stream, const eng::Bytes& payload);
    static std::optional<eng::Bytes> takepayload(eng::Bytes& stream);

    // Registry kind of a name: the kind-name table, then the registry; nullptr (logged) when none.
    static const eng::reflect::Type* typefromstring(std::string_view name, std::vector<std::string>* log = nullptr);
    // The write filter on a member of a kind (mesh, material, texture members not streamed).
    static bool canbeserializedw(const eng::reflect::Type& kind, const std::string& name);
    static bool canbeserializedr(const eng::reflect::Type& kind, const std::string& name);

    // A stream value of a registry value of the declared kind, and back (false: another kind).
    static landscodec::value tovalue(const std::any& v, const eng::reflect::Type& t, std::vector<std::string>* log);
    static bool fromvalue(const landscodec::value& v, const eng::reflect::Type& t, std::any& out,
                          std::vector<std::string>* log);

    static void registertypes();
};
