/*
 * Turns a Failure into the JSON object for scripts, the line for people and the exit status of the
 * process.
 */
#include "Failure.h"

#include <iostream>

#include "ReadingJSON.h"

nlohmann::ordered_json failureObject(const Failure& failure) {
  nlohmann::ordered_json object{{"version", jsonVersion},
                                {"ok", false},
                                {"error", failure.error},
                                {"message", failure.message},
                                {"exitStatus", failure.exitStatus}};
  // Both keys are left out when unset, not written as null.
  if (failure.errorDomain) object["errorDomain"] = *failure.errorDomain;
  if (failure.errorCode) object["errorCode"] = *failure.errorCode;
  return object;
}

std::string failureJSON(const Failure& failure) {
  return printed(failureObject(failure));
}

int report(const Failure& failure, bool json) {
  // endl flushes, so the JSON is out before the message.
  if (json) std::cout << failureJSON(failure) << std::endl;
  std::cerr << "ostrel-ocr: " << failure.message << "\n";
  return failure.exitStatus;
}
