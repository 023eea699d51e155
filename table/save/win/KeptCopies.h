// The whole copy of the old content a save in place keeps until the new
// content is flushed, where the next open of the list finds it: beside the
// list, or in the user's own local application data when the list's folder
// refuses.
#pragma once

#include <memory>
#include <string>

#include "save/SaveSystem.h"

namespace table::save::win {

// Writes, flushes and names a whole copy of `old` for the list at `wide`,
// held open while the save lives; null with `why` when no folder took it.
std::unique_ptr<KeptCopy> MakeKeptCopy(const std::wstring& wide, const std::string& old,
                                       std::string& why);

}  // namespace table::save::win
