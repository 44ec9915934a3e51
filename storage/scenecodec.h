#pragma once
// Codecs of the stored scene ("VNT1:"), program ("VNT2:") and solution ("VSO1:") files: bytes to plain
// records and back, with no scene access. A reader decodes the whole input before anyone builds from it,
// never sizes anything from a count it has not checked against the bytes left, and returns the format's
// own negative code (0 when complete). The record it filled holds everything read before the failure, so
// callers that keep partial work (the solution reader) can.
// The scene operations of vantormain (projecttobytes, bytestoproject, ...) are built on these.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "engine/core/values.h"

namespace scenecodec {

constexpr std::int32_t sceneversion = 16;   // the version every writer writes
constexpr std::int32_t programversion = 1;
constexpr std::int32_t solutionmarker = 12345678;  // before a solution's cable block

// One end of a cable: the system record holding the anchor, the connector's index among the
// `connection`s under that device (hierarchy order) and, from version 16, its subdevice name.
struct cableend {
    std::int32_t system = 0;
    std::int32_t connector = 0;
    std::string name;
    eng::vec3 offset{0.0f};
    friend bool operator==(const cableend&, const cableend&) = default;
};

struct cablerecord {
    eng::Color32 colour{255, 255, 255, 255};
    float radius = 0.01f;
    cableend start, end;
    friend bool operator==(const cablerecord&, const cablerecord&) = default;
};

// One device of a scene, defaults of the fields its version lacks filled in.
struct systemrecord {
    std::string name;
    std::string internalname;
    eng::vec3 ipos{0.0f};
    eng::quat irot{1, 0, 0, 0};
    eng::vec3 iscale{1.0f};
    float mass = 0;
    bool hasfrictions = false;  // version 13+: the three values below are applied
    float staticfriction = 0, dynamicfriction = 0, bounciness = 0;
    // Rights in stored order (blocks, Python, select, move, attach camera).
    bool canscratch = true, canpython = true, canselect = true, canmove = false, cancamera = true;
    std::int32_t deviceid = -1;  // -1 library device
    std::string blocks;          // ZERAVURA text
    std::string python;
    std::string displayname;
    eng::Bytes payload;  // empty: none
    friend bool operator==(const systemrecord&, const systemrecord&) = default;
};

struct scenerecord {
    std::int32_t version = sceneversion;
    std::vector<std::int32_t> customids, mediaids;
    bool hascamera = false;  // version 8+
    eng::vec3 camerapos{0.0f};
    eng::quat camerarot{1, 0, 0, 0};
    std::vector<systemrecord> systems;
    bool hascables = false;  // version 15+
    std::vector<cablerecord> cables;
    friend bool operator==(const scenerecord&, const scenerecord&) = default;
};

// Inflated scene bytes (magic first) to a record; 0 or the scene file's code.
std::int32_t decodescene(const eng::Bytes& inflated, scenerecord& out);
// Compressed scene file to a record: -1 when the bytes are no complete Deflate stream.
std::int32_t decodescenefile(const eng::Bytes& compressed, scenerecord& out);
// The record as a version-16 scene, not compressed (fields of older versions take their defaults).
eng::Bytes encodescene(const scenerecord& s);
eng::Bytes encodescenefile(const scenerecord& s);

// Cable block at pos with the rules of `version` (names from 16): 0 or -13 .. -18. Cables read before a
// failure stay in `out`.
std::int32_t decodecables(const eng::Bytes& b, std::int32_t& pos, std::int32_t version, std::vector<cablerecord>& out);
void encodecables(eng::Bytes& b, const std::vector<cablerecord>& cables);

// --- Program file ---
struct programrecord {
    std::int32_t version = programversion;
    std::string internalname;
    std::int32_t kind = 0;  // 0 blocks, 1 Python
    std::string text;
    friend bool operator==(const programrecord&, const programrecord&) = default;
};
// 0, or -1 (no data, no Deflate, magic), -2 version, -100 newer, -6 name, -3 kind, -4 / -5 text, -7 kind
// neither 0 nor 1.
std::int32_t decodeprogram(const eng::Bytes& inflated, programrecord& out);
std::int32_t decodeprogramfile(const eng::Bytes& compressed, programrecord& out);
eng::Bytes encodeprogram(const programrecord& p);
eng::Bytes encodeprogramfile(const programrecord& p);

// --- Solution ---
struct solutionrecord {
    std::int32_t count = 0;            // as stored
    std::vector<eng::Bytes> entries;   // compressed program files; empty = none
    bool hasmarker = false;
    std::vector<cablerecord> cables;   // read after the marker only
    std::int32_t cablecode = 0;        // the cable block's own code (callers ignore it)
    friend bool operator==(const solutionrecord&, const solutionrecord&) = default;
};
// Full solution. -1 fewer than 5 bytes, -2 .. -6 magic byte 1 .. 5, -7 count, -8 count differs from
// `expected` (when expected >= 0; nothing further read), -9 an entry length missing or past the end.
// Reads `count` entries, then the marker and cables when at least 4 bytes remain.
std::int32_t decodesolution(const eng::Bytes& b, solutionrecord& out, std::int32_t expected = -1);
// Per-slot solution: the count is required but not compared; reads `slotentries` entries, nothing after.
std::int32_t decodesolutionmultiuser(const eng::Bytes& b, solutionrecord& out, std::int32_t slotentries);
// Writes magic, count, entries, then marker and cables when `hasmarker`.
eng::Bytes encodesolution(const solutionrecord& s);

// "Robot(Clone) 2" -> "Robot": stored names stop before the first "(Clone)".
std::string cutclone(const std::string& name);

}  // namespace scenecodec
