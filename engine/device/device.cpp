/*
 * Answers questions about the host machine (identity, model, system, language, clock) and converts
 * local dates to seconds or text and back. Dates pass through a day count: daysFromCivil and
 * LocalDateTime::fromSeconds invert each other, shifted so that second 0 is midnight on 1 January
 * of year 1. formatDateTime and parseDateTime split patterns with the same tokenAt, so both agree
 * on what a token is. Language and date pattern are chosen from the locale variables of the
 * environment. device() makes a HostDevice on first use and leaves it to the world.
 */
#include "engine/device/device.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <utility>

#include "engine/settings/settings.h"

namespace engine {

namespace {

// Counts years from March, so the leap day comes last and month lengths follow one formula.
// 1970-01-01 becomes year 1969, era 4, day 135080 of the era: 4 * 146097 + 135080 - 719468 = 0.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted to round down; this keeps yoe
    // in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;  // days since 1970-01-01
}

// 719162 days, added to count from year 1 and subtracted to return to 1970.
const std::int64_t kEpochFromYearOne = -daysFromCivil(1, 1, 1);

// The month must be 1..12, since it indexes the table.
int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Pads with zeros on the left; a number wider than width is kept whole.
std::string pad(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

// A missing or unreadable file gives an empty string, which callers replace with their own
// fallback.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

// LC_ALL overrides the category, and LANG is the last resort. A variable that is set but empty
// counts as unset.
std::string currentLocale(const char* category) {
    for (const char* name : {"LC_ALL", category, "LANG"})
        if (const char* v = std::getenv(name); v && *v) return v;
    return "C";
}

}  // namespace

std::int64_t LocalDateTime::toSeconds() const {
    const std::int64_t days = daysFromCivil(year, month, day) + kEpochFromYearOne;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

LocalDateTime LocalDateTime::fromSeconds(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Brings times before year 1 into a valid day: -1 becomes day -1 with 86399 seconds left, that
    // is 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01.
    const std::int64_t z = days - kEpochFromYearOne + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The corrections take out leap days before dividing. Day 1460, a 29 February, gives 1459 /
    // 365 = 3; a plain 1460 / 365 would already give year 4.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0. Day 306 gives mp 10, hence January, and 306 - 306 + 1 = day
    // 1.
    const std::int64_t mp = (5 * doy + 2) / 153;
    LocalDateTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next civil year, undoing the shift in daysFromCivil.
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

std::string formatIsoDate(const LocalDateTime& t) { return pad(t.year, 4) + "-" + pad(t.month, 2) + "-" + pad(t.day, 2); }

namespace {

// The pattern's tokens, longest first so that "MM" wins over "M".
const char* const kTokens[] = {"yyyy", "MM", "M", "dd", "d", "HH", "H", "hh", "h", "mm", "ss", "tt"};

// Null means the character is a literal. A single "m", "s" or "t" is no token and stands for
// itself.
const char* tokenAt(const std::string& pattern, std::size_t i) {
    for (const char* token : kTokens)
        if (pattern.compare(i, std::char_traits<char>::length(token), token) == 0) return token;
    return nullptr;
}

}  // namespace

// Patterns have no quoting, so token letters inside words are replaced too: "day" on the 5th gives
// "5ay".
std::string formatDateTime(const LocalDateTime& t, const std::string& pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char* token = tokenAt(pattern, i);
        if (!token) {
            out += pattern[i++];
            continue;
        }
        const std::string tk = token;
        // Midnight and noon both show as 12; 13 shows as 1.
        const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
        if (tk == "yyyy") out += pad(t.year, 4);
        else if (tk == "MM") out += pad(t.month, 2);
        else if (tk == "M") out += std::to_string(t.month);
        else if (tk == "dd") out += pad(t.day, 2);
        else if (tk == "d") out += std::to_string(t.day);
        else if (tk == "HH") out += pad(t.hour, 2);
        else if (tk == "H") out += std::to_string(t.hour);
        else if (tk == "hh") out += pad(hour12, 2);
        else if (tk == "h") out += std::to_string(hour12);
        else if (tk == "mm") out += pad(t.minute, 2);
        else if (tk == "ss") out += pad(t.second, 2);
        else out += t.hour < 12 ? "AM" : "PM";
        i += tk.size();
    }
    return out;
}

// Text and pattern are walked together and must end together. Ranges are checked only at the end,
// because the day limit needs the year and month, which may come later in the pattern.
std::optional<LocalDateTime> parseDateTime(const std::string& text, const std::string& pattern) {
    LocalDateTime t;
    int hour12 = -1;
    int pm = -1;
    std::size_t at = 0;
    // Takes as many digits as allowed and moves at only on success. At most four digits are asked
    // for, so value cannot overflow.
    auto number = [&](int minDigits, int maxDigits, int& out) {
        std::size_t n = 0;
        int value = 0;
        while (n < static_cast<std::size_t>(maxDigits) && at + n < text.size() &&
               std::isdigit(static_cast<unsigned char>(text[at + n])))
            value = value * 10 + (text[at + n++] - '0');
        if (n < static_cast<std::size_t>(minDigits)) return false;
        at += n;
        out = value;
        return true;
    };
    for (std::size_t i = 0; i < pattern.size();) {
        const char* token = tokenAt(pattern, i);
        if (!token) {
            if (at >= text.size() || text[at] != pattern[i]) return std::nullopt;
            ++at;
            ++i;
            continue;
        }
        const std::string tk = token;
        // Doubled tokens want exactly two digits, single ones take one or two: "M" reads "3" and
        // "03", "MM" refuses "3".
        const bool fixed = tk.size() == 2 || tk == "yyyy";
        bool ok = true;
        if (tk == "yyyy") ok = number(4, 4, t.year);
        else if (tk[0] == 'M') ok = number(fixed ? 2 : 1, 2, t.month);
        else if (tk[0] == 'd') ok = number(fixed ? 2 : 1, 2, t.day);
        else if (tk[0] == 'H') ok = number(fixed ? 2 : 1, 2, t.hour);
        else if (tk[0] == 'h') ok = number(fixed ? 2 : 1, 2, hour12);
        else if (tk == "mm") ok = number(2, 2, t.minute);
        else if (tk == "ss") ok = number(2, 2, t.second);
        else {
            // at never exceeds text.size() here, so substr cannot throw; a short tail simply fails
            // to match.
            const std::string marker = text.substr(at, 2);
            ok = marker == "AM" || marker == "PM";
            pm = marker == "PM";
            at += 2;
        }
        if (!ok) return std::nullopt;
        i += tk.size();
    }
    if (at != text.size()) return std::nullopt;
    // A 12-hour value is ambiguous without its marker, so both are required. They are combined
    // after the loop because either may come first: 12 AM gives 0, 12 PM 12, 3 PM 15.
    if (hour12 >= 0) {
        if (hour12 < 1 || hour12 > 12 || pm < 0) return std::nullopt;
        t.hour = hour12 % 12 + (pm ? 12 : 0);
    }
    // The month is tested before daysInMonth uses it as an index. Hours, minutes and seconds need
    // no lower bound, as only digits were read.
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month) || t.hour > 23 ||
        t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

std::string dateTimePatternFor(const std::string& locale) {
    const std::string lang = locale.substr(0, 2);
    // "en_GB.UTF-8" yields "GB"; without an underscore in third place the region is empty, which
    // for English means the US form.
    const std::string region = locale.size() >= 5 && locale[2] == '_' ? locale.substr(3, 2) : "";
    if (lang == "en") return region == "US" || region.empty() ? "M/d/yyyy h:mm:ss tt" : "dd/MM/yyyy HH:mm:ss";
    if (lang == "de") return "dd.MM.yyyy HH:mm:ss";
    if (lang == "ru") return "dd.MM.yyyy H:mm:ss";
    if (lang == "fr" || lang == "es" || lang == "it" || lang == "pt") return "dd/MM/yyyy HH:mm:ss";
    if (lang == "nl") return "d-M-yyyy HH:mm:ss";
    if (lang == "ja" || lang == "zh") return "yyyy/MM/dd H:mm:ss";
    return "MM/dd/yyyy HH:mm:ss";  // the invariant form, for C, POSIX and the rest
}

std::string languageNameFor(const std::string& locale) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"af", "Afrikaans"}, {"ar", "Arabic"},    {"eu", "Basque"},     {"be", "Belarusian"}, {"bg", "Bulgarian"},
        {"ca", "Catalan"},   {"cs", "Czech"},     {"da", "Danish"},     {"nl", "Dutch"},      {"en", "English"},
        {"et", "Estonian"},  {"fo", "Faroese"},   {"fi", "Finnish"},    {"fr", "French"},     {"de", "German"},
        {"el", "Greek"},     {"he", "Hebrew"},    {"hu", "Hungarian"},  {"is", "Icelandic"},  {"id", "Indonesian"},
        {"it", "Italian"},   {"ja", "Japanese"},  {"ko", "Korean"},     {"lv", "Latvian"},    {"lt", "Lithuanian"},
        {"nb", "Norwegian"}, {"no", "Norwegian"}, {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"},
        {"ru", "Russian"},   {"sr", "SerboCroatian"}, {"sk", "Slovak"}, {"sl", "Slovenian"},  {"es", "Spanish"},
        {"sv", "Swedish"},   {"th", "Thai"},      {"tr", "Turkish"},    {"uk", "Ukrainian"},  {"vi", "Vietnamese"},
        {"hi", "Hindi"}};
    const std::string lang = locale.substr(0, 2);
    // Chinese is decided before the table because its name depends on the region, not on the
    // language code alone.
    if (lang == "zh") return locale.find("TW") != std::string::npos || locale.find("HK") != std::string::npos
                                 ? "ChineseTraditional"
                                 : "ChineseSimplified";
    for (const auto& [code, name] : kNames)
        if (lang == code) return name;
    return "Unknown";
}

