/*
 * Picks the way to the screen, with the permission store asked first: a missing yes in an existing
 * store, or a failure other than unavailable, ends in none before compositor or portal is tried.
 */
#include "ScreenCaptureAccess.h"

#include "ScreencopyOffer.h"
#include "ScreenshotPortal.h"

namespace ostrel::desktop::wayland {

ScreenPath screenPath(bool compositorCopy, const bus::Budget& budget) {
  auto bus = bus::openSessionBus();
  // Without a session bus there is no store either.
  bus::ScreenshotGrant grant = bus::ScreenshotGrant::noStore;
  if (bus) {
    auto answer = bus::screenshotGrant(bus->get(), budget);
    if (answer)
      grant = *answer;
    else if (answer.error() != bus::Failure::unavailable)
      return ScreenPath::none;
  }
  if (grant == bus::ScreenshotGrant::notGranted) return ScreenPath::none;
  if (compositorCopy) {
    auto offered = desktop::wayland::screencopyOffered({budget.deadline, budget.stop});
    if (offered && *offered) return ScreenPath::compositor;
  }
  // A missing store is enough for the compositor's copy but not for the portal, which would then
  // ask its user.
  if (grant != bus::ScreenshotGrant::granted || !bus) return ScreenPath::none;
  auto portal = bus::screenshotPortalOffered(bus->get(), budget);
  return portal && *portal ? ScreenPath::portal : ScreenPath::none;
}

}  // namespace ostrel::desktop::wayland
