/*
 * Expands a format string in one pass from left to right: plain characters are copied, and each
 * directive is rendered from the argument at a running index. Render checks the conversion letter
 * against the type the argument holds. Whatever does not fit ends in FormatError, so a caller gets
 * either the complete text or an EConvertError.
 */
#include "platform/rtl/format.h"

#include <vector>

#include "platform/rtl/exceptions.h"

namespace {

[[noreturn]] void FormatError(std::string_view format) {
    throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

std::string Render(const FormatArg& arg, char conversion, std::string_view format) {
    const auto& value = arg.Value();
    switch (conversion) {
    case 's':
        if (const auto* s = std::get_if<std::string>(&value))
            return *s;
        break;
    case 'd':
    case 'u':
        if (const auto* n = std::get_if<std::int64_t>(&value))
            return std::to_string(*n);
        break;
    case 'x': {
        if (const auto* n = std::get_if<std::int64_t>(&value)) {
            static const char digits[] = "0123456789ABCDEF";
            // Unsigned, so the shift brings in zeros and the loop ends for negatives too: -1 gives
            // sixteen F digits. The body runs before the test, so 0 gives "0".
            auto v = static_cast<std::uint64_t>(*n);
            std::string out;
            do {
                out.insert(out.begin(), digits[v & 15]);
                v >>= 4;
            } while (v != 0);
            return out;
        }
        break;
    }
    default:
        break;
    }
    FormatError(format);
}

} // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
    std::vector<const FormatArg*> list;
    for (const auto& a : args)
        list.push_back(&a);
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (++i >= format.size())
            FormatError(format);
        if (format[i] == '%') {
            out += '%';
            continue;
        }
        // Optional "index:" selects an argument and continues from there.
        std::size_t j = i;
        std::size_t index = 0;
        bool digits = false;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
            index = index * 10 + static_cast<std::size_t>(format[j] - '0');
            digits = true;
            ++j;
        }
        // Digits count as an index only before a colon: "%1:s" sets next to 1 and moves i to the
        // s. In "%5d" i stays on the 5, which is then refused as a conversion.
        if (digits && j < format.size() && format[j] == ':') {
            next = index;
            i = j + 1;
        }
        if (i >= format.size())
            FormatError(format);
        char conversion = format[i];
        if (conversion >= 'A' && conversion <= 'Z')
            conversion = static_cast<char>(conversion - 'A' + 'a');
        if (next >= list.size())
            FormatError(format);
        out += Render(*list[next++], conversion, format);
    }
    return out;
}
