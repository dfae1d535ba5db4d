/*
 * Turns the words of a command into values and compares them. A line is split into words first;
 * numeric words then go through readNumber(), operator words through parseOp(), and the compare
 * functions give the verdict. compareValues() sends ints and floats to compareNumbers() and orders
 * other values, where they have an order, by their text.
 */
#include "engine/console/parsing.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "engine/console/value_text.h"

namespace engine {

// A quote toggles quoting wherever it stands and is dropped, so `a"b c"d` is the one word `ab cd`
// and `""` is an empty word. An unclosed quote runs to the end of the line.
std::vector<std::string> splitCommand(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool inWord = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

bool readNumber(const std::string& s, double lo, double hi, bool whole, double& out, std::string& why) {
    why.clear();
    // strtod skips leading whitespace, so a quoted word such as " 5" would otherwise pass.
    if (s.empty() || s.find_first_of(" \t\r\n\v\f") != std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    if (*end != '\0' || std::isnan(out)) return false;
    if (errno == ERANGE && std::abs(out) < 1) {
        why = s + " is too close to zero to read (write 0)";
        return false;
    }
    if (errno == ERANGE || !(out >= lo && out <= hi)) {
        std::ostringstream range;
        // Ten digits show the int limits in full; the default of six would print 2147483647 as
        // 2.14748e+09.
        range.precision(10);
        range << s << " is out of range (" << lo << " to " << hi << ")";
        why = range.str();
        return false;
    }
    // The value decides, not the spelling: "1e3" is whole, while "2.5" is refused with an empty
    // why.
    return !whole || out == std::floor(out);
}

Op parseOp(const std::string& s) {
    if (s == "==") return Op::Eq;
    if (s == "!=") return Op::Ne;
    if (s == "<") return Op::Lt;
    if (s == "<=") return Op::Le;
    if (s == ">") return Op::Gt;
    if (s == ">=") return Op::Ge;
    return Op::Bad;
}

// < and > take no tolerance, so a float of 1.00005 is both == 1 and > 1. A NaN fails every
// operator, != included.
bool compareNumbers(double got, double want, Op op, bool isFloat) {
    const double eps = isFloat ? 1e-4 : 0;
    switch (op) {
        case Op::Eq: return std::abs(got - want) <= eps;
        case Op::Ne: return std::abs(got - want) > eps;
        case Op::Lt: return got < want;
        case Op::Le: return got <= want + eps;
        case Op::Gt: return got > want;
        case Op::Ge: return got >= want - eps;
        case Op::Bad: return false;
    }
    return false;
}

bool compareTexts(const std::string& got, const std::string& want, Op op) {
    switch (op) {
        case Op::Eq: return got == want;
        case Op::Ne: return got != want;
        case Op::Lt: return got < want;
        case Op::Le: return got <= want;
        case Op::Gt: return got > want;
        case Op::Ge: return got >= want;
        case Op::Bad: return false;
    }
    return false;
}

bool compareValues(const Value& got, const Value& want, const TypeInfo& type, Op op) {
    // Enums hold an int too, so they compare by index. want must hold the same alternative as got,
    // or std::get throws.
    if (const int* a = std::get_if<int>(&got.v)) return compareNumbers(*a, std::get<int>(want.v), op, false);
    if (const float* a = std::get_if<float>(&got.v)) return compareNumbers(*a, std::get<float>(want.v), op, true);
    auto near = [](const float* x, const float* y, int n) {
        for (int i = 0; i < n; ++i)
            if (std::abs(x[i] - y[i]) > 1e-4f) return false;
        return true;
    };
    bool equal;
    if (const auto* a = std::get_if<glm::vec2>(&got.v)) {
        equal = near(&a->x, &std::get<glm::vec2>(want.v).x, 2);
    } else if (const auto* b = std::get_if<glm::vec3>(&got.v)) {
        equal = near(&b->x, &std::get<glm::vec3>(want.v).x, 3);
    } else if (const auto* c = std::get_if<Color>(&got.v)) {
        equal = near(&c->r, &std::get<Color>(want.v).r, 4);
    } else if (const auto* q = std::get_if<glm::quat>(&got.v)) {
        // q and -q are the same rotation, hence the absolute value. For unit quaternions the dot
        // is the cosine of half the angle between them, so this allows about 0.16 degrees.
        equal = std::abs(glm::dot(*q, std::get<glm::quat>(want.v))) > 1 - 1e-6f;
    } else {
        const std::string gotText = formatValue(got, type);
        const std::string wantText = formatValue(want, type);
        if (op != Op::Eq && op != Op::Ne) return compareTexts(gotText, wantText, op);
        equal = gotText == wantText;
    }
    if (op == Op::Eq) return equal;
    if (op == Op::Ne) return !equal;
    return false;
}

std::string joinFrom(const std::vector<std::string>& words, std::size_t from) {
    std::string s;
    for (std::size_t i = from; i < words.size(); ++i) s += (i > from ? " " : "") + words[i];
    return s;
}

}  // namespace engine
