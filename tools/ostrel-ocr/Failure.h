#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "ExitStatus.h"

// Why a command ends without its result: the exit status, a short lower-case word for
// scripts, and a sentence for people.
struct Failure {
  int exitStatus = exitFailed;
  std::string error;    // "timeout", "not_image", "helper_unavailable", ...
  std::string message;  // without the "ostrel-ocr: " prefix
  std::optional<std::string> errorDomain;
  std::optional<std::int64_t> errorCode;
};

// {"version":1,"ok":false,"error":...,"message":...,"exitStatus":...[,"errorDomain":...,
// "errorCode":...]}
nlohmann::ordered_json failureObject(const Failure& failure);
std::string failureJSON(const Failure& failure);
// The message on standard error and, with `json`, the JSON object on standard output.
// Returns the exit status.
int report(const Failure& failure, bool json);
