/*
 * Looks texts up by number in one shared table, created on first use so that static initializers
 * in other files can already register entries.
 */
#include "platform/rtl/string_table.h"

#include <unordered_map>

namespace {

std::unordered_map<int, const char*>& Texts() {
    static std::unordered_map<int, const char*> texts;
    return texts;
}

} // namespace

void RegisterStringTable(std::span<const StringTableEntry> entries) {
    for (const StringTableEntry& e : entries)
        Texts()[e.ident] = e.text;
}

std::string LoadStr(int ident) {
    auto it = Texts().find(ident);
    return it == Texts().end() ? std::string() : std::string(it->second);
}
