/*
 * Splits slash-separated paths and matches one segment against a list of objects. The parts are
 * views into the caller's text, which must outlive them.
 */
#include "engine/scene/path.h"

#include "engine/scene/object.h"

namespace engine {

namespace detail {

// Resolves one path segment among candidates: a name, or "#N" for index N.
SceneObject* pickSegment(const std::vector<SceneObject*>& candidates, std::string_view segment) {
    // A lone "#" is treated as a name.
    if (segment.size() > 1 && segment[0] == '#') {
        std::size_t index = 0;
        for (char c : segment.substr(1)) {
            if (c < '0' || c > '9') return nullptr;
            index = index * 10 + static_cast<std::size_t>(c - '0');
            // Leaving early keeps a long digit string from overflowing index.
            if (index > candidates.size()) return nullptr;
        }
        // Catches an index equal to the size, such as "#3" among three.
        return index < candidates.size() ? candidates[index] : nullptr;
    }
    for (SceneObject* c : candidates)
        if (c->name() == segment) return c;
    return nullptr;
}

std::vector<std::string_view> splitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The <= lets "A/" yield a final empty part.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        parts.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

}  // namespace detail

}  // namespace engine
