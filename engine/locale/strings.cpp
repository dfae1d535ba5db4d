/*
 * Turns JSON string tables into the texts the player sees. Parsing builds a map from id to entry;
 * lookups ask the current language's table first and the English one second, and the pattern found
 * then has its braces filled. Switching language replaces the current table and leaves the English
 * one loaded, so a fallback needs no further read. A separate check compares a translation with
 * the English table and lists the differences, changing neither.
 */
#include "engine/locale/strings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/core/data_file.h"
#include "engine/log/log.h"

namespace engine {

namespace {

// When neither table has these ids, decimal keeps the point and percent uses "{n}%".
constexpr const char* kDecimalId = "number.decimal";
constexpr const char* kPercentId = "number.percent";

// The map is sorted by PluralForm, so the names come out in enum order: "one, other".
std::string formsOf(const StringEntry& e) {
    std::string out;
    for (const auto& [form, text] : e.forms) out += std::string(out.empty() ? "" : ", ") + pluralFormName(form);
    return out;
}

// The names count and n give "{count}, {n}"; an empty set gives "none", so a message never has a
// gap.
std::string namesOf(const std::set<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "{" : ", {") + n + "}";
    return out.empty() ? "none" : out;
}

// Every placeholder an entry gives, over all of its forms.
std::set<std::string> placeholdersOfEntry(const StringEntry& e) {
    // A plain entry has no forms, so its names come from text alone.
    if (e.forms.empty()) return placeholdersOf(e.text);
    std::set<std::string> all;
    for (const auto& [form, text] : e.forms) all.merge(placeholdersOf(text));
    return all;
}

}  // namespace

// All or nothing: the first bad entry sets error and drops the table built so far. On success
// error is left untouched.
std::optional<StringTable> StringTable::parse(const std::string& text, const std::string& origin, std::string& error) {
    // With exceptions off, malformed text yields a discarded value, which is no object either, so
    // the next test catches syntax errors too.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) {
        error = origin + ": not a JSON object";
        return std::nullopt;
    }
    StringTable table;
    for (const auto& [id, value] : doc.items()) {
        StringEntry entry;
        if (value.is_string()) {
            entry.text = value.get<std::string>();
        } else if (value.is_object() && !value.empty()) {
            // An empty object is refused below instead of reaching this loop, because an entry
            // without forms counts as plain everywhere else.
            for (const auto& [name, form] : value.items()) {
                PluralForm f{};
                if (!pluralFormNamed(name, f) || !form.is_string()) {
                    error = origin + ": " + id + ": \"" + name + "\" is not a plural form with a text";
                    return std::nullopt;
                }
                entry.forms[f] = form.get<std::string>();
            }
        } else {
            error = origin + ": " + id + ": neither a text nor an object of plural forms";
            return std::nullopt;
        }
        table.m_entries[id] = std::move(entry);
    }
    return table;
}

std::optional<StringTable> StringTable::load(const std::string& path, std::string& error) {
    std::string text;
    std::string why;
    if (!readDataFile(path, text, why, 4u << 20)) {
        error = "cannot read " + path + ": " + why;
        return std::nullopt;
    }
    // The path serves as origin, so a message about a bad entry names its file.
    return parse(text, path, error);
}

const StringEntry* StringTable::find(const std::string& id) const {
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : &it->second;
}

std::set<std::string> placeholdersOf(const std::string& text) {
    std::set<std::string> names;
    // The search resumes just after the opening brace, not after the closing one: in "{a {n}" the
    // first brace gives "a {n", which is no word, and the second still gives n.
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open + 1);
        // With no closing brace after this point, no later opening brace can have one.
        if (close == std::string::npos) break;
        const std::string name = text.substr(open + 1, close - open - 1);
        bool word = !name.empty();
        for (char c : name) word = word && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (word) names.insert(name);
    }
    return names;
}

