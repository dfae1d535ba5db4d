#pragma once
// The texts the player reads, one table per language, each text under a
// stable id: a table is a JSON object of LANG.json in one folder, whose
// entries are a text, or for a text that counts something its plural forms
// ({"one": "{n} target", "other": "{n} targets"}). Texts name what they are
// given in braces ("LEVEL {n}"). A text the language lacks is read in English.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/locale/plural.h"
#include "engine/scene/world.h"

namespace engine {

/// One entry of a table: a plain text, or the forms of a counting one.
struct StringEntry {
    std::string text;                         // a plain entry's text
    std::map<PluralForm, std::string> forms;  // a counting entry's texts by form; empty for a plain one
};

/// One language's texts by id.
class StringTable {
public:
    /// Parses a table's text; nothing, with a reason naming origin, when it is
    /// not one JSON object whose entries are texts or objects of plural forms.
    static std::optional<StringTable> parse(const std::string& text, const std::string& origin, std::string& error);
    /// Reads and parses the file at path; nothing, with a reason, when it cannot.
    static std::optional<StringTable> load(const std::string& path, std::string& error);

    /// The entry under id, or nullptr; valid while the table lives.
    const StringEntry* find(const std::string& id) const;
    const std::map<std::string, StringEntry>& entries() const { return m_entries; }

private:
    std::map<std::string, StringEntry> m_entries;
};

/// The names text gives in braces, each once ("{n} of {count}" -> n, count).
std::set<std::string> placeholdersOf(const std::string& text);
/// text with each {name} of values replaced by its value; other braces stay.
std::string fillPlaceholders(std::string text, const std::vector<std::pair<std::string, std::string>>& values);
/// One thing that keeps a table from standing in for the English one.
struct TranslationProblem {
    std::string id;
    std::string what;
};
/// What keeps table from standing in for english in language: an id english
/// has and table lacks (or the other way round), an entry plain in one and
/// counting in the other, a plural form language needs and the entry lacks, and
/// placeholders that differ from the English entry's. Empty when there is nothing.
std::vector<TranslationProblem> translationProblems(const StringTable& english, const StringTable& table, const std::string& language);

/// The language of the first of locales ("fr_FR.UTF-8", "pt-BR", "de") that
/// is one of available (two-letter codes); "en" when none is.
std::string languageOf(const std::vector<std::string>& locales, const std::vector<std::string>& available);

/// The world's texts in the player's language, English where it has none.
class Strings : public System {
public:
    /// Tables are read from folder/LANG.json; English is read at once.
    explicit Strings(std::string folder);

    /// Reads language's table (a two-letter code), English when there is none
    /// (logged); every switch raises the revision, so keyed texts look again.
    void setLanguage(const std::string& language);
    const std::string& language() const { return m_language; }
    /// Raised by every setLanguage; keyed texts compare it with what they showed.
    int revision() const { return m_revision; }

    /// id's plain text in the language, else in English; nullptr when neither
    /// has one. Valid until the next setLanguage.
    const std::string* find(const std::string& id) const;
    /// id's plain text, or id itself when no table has it.
    std::string text(const std::string& id) const;
    /// id's plain text with values filled in.
    std::string format(const std::string& id, const std::vector<std::pair<std::string, std::string>>& values) const;
    /// The form id takes for n in the language (English's rules for an English
    /// fallback), with {n} and values filled in; a plain entry is used as is.
    std::string count(const std::string& id, long long n, const std::vector<std::pair<std::string, std::string>>& values = {}) const;
    /// value with decimals digits after the language's decimal mark ("1,5" in German).
    std::string decimal(double value, int decimals) const;
    /// A whole percentage as the language writes it ("80%", "80 %", "%80").
    std::string percent(long long value) const;

private:
    std::string m_folder;
    std::string m_language = "en";
    int m_revision = 0;
    StringTable m_english;
    std::optional<StringTable> m_current;  // absent while the language is English
};

/// The world's strings over DATA/text/strings, in English until a language is
/// set. Owned by the world.
Strings& strings(World& world);

}  // namespace engine
