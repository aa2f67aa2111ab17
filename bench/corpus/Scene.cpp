/*
 * Builds the corpus by handing one list to each kind's add function in turn, so the calls below
 * set the order of the scenes.
 */
#include "Scene.h"

std::vector<Scene> corpusScenes() {
  std::vector<Scene> scenes;
  addDialogScenes(scenes);
  addSettingsScenes(scenes);
  addTableScenes(scenes);
  addListScenes(scenes);
  addBannerScenes(scenes);
  addCaptionScenes(scenes);
  addCodeScenes(scenes);
  addTerminalScenes(scenes);
  addMessagingScenes(scenes);
  addProseScenes(scenes);
  addDashboardScenes(scenes);
  addFullScreenScenes(scenes);
  addOnboardingScenes(scenes);
  addScreenTextScenes(scenes);
  return scenes;
}
