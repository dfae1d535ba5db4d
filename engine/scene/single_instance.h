#pragma once
// Long-lived services: one live instance across scene loads.

#include "engine/scene/world.h"

namespace engine {

/// The class-wide `instance` of a long-lived service: the first live instance
/// wins; a later copy removes its own object as soon as it is created.
///
///   class MusicManager : public Component, public SingleInstance<MusicManager> {
///       void onCreated() override { if (!claimInstance(this)) return; ... }
///       void onDestroyed() override { releaseInstance(this); }
///   };
template <class T>
class SingleInstance {
public:
    /// The one live instance, or nullptr.
    static T* instance() { return s_instance.get(); }

protected:
    /// Returns true and keeps the object alive across scene loads when no other
    /// instance lives; otherwise removes self's object at once and returns false.
    static bool claimInstance(T* self) {
        T* current = s_instance.get();
        if (current && current != self) {
            self->world().destroyNow(&self->object());
            return false;
        }
        s_instance = Ref<T>(self);
        self->object().keepAlive();
        return true;
    }
    static void releaseInstance(T* self) {
        if (s_instance.get() == self) s_instance = Ref<T>();
    }

private:
    static inline Ref<T> s_instance;
};

}  // namespace engine
