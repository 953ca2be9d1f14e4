#include "app/natural_order.h"

#include <QString>

namespace {

bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

std::size_t DigitRunEnd(std::u32string_view text, std::size_t from) {
    while (from < text.size() && IsDigit(text[from]))
        ++from;
    return from;
}

// Compares two runs of digits by the numbers they write, of any length
// (leading zeros do not count).
int CompareNumbers(std::u32string_view a, std::u32string_view b) {
    auto significant = [](std::u32string_view digits) {
        std::size_t first = digits.find_first_not_of(U'0');
        return first == std::u32string_view::npos ? std::u32string_view() : digits.substr(first);
    };
    a = significant(a);
    b = significant(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

int CompareNaturally(std::u32string_view a, std::u32string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t endA = DigitRunEnd(a, i);
            std::size_t endB = DigitRunEnd(b, j);
            if (int order = CompareNumbers(a.substr(i, endA - i), b.substr(j, endB - j)))
                return order;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    return (i < a.size()) - (j < b.size());
}

NaturalName::NaturalName(std::string name) : FName(std::move(name)) {
    // A name that is not UTF-8 still gets a key; its bytes decide among the
    // names that fold to the same key.
    FKey =
        QString::fromUtf8(FName.data(), static_cast<qsizetype>(FName.size())).toCaseFolded().toStdU32String();
}

bool operator<(const NaturalName& a, const NaturalName& b) {
    if (int order = CompareNaturally(a.FKey, b.FKey))
        return order < 0;
    return a.FName < b.FName;
}
