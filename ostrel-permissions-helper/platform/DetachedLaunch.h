#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

// Starts a program that outlives this one: a new session, standard streams on /dev/null, no
// other descriptor open, default signal dispositions. The process ID, or the reason it failed.
std::expected<pid_t, std::string> launchDetached(const std::string& executable,
                                                 const std::vector<std::string>& arguments,
                                                 bool searchPath = false);
