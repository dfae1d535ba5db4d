#pragma once
// The words of console commands: quoted words, numbers, comparison operators
// and the comparisons themselves, shared by every verb.

#include <string>
#include <vector>

#include "engine/registry/registry.h"

namespace engine {

/// Splits a console line into words; double quotes group words with spaces.
std::vector<std::string> splitCommand(const std::string& line);

/// Reads a decimal number filling the whole word, from lo to hi, a whole one
/// if asked. On refusal why is empty when the word is not a number at all and
/// names the range when it is outside it (overflow and underflow included).
bool readNumber(const std::string& s, double lo, double hi, bool whole, double& out, std::string& why);

/// A comparison operator of `expect`: == != < <= > >=.
enum class Op { Eq, Ne, Lt, Le, Gt, Ge, Bad };
/// The operator a word names, Bad for any other word.
Op parseOp(const std::string& s);
/// Compares numbers; floats within 1e-4 for everything but < and >.
bool compareNumbers(double got, double want, Op op, bool isFloat);
/// Compares two texts in byte order.
bool compareTexts(const std::string& got, const std::string& want, Op op);
/// Compares two values of one type; numbers numerically, the rest by their text.
bool compareValues(const Value& got, const Value& want, const TypeInfo& type, Op op);

/// The words from index from on, joined by single spaces.
std::string joinFrom(const std::vector<std::string>& words, std::size_t from);

}  // namespace engine
