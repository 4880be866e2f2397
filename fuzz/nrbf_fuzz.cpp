// libFuzzer target for the save-file reader. Any input must come back as an
// error or a graph; a graph must write, read back, and write again to the
// same bytes; reading the save record straight from the bytes must agree
// with reading it from the graph, and so must reading it into the record
// an earlier input left (read whole or failed halfway); the quick reader
// of the usual layout takes only inputs that it reads as the graph's
// reader does, into a record that held anything before; and a record must
// survive its own round trip, written the same by the record writer and the
// graph writer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/nrbf/reader.h"
#include "engine/nrbf/writer.h"
#include "game/core/app_data.h"
#include "game/core/app_data_reader.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto graph = engine::nrbf::Read(std::span(data, size));
    auto direct = game::LoadBytes(std::span(data, size));
    static game::AppData kept;
    auto keptError = game::LoadBytesInto(std::span(data, size), kept);
    Require(keptError.has_value() != direct.Ok());
    if (keptError)
        Require(keptError->message == direct.Error().message);
    else
        Require(kept == direct.Value());
    // The save's reader may stop sooner than the general one: past what a save may take to load
    // (a bound of its own, beside the general reader's multiple of the input's size).
    using Kind = engine::nrbf::Error::Kind;
    const bool saveBoundHit = !direct.Ok() && direct.Error().kind == Kind::TooLarge;
    if (!graph.Ok()) {
        Require(!graph.Error().message.empty());
        Require(!direct.Ok());
        Require(saveBoundHit || (direct.Error().message == graph.Error().message &&
                                 direct.Error().kind == graph.Error().kind));
        return 0;
    }
    auto written = engine::nrbf::Write(graph.Value());
    Require(written.Ok());
    auto reread = engine::nrbf::Read(written.Value());
    Require(reread.Ok());
    auto rewritten = engine::nrbf::Write(reread.Value());
    Require(rewritten.Ok() && rewritten.Value() == written.Value());

    auto record = game::FromGraph(graph.Value());
    static game::AppData quick;
    if (game::detail::ReadUsualLayout(std::span(data, size), quick)) Require(record.Ok() && quick == record.Value());
    if (saveBoundHit) return 0;
    Require(record.Ok() == direct.Ok());
    if (!record.Ok()) {
        Require(record.Error().message == direct.Error().message);
        return 0;
    }
    Require(direct.Value() == record.Value());
    // Both readers saw the same shapes: the same lists' slots, the same strings shared.
    Require(game::SaveBytes(direct.Value()) == game::SaveBytes(record.Value()));
    std::vector<std::uint8_t> saved = game::SaveBytes(record.Value());
    auto viaGraph = engine::nrbf::Write(game::ToGraph(record.Value()));
    Require(viaGraph.Ok() && viaGraph.Value() == saved);
    auto loaded = game::LoadBytes(saved);
    Require(loaded.Ok() && loaded.Value() == record.Value());
    return 0;
}
