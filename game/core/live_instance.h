#pragma once
// The process-wide single instance of an app-root component. It reads as
// null once its component is destroyed, or its engine is gone (tests make
// many engines in one process), so a stale instance is never called.

#include "engine/core/object.h"

namespace game {

template <class T>
class LiveInstance {
public:
    /// The live instance, or nullptr.
    T* Get() const { return ref.Get(); }
    operator T*() const { return ref.Get(); }  // NOLINT: reads like the plain static field it stands for
    /// The live instance; check it first.
    T* operator->() const { return ref.Get(); }
    explicit operator bool() const { return ref.Get() != nullptr; }
    /// Makes `target` the instance.
    LiveInstance& operator=(T* target) {
        ref = engine::Ref<T>(target);
        return *this;
    }
    /// Clears the instance if it is `target`.
    void ClearIf(const T* target) {
        if (ref.Raw() == target) ref.Reset();
    }

private:
    engine::Ref<T> ref;
};

}  // namespace game
