/*
 * Starts the OCR helper process. A help or version request is answered first and ends the program;
 * otherwise the Linux platform is installed before the helper's own main runs.
 */
#include <span>
#include <string>
#include <vector>

#include "HelperUsage.h"
#include "OCRHelperMain.h"
#include "OstrelOCRCore/LinuxPlatform.h"
#include "ostrel/ProgramHelp.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  if (const auto status = ostrel::answerHelpOrVersion(std::span(arguments).subspan(1),
                                                      "OstrelOCRHelper", ocrHelperUsage)) {
    return *status;
  }
  ostrel::ocr::installLinuxPlatform();
  OstrelOCRHelperMain::main(arguments);
  return 0;
}
