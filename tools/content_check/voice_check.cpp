/*
 * Two independent checks over the parsed level scripts, each appending its faults to the caller's
 * list. One remembers the first place of each normalised line and reports later repeats; the other
 * walks the scene order and looks for idle remarks in the scripts of its level scenes. Both get a
 * script's file name through fileOf.
 */
#include "tools/content_check/voice_check.h"

#include <cctype>
#include <map>

namespace game {

namespace {

/// The words of a line, lower case, one space between them.
std::string Normalised(const std::string& text) {
    std::string out;
    bool space = false;
    // The unsigned type matters: std::isspace and std::tolower are undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    for (unsigned char c : text) {
        if (std::isspace(c)) {
            // A space is only noted here and written before the next word, so leading and trailing
            // ones vanish: "  Hi,   Bob " becomes "hi, bob". Punctuation stays and still tells
            // lines apart.
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

bool IsLevelScene(const std::string& scene) { return !scene.empty() && scene[0] != '_'; }

}  // namespace

void CheckLinesAreSaidOnce(const std::vector<LevelConfig>& configs,
                           const std::function<std::string(const LevelConfig&)>& fileOf,
                           std::vector<engine::ContentError>& errors) {
    std::map<std::string, std::string> firstSaid;  // normalised line -> "file /path"
    for (const auto& config : configs) {
        const std::string file = fileOf(config);
        for (size_t p = 0; p < config.Phases.size(); ++p)
            for (size_t c = 0; c < config.Phases[p].ScreenChangeCollections.size(); ++c) {
                const auto& changes = config.Phases[p].ScreenChangeCollections[c].ScreenChanges;
                for (size_t s = 0; s < changes.size(); ++s) {
                    const std::string line = Normalised(changes[s].Text);
                    // Blank lines may repeat freely.
                    if (line.empty()) continue;
                    const std::string at = "/Phases/" + std::to_string(p) + "/ScreenChangeCollections/" +
                                           std::to_string(c) + "/ScreenChanges/" + std::to_string(s) + "/Text";
                    // emplace leaves an existing entry alone, so a third copy also names the first
                    // place, not the second.
                    auto [it, fresh] = firstSaid.emplace(line, file + " " + at);
                    if (!fresh)
                        errors.push_back({file, at, "\"" + changes[s].Text + "\" is said already (" + it->second + ")"});
                }
            }
    }
}

void CheckIdleRemarks(const std::vector<LevelConfig>& configs, const std::vector<SceneFlow>& flows,
                      const std::function<std::string(const LevelConfig&)>& fileOf,
                      std::vector<engine::ContentError>& errors) {
    // The last match wins. With no level scene in the order this stays empty, and the loop below
    // skips every entry.
    std::string closing;
    for (const auto& flow : flows)
        if (!flow.IsMenuLevel && IsLevelScene(flow.Scene)) closing = flow.Scene;
    for (const auto& flow : flows) {
        if (flow.IsMenuLevel || !IsLevelScene(flow.Scene) || flow.Scene == closing) continue;
        for (const auto& config : configs) {
            if (config.SceneName != flow.Scene) continue;
            bool hasRemarks = false, hasRemarksForAll = false;
            for (const auto& phase : config.Phases) {
                // Compares the part before the first '|', or the whole trigger when there is none.
                if (phase.TriggeredBy.substr(0, phase.TriggeredBy.find('|')) != "NoUserInput") continue;
                for (const auto& coll : phase.ScreenChangeCollections)
                    for (const auto& change : coll.ScreenChanges) {
                        hasRemarks = true;
                        // One line with neither condition, in any idle phase of the script, is
                        // enough.
                        hasRemarksForAll = hasRemarksForAll || (change.When.empty() && change.Unless.empty());
                    }
            }
            // Also reached when idle phases exist but hold no lines.
            if (!hasRemarks)
                errors.push_back({fileOf(config), "/Phases",
                                  "the level has no idle remarks: a NoUserInput phase with lines, for a player who stops"});
            else if (!hasRemarksForAll)
                // Each waits on a memory ("When" or "Unless"), which some players may not have.
                errors.push_back({fileOf(config), "/Phases",
                                  "every idle remark waits on a memory: give one line that is said whatever Wompy remembers"});
        }
    }
}

}  // namespace game