HostDevice::HostDevice(std::string packageId, std::string productName)
    : m_packageId(std::move(packageId)), m_productName(std::move(productName)) {}

std::string HostDevice::deviceId() const {
    // A hash of the machine identifier: stable for this machine, without handing the raw id out.
    const std::string machine = firstLine("/etc/machine-id");
    // Unsigned arithmetic wraps, as the hash needs. Changing a constant would change every
    // device's id, and machines without a readable identifier all share the id of "unknown".
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : machine.empty() ? std::string("unknown") : machine) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // Sixteen hex digits and the terminating null.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(h));
    return buffer;
}

std::string HostDevice::model() const {
    const std::string product = firstLine("/sys/class/dmi/id/product_name");
    return product.empty() ? "PC" : product;
}

std::string HostDevice::operatingSystem() const {
    utsname u{};
    if (uname(&u) != 0) return "Linux";
    return std::string(u.sysname) + " " + u.release;
}

std::string HostDevice::systemLanguage() const { return languageNameFor(currentLocale("LC_MESSAGES")); }

LocalDateTime HostDevice::now() const {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // tm counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::string HostDevice::dateTimePattern() const { return dateTimePatternFor(currentLocale("LC_TIME")); }

Device& device(World& world) {
    // A Device already in the world is used as it is, so one added earlier takes the place of
    // HostDevice.
    if (auto* d = world.system<Device>()) return *d;
    Settings& s = settings(world);
    auto made = std::make_unique<HostDevice>(s.get("packageId"), s.get("productName"));
    // Taken before the move empties made; the object itself stays where it is, so the reference
    // remains good while the world keeps it.
    Device& out = *made;
    world.addSystem(std::move(made));
    return out;
}

}  // namespace engine
