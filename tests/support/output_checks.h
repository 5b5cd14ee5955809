// What tests look at after a run: the lines of an output that name something, and how many descriptors
// this process holds (to show that a run leaks none).
#pragma once

#include <dirent.h>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> lines_with(const std::string &text, const std::string &part) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line))
        if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
}

inline int open_descriptors() {
    DIR *d = opendir("/proc/self/fd");
    int n = 0;
    while (d && readdir(d))
        n++;
    if (d) closedir(d);
    return n;
}
