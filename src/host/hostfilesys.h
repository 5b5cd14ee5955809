// The host folders: home, configuration and the bundle's data folder, folder creation, and the open of a
// file of a given kind that never waits.
#pragma once

#include <cstddef>
#include <sys/types.h>

class HostFilesys {
  public:
    static char *getHomeFolder(char *buffer, size_t len);
    static char *getConfFolder(char *buffer, size_t len);
    static char *getDataFolder(char *buffer, size_t len);
    static int makeDir(const char *path, mode_t mode);
};

int get_geometry(const char *path, int kind);

// Kinds of file that open_file_of_kind keeps.
enum : unsigned { KIND_REGULAR = 1, KIND_BLOCK_DEVICE = 2 };

// Opens `path` with `flags` and keeps the descriptor only when the file is one of `kinds`. The open never
// waits (a FIFO or a device without a partner would hold the caller for good): other kinds are refused
// before they are opened, and the open itself is non-blocking, the flag cleared again afterwards.
// Returns -1 otherwise, with errno set (EISDIR for a folder, EINVAL for another kind) and, when `why` is
// given, the reason in words.
int open_file_of_kind(const char *path, int flags, unsigned kinds, const char **why = nullptr);
