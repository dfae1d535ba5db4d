#pragma once
// Object paths ("Levels/Level3/SpawnPoint", "Levels/#3"): shared by the
// object's and the world's lookups.

#include <string_view>
#include <vector>

namespace engine {

class SceneObject;

namespace detail {

/// One path segment among candidates: a name, or "#N" for index N; nullptr when none fits.
SceneObject* pickSegment(const std::vector<SceneObject*>& candidates, std::string_view segment);
/// The segments of path, split at every '/'.
std::vector<std::string_view> splitPath(std::string_view path);

}  // namespace detail

}  // namespace engine
