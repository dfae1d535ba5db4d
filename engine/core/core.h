#pragma once
// Small shared vocabulary of the runtime: generation-checked handles and the
// process-wide tables they name, colours, screen rectangles and the rotation
// conventions (y up, left-handed, +z forward).

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class SceneObject;
class Component;

/// Names a slot in a table together with the generation it had when the handle
/// was made. Once the slot's occupant is removed, the handle resolves to nothing.
struct Handle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  // 0 is never issued: a default handle is empty
    explicit operator bool() const { return generation != 0; }
    bool operator==(const Handle&) const = default;
};

/// A table of non-owning pointers addressed by Handle. Removing an entry empties
/// its slot, and reusing the slot bumps its generation, so every handle to the
/// removed entry resolves to nullptr afterwards.
template <class T>
class SlotTable {
public:
    Handle add(T* item) {
        std::uint32_t index;
        if (!m_free.empty()) {
            index = m_free.back();
            m_free.pop_back();
        } else {
            index = static_cast<std::uint32_t>(m_slots.size());
            m_slots.push_back({nullptr, 0});
        }
        Slot& slot = m_slots[index];
        slot.item = item;
        slot.generation = slot.generation + 1 == 0 ? 1 : slot.generation + 1;
        return {index, slot.generation};
    }
    void remove(Handle h) {
        if (get(h) == nullptr) return;
        m_slots[h.index].item = nullptr;
        m_free.push_back(h.index);
    }
    T* get(Handle h) const {
        if (!h || h.index >= m_slots.size()) return nullptr;
        const Slot& slot = m_slots[h.index];
        return slot.generation == h.generation ? slot.item : nullptr;
    }

private:
    struct Slot {
        T* item;
        std::uint32_t generation;
    };
    std::vector<Slot> m_slots;
    std::vector<std::uint32_t> m_free;
};

/// The process-wide tables of live scene objects and components, filled by the
/// world; a handle into them resolves to nullptr once its occupant is removed.
SlotTable<SceneObject>& objectTable();
SlotTable<Component>& componentTable();

/// Linear RGBA, each channel 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
    Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
};

/// A screen rectangle in pixels, origin at the top left, y down.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(glm::vec2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool operator==(const Rect&) const = default;
};

/// Rotation from Euler angles in degrees: roll about z, then pitch about x,
/// then yaw about y. Positive pitch looks down, positive yaw turns right.
glm::quat eulerToQuat(glm::vec3 degrees);
/// The inverse of eulerToQuat, each angle in [0, 360).
glm::vec3 quatToEuler(const glm::quat& q);
/// Rotation whose forward (+z) axis points along direction, with up as a hint.
glm::quat lookRotation(glm::vec3 direction, glm::vec3 up = {0, 1, 0});

/// Formats a float with up to six significant digits ("0.5", "30", "-1").
std::string formatFloat(float value);

}  // namespace engine
