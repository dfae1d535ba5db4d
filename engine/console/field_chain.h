#pragma once
// A component field reached through a dotted chain of references, as the
// console's field commands name it: "popUpHeadingText.text" follows a
// reference field to the referenced component's field, "levelLocks.#2.active"
// picks an array element and reads its object's state.

#include <functional>
#include <string>

#include "engine/registry/registry.h"

namespace engine {

/// The value at the end of a chain, with a way to write it back.
struct FieldSlot {
    Value value;
    TypeInfo type;
    std::function<void(const Value&)> set;  // empty when the end of the chain is read-only
};

/// How following a chain went.
enum class ChainResult {
    Found,
    Unknown,  // the chain names something no class has: a malformed command
    Missing,  // a reference along the way is empty, or an index is past the end: the scene's state
};

/// Follows chain from component: each step is a field of the component at
/// hand; after an object reference, "active" (in the hierarchy), "activeSelf"
/// or "name"; after a component reference, those of its object or any of its
/// fields ("enabled" included); after an array, "#N". On anything but Found,
/// why says what was not there. The slot is valid until the scene changes.
ChainResult followFieldChain(Component& component, const std::string& chain, FieldSlot& out, std::string& why);

}  // namespace engine
