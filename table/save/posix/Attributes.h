// What a file is besides its content and a rename would lose: extended
// attributes (ACLs among them on Linux) and inode flags.
#pragma once

namespace table::save::posix {

// Gives `to` exactly the extended attributes (and ACLs) of `from`; false
// when that cannot be done.
bool CopyAttrs(int from, int to);

// Gives the empty `to` the inode flags of `from` that say how a file is
// kept (no-COW only sticks to an empty file, so this comes before the
// content); false when that cannot be done.
bool CopyInodeFlags(int from, int to);

}  // namespace table::save::posix
