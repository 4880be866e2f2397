// libFuzzer target for the save-file reader. Any input must come back as an
// error or a graph; a graph must write, read back, and write again to the
// same bytes; and when it holds a save record, that record must survive its
// own round trip.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/nrbf/reader.h"
#include "engine/nrbf/writer.h"
#include "game/core/app_data.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto graph = engine::nrbf::Read(std::span(data, size));
    if (!graph.Ok()) {
        Require(!graph.Error().message.empty());
        return 0;
    }
    auto written = engine::nrbf::Write(graph.Value());
    Require(written.Ok());
    auto reread = engine::nrbf::Read(written.Value());
    Require(reread.Ok());
    auto rewritten = engine::nrbf::Write(reread.Value());
    Require(rewritten.Ok() && rewritten.Value() == written.Value());

    auto record = game::FromGraph(graph.Value());
    if (record.Ok()) {
        auto loaded = game::LoadBytes(game::SaveBytes(record.Value()));
        Require(loaded.Ok() && loaded.Value() == record.Value());
    }
    return 0;
}
