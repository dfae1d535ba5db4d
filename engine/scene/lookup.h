#pragma once
// The process-wide tables behind ObjectRef, ComponentRef and Ref<T>: a
// handle resolves to its object or component while it lives, to nullptr after.

#include "engine/core/core.h"
#include "engine/registry/registry.h"

namespace engine {

class SceneObject;
class Component;

/// Process-wide tables behind ObjectRef, ComponentRef and Ref<T>.
SlotTable<SceneObject>& objectTable();
SlotTable<Component>& componentTable();

template <class T>
Ref<T>::Ref(T* component) : m_handle(component ? component->handle() : Handle{}) {}

template <class T>
T* Ref<T>::get() const {
    return static_cast<T*>(componentTable().get(m_handle));
}

}  // namespace engine
