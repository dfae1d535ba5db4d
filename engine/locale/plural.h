#pragma once
// Which plural form a language gives a whole number ("1 target", "2 targets";
// Russian's one, few and many), by the CLDR cardinal rules of the languages
// the game speaks.

#include <string>
#include <vector>

namespace engine {

enum class PluralForm { One, Few, Many, Other };

/// The form language (a two-letter code) gives the whole number n; a language
/// without rules of its own counts as English does. Negative n counts as -n.
PluralForm pluralForm(const std::string& language, long long n);
/// The forms a language's texts must give to count every whole number, in the
/// order one, few, many, other.
std::vector<PluralForm> pluralForms(const std::string& language);
/// "one", "few", "many" or "other": the form's name in the string tables.
const char* pluralFormName(PluralForm form);
/// The form named name; false when it is no form's name.
bool pluralFormNamed(const std::string& name, PluralForm& form);

}  // namespace engine
