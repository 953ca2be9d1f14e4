#pragma once
// The pictures of the folder a shown picture lives in, in the file managers'
// order, for moving through them one at a time.
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "app/natural_order.h"
#include "ui/folder_step_input.h"

// Whether the picture registry knows a file name's extension, the test a
// load by name applies.
bool IsPictureFileName(const std::string& name);

// The names of the pictures in a folder, sorted: its entries that are files
// (a link counts as what it points at) with a registered extension, hidden
// ones left out. An unreadable folder has none.
std::vector<NaturalName> ListPictures(const std::string& folder);

class PictureFolder {
  public:
    // The full path a step from `current` (a full path) leads to; none where
    // the step stays, at either end or in a folder without pictures. A current
    // file that is no longer there, or is no picture, keeps its place in the
    // order: the next step goes on from where it would be.
    std::optional<std::string> Step(const std::string& current, FolderStep step);

  private:
    // What says whether a folder's entries may have changed since it was listed.
    struct Stamp {
        dev_t Device = 0;
        ino_t Inode = 0;
        timespec Modified{};
        timespec Changed{};
        bool operator==(const Stamp&) const;
    };
    static std::optional<Stamp> StampOf(const std::string& folder);

    // Lists the folder again unless the listing held is known to be current.
    void Refresh(const std::string& folder, bool force);
    std::optional<std::string> Target(const std::string& name, FolderStep step) const;

    std::string FFolder;
    std::vector<NaturalName> FPictures;
    std::optional<Stamp> FStamp;
    // Whether the folder had been left alone long enough before it was listed
    // for any later change to show in its modification time.
    bool FSettled = false;
};
