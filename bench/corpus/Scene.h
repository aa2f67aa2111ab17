#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Words.h"

// One window of the corpus: how to build it from a seeded generator, and the device pixel
// ratios it is grabbed at. Each ratio gives one sample, named `<name>_<ratio>x`.
struct Scene {
  std::string name;
  std::vector<std::string> tags;  // the kinds of content; the scale and size tags are added
  std::vector<int> ratios{1, 2};
  std::function<std::unique_ptr<QWidget>(Rng&)> build;
};

// The whole corpus, in a fixed order.
std::vector<Scene> corpusScenes();

// Each kind of window adds its variants.
void addDialogScenes(std::vector<Scene>& scenes);
void addSettingsScenes(std::vector<Scene>& scenes);
void addTableScenes(std::vector<Scene>& scenes);
void addListScenes(std::vector<Scene>& scenes);
void addBannerScenes(std::vector<Scene>& scenes);
void addCaptionScenes(std::vector<Scene>& scenes);
void addCodeScenes(std::vector<Scene>& scenes);
void addTerminalScenes(std::vector<Scene>& scenes);
void addMessagingScenes(std::vector<Scene>& scenes);
void addProseScenes(std::vector<Scene>& scenes);
void addDashboardScenes(std::vector<Scene>& scenes);
void addFullScreenScenes(std::vector<Scene>& scenes);
void addOnboardingScenes(std::vector<Scene>& scenes);
void addScreenTextScenes(std::vector<Scene>& scenes);
