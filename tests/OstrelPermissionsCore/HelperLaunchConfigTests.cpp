/*
 * Checks how the permissions helper works out its channel, app bundle and main executable from its
 * arguments, an environment value and its own place on disk. The tests build bundle trees of small
 * stub files in a temporary home, then compare the parsed result with the expected paths. Options
 * come first; a path that is not given is inferred by walking up from the helper to a folder
 * ending in .app and picking a program from its Contents/MacOS. Two tests use real process
 * arguments, one of them in a child process run from inside a bundle.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OstrelPermissionsCore/HelperLaunchConfig.h"
#include "OstrelPermissionsCore/ProcessArguments.h"
#include "Processes.h"
#include "TemporaryHome.h"

namespace {

namespace fs = std::filesystem;
using ostrel::Channel;
using ostrel::testing::TemporaryHome;

// Creates missing parent folders too, so a test can name a deep path directly. The temporary
// stream closes at the end of its statement, so the file is complete on return.
void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "#!/bin/sh\n";
}

// <root>/Applications/Ostrel.app/Contents/MacOS with the main executable, both helpers and a
// dot-file, as an installed bundle looks.
struct InstalledBundle {
  // Members are initialised in the order they are declared, and each path is built from the ones
  // above it, so `home` has to stay first.
  TemporaryHome home;
  fs::path bundle = home.path() / "Applications" / "Ostrel.app";
  fs::path macOS = bundle / "Contents" / "MacOS";
  fs::path helper = macOS / "OstrelPermissionsHelper";
  fs::path mainExecutable = macOS / "Ostrel";

  InstalledBundle() {
    // Of these four names only "Ostrel" can be the main executable: two contain "Helper" and one
    // begins with a dot.
    for (const char* name : {"OstrelPermissionsHelper", "Ostrel", "OstrelOCRHelper", ".DS_Store"}) {
      touch(macOS / name);
    }
  }
};

// Passes the channel variable explicitly, unset by default, so these tests do not depend on the
// environment they run in.
HelperLaunchConfig parse(std::vector<std::string> arguments,
                         std::optional<std::string_view> variable = std::nullopt) {
  return HelperLaunchConfig::parse(arguments, variable);
}

TEST(HelperLaunchConfig, InstalledBundleWithoutOptions) {
  InstalledBundle installed;
  EXPECT_EQ(parse({installed.helper.string()}),
            (HelperLaunchConfig{Channel::development, installed.bundle.string(),
                                installed.mainExecutable.string()}));
}

// A valid option wins over the variable; an option that is missing its value or has an unknown one
// falls back to the variable, and an unknown variable falls back to development.
TEST(HelperLaunchConfig, ChannelFromOptionThenVariable) {
  struct Case {
    std::vector<std::string> options;
    std::optional<std::string_view> variable;
    Channel expected;
  };
  const Case cases[] = {
      {{"--channel", "staging"}, "production", Channel::staging},
      {{"--channel", "Staging"}, "production", Channel::production},
      {{"--channel", "Staging"}, std::nullopt, Channel::development},
      {{"--channel"}, "staging", Channel::staging},
      {{"--channel", "bogus", "--channel", "production"}, std::nullopt, Channel::development},
      {{}, "production", Channel::production},
      {{}, "staging", Channel::staging},
      {{}, "development", Channel::development},
      {{}, "", Channel::development},
      {{}, "Production", Channel::development},
      {{}, std::nullopt, Channel::development},
      {{"--app-bundle", "--channel", "--channel", "production"},
       std::nullopt,
       Channel::development},
  };
  for (const Case& c : cases) {
    // The folder does not exist, so only the channel is of interest here.
    std::vector<std::string> arguments{"/nowhere/OstrelPermissionsHelper"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(parse(arguments, c.variable).channel, c.expected)
        << ::testing::PrintToString(c.options) << " variable " << c.variable.value_or("(unset)");
  }
}

// The two paths are settled independently: giving one does not stop the other from being inferred.
TEST(HelperLaunchConfig, GivenPathsAndInference) {
  InstalledBundle installed;
  const std::string helper = installed.helper.string();
  const std::string bundle = installed.bundle.string();
  const std::string executable = installed.mainExecutable.string();
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string expectedBundle;
    std::string expectedExecutable;
  };
  const Case cases[] = {
      {"bundle given: the executable is still inferred",
       {"--app-bundle", "/tmp/Other.app"},
       "/tmp/Other.app",
       executable},
      {"empty bundle counts as absent", {"--app-bundle", ""}, bundle, executable},
      {"executable given: the bundle is inferred",
       {"--main-executable", "/opt/ostrel/bin/ostrel"},
       bundle,
       "/opt/ostrel/bin/ostrel"},
      {"both given", {"--app-bundle", "/b.app", "--main-executable", "/b"}, "/b.app", "/b"},
      {"only the first occurrence counts",
       {"--app-bundle", "/first.app", "--app-bundle", "/second.app"},
       "/first.app",
       executable},
      {"a value that looks like an option is still the value",
       {"--main-executable", "--channel"},
       bundle,
       "--channel"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{helper};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const HelperLaunchConfig config = parse(arguments);
    EXPECT_EQ(config.appBundlePath, c.expectedBundle) << c.name;
    EXPECT_EQ(config.mainExecutablePath, c.expectedExecutable) << c.name;
  }
}

// The search ends at the nearest .app folder, here the helper's own bundle, whose MacOS folder
// holds nothing but the helper. The outer Ostrel.app is the seventh folder counted from the
// helper's, so it is within reach, yet it must not be used.
TEST(HelperLaunchConfig, HelperInItsOwnNestedBundleInfersNothing) {
  InstalledBundle installed;
  const fs::path nested = installed.bundle / "Contents" / "Library" / "Helpers" /
                          "OstrelPermissionsHelper.app" / "Contents" / "MacOS" /
                          "OstrelPermissionsHelper";
  touch(nested);
  EXPECT_EQ(HelperLaunchConfig::inferFromHelperLocation(std::vector<std::string>{nested}),
            std::nullopt);
  EXPECT_EQ(parse({nested.string()}), HelperLaunchConfig{});
  // A given path still counts when inference finds nothing; the bundle path just stays empty.
  EXPECT_EQ(parse({nested.string(), "--main-executable", "/x"}),
            (HelperLaunchConfig{Channel::development, "", "/x"}));
}

// The start folder and its seven nearest ancestors are tested; the ninth folder up is not.
TEST(HelperLaunchConfig, BundleSearchStopsAfterEightFolders) {
  InstalledBundle installed;
  for (int depth : {1, 7, 8, 9}) {
    fs::path folder = installed.bundle;
    // The helper lies in the deepest level folder. At depth 7 the folders tested are level7 up to
    // level1 and then the bundle as the eighth; at depth 8 the bundle would be the ninth.
    for (int level = 1; level <= depth; ++level) folder /= "level" + std::to_string(level);
    const fs::path helper = folder / "OstrelPermissionsHelper";
    touch(helper);
    const auto inferred =
        HelperLaunchConfig::inferFromHelperLocation(std::vector<std::string>{helper});
    if (depth <= 7) {
      ASSERT_TRUE(inferred.has_value()) << depth;
      EXPECT_EQ(inferred->appBundle, installed.bundle.string());
      EXPECT_EQ(inferred->mainExecutable, installed.mainExecutable.string());
    } else {
      EXPECT_EQ(inferred, std::nullopt) << depth;
    }
  }
}

// Which file of Contents/MacOS is taken as the main executable.
TEST(HelperLaunchConfig, ExecutableDirectoryContents) {
  TemporaryHome home;
  struct Case {
    const char* name;
    std::vector<std::string> names;  // in Contents/MacOS besides the helper; none: no folder
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"sorted before the first is taken", {"zeta", "Ostrel", "alpha"}, "Ostrel"},
      {"only helpers and dot-files", {"OstrelOCRHelper", ".Ostrel", "MyHelperTool"}, std::nullopt},
      {"case-sensitive Helper filter", {"Ostrelhelper"}, "Ostrelhelper"},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Each case gets a numbered folder of its own, so files of an earlier case cannot be chosen in
    // a later one.
    const fs::path bundle = home.path() / std::to_string(index++) / "Ostrel.app";
    const fs::path macOS = bundle / "Contents" / "MacOS";
    touch(macOS / "OstrelPermissionsHelper");
    for (const std::string& name : c.names) touch(macOS / name);
    const auto inferred = HelperLaunchConfig::inferFromHelperLocation(
        std::vector<std::string>{macOS / "OstrelPermissionsHelper"});
    if (!c.chosen) {
      EXPECT_EQ(inferred, std::nullopt) << c.name;
      continue;
    }
    ASSERT_TRUE(inferred.has_value()) << c.name;
    EXPECT_EQ(inferred->mainExecutable, (macOS / *c.chosen).string()) << c.name;
  }

  // A folder named *.app without Contents/MacOS: nothing to list.
  const fs::path bare = home.path() / "Bare.app" / "OstrelPermissionsHelper";
  touch(bare);
  EXPECT_EQ(HelperLaunchConfig::inferFromHelperLocation(std::vector<std::string>{bare}),
            std::nullopt);
  // The extension must be exactly "app".
  const fs::path upper = home.path() / "Upper.APP" / "Contents" / "MacOS";
  touch(upper / "Ostrel");
  touch(upper / "OstrelPermissionsHelper");
  EXPECT_EQ(HelperLaunchConfig::inferFromHelperLocation(
                std::vector<std::string>{upper / "OstrelPermissionsHelper"}),
            std::nullopt);
  // Without even a program name there is no place to start the search from.
  EXPECT_EQ(HelperLaunchConfig::inferFromHelperLocation(std::vector<std::string>{}), std::nullopt);
}

TEST(HelperLaunchConfig, RelativeHelperPathIsResolvedAgainstTheWorkingDirectory) {
  InstalledBundle installed;
  // The relative path below starts from the temporary home, which holds the Applications folder.
  ASSERT_EQ(::chdir(installed.home.path().c_str()), 0);
  // Contents/Resources is not created by the fixture, so the ".." after it has to resolve even
  // though that folder is absent, and the leading "./" must vanish from the result.
  const auto inferred = HelperLaunchConfig::inferFromHelperLocation(std::vector<std::string>{
      "./Applications/Ostrel.app/Contents/Resources/../MacOS/OstrelPermissionsHelper"});
  ASSERT_TRUE(inferred.has_value());
  EXPECT_EQ(inferred->appBundle, installed.bundle.string());
  EXPECT_EQ(inferred->mainExecutable, installed.mainExecutable.string());
}

// The argument-free form, in a real helper process inside a bundle: the argument list comes
// from the kernel, empty arguments included, and a bare program name (started through PATH)
// is replaced by the path of the running executable.
TEST(HelperLaunchConfig, ParseInAHelperProcess) {
  InstalledBundle installed;
  // Replaces the stub that the fixture put there. copy_file carries the permission bits over as
  // well, which makes the copy runnable.
  fs::copy_file(OSTREL_LAUNCH_CONFIG_PRINTER_PATH, installed.helper,
                fs::copy_options::overwrite_existing);
  ::unsetenv("OSTREL_PERMISSIONS_HELPER_CHANNEL");
  // The expected texts below hold three lines: channel, bundle path and main executable path.
  const std::string bundle = installed.bundle.string();
  const std::string executable = installed.mainExecutable.string();
  struct Case {
    const char* name;
    std::string argument0;
    std::vector<std::string> arguments;
    std::string expected;
  };
  const Case cases[] = {
      {"started by path",
       installed.helper.string(),
       {},
       "development\n" + bundle + "\n" + executable + "\n"},
      {"started through PATH",
       "OstrelPermissionsHelper",
       {"--channel", "production"},
       "production\n" + bundle + "\n" + executable + "\n"},
      {"empty bundle argument",
       installed.helper.string(),
       {"--app-bundle", "", "--channel", "staging"},
       "staging\n" + bundle + "\n" + executable + "\n"},
      {"bundle given",
       installed.helper.string(),
       {"--app-bundle", "/opt/Other.app"},
       "development\n/opt/Other.app\n" + executable + "\n"},
  };
  for (const Case& c : cases) {
    // The program started is always the copy in the bundle; only the name it is told, `argument0`,
    // differs between cases.
    const auto finished = ostrel::testing::runProcess(installed.helper, c.arguments,
                                                      std::chrono::seconds(30), c.argument0);
    ASSERT_TRUE(finished.has_value()) << c.name;
    EXPECT_EQ(finished->exitStatus, 0) << c.name;
    EXPECT_EQ(finished->standardOutput, c.expected) << c.name;
  }
}

// This process's own arguments: the test binary lies in no bundle.
TEST(HelperLaunchConfig, ParseReadsThisProcess) {
  ::setenv("OSTREL_PERMISSIONS_HELPER_CHANNEL", "staging", 1);
  // With no second argument, parse() takes the channel from the environment variable set above.
  // Both paths stay empty, as there is nothing to infer them from.
  EXPECT_EQ(HelperLaunchConfig::parse(PermissionsPlatform::processArguments()),
            (HelperLaunchConfig{Channel::staging, "", ""}));
}

}  // namespace
