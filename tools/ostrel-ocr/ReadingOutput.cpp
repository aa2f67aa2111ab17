/*
 * Prints a finished reading and picks its exit status; a failure takes precedence over missing
 * text, and text already read is printed even then.
 */
#include "ReadingOutput.h"

#include <iostream>

#include "ReadingJSON.h"

int finishReading(const Options& options, nlohmann::ordered_json object, const std::string& text,
                  const std::string& what, std::optional<Failure> failure) {
  if (options.json) {
    if (failure) {
      const nlohmann::ordered_json members = failureObject(*failure);
      for (auto member = members.begin(); member != members.end(); ++member) {
        // Assignment replaces a member of the same name, so the failure's values win over the
        // reading's.
        object[member.key()] = member.value();
      }
    }
    std::cout << printed(object) << "\n";
  } else if (!text.empty()) {
    std::cout << text << "\n";
  }
  std::cout.flush();
  if (failure) {
    std::cerr << "ostrel-ocr: " << failure->message << "\n";
    return failure->exitStatus;
  }
  if (text.empty()) {
    std::cerr << "ostrel-ocr: no text found in " << what << "\n";
    return exitNoText;
  }
  return exitOK;
}
