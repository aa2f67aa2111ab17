// The main of every test program: the tests' own environment first, then every test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestEnvironment.h"

int main(int argc, char** argv) {
  ostrel::testing::pinTestEnvironment();
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