std::string fillPlaceholders(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
        const std::string mark = "{" + name + "}";
        // Searching on from behind the inserted value keeps a value that contains its own mark
        // from being replaced again without end.
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

std::vector<TranslationProblem> translationProblems(const StringTable& english, const StringTable& table, const std::string& language) {
    std::vector<TranslationProblem> problems;
    for (const auto& [id, source] : english.entries()) {
        const StringEntry* entry = table.find(id);
        if (!entry) {
            problems.push_back({id, "missing; shown in English"});
            continue;
        }
        // A plain entry and a counting one have nothing further to compare, so this id ends here.
        if (source.forms.empty() != entry->forms.empty()) {
            problems.push_back({id, source.forms.empty() ? "counts, where English has one text" : "one text, where English counts"});
            continue;
        }
        if (source.forms.empty()) {
            if (placeholdersOf(entry->text) != placeholdersOf(source.text))
                problems.push_back({id, "gives " + namesOf(placeholdersOf(entry->text)) + ", English " + namesOf(placeholdersOf(source.text))});
            continue;
        }
        const std::vector<PluralForm> needed = pluralForms(language);
        for (PluralForm f : needed)
            if (!entry->forms.count(f)) problems.push_back({id, std::string("no \"") + pluralFormName(f) + "\" form (has " + formsOf(*entry) + ")"});
        // A form may leave the count out only where it stands for the number one alone ("Break the target").
        const std::set<std::string> given = placeholdersOfEntry(source);
        // Every form must give these names; n is judged form by form below.
        std::set<std::string> others = given;
        others.erase("n");
        for (const auto& [form, text] : entry->forms) {
            const std::string name = std::string("the \"") + pluralFormName(form) + "\" form";
            if (std::find(needed.begin(), needed.end(), form) == needed.end()) {
                problems.push_back({id, name + " is one the language never uses"});
                continue;
            }
            const std::set<std::string> has = placeholdersOf(text);
            bool countsMore = false;
            // Looks for a number other than 1 that takes this form. English "one" has none, so it
            // may omit {n}; Russian "one" also takes 21, so there {n} is required.
            for (long long k = 0; k <= 200 && !countsMore; ++k) countsMore = k != 1 && pluralForm(language, k) == form;
            std::set<std::string> must = others;
            if (given.count("n") && countsMore) must.insert("n");
            // Extras are measured against given, not must, so a form for the number one alone may
            // still show {n}.
            const bool extra = std::any_of(has.begin(), has.end(), [&](const std::string& h) { return !given.count(h); });
            const bool short_ = std::any_of(must.begin(), must.end(), [&](const std::string& m) { return !has.count(m); });
            if (extra || short_) problems.push_back({id, name + " gives " + namesOf(has) + ", where it needs " + namesOf(must)});
        }
    }
    // The loop above walks English ids only, so ids found just in the translation need this second
    // pass.
    for (const auto& [id, entry] : table.entries())
        if (!english.find(id)) problems.push_back({id, "not in the English table"});
    return problems;
}

// The order of locales decides, not that of available. "fr_FR.UTF-8" stops at the underscore and
// gives "fr"; codes in available must be lower case to match.
std::string languageOf(const std::vector<std::string>& locales, const std::vector<std::string>& available) {
    for (const std::string& locale : locales) {
        std::string code;
        for (char c : locale) {
            if (!std::isalpha(static_cast<unsigned char>(c))) break;
            code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        for (const std::string& a : available)
            if (code == a) return a;
    }
    return "en";
}

Strings::Strings(std::string folder) : m_folder(std::move(folder)) {
    std::string error;
    // A failed load leaves the English table empty, and text then returns ids.
    if (auto english = StringTable::load(m_folder + "/en.json", error)) m_english = std::move(*english);
    else log::warning("no English texts: " + error);
}

void Strings::setLanguage(const std::string& language) {
    // Dropping the old table first means a failed load ends in English, not in the previous
    // language.
    m_current.reset();
    m_language = "en";
    if (language != "en") {
        std::string error;
        if (auto table = StringTable::load(m_folder + "/" + language + ".json", error)) {
            m_current = std::move(table);
            m_language = language;
        } else {
            log::warning("texts in English: " + error);
        }
    }
    // Raised after a failed load too, since the texts may have changed to English.
    ++m_revision;
}

const std::string* Strings::find(const std::string& id) const {
    // Counting entries are passed over, so a counting entry in the current table still lets a
    // plain English one be found.
    for (const StringTable* t : {m_current ? &*m_current : nullptr, &m_english})
        if (const StringEntry* e = t ? t->find(id) : nullptr; e && e->forms.empty()) return &e->text;
    return nullptr;
}

std::string Strings::text(const std::string& id) const {
    const std::string* t = find(id);
    return t ? *t : id;
}

std::string Strings::format(const std::string& id, const std::vector<std::pair<std::string, std::string>>& values) const {
    return fillPlaceholders(text(id), values);
}

std::string Strings::count(const std::string& id, long long n, const std::vector<std::pair<std::string, std::string>>& values) const {
    // The number goes first, so it fills {n} even when values brings an n of its own.
    std::vector<std::pair<std::string, std::string>> all{{"n", std::to_string(n)}};
    all.insert(all.end(), values.begin(), values.end());
    const StringEntry* entry = m_current ? m_current->find(id) : nullptr;
    // The plural rules must belong to the table the entry came from: French counts 0 as "one", but
    // an English fallback needs "other" for it.
    const std::string* language = entry ? &m_language : nullptr;
    if (!entry) entry = m_english.find(id);
    if (!entry) return id;
    if (entry->forms.empty()) return fillPlaceholders(entry->text, all);
    static const std::string kEnglish = "en";
    auto form = entry->forms.find(pluralForm(language ? *language : kEnglish, n));
    // A form the entry lacks falls back to "other", then to its first form, which exists because
    // empty forms returned above.
    if (form == entry->forms.end()) form = entry->forms.find(PluralForm::Other);
    if (form == entry->forms.end()) form = entry->forms.begin();
    return fillPlaceholders(form->second, all);
}

std::string Strings::decimal(double value, int decimals) const {
    char buffer[64];
    // Decimals are held to 0 through 6, and a value that is not finite is written as zero: NaN
    // with one decimal gives "0.0".
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals < 0 ? 0 : decimals > 6 ? 6 : decimals, std::isfinite(value) ? value : 0.0);
    std::string out = buffer;
    const std::string* mark = find(kDecimalId);
    // With no decimals there is no point to replace; otherwise a mark of "," turns "1.5" into
    // "1,5".
    if (const std::size_t dot = out.find('.'); mark && dot != std::string::npos) out.replace(dot, 1, *mark);
    return out;
}

std::string Strings::percent(long long value) const {
    // Uses find, not text, so a missing pattern is seen as null instead of coming back as the id.
    const std::string* pattern = find(kPercentId);
    return fillPlaceholders(pattern ? *pattern : "{n}%", {{"n", std::to_string(value)}});
}

Strings& strings(World& world) {
    if (auto* s = world.system<Strings>()) return *s;
    auto made = std::make_unique<Strings>(world.dataDir() + "/text/strings");
    // Taken before the move: ownership passes to the world, but the object stays where it is, so
    // the reference remains good.
    Strings& out = *made;
    world.addSystem(std::move(made));
    return out;
}

}  // namespace engine
