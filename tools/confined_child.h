#pragma once
// pelorim-render draws in a child process that confines itself. The process
// that was started stays outside: it only waits for the child and, once the
// child has succeeded, puts the encoded picture the child left in memory into
// the output file. So the confined child needs no right to create a file, and
// a render that fails, runs out of its limits or crashes leaves no file
// behind, as a failing render always has.
#include <cstdint>
#include <optional>
#include <string>

// Forks. In the child: returns nothing, and `output` is where the child
// writes its encoded picture (a memory file that accepts `outputBytes` at
// most; the child's own limit enforces that). In the parent: waits, puts the
// output in place as `fileName` once the child has succeeded, and returns the
// program's exit status — the child's own when it failed, 1 with a message
// when it was stopped by a signal or the file cannot be written.
std::optional<int> RunInConfinedChild(const std::string& fileName, std::uint64_t outputBytes, int& output);
