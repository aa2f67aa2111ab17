#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "ostrel/Channel.h"

// One permissions helper per channel and user: an exclusive flock on the channel's PID file,
// which also records the holder's process ID. The kernel drops the lock when the holder dies.
namespace PermissionsHelperInstanceLock {

struct AcquireResult {
  enum class Kind { alreadyRunning, acquired, unavailable };

  Kind kind = Kind::unavailable;
  std::int32_t existingPID = -1;  // meaningful for alreadyRunning only; -1 when unknown

  static AcquireResult alreadyRunning(std::int32_t existingPID) {
    return {Kind::alreadyRunning, existingPID};
  }
  static AcquireResult acquired() { return {Kind::acquired, -1}; }
  static AcquireResult unavailable() { return {Kind::unavailable, -1}; }

  friend bool operator==(const AcquireResult& a, const AcquireResult& b) {
    if (a.kind != b.kind) return false;
    return a.kind != Kind::alreadyRunning || a.existingPID == b.existingPID;
  }
};

AcquireResult tryAcquire(ostrel::Channel channel);
AcquireResult tryAcquire(const std::filesystem::path& at);
// Deletes the lock file and drops the lock; does nothing for a lock this process does not hold.
void release(ostrel::Channel channel);
void release(const std::filesystem::path& at);

// The holder's ID as recorded in the file: a positive decimal number, blanks around it allowed.
std::optional<std::int32_t> readPID(const std::filesystem::path& from);

}  // namespace PermissionsHelperInstanceLock
