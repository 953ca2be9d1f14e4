// One table for every object behind a handle. A handle value carries its slot
// and a generation count, so a handle kept after deletion names nothing even
// when its slot has been reused.
#include "platform/gdi/gdi_internal.h"

#include <mutex>

namespace pelorim::gdi {
namespace {

constexpr std::uint32_t kSlotBits = 20;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr std::uint32_t kGenerationMask = (1u << (32 - kSlotBits)) - 1;

struct Slot {
    std::unique_ptr<GdiObject> object;
    std::uint32_t generation = 1;
};

struct Table {
    std::mutex mutex;
    std::vector<Slot> slots{1}; // slot 0 is never used, so no handle is 0
    std::vector<std::uint32_t> freeSlots;
    std::size_t live = 0;
};

Table& table() {
    static Table* t = new Table; // never destroyed: objects may be released during exit
    return *t;
}

Slot* slotFor(Table& t, HGDIOBJ handle) {
    std::uint32_t index = handle.value & kSlotMask;
    std::uint32_t generation = handle.value >> kSlotBits;
    if (index == 0 || index >= t.slots.size())
        return nullptr;
    Slot& slot = t.slots[index];
    if (!slot.object || slot.generation != generation)
        return nullptr;
    return &slot;
}

} // namespace

HGDIOBJ addObject(std::unique_ptr<GdiObject> object) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    std::uint32_t index;
    if (!t.freeSlots.empty()) {
        index = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        if (t.slots.size() > kSlotMask) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        index = std::uint32_t(t.slots.size());
        t.slots.emplace_back();
    }
    Slot& slot = t.slots[index];
    slot.object = std::move(object);
    ++t.live;
    return HGDIOBJ::fromValue((slot.generation << kSlotBits) | index);
}

GdiObject* findObject(HGDIOBJ handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    Slot* slot = slotFor(t, handle);
    return slot ? slot->object.get() : nullptr;
}

GdiObject* lookupObject(HGDIOBJ handle, ObjectKind kind) {
    GdiObject* object = findObject(handle);
    if (!object || object->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

bool removeObject(HGDIOBJ handle) {
    std::unique_ptr<GdiObject> doomed; // destroyed outside the lock: destructors may release handles
    Table& t = table();
    {
        std::lock_guard lock(t.mutex);
        Slot* slot = slotFor(t, handle);
        if (!slot)
            return false;
        doomed = std::move(slot->object);
        slot->generation = (slot->generation + 1) & kGenerationMask;
        if (slot->generation == 0)
            slot->generation = 1;
        t.freeSlots.push_back(handle.value & kSlotMask);
        --t.live;
    }
    return true;
}

std::size_t liveObjectCount() {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.live;
}

} // namespace pelorim::gdi

std::size_t LiveHandleCount() {
    return pelorim::gdi::liveObjectCount();
}
