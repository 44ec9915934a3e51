// vantor-bundle OUT --manifest MANIFEST.json [--blob NAME=FILE ...]: writes a content bundle of the
// manifest and the named blobs, and reads it back through the same checks the download part applies
// (every component kind must be one the part library registers). Exit 0 when written, 2 otherwise.
#include <cstdio>
#include <string>
#include <vector>

#include "components/subcustom.h"
#include "engine/io/bundle.h"
#include "engine/io/files.h"

int main(int argc, char** argv) {
    auto bad = [](const std::string& m) {
        std::fprintf(stderr, "vantor-bundle: %s\n", m.c_str());
        return 2;
    };
    if (argc < 2 || std::string(argv[1]) == "--help")
        return bad("usage: vantor-bundle OUT --manifest MANIFEST.json [--blob NAME=FILE ...]");
    std::string out = argv[1], manifest;
    std::vector<eng::bundle::Blob> blobs;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return bad("missing value after " + a);
        const std::string v = argv[++i];
        if (a == "--manifest") {
            auto t = eng::files::readText(v);
            if (!t) return bad("cannot read " + v);
            manifest = *t;
        } else if (a == "--blob") {
            const auto eq = v.find('=');
            if (eq == std::string::npos) return bad("--blob wants NAME=FILE");
            auto d = eng::files::readBytes(v.substr(eq + 1));
            if (!d) return bad("cannot read " + v.substr(eq + 1));
            blobs.push_back({v.substr(0, eq), *d});
        } else {
            return bad("unknown option " + a);
        }
    }
    if (manifest.empty()) return bad("no manifest");
    const eng::Bytes b = eng::bundle::write(manifest, blobs);
    std::string err;
    if (!subcustom::readbundle(b, err)) return bad("not a valid bundle: " + err);
    if (!eng::files::writeBytes(out, b)) return bad("cannot write " + out);
    std::printf("%s: %zu bytes, %zu blobs\n", out.c_str(), b.size(), blobs.size());
    return 0;
}
