#pragma once
// Access to the program's string table (texts keyed by their fixed identifiers).
// This layer only looks texts up; the program supplies the table itself.
#include <span>
#include <string>

struct StringTableEntry {
    int ident;
    const char* text;
};

// Adds a table of texts; the entries must live for the whole program. A later
// table wins for an identifier that two tables share.
void RegisterStringTable(std::span<const StringTableEntry> entries);

// The text of a string-table entry; empty when the identifier has none.
std::string LoadStr(int ident);
