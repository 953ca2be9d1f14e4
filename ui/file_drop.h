#pragma once
// Files dropped on a form from the desktop.
#include <functional>
#include <optional>
#include <string>

class QMimeData;
class TForm;

// The local file a drag carries (the first, when it carries several); none
// when it carries anything else, such as text, a remote address or a folder.
std::optional<std::string> DroppedFileName(const QMimeData& data);

// Makes the form take a dropped local file: the drag is refused over the form
// unless it carries one, so the cursor tells the user before the drop. The
// command runs once the drop is over, as a menu command does, so that its
// error box does not hold up the program the file came from.
void AcceptDroppedFiles(TForm& form, std::function<void(const std::string& fileName)> command);
