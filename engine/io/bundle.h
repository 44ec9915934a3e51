#pragma once
// Content bundles: data only, never code. A bundle is
//   "VNTBUNDL", u32 version (1), u32 manifest size, the manifest (UTF-8 JSON),
//   u32 blob count, then per blob: u32 name size, name, u32 data size, data
// (all integers little-endian, nothing after the last blob). The manifest holds prefab objects:
//   { "objects": [ ... ], "scenes": [ { "path": "...", "objects": [ ... ] } ] }
// where the first of "objects" is the content; blobs are .glb models or PNG pictures that the objects name
// as a mesh or texture value "blob:NAME".
// The reader checks the shape, the sizes and every component kind (through the caller's allow-list)
// before anything is built from it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/values.h"

namespace eng::bundle {

struct Blob {
    std::string name;  // [A-Za-z0-9._-], 1..128 characters, unique in the bundle
    Bytes data;        // a binary glTF ("glTF") or a PNG
};

struct Scene {
    std::string path;     // the name it loads and unloads by
    std::string objects;  // prefab text: { "objects": [ ... ] }
};

struct Bundle {
    std::string manifest;
    std::string objects;  // prefab text of the objects ({ "objects": [ ... ] }), empty when there are none
    std::size_t objectCount = 0;
    std::vector<Scene> scenes;
    std::vector<Blob> blobs;
    const Blob* blob(std::string_view name) const;
};

struct Limits {
    std::size_t maxBytes = 64u << 20;
    std::size_t maxManifest = 4u << 20;
    std::size_t maxBlobs = 256;
    std::size_t maxObjects = 4096;  // objects and children, all lists together
    int maxDepth = 32;
};

// Component kinds a bundle may carry ("eng.MeshFilter", "subbasicbody", ...).
using TypeFilter = std::function<bool(std::string_view)>;

// The bundle in `data`, or nothing with the reason in error.
std::optional<Bundle> read(const Bytes& data, const TypeFilter& allowed, std::string& error, const Limits& limits = {});
// A bundle of the manifest text and blobs (not checked: read() is the gate).
Bytes write(std::string_view manifest, const std::vector<Blob>& blobs);

}  // namespace eng::bundle
