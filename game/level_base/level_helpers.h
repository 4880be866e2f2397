#pragma once
// Small helpers that level controllers share: timed blends, list shuffling.

#include <functional>
#include <utility>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/routine.h"

namespace game {

struct ListExtensions {
    /// Swaps element 0 with a random element for every n from the count down to 1.
    /// Not every order is equally likely; this is the shuffle the levels were tuned with.
    template <class T>
    static void Shuffle(std::vector<T>& list, engine::RandomStream& random) {
        for (int n = static_cast<int>(list.size()); n >= 1; --n) Swap(list, 0, static_cast<size_t>(random.Range(0, n)));
    }
    template <class T>
    static void Swap(std::vector<T>& list, size_t i, size_t j) {
        using std::swap;
        swap(list[i], list[j]);
    }
};

struct TransitionHelper {
    /// Calls `transition` with the progress 0..1 every frame for `totalTime` seconds (at the end of
    /// each frame), then `transition(1)` and `callback`. With no time, both at once.
    static engine::Routine Transition(float totalTime, std::function<void(float)> transition,
                                      std::function<void()> callback = {});
};

}  // namespace game
