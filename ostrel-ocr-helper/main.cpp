#include <string>
#include <vector>

#include "OCRHelperMain.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  OstrelOCRHelperMain::main(arguments);
  return 0;
}
