#pragma once
// Message formatting with the directives the string table uses:
// %s, %d, %x, %% and an argument index such as %1:s.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

class FormatArg {
  public:
    FormatArg(std::string_view s) : FValue(std::string(s)) {}
    FormatArg(const std::string& s) : FValue(s) {}
    FormatArg(const char* s) : FValue(std::string(s ? s : "")) {}
    FormatArg(int v) : FValue(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned v) : FValue(static_cast<std::int64_t>(v)) {}
    FormatArg(long v) : FValue(static_cast<std::int64_t>(v)) {}
    FormatArg(long long v) : FValue(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned long v) : FValue(static_cast<std::int64_t>(v)) {}

    const std::variant<std::string, std::int64_t>& Value() const { return FValue; }

  private:
    std::variant<std::string, std::int64_t> FValue;
};

// Raises EConvertError for a directive that does not match its argument.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);
