/*
 * Keeps one process-wide table of level controllers with the words they raise and answer, and
 * matches words against it. Add fills the table, the latest registration of a type name replacing
 * the earlier one; Find and All hand out the stored entries themselves, not copies. A pointer from
 * Find therefore holds only until a new name is added, which may move the entries.
 */
#include "game/level_base/level_registry.h"

#include <algorithm>

namespace game {

namespace {
std::vector<LevelControllerInfo>& Table() {
    // Built on first use, so registration works however early in start-up it runs.
    static std::vector<LevelControllerInfo> table;
    return table;
}
}  // namespace

void LevelRegistry::Add(LevelControllerInfo info) {
    auto& t = Table();
    // Several engines in one process register the same types again: keep one entry.
    auto it = std::find_if(t.begin(), t.end(), [&](const LevelControllerInfo& i) { return i.typeName == info.typeName; });
    if (it != t.end())
        *it = std::move(info);
    else
        t.push_back(std::move(info));
}

bool LevelWords::Raises(std::string_view word) const {
    if (std::find(raises.begin(), raises.end(), word) != raises.end()) return true;
    for (const std::string& stem : counted) {
        // The length check also guarantees that count[0] exists below. With the stem "Tap",
        // "Tap12" leaves "12" and passes, while "Tap", "Tap0", "Tap01" and "Tap1x" do not.
        if (word.size() <= stem.size() || word.substr(0, stem.size()) != stem) continue;
        const std::string_view count = word.substr(stem.size());
        if (count[0] != '0' && std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    return false;
}

const LevelAnswer* LevelWords::AnswerTo(std::string_view action) const {
    for (const LevelAnswer& a : answers)
        if (a.word == action) return &a;
    return nullptr;
}

bool IsGoToNextScene(std::string_view action) { return action.starts_with("GoToNextScene"); }

const LevelControllerInfo* LevelRegistry::Find(std::string_view typeName) {
    for (const auto& i : Table())
        if (i.typeName == typeName) return &i;
    return nullptr;
}

const std::vector<LevelControllerInfo>& LevelRegistry::All() { return Table(); }

bool LevelRegistry::IsStandardAction(std::string_view action) {
    return action == "ShowLevel" || action == "DestroyLevel" || IsGoToNextScene(action);
}

}  // namespace game
