/*
 * Turns a stored property value into the type a setter needs. The readers check the kind before
 * using a field, and a mismatch leaves through InvalidPropertyValue, which throws and never
 * returns.
 */
#include "ui/property_value.h"

#include "platform/rtl/exceptions.h"

void InvalidPropertyValue(const std::string& what) {
    throw EReadError("Invalid property value: " + what);
}

int TPropertyValue::AsInt() const {
    if (kind != Kind::Integer)
        InvalidPropertyValue(Text + " is not a number");
    // This must precede the cast: 2147483648 raises here, where narrowing would yield a different
    // number.
    if (Int < INT32_MIN || Int > INT32_MAX)
        InvalidPropertyValue(std::to_string(Int) + " is out of range");
    return static_cast<int>(Int);
}

bool TPropertyValue::AsBool() const {
    if (kind == Kind::Identifier) {
        // The match is exact, so "true" raises, as does a String value holding True.
        if (Text == "True")
            return true;
        if (Text == "False")
            return false;
    }
    InvalidPropertyValue(Text + " is not True or False");
}

const std::string& TPropertyValue::AsIdent() const {
    if (kind != Kind::Identifier)
        InvalidPropertyValue(Text + " is not an identifier");
    return Text;
}

const std::string& TPropertyValue::AsString() const {
    if (kind != Kind::String)
        InvalidPropertyValue(Text + " is not a string");
    return Text;
}

const std::vector<std::byte>& TPropertyValue::AsBytes() const {
    if (kind != Kind::Binary)
        InvalidPropertyValue(Text + " is not binary data");
    return Bytes;
}
