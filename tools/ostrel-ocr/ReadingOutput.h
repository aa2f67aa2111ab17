#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "CommandLine.h"
#include "Failure.h"

// The end of every reading: its text on standard output (with --json, `object`, the reading
// in the JSON form), "no text found in `what`" on standard error when there is none. A
// `failure` that came after the text was read (an output that could not be written, a window
// read without its text) keeps the reading: with --json its members join the object (then
// "ok":false), and its message goes to standard error. Returns the exit status.
int finishReading(const Options& options, nlohmann::ordered_json object, const std::string& text,
                  const std::string& what, std::optional<Failure> failure);
