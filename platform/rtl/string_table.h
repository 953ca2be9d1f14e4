#pragma once
// Access to the program's string table (texts keyed by their fixed identifiers).
#include <string>

// The text of a string-table entry; empty when the identifier has none.
std::string LoadStr(int ident);
