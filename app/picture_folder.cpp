#include "app/picture_folder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>

#include "picture/picture.h"

namespace fs = std::filesystem;

namespace {

// A folder's modification time moves in steps of the file system's clock
// (a tick of the kernel's, two seconds on FAT): two changes within one step
// leave the same time. A folder last changed longer ago than this before it
// was listed shows any later change.
constexpr auto kTimestampStep = std::chrono::seconds(2);

std::chrono::system_clock::time_point TimePoint(const timespec& t) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                        std::chrono::nanoseconds(t.tv_nsec)));
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::pair<std::string, std::string> FolderAndName(const std::string& path) {
    fs::path p(path);
    return {p.parent_path().string(), p.filename().string()};
}

std::string Join(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

bool IsFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error); // follows links
}

} // namespace

bool IsPictureFileName(const std::string& name) {
    return FindGraphicClassOfFile(name) != nullptr;
}

std::vector<NaturalName> ListPictures(const std::string& folder) {
    std::vector<NaturalName> pictures;
    std::error_code error;
    fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        // The extension first: it rules out most entries without asking the
        // file system anything.
        if (name.starts_with('.') || !IsPictureFileName(name))
            continue;
        std::error_code statError;
        if (entries->is_regular_file(statError))
            pictures.emplace_back(std::move(name));
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

bool PictureFolder::Stamp::operator==(const Stamp& other) const {
    return Device == other.Device && Inode == other.Inode && SameTime(Modified, other.Modified) &&
           SameTime(Changed, other.Changed);
}

std::optional<PictureFolder::Stamp> PictureFolder::StampOf(const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0)
        return std::nullopt;
    return Stamp{status.st_dev, status.st_ino, status.st_mtim, status.st_ctim};
}

void PictureFolder::Refresh(const std::string& folder, bool force) {
    std::optional<Stamp> stamp = StampOf(folder);
    if (!force && FSettled && folder == FFolder && stamp && FStamp && *stamp == *FStamp)
        return;
    const auto listedAt = std::chrono::system_clock::now();
    FFolder = folder;
    FStamp = stamp;
    FPictures = ListPictures(folder);
    FSettled = stamp && TimePoint(stamp->Modified) + kTimestampStep < listedAt;
}

std::optional<std::string> PictureFolder::Target(const std::string& name, FolderStep step) const {
    if (FPictures.empty())
        return std::nullopt;
    NaturalName here(name);
    // The first picture after the current file, and whether it is the current file itself.
    auto after = std::upper_bound(FPictures.begin(), FPictures.end(), here);
    bool present = after != FPictures.begin() && (after - 1)->Name() == name;
    auto at = FPictures.end();
    switch (step) {
    case FolderStep::Next:
        at = after;
        break;
    case FolderStep::Previous:
        at = after - (present ? 1 : 0);
        at = at == FPictures.begin() ? FPictures.end() : at - 1;
        break;
    case FolderStep::First:
        at = FPictures.begin();
        break;
    case FolderStep::Last:
        at = FPictures.end() - 1;
        break;
    }
    if (at == FPictures.end() || at->Name() == name)
        return std::nullopt;
    return Join(FFolder, at->Name());
}

std::optional<std::string> PictureFolder::Step(const std::string& current, FolderStep step) {
    auto [folder, name] = FolderAndName(current);
    Refresh(folder, false);
    std::optional<std::string> target = Target(name, step);
    // A file gone since the listing, on a file system whose folder times
    // cannot be trusted: the folder is looked at again.
    if (target && !IsFile(*target)) {
        Refresh(folder, true);
        target = Target(name, step);
    }
    return target;
}
