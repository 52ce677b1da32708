#pragma once
// Giving a file a new name without ever replacing a file that has that name.

/// Renames `from` to `to` unless something is there already: -1 with errno EEXIST then, and
/// -1 with errno set on any other failure. On a file system that cannot rename without
/// replacing, a hard link to the new name (which fails just the same on a name taken) and the
/// removal of the old name do it.
int ZelRename_withoutReplacing(const char *from, const char *to);
