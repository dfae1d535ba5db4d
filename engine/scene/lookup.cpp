/*
 * Holds both handle tables as function-local statics, each built on first use.
 */
#include "engine/scene/lookup.h"

namespace engine {

SlotTable<SceneObject>& objectTable() {
    static SlotTable<SceneObject> table;
    return table;
}

SlotTable<Component>& componentTable() {
    static SlotTable<Component> table;
    return table;
}

}  // namespace engine
