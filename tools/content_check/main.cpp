// wompy-content-check: checks every level script, the scene order, the scenes
// and the faces of a content folder; prints each fault and exits 1 if any.

#include <cstdio>
#include <string>

#include "engine/core/log.h"
#include "tools/content_check/content_check.h"

int main(int argc, char** argv) {
    std::string dir = WOMPY_SOURCE_CONTENT_DIR;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--content" && i + 1 < argc) {
            dir = argv[++i];
        } else if (a == "--help" || a == "-h") {
            std::printf("usage: wompy-content-check [--content DIR]\n");
            return 0;
        } else {
            std::fprintf(stderr, "usage: wompy-content-check [--content DIR]\n");
            return 2;
        }
    }
    engine::Log::SetStderr(false);  // the game's own start-up lines are not faults
    auto errors = game::CheckContent(dir);
    for (const auto& e : errors) std::printf("%s\n", e.ToString().c_str());
    if (errors.empty()) std::printf("content ok: %s\n", dir.c_str());
    return errors.empty() ? 0 : 1;
}
