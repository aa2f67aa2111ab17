#include "Failure.h"

#include <iostream>
#include <nlohmann/json.hpp>

std::string failureJSON(const Failure& failure) {
  nlohmann::ordered_json object{{"ok", false},
                                {"error", failure.error},
                                {"message", failure.message},
                                {"exitStatus", failure.exitStatus}};
  if (failure.errorDomain) object["errorDomain"] = *failure.errorDomain;
  if (failure.errorCode) object["errorCode"] = *failure.errorCode;
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int report(const Failure& failure, bool json) {
  if (json) std::cout << failureJSON(failure) << std::endl;
  std::cerr << "ostrel-ocr: " << failure.message << "\n";
  return failure.exitStatus;
}
