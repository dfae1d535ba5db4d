#pragma once
// The console's text form of field values: what `get` prints and `set`,
// `expect` and `call` read ("true", "30", "(1, 2, 3)", object paths).

#include <functional>
#include <string>

#include "engine/registry/registry.h"

namespace engine {

/// Text form used by the console and error messages ("true", "30", "(1, 2, 3)").
std::string formatValue(const Value& value, const TypeInfo& type);
/// Parses the console's text form of a value of type. Object and component
/// references are resolved by resolvePath; returns false with a reason in error.
bool parseValue(const std::string& text, const TypeInfo& type, Value& out, std::string& error,
                const std::function<SceneObject*(const std::string&)>& resolvePath);

}  // namespace engine
