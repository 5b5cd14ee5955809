// The host folders: home, configuration and the bundle's data folder, and folder creation.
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
