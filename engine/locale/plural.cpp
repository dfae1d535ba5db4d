/*
 * Chooses the plural form for a count by language and converts forms to and from their names.
 * Language codes are compared whole, so only the bare "ru", "fr" and "pt" get their own rules;
 * other text follows the English pattern. The forms listed by pluralForms must match what
 * pluralForm can return.
 */
#include "engine/locale/plural.h"

namespace engine {

namespace {

bool isRussian(const std::string& language) { return language == "ru"; }
// French and Brazilian Portuguese count 0 with 1.
bool zeroIsOne(const std::string& language) { return language == "fr" || language == "pt"; }

}  // namespace

PluralForm pluralForm(const std::string& language, long long n) {
    // Negating as unsigned also works for the lowest long long, whose magnitude does not fit the
    // signed type.
    const unsigned long long i = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    if (isRussian(language)) {
        const unsigned long long d = i % 10;
        const unsigned long long h = i % 100;
        // The last digit decides, except for the teens: 21 is One and 22 Few, but 11, 12 and 111
        // are Many, as are 0 and 5.
        if (d == 1 && h != 11) return PluralForm::One;
        if (d >= 2 && d <= 4 && (h < 12 || h > 14)) return PluralForm::Few;
        return PluralForm::Many;
    }
    if (zeroIsOne(language)) return i <= 1 ? PluralForm::One : PluralForm::Other;
    return i == 1 ? PluralForm::One : PluralForm::Other;
}

std::vector<PluralForm> pluralForms(const std::string& language) {
    if (isRussian(language)) return {PluralForm::One, PluralForm::Few, PluralForm::Many};
    return {PluralForm::One, PluralForm::Other};
}

const char* pluralFormName(PluralForm form) {
    switch (form) {
        case PluralForm::One: return "one";
        case PluralForm::Few: return "few";
        case PluralForm::Many: return "many";
        case PluralForm::Other: break;
    }
    return "other";
}

// Compares with pluralFormName's own output, so both directions agree; an unknown name leaves form
// unchanged.
bool pluralFormNamed(const std::string& name, PluralForm& form) {
    for (PluralForm f : {PluralForm::One, PluralForm::Few, PluralForm::Many, PluralForm::Other})
        if (name == pluralFormName(f)) {
            form = f;
            return true;
        }
    return false;
}

}  // namespace engine
