#pragma once
// Whether the process that made a file is still at work on it, for removing what a process
// left behind when it ended without cleaning up (killed, crashed): the maker holds a lock on
// its open file for as long as it keeps the file open, and the lock goes with the last
// descriptor of that open file however the process ends. Whoever finds the file later tries to
// take the lock and, only when that succeeds, knows the maker has gone.
//
// A process id in the file or its name cannot tell this: ids are reused, and a process in
// another pid namespace that shares the folder (a container) has ids that name other processes
// here, or none.
//
//     int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
//     ZelHeldFile_hold(fd);                  // held until fd is closed
//
//     // in any process, later:
//     int found = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
//     if (ZelHeldFile_isAbandoned(found))    // its maker has ended
//         unlink(path);                      // (once sure that path still names that file)
//     close(found);
//
// The lock (flock) belongs to the open file, not to the process: another open of the same file
// in the maker's process finds it held too, and a child forked with the descriptor holds it
// until the child ends or closes it. A file made but not yet held looks abandoned: the maker
// takes the hold before the file holds anything worth keeping, and checks afterwards that its
// name still leads to its file.

/// Holds the open file for this process until every descriptor of this open is closed. False,
/// with errno set, when it can't (another open holds it).
bool ZelHeldFile_hold(int fd);

/// Whether no one holds the file: its maker has ended. When true, the caller holds the file
/// now (until it closes `fd`), so that no one else takes it meanwhile.
bool ZelHeldFile_isAbandoned(int fd);
