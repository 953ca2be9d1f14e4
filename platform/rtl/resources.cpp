/*
 * Keeps one table of embedded byte blocks and opens streams that read them in place, without
 * copying.
 */
#include "platform/rtl/resources.h"

#include <map>
#include <utility>

#include "platform/rtl/exceptions.h"

namespace {
std::map<std::pair<int, std::string>, std::span<const std::byte>>& Table() {
    static std::map<std::pair<int, std::string>, std::span<const std::byte>> table;
    return table;
}
} // namespace

void RegisterResource(const EmbeddedResource& r) {
    // A second registration under the same type and name replaces the first.
    Table()[{r.type, r.name}] = std::span(reinterpret_cast<const std::byte*>(r.data), r.size);
}

std::span<const std::byte> FindResource(int type, const std::string& name) {
    auto it = Table().find({type, name});
    return it == Table().end() ? std::span<const std::byte>() : it->second;
}

TResourceStream::TResourceStream(const std::string& name, int type) {
    auto bytes = FindResource(type, name);
    // Tests the pointer, not the size: an empty resource with a non-null address still opens.
    if (bytes.data() == nullptr)
        throw EResNotFound("Resource " + name + " not found");
    SetPointer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// Numeric ids share the name table: 5 is looked up as "#5".
TResourceStream::TResourceStream(int id, int type) : TResourceStream("#" + std::to_string(id), type) {}
