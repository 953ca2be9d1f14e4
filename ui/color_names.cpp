/*
 * Turns a stored property value into a colour, taking a number as it is and looking a name up in a
 * small fixed table.
 */
#include "ui/color_names.h"

#include <string_view>
#include <utility>

TColor ColorFromValue(const TPropertyValue& value) {
    if (value.kind == TPropertyValue::Kind::Integer)
        return static_cast<TColor>(value.Int);
    // The plain numbers hold red in the lowest byte, so clRed is 0x0000FF and clBlue 0xFF0000.
    static const std::pair<std::string_view, TColor> names[] = {
        {"clBlack", clBlack},
        {"clWhite", clWhite},
        {"clBtnFace", clBtnFace},
        {"clBtnShadow", clBtnShadow},
        {"clBtnHighlight", clBtnHighlight},
        {"clWindow", clWindow},
        {"clWindowText", clWindowText},
        {"clNone", clNone},
        {"clDefault", clDefault},
        {"clRed", 0x0000FF},
        {"clGreen", 0x008000},
        {"clBlue", 0xFF0000},
        {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0},
    };
    const std::string& name = value.AsIdent();
    // The comparison is exact, so "clred" is not found.
    for (auto& [text, color] : names)
        if (name == text)
            return color;
    InvalidPropertyValue(name + " is not a colour");
}
