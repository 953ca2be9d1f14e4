#pragma once
// One property value as a form layout stores it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TPropertyValue {
    enum class Kind { Integer, Identifier, String, Binary, Set };

    Kind kind = Kind::Integer;
    std::int64_t Int = 0;
    std::string Text;               // identifier or string
    std::vector<std::byte> Bytes;   // binary data
    std::vector<std::string> Items; // members of a set

    // Each raises EReadError when the value is of another kind.
    int AsInt() const;
    bool AsBool() const;
    const std::string& AsIdent() const;
    const std::string& AsString() const;
    const std::vector<std::byte>& AsBytes() const;
};

// Raised for a value of the wrong kind or an unknown identifier.
[[noreturn]] void InvalidPropertyValue(const std::string& what);
