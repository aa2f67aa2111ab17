#pragma once

// The permissions helper process from start to exit.
namespace OstrelPermissionsHelperMain {

int main(int argc, char** argv);

}  // namespace OstrelPermissionsHelperMain
