// libFuzzer target for the content loaders: level scripts, the scene order,
// scenes, templates and replays, and the analytics collector's reader of the
// requests that reach it from outside. The first byte picks the loader, the
// rest is the file. Any input must come back as content or as faults that name their
// file; none may crash, hang, or exhaust the stack.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/replay.h"
#include "fuzz/fuzz_content.h"
#include "game/core/level_content.h"
#include "tools/analytics/otlp_reader.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

void RequireNamed(const std::vector<engine::ContentError>& errors) {
    for (const auto& e : errors) Require(!e.file.empty() && !e.message.empty());
}

fuzz::FuzzContent& TheContent() {
    engine::Log::SetStderr(false);
    static fuzz::FuzzContent content(WOMPY_SOURCE_CONTENT_DIR);
    return content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
        case 0: {
            auto script = game::LoadLevelConfig(text, "LevelConfigs/Fuzz.json");
            RequireNamed(script.errors);
            if (script.Ok()) RequireNamed(game::CheckLevelConfig(*script.value, "LevelConfigs/Fuzz.json"));
            break;
        }
        case 1: {
            auto order = game::LoadSceneFlowCollection(text, "scene-flows.json");
            RequireNamed(order.errors);
            if (order.Ok()) RequireNamed(game::CheckSceneFlows(*order.value, "scene-flows.json"));
            break;
        }
        case 2: RequireNamed(TheContent().ValidateScene(text)); break;
        case 3: RequireNamed(TheContent().ValidateTemplate(text)); break;
        case 4: {
            std::string error;
            auto replay = engine::Replay::FromText(std::string(text), error);
            if (!replay) {
                Require(error.rfind("line ", 0) == 0);
                break;
            }
            // What was read writes out and reads back the same.
            std::string again;
            auto reread = engine::Replay::FromText(replay->ToText(), again);
            Require(reread && reread->ToText() == replay->ToText());
            break;
        }
        case 5: {
            // A request is taken whole with named events, or refused with a reason.
            auto read = analytics::ReadOtlpLogs(text);
            if (read.error) {
                Require(!read.error->empty() && read.events.empty());
                break;
            }
            for (const auto& e : read.events) Require(!e.name.empty() && !e.attributes.empty());
            break;
        }
    }
    return 0;
}
