#pragma once
// Colours as form layouts write them: a name such as clBtnFace, or a number.
#include "picture/colors.h"
#include "ui/property_value.h"

TColor ColorFromValue(const TPropertyValue& value);
