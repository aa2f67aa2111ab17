#include "OstrelPermissionsHelperMain.h"

int main(int argc, char** argv) {
  return OstrelPermissionsHelperMain::main(argc, argv);
}
