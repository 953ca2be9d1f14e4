#pragma once
// Resources embedded in the executable, looked up by type and name.
#include <cstddef>
#include <span>
#include <string>

#include "platform/rtl/streams.h"

inline constexpr int RT_BITMAP = 2;
inline constexpr int RT_RCDATA = 10;

struct EmbeddedResource {
    int type;
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

// Registers a resource; the bytes must live for the whole program.
void RegisterResource(const EmbeddedResource& resource);
// The resource's bytes, or an empty span when there is none.
std::span<const std::byte> FindResource(int type, const std::string& name);

// A stream over an embedded resource; raises EResNotFound when it does not exist.
class TResourceStream : public TCustomMemoryStream {
  public:
    TResourceStream(const std::string& name, int type);
    TResourceStream(int id, int type);
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
};
